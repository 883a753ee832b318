// The game's scoring rules as plain arithmetic: what a run is worth, how the
// chain and combo counters move, how far the power bar fills and what a
// completed level adds to the running total. The chain manager and the play
// screen apply them; nothing here touches the screen.
#pragma once

namespace mv::scoring {

// Points for a run of n removed balls: 50 a ball.
constexpr int runPoints(int n) { return n * 50; }

// The counters of runs in a row. A chain is a string of shots that each
// removed a run; a combo a string of runs that closing gaps made.
struct Streaks {
  int chain = 0;     // the current chain
  int maxChain = 0;  // the longest chain of the level
  int combo = 0;     // the current combo
  int maxCombo = 0;  // the longest combo of the level
};

// A run was removed (byCollision: a closing gap made it, not a shot).
constexpr void countRun(Streaks& s, bool byCollision) {
  s.chain += 1;
  if (s.chain > s.maxChain) s.maxChain = s.chain;
  if (byCollision) {
    s.combo += 1;
    if (s.combo > s.maxCombo) s.maxCombo = s.combo;
  }
}

// A match test removed nothing: a closing gap ends the combo, a shot the chain.
constexpr void countMiss(Streaks& s, bool byCollision) {
  if (byCollision)
    s.combo = 0;
  else
    s.chain = 0;
}

// The power bar's share (0 to 1): full once half the level's balls are matched.
constexpr double progress(int matched, int totalBalls) {
  const int half = totalBalls / 2;
  if (half <= 0) return 1.0;
  const double per = static_cast<double>(matched) / half;
  return per < 1.0 ? per : 1.0;
}

// The completion bonus: 500 a coin, 750 for each run of the longest combo,
// 30 for each shot of the longest chain.
constexpr int completionBonus(int coins, const Streaks& s) {
  return 500 * coins + 750 * s.maxCombo + 30 * s.maxChain;
}

// What a completed level leaves: its bonus, its score with the bonus, and
// the running total with that score.
struct LevelTotals {
  int bonus = 0;
  int score = 0;
  int total = 0;
};
constexpr LevelTotals levelTotals(int runPoints, int runningTotal, int coins, const Streaks& s) {
  const int bonus = completionBonus(coins, s);
  return {bonus, runPoints + bonus, runningTotal + runPoints + bonus};
}

}  // namespace mv::scoring
