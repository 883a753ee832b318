// The coloured burst covering a matched ball while it fades out.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/SpriteSheet.h"

namespace mv {

class BurstClip {
 public:
  static const std::array<std::string, 6> colors;  // "ex_red" .. "ex_white"
  int colorID = 1;
  pf::SLClipPtr view;  // 80 fps, once, alpha 0.7, made stopped
  void setColor(int colorID);
};

}  // namespace mv
