#include "play/PowBar.h"

#include "core/DeviceProfile.h"
#include "platform/Tween.h"

namespace mv {

namespace {
constexpr double kEaseSeconds = 0.4;
constexpr double kMarkerY = 23;
constexpr double kMarkerStart = 10;    // marker x when empty
constexpr double kMarkerTravel = 186;  // marker run from empty to full
}  // namespace

PowBar::PowBar() {
  barBg = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("bar.png"), true);
  barFill = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("barFill.png"), true);
  progressMarker = std::make_shared<pf::Node>();
  markerBitmap = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("haiXin.png"), true);
  const pf::Rect hx = markerBitmap->contentBounds();
  markerBitmap->x = -hx.w / 2;
  markerBitmap->y = -hx.h / 2;
  progressMarker->y = kMarkerY;
  progressMarker->addChild(markerBitmap);
  addChild(barBg);
  addChild(barFill);
  addChild(progressMarker);
  mouseEnabled = false;
  mouseChildren = false;
  update();
}

PowBar::~PowBar() { pf::Tweens::stopTarget(&fwPer); }

void PowBar::setPer(double per, bool dr) {
  if (dr) {
    // A jump (a level start) must not be undone by an easing still on its
    // way from the last level, e.g. one frozen by the pause window.
    pf::Tweens::stopTarget(&fwPer);
    fwPer.num = per;
    update();
    complete();
  } else {
    // Earlier easings keep running; each new one starts from the value shown now.
    pf::Tweens::to(
        &fwPer, {{&fwPer.num, per}}, kEaseSeconds, pf::Ease::QuadOut, [this] { update(); },
        [this] { complete(); }, false);
  }
  progressMarker->visible = per != 1;
}

void PowBar::update() {
  const double f = fwPer.num;
  const double w = barFill->contentBounds().w;
  barFill->x = -w + w * f;
  progressMarker->x = kMarkerStart + kMarkerTravel * f;
  progressMarker->rotation = progressMarker->x * 0.5;
}

void PowBar::complete() {
  update();
  progressMarker->visible = fwPer.num != 1;
}

}  // namespace mv
