// The explosion of a matched bomb ball; removes itself after its last frame.
#pragma once

#include <memory>

#include "platform/Events.h"
#include "platform/SpriteSheet.h"
#include "platform/Subscription.h"

namespace mv {

class Explosion : public std::enable_shared_from_this<Explosion> {
 public:
  Explosion();
  ~Explosion();
  pf::SLClipPtr view;  // "baoZha", 24 fps, once, scale 1.5, made stopped
  void setColor();
  // Starts the per-frame check (the subscription keeps the explosion alive).
  void start();
  void removeFromParent();

 private:
  pf::Subscription frame_;           // while the burst plays
  std::shared_ptr<Explosion> self_;  // held while subscribed
};

}  // namespace mv
