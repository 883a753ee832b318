/*
 * Turns a failed flush of the store into a short message on screen. The store's callback finds the
 * notice last given to listen and calls show, which lays the label out, raises it above its
 * siblings and subscribes to the stage's frames. From then on step counts frames: it holds, fades
 * and finally drops the subscription.
 */
#include "ui/SaveNotice.h"

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "platform/Store.h"
#include "platform/Trace.h"

namespace mv {

namespace {

constexpr double kBoxW = 440;
constexpr double kBoxH = 50;
constexpr double kTop = 24;
constexpr unsigned kBoxColor = 0x201408;
constexpr unsigned kTextColor = 0xFFFE32;
constexpr int kTextSize = 24;

std::weak_ptr<SaveNotice>& current() {
  static std::weak_ptr<SaveNotice> n;
  return n;
}

}  // namespace

SaveNotice::SaveNotice() {
  visible = false;
  // Never in the way of a press on what lies below.
  mouseEnabled = false;
  mouseChildren = false;
}

SaveNotice::~SaveNotice() = default;

void SaveNotice::listen(const std::shared_ptr<SaveNotice>& notice) {
  static bool registered = false;
  // Each call redirects the one registered callback, which reads current() only when a flush
  // fails. The pointer is weak, so a destroyed notice is skipped.
  current() = notice;
  if (registered) return;
  registered = true;
  pf::Store::onFlushFailed([](const std::string&) {
    if (auto n = current().lock()) n->show();
  });
}

void SaveNotice::build() {
  // Laid out on first use: the game area is known only after start-up.
  const double w = DeviceProfile::gameWidth > 0 ? DeviceProfile::gameWidth : 960;
  // A 1280-high game area gives 2, so the box lies 48 down and is drawn 880 wide.
  const double scale = DeviceProfile::gameHeight > 0 ? DeviceProfile::gameHeight / 640 : 1;
  x = w / 2;
  y = kTop * scale;
  setScale(scale);
  addChild(pf::Shape::roundRect(-kBoxW / 2, 0, kBoxW, kBoxH, 24, 24, kBoxColor, 0.85));
  auto label =
      std::make_shared<pf::TextField>(Assets::getFont("assets/fonts/Ovrelda.ttf"), kTextSize, kTextColor);
  label->setAlign(pf::TextField::Align::Center);
  label->setWidth(kBoxW);
  label->setText(text);
  label->x = -kBoxW / 2;
  label->y = (kBoxH - label->textHeight()) / 2;
  label->mouseEnabled = false;
  addChild(label);
}

void SaveNotice::show() {
  // The flag is not cleared again, so build adds its children once per notice.
  if (shown_) return;
  shown_ = true;
  build();
  if (parent()) parent()->setChildIndex(this, parent()->numChildren() - 1);  // above every screen
  visible = true;
  alpha = 1;
  frame_ = 0;
  pf::trace("notice", {{"text", pf::jsonString(text)}});
  // Counted in frames, not tweened: the result window pauses every tween.
  fading_ = pf::stage().subscribeFrame([this] { step(); });
}

void SaveNotice::step() {
  ++frame_;
  if (frame_ <= holdFrames) return;
  // At frame 255 f is 15 and alpha 0.5; at frame 270 alpha reaches 0 and the counting ends.
  const int f = frame_ - holdFrames;
  alpha = 1 - static_cast<double>(f) / fadeFrames;
  if (f >= fadeFrames) {
    visible = false;
    fading_.reset();
  }
}

}  // namespace mv
