// The fixed 60 Hz step of the run loop, kept apart from SDL so its pacing
// can be tested on a fake clock. The loop feeds it the wall time that passed;
// it answers how many whole logic steps are due. A display at 120 or 144 Hz
// gets no extra steps, a 50 Hz one catches up, and a long stall (a debugger,
// a dragged window, a suspended laptop) is clamped so the game does not race.
#pragma once

namespace pf {

class FrameStepper {
 public:
  static constexpr double StepSeconds = 1.0 / 60.0;
  // Most steps run for one loop pass: 5 steps (83 ms) of catch-up, then the
  // backlog is dropped and the game continues from where it was.
  static constexpr int MaxSteps = 5;

  // Adds elapsedSeconds of wall time and returns the steps due now (0..MaxSteps).
  int advance(double elapsedSeconds);
  // Wall time until the next step is due, for a loop that sleeps instead of polling.
  double untilNextStep() const;
  // Forgets any backlog (after a pause or a focus change).
  void reset() { pending_ = 0; }
  double pending() const { return pending_; }

 private:
  double pending_ = 0;
};

}  // namespace pf
