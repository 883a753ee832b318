// The read-only view of the level that the bot plays from.
#include "PlayFixture.h"
#include "play/LevelView.h"

namespace mv::test {
namespace {

using LevelViewing = PlayFixture;

TEST_F(LevelViewing, BeforeAnyLevelItShowsNothingToPlay) {
  const LevelView view(*ig);
  EXPECT_FALSE(view.shown());
  EXPECT_TRUE(view.chain().empty());
  EXPECT_EQ(view.readyBall(), nullptr);
  EXPECT_TRUE(view.state().gameIsOver);
  EXPECT_FALSE(view.shotsMoving());
}

TEST_F(LevelViewing, FollowsTheLevelAsItIsPlayed) {
  const LevelView view(*ig);
  start(4);
  ASSERT_TRUE(untilRolledIn());
  EXPECT_TRUE(view.shown() && view.hasLevel());
  EXPECT_EQ(&view.chain(), ig->chainBalls.get()) << "the screen's own list, not a copy";
  EXPECT_EQ(view.state().number, 4);
  EXPECT_EQ(view.readyBall(), ig->readyForShootBall.get());
  EXPECT_EQ(view.track().size(), ig->current.track->size());
  // The swap spot lies over the shooter, on the stage.
  const std::optional<pf::Point> spot = view.swapSpot();
  ASSERT_TRUE(spot);
  const pf::Point shooter = view.toStage(view.shooterPos());
  EXPECT_NEAR(spot->x, shooter.x, 1);
  EXPECT_NEAR(spot->y, shooter.y, 1);
  EXPECT_EQ(pf::stage().hitTest(view.toStage({view.shooterPos().x, view.shooterPos().y - 200})),
            view.pressArea());
  // A shot in flight holds the chain as unsettled.
  flying(1, 100, 100, 0, 0);
  EXPECT_TRUE(view.shotsMoving());
}

}  // namespace
}  // namespace mv::test
