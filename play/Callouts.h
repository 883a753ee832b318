// Where the play screen's callouts ("COMBO", "CHAIN") go: near the run that
// earned them, but never on another callout still showing (nor on the path
// it rises along as it fades), never on the shooter, and clear of the aim
// line and the chain where the next shot would land, so that the player sees
// what they are aiming at. Ball-layer units throughout.
#pragma once

#include <optional>
#include <vector>

#include "platform/Display.h"

namespace mv {

class Callouts {
 public:
  // How far a callout rises while it fades (ball-layer units).
  static constexpr double rise = 60;

  // The top-left corner for a w x h callout that would like to be at want:
  // inside screen (with room above for its rise), its box and rise clear of
  // every box in avoid; the nearest such place in steps of its own height up
  // and down (then sideways). Where nothing is clear, the place that covers
  // the least.
  static pf::Point place(pf::Point want, double w, double h, const std::vector<pf::Rect>& avoid,
                         const pf::Rect& screen);

  // The boxes a callout keeps clear of: the shooter, the aim line from it to
  // target (a ball wide), and the chain around target (three balls each way).
  static void addAimLine(std::vector<pf::Rect>* avoid, pf::Point shooter, std::optional<pf::Point> target,
                         double ballWidth, double shooterRadius);

  // A showing callout's box with the rise still ahead of it.
  static pf::Rect risingBox(const pf::Rect& now);
};

}  // namespace mv
