// The difficulties: normal is the design exactly, relaxed is slower and hard
// faster in every danger band, their words read back, and each keeps its
// best scores under a key of its own beside the older soScore.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Difficulty.h"
#include "core/Progress.h"
#include "platform/Store.h"
#include "tests/TestStore.h"

namespace mv {
namespace {

TEST(Difficulty, NormalIsExactlyTheDesignRelaxedSlowerHardFasterInEveryBand) {
  for (int level = 1; level <= 25; ++level) {
    for (int band = 0; band <= 3; ++band) {
      SCOPED_TRACE("level " + std::to_string(level) + " band " + std::to_string(band));
      EXPECT_EQ(bandFactor(Difficulty::Normal, band, level), 1.0)
          << "bit for bit, so normal runs are unchanged";
      EXPECT_LT(bandFactor(Difficulty::Relaxed, band, level), 1.0);
      EXPECT_GT(bandFactor(Difficulty::Relaxed, band, level), 0.0) << "the chain still advances";
      EXPECT_GT(bandFactor(Difficulty::Hard, band, level), 1.0);
    }
    EXPECT_EQ(rollInReach(Difficulty::Normal, level), 1.0);
    EXPECT_LE(rollInReach(Difficulty::Relaxed, level), 1.0);
    EXPECT_GE(rollInReach(Difficulty::Hard, level), 1.0);
  }
  // Bands outside 0..3 read as the nearest one, never past the table.
  EXPECT_EQ(bandFactor(Difficulty::Hard, -1, 7), bandFactor(Difficulty::Hard, 0, 7));
  EXPECT_EQ(bandFactor(Difficulty::Hard, 9, 7), bandFactor(Difficulty::Hard, 3, 7));
}

TEST(Difficulty, WordsReadBackAndOthersAreRefused) {
  for (Difficulty d : kDifficulties) EXPECT_EQ(parseDifficulty(difficultyName(d)), d);
  for (const char* word : {"", "Hard", "NORMAL", "easy", "hard ", "relaxed\n"})
    EXPECT_FALSE(parseDifficulty(word).has_value()) << '"' << word << '"';
}

TEST(Difficulty, EachKeepsItsBestsUnderItsOwnKeyNormalUnderSoScore) {
  EXPECT_STREQ(scoreKey(Difficulty::Normal), "soScore");
  std::set<std::string> keys;
  for (Difficulty d : kDifficulties) keys.insert(scoreKey(d));
  EXPECT_EQ(keys.size(), 3u);
}

// A store as the game wrote it before there were difficulties: every level
// it opened and every best stays normal's, and the other difficulties start
// with no bests but the same open levels.
TEST(Difficulty, AnOlderStoreKeepsItsLevelsAndBestsOnNormal) {
  test::installFreshStore("difficulty");
  pf::Store& so = *Progress::store;
  std::vector<double> bests(Progress::scoreSlots, -1);
  bests[1] = 15000;
  bests[12] = 22340;
  so.set("levelClearedNum", std::int64_t{12});
  so.set("soScore", bests);
  for (Difficulty d : kDifficulties) EXPECT_EQ(Progress::clearedNum(&so), 12) << difficultyName(d);
  EXPECT_EQ(Progress::bestScore(&so, 12, Difficulty::Normal), 22340);
  EXPECT_EQ(Progress::bestScore(&so, 1), 15000);
  EXPECT_EQ(Progress::bestScore(&so, 12, Difficulty::Relaxed), -1);
  EXPECT_EQ(Progress::bestScore(&so, 12, Difficulty::Hard), -1);
  // The other keys take the same range check as soScore.
  so.set("soScoreHard", std::vector<double>{-1, 2.5, 1e9 + 1, 900});
  const std::vector<double> hard = Progress::scores(&so, Difficulty::Hard);
  ASSERT_EQ(hard.size(), Progress::scoreSlots);
  EXPECT_EQ(hard[1], -1);
  EXPECT_EQ(hard[2], -1);
  EXPECT_EQ(hard[3], 900);
  EXPECT_EQ(Progress::scores(&so, Difficulty::Normal), bests) << "soScore untouched";
  Progress::store.reset();
}

// Two copies of the game saving at once keep the higher best of each level
// on every difficulty, as soScore always merged.
TEST(Difficulty, AFlushMergesEachDifficultysBestsLevelByLevel) {
  const std::string dir = test::freshDir("difficulty-merge");
  auto a = pf::Store::openIn(dir, kStoreName);
  auto b = pf::Store::openIn(dir, kStoreName);
  Progress::installMergeRules(*a);
  Progress::installMergeRules(*b);
  for (Difficulty d : kDifficulties) a->set(scoreKey(d), std::vector<double>{-1, 900, -1, 300});
  ASSERT_TRUE(a->flush());
  for (Difficulty d : kDifficulties) b->set(scoreKey(d), std::vector<double>{-1, 400, 700, 1e9 + 1});
  ASSERT_TRUE(b->flush());
  auto both = pf::Store::openIn(dir, kStoreName);
  for (Difficulty d : kDifficulties)
    EXPECT_EQ(both->getArray(scoreKey(d)), (std::vector<double>{-1, 900, 700, 300})) << difficultyName(d);
}

}  // namespace
}  // namespace mv
