#include "play/Shooter.h"

#include "core/DeviceProfile.h"
#include "events/GameEvent.h"
#include "platform/Tween.h"

namespace mv {

namespace {
constexpr double kRecoil = 20;       // units the image kicks back
constexpr double kRecoilOut = 0.15;  // seconds
constexpr double kRecoilBack = 0.2;  // seconds
}  // namespace

Shooter::Shooter() {
  bm = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("shooter.png"), true);
  // The shooter lives in ball-layer units, drawn for the double-size set: a
  // small-set picture is brought back to that size (the layer scales it down).
  bm->setScale(1 / DeviceProfile::imageScale());
  const pf::Rect box = bm->boundsInParent();
  bm->x = -box.w / 2;
  bm->y = -box.h / 2;
  oriX = bm->x;
  addChild(bm);
  // Presses over the shooter belong to the play screen's press and swap areas.
  mouseEnabled = false;
  mouseChildren = false;
}

Shooter::~Shooter() { pf::Tweens::stopTarget(bm.get()); }

void Shooter::playShootAni() {
  if (!shootAble) return;
  pf::Tweens::to(bm.get(), {{&bm->x, oriX - kRecoil}}, kRecoilOut, pf::Ease::QuadOut, {},
                 [this] { goOri(); });
  GameEvent e(GameEvent::SHOOT, {}, true);
  dispatch(e);
  shootAble = false;
}

void Shooter::goOri() {
  pf::Tweens::to(bm.get(), {{&bm->x, oriX}}, kRecoilBack, pf::Ease::QuadOut, {},
                 [this] { onShootComplete(); });
}

void Shooter::onShootComplete() { shootAble = true; }

void Shooter::resumeBitmapTweens() { pf::Tweens::resumeTarget(bm.get()); }

}  // namespace mv
