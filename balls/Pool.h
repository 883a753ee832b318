// The one place where balls and burst clips are made.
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
  static std::map<std::string, std::vector<BallPtr>> poolArrObject;
  static BallPtr takeABall(int colorID = 1, const std::string& type = "normal");
  static void recoverABall(const BallPtr& b);  // no caller in the game
  static std::shared_ptr<BurstClip> takeAEx(int colorID);
};

}  // namespace mv
