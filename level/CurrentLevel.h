// The level being played as the chain sees it: its number, its track, how
// many balls it has, where the roll-in starts to brake and the difficulty. The play screen
// (or a test's world) owns it; the chain manager and the balls read it
// through a pointer, so a second screen or world has its own.
#pragma once

#include <memory>

#include "core/Difficulty.h"
#include "level/TrackPoint.h"

namespace mv {

struct CurrentLevel {
  int number = 0;
  int totalBallNum = 0;
  double rollToPos = 0;
  Difficulty difficulty = Difficulty::Normal;                  // scales the chain's advance per danger band
  TrackArrayPtr track = std::make_shared<const TrackArray>();  // never null (empty until a level starts)

  // The index of the track's last point (0 on none).
  double lastIndex() const { return track ? static_cast<double>(track->size()) - 1 : 0; }
};

}  // namespace mv
