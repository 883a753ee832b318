// A point of a sampled track and the track array.
#pragma once

#include <memory>
#include <vector>

namespace mv {

struct TrackPoint {
  double x = 0;  // ball-layer units, the device's horizontal offset included
  double y = 0;
  double rotation = 0;  // direction of travel, radians
};

using TrackArray = std::vector<TrackPoint>;
using TrackArrayPtr = std::shared_ptr<const TrackArray>;

}  // namespace mv
