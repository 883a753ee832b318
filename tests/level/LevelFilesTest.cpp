#include <gtest/gtest.h>

#include "core/Assets.h"
#include "level/Map.h"

namespace mv {
namespace {

TEST(LevelFiles, Level23KeepsItsHandLaidPathVerbatim) {
  const std::optional<std::string> text = Assets::getText("assets/maps/level-23.xml");
  ASSERT_TRUE(text);
  std::string data;
  ASSERT_TRUE(Map::readLevelData(*text, data));
  EXPECT_EQ(data,
            "M115.75 732.75 115.75 119.7Q110.05 24.4 191 50.75L413.4 221.35Q483.9 276.45 547.7 221.35L766.75 "
            "53.4Q844.7 "
            "1.3 845.35 138L845.35 346.35Q855.3 423.7 773.85 416.15L665.55 416.15");
}

// The chain rolls in to about 1170 units past rollTo; a track on which that
// is past 70 % of its length would start in danger.
TEST(LevelFiles, EveryRollInStopsShortOfTheDangerZone) {
  for (int level = 1; level <= 25; ++level) {
    std::string data;
    ASSERT_TRUE(Map::readLevelData(*Assets::getText(Map::levelFileId(level)), data)) << level;
    const TrackArray arr = Map::samplePath(data, 0);
    const double rest = Map::getLevelMap(level)->rollTo + 1170;
    EXPECT_LT(rest, 0.7 * static_cast<double>(arr.size()))
        << "level " << level << ", " << arr.size() << " points";
  }
}

}  // namespace
}  // namespace mv
