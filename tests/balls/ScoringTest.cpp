// The scoring rules alone: the counters of runs in a row, the bar's share
// and a completed level's totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "balls/Scoring.h"

namespace mv::test {
namespace {

using scoring::Streaks;

// A level's match tests in order: 'S' a shot's run, 'C' a closing gap's run,
// 's' a shot that removed nothing, 'c' a closing gap that removed nothing.
Streaks play(const std::string& tests) {
  Streaks s;
  for (char t : tests) {
    const bool byCollision = t == 'C' || t == 'c';
    if (t == 'S' || t == 'C')
      scoring::countRun(s, byCollision);
    else
      scoring::countMiss(s, byCollision);
  }
  return s;
}

TEST(Scoring, StreaksCountRunsInARowAndKeepTheirLongest) {
  struct Case {
    const char* tests;
    Streaks want;
  };
  const Case cases[] = {
      {"", {0, 0, 0, 0}},
      {"SSS", {3, 3, 0, 0}},
      // A closing gap's run also lengthens the chain.
      {"SCC", {3, 3, 2, 2}},
      // A closing gap that removes nothing ends the combo but not the chain.
      {"SCCcS", {4, 4, 0, 2}},
      // A shot that removes nothing ends the chain but not the combo.
      {"SSsC", {1, 2, 1, 1}},
      {"SSSsSsCCCc", {3, 3, 0, 3}},
  };
  for (const Case& c : cases) {
    const Streaks s = play(c.tests);
    EXPECT_EQ(s.chain, c.want.chain) << c.tests;
    EXPECT_EQ(s.maxChain, c.want.maxChain) << c.tests;
    EXPECT_EQ(s.combo, c.want.combo) << c.tests;
    EXPECT_EQ(s.maxCombo, c.want.maxCombo) << c.tests;
  }
}

TEST(Scoring, TheBarFillsAtHalfTheLevelsBalls) {
  struct Case {
    int matched, total;
    double per;
  };
  const Case cases[] = {
      {0, 130, 0}, {13, 130, 0.2}, {65, 130, 1}, {90, 130, 1}, {3, 7, 1},  // half of an odd count rounds down
      {0, 1, 1},                                                           // no half to reach: full at once
      {0, 0, 1},   {50, 101, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(scoring::progress(c.matched, c.total), c.per) << c.matched << "/" << c.total;
}

TEST(Scoring, ACompletedLevelAddsItsBonusToItsScoreAndTheTotal) {
  struct Case {
    int runPoints, runningTotal, coins, maxCombo, maxChain;
    scoring::LevelTotals want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, {0, 0, 0}},
      {1000, 0, 0, 2, 5, {1650, 2650, 2650}},
      {600, 4000, 0, 0, 1, {30, 630, 4630}},
      {150, 100, 1, 1, 1, {1280, 1430, 1530}},
  };
  for (const Case& c : cases) {
    Streaks s;
    s.maxCombo = c.maxCombo;
    s.maxChain = c.maxChain;
    const scoring::LevelTotals t = scoring::levelTotals(c.runPoints, c.runningTotal, c.coins, s);
    EXPECT_EQ(t.bonus, c.want.bonus) << c.runPoints;
    EXPECT_EQ(t.score, c.want.score) << c.runPoints;
    EXPECT_EQ(t.total, c.want.total) << c.runPoints;
  }
  EXPECT_EQ(scoring::runPoints(3), 150);
  EXPECT_EQ(scoring::runPoints(7), 350);
}

}  // namespace
}  // namespace mv::test
