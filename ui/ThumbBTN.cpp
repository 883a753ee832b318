#include "ui/ThumbBTN.h"

#include <cmath>

#include "core/DeviceProfile.h"
#include "ui/UiKit.h"

namespace mv {

namespace {

constexpr double kLockScale = 0.8;

}  // namespace

ThumbBTN::ThumbBTN(std::shared_ptr<pf::Button> img) : btn(std::move(img)) {
  if (btn) addChild(btn);

  // Slightly wider than the picture, offset as the artwork's frame is; sized
  // from the picture, so a small-set thumbnail gets a small overlay.
  const double u = DeviceProfile::imageScale();
  darkClip = pf::Shape::roundRect(-136 * u, -92 * u, 268 * u, 180 * u, 28 * u, 28 * u, 0x000000, 0.45);
  darkClip->mouseEnabled = false;  // the tap still reaches the thumbnail
  addChild(darkClip);

  lock = std::make_shared<pf::Node>();
  lock->mouseEnabled = false;
  lock->mouseChildren = false;
  auto pic = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("suo.png"), true);
  if (pic->image) {
    pic->x = -pic->image->width() / 2.0;
    pic->y = -pic->image->height() / 2.0;
  }
  lock->addChild(pic);
  lock->setScale(kLockScale);
  addChild(lock);

  // Along the picture's lower edge, inside its frame (y up to 88).
  clearedMark = std::make_shared<pf::Node>();
  clearedMark->mouseEnabled = false;
  clearedMark->mouseChildren = false;
  markStrip_ = pf::Shape::roundRect(-80 * u, 46 * u, 204 * u, 36 * u, 18 * u, 18 * u, 0x1E1912, 0.8);
  clearedMark->addChild(markStrip_);
  clearedMark->addChild(pf::Shape::circle(-62 * u, 64 * u, 15 * u, 0x3FAF4A, 1));
  auto tick = UiKit::label("\xE2\x9C\x93", static_cast<int>(24 * u), 0xFFFFFF, -62 * u, 0, 30 * u);  // U+2713
  tick->y = 64 * u - tick->textHeight() / 2;
  clearedMark->addChild(tick);
  bestText = UiKit::label("", static_cast<int>(24 * u), 0xFFE08A, 30 * u, 0, 150 * u);
  bestText->y = 64 * u - bestText->textHeight() / 2;
  clearedMark->addChild(bestText);
  clearedMark->visible = false;
  addChild(clearedMark);

  setLock(true);
}

void ThumbBTN::setCleared(bool cleared, int best) {
  clearedMark->visible = cleared;
  bestText->setText(cleared && best >= 0 ? std::to_string(best) : "");
  markStrip_->visible = !bestText->text().empty();  // the tick alone needs no strip
}

void ThumbBTN::shake() {
  if (shakeFrames == 0) homeX = x;
  shakeFrames = kShakeFrames;
}

void ThumbBTN::stepShake() {
  if (shakeFrames <= 0) return;
  --shakeFrames;
  // A quick side-to-side wobble that dies away.
  const double k = static_cast<double>(shakeFrames) / kShakeFrames;
  x = homeX + 9 * DeviceProfile::imageScale() * k * std::sin(shakeFrames * 1.6);
  if (shakeFrames == 0) x = homeX;
}

void ThumbBTN::setLock(bool l) {
  darkClip->visible = l;
  lock->visible = l;
  locked = l;
}

}  // namespace mv
