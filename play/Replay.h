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
  // The longest level a replay holds (an hour at 60 frames a second); the
  // recorder saves none beyond it and the reader refuses any.
  static constexpr std::uint64_t kMaxFrames = 216000;
  std::string version;  // VersionText of the game that recorded it
  int level = 0;
  int profileW = 0, profileH = 0;              // the game space it was made on, for information only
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
  // it (level-01.replay on normal, level-01-hard.replay on hard); both empty
  // without a data folder (the store kept in memory only).
  static std::string directory();
  static std::string pathFor(int level, Difficulty d = Difficulty::Normal);
  // Writes the file atomically (temporary file, sync, rename), replacing the
  // level's previous one; false and a log line on failure.
  bool save() const;
  // The two halves of a save, for a save inside the store's: the file under
  // a fresh temporary name beside its place (created exclusively, never
  // through a link), synced; its path, or empty (logged). Leftover
  // temporaries of the level are removed first.
  std::string writeTemporary() const;
  // The temporary put in the place of the level's replay on d.
  static bool putInPlace(const std::string& tmp, int level, Difficulty d = Difficulty::Normal);
  // The store key that vouches for a level's replay on d: the check of the
  // file that belongs to the level's best score there (replayCheck07 on
  // normal, replayCheck07Hard on hard).
  static std::string storeKey(int level, Difficulty d = Difficulty::Normal);
  // The check line's value of a replay's text, or of a file ("" if none).
  static std::string checkOf(const std::string& text);
  static std::string fileCheck(const std::string& path);
  // Whether the level's replay on d plays here and is the one its best
  // score on d was saved with (the store vouches for its check).
  static bool playable(int level, Difficulty d = Difficulty::Normal);
};

}  // namespace mv
