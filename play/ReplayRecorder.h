// Records each level as it is played, so that it can be played again
// exactly: its seed and what it inherits from the level before, then every
// input event by the step of the level it reached the game in. A level won
// with a new best has its replay saved.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Options.h"
#include "play/Replay.h"

namespace mv {

class ReplayRecorder {
 public:
  // What a level starts from besides its own set-up.
  struct Start {
    int level = 1;
    std::uint64_t seed = 0;
    int startTotal = 0;  // the running total
    int waitColor = 0;   // the waiting ball (0: none)
    double aim = 0;      // the shooter's rotation
    int turn = 0;        // held turns: 1 left, 2 right, 4 slow
    double stickX = 0, stickY = 0;
    Difficulty difficulty = Difficulty::Normal;
  };

  // A level is set up now; it is recorded unless record is false (a replay plays).
  void begin(const Start& s, bool record);
  // One event as delivered to the game; kept while recording.
  void record(const pf::ScriptEvent& e);
  // A level lost, left or watched leaves no replay.
  void stop() { on_ = false; }
  bool recording() const { return on_; }
  // Saves the level's replay with the score it ends on (while recording).
  void saveBest(int score);
  // The level's replay ending on score, to be saved with the store (while
  // recording and within the length a replay may have; else none, logged).
  std::optional<Replay> finish(int score);
  // Step n of the level is the clock's frame levelStart() + n.
  std::uint64_t levelStart() const { return levelBase_; }
  // The level recorded so far.
  const Replay& file() const { return file_; }

 private:
  Replay file_;
  bool on_ = false;
  std::uint64_t levelBase_ = 0;  // the clock's frame when the level was set up
};

}  // namespace mv
