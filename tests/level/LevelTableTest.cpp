/*
 * Pins the built-in level table: which level numbers have a record, the values the levels share,
 * and samples of those that differ. Records are looked up by number through Map::getLevelMap,
 * which gives null outside 1 to 25, so callers must check before use.
 */
#include <gtest/gtest.h>

#include "level/Map.h"

namespace mv {
namespace {

TEST(LevelTable, OnlyLevelsOneToTwentyFiveHaveRecords) {
  for (int level : {0, -1, 26, 1000}) EXPECT_EQ(Map::getLevelMap(level), nullptr) << level;
  for (int level = 1; level <= 25; ++level) {
    const LevelRecord* r = Map::getLevelMap(level);
    // Stops the test here on a missing record, since the lines below dereference it.
    ASSERT_NE(r, nullptr) << level;
    EXPECT_EQ(r->aceTime, "01:10");
    EXPECT_DOUBLE_EQ(r->colorJL, 0.2);
    EXPECT_EQ(r->totalNum, 130);
    EXPECT_EQ(r->maxSpecialNum, 8);
    EXPECT_EQ(r->specialDelay, 10);
    // Overlay names follow "top-<level>-<position from 1>.png".
    for (size_t k = 0; k < r->topImg.size(); ++k) {
      // The index counts from 0 and the name from 1: level 6 with k = 0 gives "top-6-1.png".
      EXPECT_EQ(r->topImg[k].img, "top-" + std::to_string(level) + "-" + std::to_string(k + 1) + ".png");
    }
  }
}

TEST(LevelTable, RecordsCarryTheTableNotTheFilePlaceholders) {
  // Level 1's file says rollTo "2000" and 43 colours; the record wins.
  const LevelRecord* one = Map::getLevelMap(1);
  EXPECT_EQ(one->rollTo, 900);
  EXPECT_EQ(one->colorIds, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_DOUBLE_EQ(one->shooterX, 480);
  EXPECT_DOUBLE_EQ(one->shooterY, 280);

  EXPECT_TRUE(Map::getLevelMap(7)->topImg.empty());
  const LevelRecord* six = Map::getLevelMap(6);
  // Must hold before the entries at 0 and 2 are read.
  ASSERT_EQ(six->topImg.size(), 3u);
  EXPECT_DOUBLE_EQ(six->topImg[0].x, -183.9);
  EXPECT_DOUBLE_EQ(six->topImg[0].y, 31.95);
  EXPECT_DOUBLE_EQ(six->topImg[2].x, 1079.6);

  const LevelRecord* last = Map::getLevelMap(25);
  EXPECT_EQ(last->rollTo, 120);
  EXPECT_DOUBLE_EQ(last->shooterX, 192);
  EXPECT_EQ(last->colorIds.size(), 6u);
  EXPECT_EQ(Map::getLevelMap(9)->colorIds.size(), 5u);
  EXPECT_EQ(Map::getLevelMap(12)->colorIds.size(), 4u);
}

}  // namespace
}  // namespace mv
