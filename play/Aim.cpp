/*
 * Gives one frame's new rotation, where a stick outside its dead zone overrides the held keys.
 */
#include "play/Aim.h"

#include <cmath>
#include <numbers>

namespace mv {

std::optional<double> Aim::next(double rotation) const {
  if (std::hypot(stickX, stickY) >= stickDeadZone) {
    // The stick points where the shot goes.
    const double deg = std::atan2(stickY, stickX) * 180.0 / std::numbers::pi;
    if (deg != rotation) return deg;
    return std::nullopt;
  }
  const int dir = (turningRight ? 1 : 0) - (turningLeft ? 1 : 0);
  if (dir == 0) return std::nullopt;
  // remainder wraps the angle into -180 to 180: 179 + 3 gives -178.
  return std::remainder(rotation + dir * keyTurnPerFrame * (slowTurning ? slowTurnFactor : 1), 360.0);
}

}  // namespace mv
