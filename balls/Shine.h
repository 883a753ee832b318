// The glow that marks a chain ball as special and tells its type.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/SpriteSheet.h"

namespace mv {

class Ball;

class Shine {
 public:
  static const std::array<std::string, 3> typeList;  // "back", "bomb", "hand"
  static const std::array<std::string, 6> colors;    // "red" .. "white"
  std::string type;
  int colorID = 1;
  int lifeNum = 1200;
  std::weak_ptr<Ball> ball;  // the ball it marks (the chain list owns it)
  pf::SLClipPtr view;        // "<type>_<colour>", 8 fps, once, made stopped
  void setColor(int colorID, const std::string& type = "back");
  void removeFromParent();
};

}  // namespace mv
