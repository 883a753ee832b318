/*
 * Plays a clip once and takes it off its parent, held alive by its own self_ pointer meanwhile.
 */
#include "balls/Explosion.h"

#include "balls/Ball.h"
#include "core/DeviceProfile.h"
#include "platform/Display.h"

namespace mv {

Explosion::Explosion() { setColor(); }

Explosion::~Explosion() = default;

void Explosion::setColor() {
  if (view) removeFromParent();
  view = std::make_shared<pf::SLClip>(Ball::atlasOr(DeviceProfile::tilesheet_balls, "tilesheet_balls"),
                                      "baoZha", 24, false);
  view->setScale(1.5);
  view->stop();
}

void Explosion::start() {
  if (view) view->play();
  // A repeated call while running only calls play() again, without a second subscription.
  if (frame_.active()) return;
  self_ = shared_from_this();
  frame_ = pf::stage().subscribeFrame([this] {
    if (view && view->currentFrame() < view->numFrames() - 1) return;
    // Last frame shown (or nothing to show): leave the group and let go.
    auto keep = std::move(self_);
    // The local pointer moved from self_ keeps this object alive through the remaining calls.
    frame_.reset();
    removeFromParent();
  });
}

void Explosion::removeFromParent() {
  if (view && view->parent()) view->removeFromParent();
}

}  // namespace mv
