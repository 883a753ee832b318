// The one place where balls and burst clips are made. A pool belongs to the
// screen (or test) that plays with its balls: it knows the groups of the ball
// layer that every new ball's shadow and dazzle sprite join, and keeps the
// balls handed back to it for reuse.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "balls/Ball.h"
#include "balls/BurstClip.h"

namespace mv {

class Pool {
 public:
  // Groups of the ball layer for every new ball's shadow and dazzle sprite
  // (null: the sprites stay out of any layer).
  pf::SLGroupPtr shadowGroup;
  pf::SLGroupPtr dazzlingGroup;
  // The level its balls stand on (null: none).
  const CurrentLevel* level = nullptr;

  // A ball handed back of this colour and type, else a new one.
  BallPtr takeABall(int colorID = 1, const std::string& type = "normal");
  // Keeps a ball for reuse (no caller in the game).
  void recoverABall(const BallPtr& b);
  // Balls kept of a colour and type.
  size_t spareCount(int colorID, const std::string& type = "normal") const;
  static std::shared_ptr<BurstClip> takeAEx(int colorID);

 private:
  std::map<std::string, std::vector<BallPtr>> spare_;  // by "ball<colour><type>"
};

}  // namespace mv
