// The aim from keys and the pad: Left and Right held turn the shooter (Shift
// slows them), and a stick pushed out of its dead zone points it. A value the
// play screen steps once a frame of play; a replay saves and restores it.
#pragma once

#include <optional>

namespace mv {

class Aim {
 public:
  // Held Left or Right turn the shooter this much per frame (180 degrees a
  // second); with Shift a tenth of it.
  static constexpr double keyTurnPerFrame = 3;
  static constexpr double slowTurnFactor = 0.1;
  // The stick aims once it is pushed this far from its centre.
  static constexpr double stickDeadZone = 0.35;

  bool turningLeft = false, turningRight = false, slowTurning = false;
  double stickX = 0, stickY = 0;

  // The shooter's rotation (degrees) after one frame from rotation, or none
  // when nothing held turns it.
  std::optional<double> next(double rotation) const;
  // A window that loses the focus hears no key going up: nothing stays held.
  void releaseKeys() { turningLeft = turningRight = slowTurning = false; }
  // The held turns as a replay stores them: 1 left, 2 right, 4 slow.
  int turnBits() const { return (turningLeft ? 1 : 0) | (turningRight ? 2 : 0) | (slowTurning ? 4 : 0); }
  void setTurnBits(int bits) {
    turningLeft = bits & 1;
    turningRight = bits & 2;
    slowTurning = bits & 4;
  }
};

}  // namespace mv
