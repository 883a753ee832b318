#include "ui/ThumbBTN.h"

#include "app/Orv.h"

namespace mv {

namespace {

constexpr double kLockScale = 0.8;

}  // namespace

ThumbBTN::ThumbBTN(std::shared_ptr<pf::Button> img) : btn(std::move(img)) {
  if (btn) addChild(btn);

  // Slightly wider than the picture, offset as the artwork's frame is.
  darkClip = pf::Shape::roundRect(-136, -92, 268, 180, 28, 28, 0x000000, 0.45);
  darkClip->mouseEnabled = false;  // the tap still reaches the thumbnail
  addChild(darkClip);

  lock = std::make_shared<pf::Node>();
  lock->mouseEnabled = false;
  lock->mouseChildren = false;
  auto pic = std::make_shared<pf::Bitmap>(Orv::getBitmapData("suo.png"), true);
  if (pic->image) {
    pic->x = -pic->image->width() / 2.0;
    pic->y = -pic->image->height() / 2.0;
  }
  lock->addChild(pic);
  lock->setScale(kLockScale);
  addChild(lock);

  setLock(true);
}

void ThumbBTN::setLock(bool l) {
  darkClip->visible = l;
  lock->visible = l;
  locked = l;
}

}  // namespace mv
