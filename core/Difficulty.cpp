#include "core/Difficulty.h"

#include <algorithm>

namespace mv {

namespace {
// Factors per danger band (far, middle, near, at the vortex), chosen with
// `marble-vortex-tool balance --difficulty` (docs/balance.md). Relaxed
// slows the middle band most: level 23, the shortest six-colour track, rolls
// in to 63% of its length, and the casual player only wins it when the chain
// crawls there. Hard presses the far band hardest, where the sharp player
// otherwise never feels the chain, and the near bands less, so a late
// mistake can still be recovered.
constexpr double kRelaxed[4] = {0.35, 0.25, 0.5, 0.7};
constexpr double kNormal[4] = {1, 1, 1, 1};
constexpr double kHard[4] = {1.8, 1.4, 1.5, 1.4};
// How much of hard's push each level gets, its roll-in's reach included
// (1: the factors above; 0 would be normal). Normal's curve steps down
// where a level adds a colour (9 and 19) and up where a track is easy for
// its place, and one push for all kept those steps and pressed them toward
// zero: the casual player fell from 50% to 6% at level 9. The weights
// smooth the casual player's fall over levels 1 to 13 and hold the sharp
// one between a third and nine tenths from 13 on, where the short tracks
// (23) need less and the ones the sharp bot never loses (16, 17, 22) more.
constexpr double kHardWeight[25] = {0.25, 0.6,  0.6, 0.85, 0.25, 1.1, 0.5, 0.9, 0.25, 0.45, 0.6, 0.9, 1,
                                    0.75, 1.25, 1.5, 1.75, 1.4,  1.1, 1,   1.1, 1.6,  0.5,  1,   1.25};
// How far the roll-in carries the chain, as a share of normal's: hard a
// tenth further at weight 1 (more cuts the short tracks 16 and 23 off at
// once); relaxed
// as normal, since a shorter roll-in leaves level 23's chain bunched where
// the casual player misses more.
constexpr double kRelaxedReach = 1;
constexpr double kHardReach = 1.1;

double hardWeight(int level) { return kHardWeight[static_cast<size_t>(std::clamp(level, 1, 25) - 1)]; }
}  // namespace

const char* difficultyName(Difficulty d) {
  switch (d) {
    case Difficulty::Relaxed:
      return "relaxed";
    case Difficulty::Hard:
      return "hard";
    case Difficulty::Normal:
      break;
  }
  return "normal";
}

const char* difficultyLabel(Difficulty d) {
  switch (d) {
    case Difficulty::Relaxed:
      return "Relaxed";
    case Difficulty::Hard:
      return "Hard";
    case Difficulty::Normal:
      break;
  }
  return "Normal";
}

const char* difficultyTitle(Difficulty d) {
  switch (d) {
    case Difficulty::Relaxed:
      return "RELAXED";
    case Difficulty::Hard:
      return "HARD";
    case Difficulty::Normal:
      break;
  }
  return "NORMAL";
}

std::optional<Difficulty> parseDifficulty(std::string_view name) {
  for (Difficulty d : kDifficulties)
    if (name == difficultyName(d)) return d;
  return std::nullopt;
}

double bandFactor(Difficulty d, int band, int level) {
  const auto i = static_cast<size_t>(std::clamp(band, 0, 3));
  switch (d) {
    case Difficulty::Relaxed:
      return kRelaxed[i];
    case Difficulty::Hard:
      return 1 + (kHard[i] - 1) * hardWeight(level);
    case Difficulty::Normal:
      break;
  }
  return kNormal[i];
}

double rollInReach(Difficulty d, int level) {
  switch (d) {
    case Difficulty::Relaxed:
      return kRelaxedReach;
    case Difficulty::Hard:
      return 1 + (kHardReach - 1) * hardWeight(level);
    case Difficulty::Normal:
      break;
  }
  return 1;
}

const char* scoreKey(Difficulty d) {
  switch (d) {
    case Difficulty::Relaxed:
      return "soScoreRelaxed";
    case Difficulty::Hard:
      return "soScoreHard";
    case Difficulty::Normal:
      break;
  }
  return "soScore";
}

}  // namespace mv
