// The process clock and the headless frame step.
#include "platform/Clock.h"

#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Timer.h"
#include "platform/Tween.h"

namespace pf {

Clock& clock() {
  static Clock c;
  return c;
}

void stepFrame() {
  // Input of the step first, on the clock of the step before, as script lines are.
  deliverQueuedInput();
  clock().advanceFrame();
  // Timers first, then tweens, then the frame listeners: the same order the
  // app's run loop uses, so tests step exactly like a real frame.
  Timer::updateAll(clock().nowMs());
  Tweens::update(Clock::FrameMs);
  stage().runFrame();
}

void stepFrames(int n) {
  for (int i = 0; i < n; ++i) stepFrame();
}

}  // namespace pf
