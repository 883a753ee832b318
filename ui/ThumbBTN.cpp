#include "ui/ThumbBTN.h"

#include <cmath>

#include "core/DeviceProfile.h"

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

  setLock(true);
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
