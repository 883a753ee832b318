#include "platform/FrameStepper.h"

#include <algorithm>

namespace pf {

int FrameStepper::advance(double elapsedSeconds) {
  // A clock that goes backwards (or a garbage value) adds nothing.
  if (!(elapsedSeconds > 0)) elapsedSeconds = 0;
  pending_ += elapsedSeconds;
  int steps = 0;
  // A microsecond of slack so float rounding of a 60 Hz display's intervals
  // does not turn one step a refresh into none-then-two.
  constexpr double slack = 1e-6;
  while (pending_ >= StepSeconds - slack && steps < MaxSteps) {
    pending_ -= StepSeconds;
    ++steps;
  }
  // After a stall keep at most one step's worth, so the next pass is on time
  // instead of replaying the whole stall.
  if (steps == MaxSteps) pending_ = std::min(pending_, StepSeconds);
  return steps;
}

double FrameStepper::untilNextStep() const { return std::max(0.0, StepSeconds - pending_); }

}  // namespace pf
