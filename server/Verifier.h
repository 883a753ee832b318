// Verification: a replay is played again by the game itself, headless and
// without drawing, in a child process held to limits on frames, CPU time,
// memory, file size and wall-clock time, and the verdict is read from the
// game's event trace. The claimed score is only compared, never kept: the
// score kept is the one the game computed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "play/Replay.h"
#include "server/Database.h"

namespace mv::server {

// What became of one attempt: a verdict on the run, or a fault of the
// server's own (the game could not be started) that says nothing about it.
struct Outcome {
  std::optional<Verdict> verdict;
  std::string fault;
  double seconds = 0;  // wall-clock time of the game's run
};

// The longest replay taken: an hour of play at 60 frames a second.
inline constexpr std::uint64_t kMaxReplayFrames = 216000;

class Verifier {
 public:
  // game: the game program; scratch: a folder for each run's files.
  Verifier(std::string game, std::string scratch);
  const std::string& game() const { return game_; }

  // Plays a replay's text. keepAlive is called about once a second while the
  // game runs; when it returns false the game is stopped and the outcome is a
  // fault (the claim was lost, or the server is stopping).
  Outcome verify(const std::string& replayText, std::int64_t id,
                 const std::function<bool()>& keepAlive) const;

 private:
  std::string game_;
  std::string scratch_;
};

// The verdict on a replay from the trace of the game's run of it.
Verdict judgeTrace(const std::string& trace, const Replay& replay);

}  // namespace mv::server
