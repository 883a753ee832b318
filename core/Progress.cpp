#include "core/Progress.h"

#include <algorithm>
#include <cmath>

#include "platform/Store.h"

namespace mv {

namespace Progress {

int clearedNum(const pf::Store* so) {
  if (!so) return 0;
  // Compared as a real, so that no cast sees a value beyond the int range.
  // A count outside the game's range is damage, and damage never outranks
  // progress: it counts as absent, as the merge rule below says too.
  const double n = so->getNumber("levelClearedNum").value_or(0);
  return validClearedNum(n) ? static_cast<int>(n) : 0;
}

bool validClearedNum(double v) {
  return std::isfinite(v) && v >= 0 && v <= static_cast<double>(maxClearedNum) && v == std::floor(v);
}

bool validScore(double v) { return std::isfinite(v) && v >= 0 && v <= maxScore && v == std::floor(v); }

std::vector<double> scores(const pf::Store* so, Difficulty d) {
  if (!so) return {};
  auto arr = so->getArray(scoreKey(d));
  if (!arr) return {};
  std::vector<double> out(std::max(arr->size(), scoreSlots), -1);
  for (size_t i = 0; i < arr->size(); ++i) out[i] = validScore((*arr)[i]) ? (*arr)[i] : -1;
  return out;
}

int bestScore(const pf::Store* so, int level, Difficulty d) {
  const std::vector<double> s = scores(so, d);
  if (level < 0 || static_cast<size_t>(level) >= s.size()) return -1;
  return static_cast<int>(s[static_cast<size_t>(level)]);
}

void installMergeRules(pf::Store& so) {
  so.setMergeRule("levelClearedNum", {pf::StoreMerge::Kind::Higher, validClearedNum});
  for (Difficulty d : kDifficulties)
    so.setMergeRule(scoreKey(d), {pf::StoreMerge::Kind::HigherEach, validScore});
}

}  // namespace Progress

}  // namespace mv
