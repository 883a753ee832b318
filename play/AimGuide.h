// The aim guide: a faint dotted line along the flight of a shot fired now,
// up to the ball of the chain it would first touch.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "balls/InGameBase.h"
#include "platform/Display.h"

namespace mv {

class AimGuide {
 public:
  // The dots, sized for a ball layer drawn at layerScale.
  explicit AimGuide(double layerScale);
  AimGuide(const AimGuide&) = delete;
  AimGuide& operator=(const AimGuide&) = delete;

  // The layer of the dots, in the shooter's container (ball-layer units).
  const pf::NodePtr& layer() const { return layer_; }
  const std::vector<std::shared_ptr<pf::Shape>>& dots() const { return dots_; }

  // Where a shot from (x, y) at angle theta (radians) would first touch the
  // chain, by the flying-ball step's own catch rule; lastIndex is the track's
  // last point. path gets the flight's steps up to there.
  static std::optional<pf::Point> target(double x, double y, double theta, const BallList& chain,
                                         double lastIndex, std::vector<pf::Point>* path = nullptr);
  // Shows the dots of the flight from (x, y), or hides the guide.
  void show(double x, double y, double theta, const BallList& chain, double lastIndex);
  void hide() { layer_->visible = false; }

 private:
  pf::NodePtr layer_;
  std::vector<std::shared_ptr<pf::Shape>> dots_;
  std::vector<pf::Point> path_;  // the guide's flight steps, reused every frame
};

}  // namespace mv
