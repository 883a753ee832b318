// How hard the chain pushes: relaxed, normal or hard. Normal is the game as
// its levels were tuned; the others scale the chain's advance in each danger
// band and the roll-in's reach, nothing else (tracks, colours and scoring
// stay the level's).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

enum class Difficulty { Relaxed, Normal, Hard };

inline constexpr std::array<Difficulty, 3> kDifficulties{Difficulty::Relaxed, Difficulty::Normal,
                                                         Difficulty::Hard};

// The word used in settings.cfg, replays, traces and options: relaxed, normal, hard.
const char* difficultyName(Difficulty d);
// The name shown to the player: Relaxed, Normal, Hard.
const char* difficultyLabel(Difficulty d);
// The name in capitals, as plates and read-outs show it: RELAXED, NORMAL, HARD.
const char* difficultyTitle(Difficulty d);
// The difficulty a word names, none for any other word.
std::optional<Difficulty> parseDifficulty(std::string_view name);
// The factor on the chain's advance in danger band 0..3 of level 1..25
// (exactly 1 on normal).
double bandFactor(Difficulty d, int band, int level);
// How far the roll-in carries the chain after the roll-to point, as a share
// of normal's (exactly 1 on normal): its braking is divided by it.
double rollInReach(Difficulty d, int level);
// The store key of the best scores kept on d (soScore on normal).
const char* scoreKey(Difficulty d);

}  // namespace mv
