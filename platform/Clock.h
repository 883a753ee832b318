// The one clock for frames, timers and tweens. Each 60 Hz frame advances it
// by exactly 1000/60 ms, so a run is reproducible frame for frame; in real
// time the app paces frames to the wall clock.
#pragma once

#include <cstdint>

namespace pf {

class Clock {
 public:
  static constexpr double FrameMs = 1000.0 / 60.0;
  // Milliseconds since start on the game clock.
  double nowMs() const { return nowMs_; }
  std::uint64_t frame() const { return frame_; }
  // Advances one frame (the app calls this, then runs timers, tweens, frame).
  void advanceFrame() {
    ++frame_;
    nowMs_ = static_cast<double>(frame_) * FrameMs;
  }
  void reset() {
    frame_ = 0;
    nowMs_ = 0;
  }

 private:
  std::uint64_t frame_ = 0;
  double nowMs_ = 0;
};

Clock& clock();

// Runs one whole frame without a window: queued input, clock, timers,
// tweens, then the stage's frame listeners. Tests call this to step the game.
void stepFrame();
// Runs n frames with stepFrame().
void stepFrames(int n);

}  // namespace pf
