// A recorded level: what is needed to play it again exactly (the game's
// version, the level, the game-space size, the seed of the level's
// randomness, the state it started from) and every input event with its
// frame counted from the level's start, in the run script's words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Difficulty.h"
#include "platform/Options.h"

namespace mv {

struct Replay {
  std::string version;  // VersionText of the game that recorded it
  int level = 0;
  int profileW = 0, profileH = 0;              // the game space (DeviceProfile::gameWidth x gameHeight)
  std::uint64_t seed = 0;                      // the level's randomness
  int startTotal = 0;                          // the running total the level started with
  int waitColor = 0;                           // the waiting ball carried into the level (0: none)
  double aim = 0;                              // the shooter's rotation at the start, in degrees
  int turn = 0;                                // aim keys held at the start: 1 left, 2 right, 4 slow
  double stickX = 0, stickY = 0;               // the pad's stick at the start
  std::uint64_t frames = 0;                    // the frame of the win
  int score = 0;                               // the total at the win: the best score it set
  Difficulty difficulty = Difficulty::Normal;  // played and played back on it (no line: normal)
  std::vector<pf::ScriptEvent> events;         // frames from 1, in order

  // The file's text: a header, the events, and a check line over the rest.
  std::string format() const;
  // Reads a file's text; on any fault returns nullopt and *reason says what
  // (damaged, another version, a bad line).
  static std::optional<Replay> parse(const std::string& text, std::string* reason);
  // Reads and parses a file, also checking that it fits this game (its
  // version and game space); *reason names why not.
  static std::optional<Replay> load(const std::string& path, std::string* reason);
  // text followed by its check line, as format() ends a file (the fuzz
  // target signs its inputs to reach past the check).
  static std::string withCheck(const std::string& text);
  // Why a replay cannot play on this game, or empty if it can.
  std::string unfitReason() const;

  // The folder beside the store, and one file per level and difficulty in
  // it (level-01.replay on normal, level-01-hard.replay on hard).
  static std::string directory();
  static std::string pathFor(int level, Difficulty d = Difficulty::Normal);
  // Writes the file atomically (temporary file, sync, rename), replacing the
  // level's previous one; false and a log line on failure.
  bool save() const;
};

}  // namespace mv
