// The saved progress as the game reads it: stored values are checked where
// they are read, so a value that passed the file's checksum but lies outside
// the game's range can never lock levels, overflow a cast or hide a new best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Difficulty.h"
#include "platform/Store.h"

namespace mv {

// The local store's name, which its file name follows.
inline constexpr const char* kStoreName = "tovari_783djkz9cjkkhfjnczxjddsx7sx";

namespace Progress {

// The open local store (set by Game at start-up, by tests on a fresh folder).
inline std::unique_ptr<pf::Store> store;

// levelClearedNum is kept in 0..29: 30 thumbnails, the last opening at 29.
constexpr std::int64_t maxClearedNum = 29;
// A best score is a whole number in 0..10^9; anything else counts as none (-1).
constexpr double maxScore = 1e9;
// soScore (and the other difficulties' lists, scoreKey) is indexed by level number.
constexpr std::size_t scoreSlots = 50;

// The stored levelClearedNum; 0 when absent, of another type, or not a whole
// number in 0..maxClearedNum (damage counts as absent, never as progress).
int clearedNum(const pf::Store* so);
// True for a whole number in 0..maxClearedNum.
bool validClearedNum(double v);
// True for a finite whole number in 0..maxScore.
bool validScore(double v);
// The stored best scores on d, scoreSlots long, every invalid entry -1;
// empty when the key is absent or of another type.
std::vector<double> scores(const pf::Store* so, Difficulty d = Difficulty::Normal);
// The best score of a level on d as a whole number, -1 when there is none.
int bestScore(const pf::Store* so, int level, Difficulty d = Difficulty::Normal);
// Sets the rules by which a flush merges the progress keys with another
// process's saves: the higher cleared count and the higher best of each
// level, on every difficulty.
void installMergeRules(pf::Store& so);

}  // namespace Progress

}  // namespace mv
