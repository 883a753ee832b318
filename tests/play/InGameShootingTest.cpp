// Aiming, firing, catching, the side of insertion and the insertion slides,
// on small chains laid on a straight track.
#include <algorithm>

#include "PlayFixture.h"

namespace mv::test {
namespace {

using PlayShooting = PlayFixture;

// Chain ball k of a chain laid at 400, 350, 300 on a track from x0.
struct SideCase {
  const char* name;
  int dir;       // the track runs toward +x (1) or -x (-1)
  double dx;     // the shot's x offset from the hit ball
  double fromY;  // the shot's start y offset (negative: from above)
  // The expected side as the ball records it: "front" is toward the vortex, "back" toward the
  // start of the track.
  const char* side;
};

// The side depends on which half of the ball is hit as seen along the track, not on left or right
// on the screen: with the track running toward -x, an offset of -10 is the vortex half. Whether
// the shot comes from above or below must make no difference.
TEST_F(PlayShooting, SideFollowsTheHalfOfTheHitBall) {
  const SideCase cases[] = {
      {"+x, vortex half, from above", 1, 10, -60, "front"},
      {"+x, start half, from above", 1, -10, -60, "back"},
      {"+x, start half, from below", 1, -10, 60, "back"},
      {"+x, vortex half, from below", 1, 10, 60, "front"},
      {"-x, vortex half, from above", -1, -10, -60, "front"},
      {"-x, start half, from above", -1, 10, -60, "back"},
      {"-x, start half, from below", -1, 10, 60, "back"},
  };
  start(1);
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Position 350 lies at x 450 on the track from 100 toward +x, and at x 650 on the track from
    // 1000 toward -x.
    auto track = straightTrack(c.dir > 0 ? 100 : 1000, c.dir);
    layChain({{1, 400}, {2, 350}, {3, 300}}, track);
    const BallPtr hit = (*ig->chainBalls)[1];
    // The shot starts 10 across and 60 up or down, about 60.8 from the hit ball. One step of 16
    // brings it to about 45.1, less than a ball length of 50, so it is caught in the first frame.
    const BallPtr shot = flying(4, hit->x() + c.dx, hit->y() + c.fromY, 0, c.fromY < 0 ? 16 : -16);
    flyFrames(1);
    ASSERT_TRUE(shot->isCatched);
    EXPECT_EQ(shot->catchedBall.lock(), hit);
    EXPECT_EQ(shot->asShootBallIsBackOrFront, c.side);
    // On being caught the shot is set back to exact contact, although its last step had taken it
    // closer than that.
    EXPECT_NEAR(std::hypot(shot->x() - hit->x(), shot->y() - hit->y()), 50, 1e-6);
    flyFrames(20);
    const bool front = std::string(c.side) == "front";
    ASSERT_EQ(ig->chainBalls->size(), 4u);
    // The list runs from the head, so a ball in front takes index 1 and pushes the hit ball to 2,
    // while a ball behind takes index 2.
    EXPECT_EQ(indexOf(shot), front ? 1 : 2);
    EXPECT_DOUBLE_EQ(shot->getPos(), hit->getPos() + (front ? 50 : -50));
    EXPECT_TRUE(shot->addedtoParent);
    // Once the slide is over, the links between shot and hit ball must be gone, otherwise the hit
    // ball would still seem to be taking one in.
    EXPECT_FALSE(hit->hasAQHBall);
    EXPECT_EQ(hit->frontBall.lock(), nullptr);
    EXPECT_EQ(hit->backBall.lock(), nullptr);
    EXPECT_TRUE(ig->flyingBalls.empty());
    EXPECT_TRUE(ig->insertions.empty());
    EXPECT_EQ(ig->currentInsetBall, nullptr);
  }
}

TEST_F(PlayShooting, ShotTouchingTwoBallsIsCaughtByTheOneNearerTheTail) {
  start(1);
  layChain({{1, 400}, {2, 350}, {3, 300}}, straightTrack(100, 1));
  const BallList chain = *ig->chainBalls;
  // Midway between the balls at 350 and 300, close enough to touch both.
  const BallPtr shot = flying(4, (chain[1]->x() + chain[2]->x()) / 2, chain[1]->y() - 40, 0, 16);
  // After one step the shot is 25 across and 24 above both balls, about 34.7 from each. With equal
  // distances it is the order of the search that decides, and the ball nearer the tail wins.
  flyFrames(1);
  ASSERT_TRUE(shot->isCatched);
  EXPECT_EQ(shot->catchedBall.lock(), chain[2]);
}

TEST_F(PlayShooting, EnteringAndFadingBallsArePassedThroughAndAMissVanishes) {
  start(1);
  auto track = straightTrack(100, 1);
  // The last ball, at 50, is still entering, and shots do not touch it yet.
  layChain({{1, 200}, {2, 150}, {3, 100}, {1, 50}}, track);
  const BallList chain = *ig->chainBalls;
  chain[2]->isDead = true;  // fading out after a match
  // Falling through the dead ball at x 200, the shot also passes the live one at x 250. Its
  // nearest step is 4 below the centre line, a distance of about 50.2, so it just misses that ball
  // too.
  const BallPtr atDead = flying(4, chain[2]->x(), chain[2]->y() - 60, 0, 16);
  const BallPtr atEntering = flying(4, chain[3]->x(), chain[3]->y() - 60, 0, 16);
  for (int i = 0; i < 60 && !ig->flyingBalls.empty(); ++i) {
    flyFrames(1);
    // layChain() has detached the frame loop, so the test has to call the removal of balls that
    // left the area itself.
    ig->tryRemoveOutStageBalls();
  }
  EXPECT_FALSE(atDead->isCatched);
  EXPECT_FALSE(atEntering->isCatched);
  EXPECT_TRUE(ig->flyingBalls.empty()) << "both flew out of the game area";
  EXPECT_EQ(atDead->view->parent(), nullptr);
  EXPECT_EQ(ig->chainBalls->size(), 4u);
}

TEST_F(PlayShooting, HitBallDyingDuringTheSlideDropsTheShot) {
  start(1);
  layChain({{1, 400}, {2, 350}, {3, 300}}, straightTrack(100, 1));
  const BallPtr hit = (*ig->chainBalls)[1];
  const BallPtr shot = flying(4, hit->x() + 10, hit->y() - 60, 0, 16);
  // The catch comes in the first frame, and by the third the slide is running but not finished.
  flyFrames(3);
  ASSERT_TRUE(shot->inseted) << "the slide has begun";
  EXPECT_EQ(hit->frontBall.lock(), shot);
  // Only the flag is set, so the dying ball stays in the list. That is why the chain still has
  // three balls at the end: the shot is dropped and the hit ball is not yet taken out.
  hit->isDead = true;
  flyFrames(20);
  EXPECT_EQ(indexOf(shot), -1);
  EXPECT_EQ(ig->chainBalls->size(), 3u);
  EXPECT_EQ(shot->view->parent(), nullptr);
  EXPECT_TRUE(ig->flyingBalls.empty());
  EXPECT_TRUE(ig->insertions.empty());
  EXPECT_FALSE(hit->hasAQHBall);
}

struct Overlap {
  const char* name;
  // This list and dx run in parallel: entry k of both describes shot k.
  std::vector<int> hitIndex;  // chain index each shot is aimed at
  std::vector<double> dx;     // offset from the hit ball (+: vortex half)
};

TEST_F(PlayShooting, OverlappingInsertionsEachEndInTheChainExactlyOnce) {
  const Overlap cases[] = {
      {"two, on different balls", {1, 4}, {10, 10}},
      {"three, on different balls", {0, 2, 4}, {10, -10, 10}},
      {"two, on both sides of one ball", {2, 2}, {10, -10}},
  };
  start(1);
  for (const Overlap& c : cases) {
    SCOPED_TRACE(c.name);
    // Alternating colours: no insertion makes a run.
    layChain({{1, 500}, {2, 450}, {1, 400}, {2, 350}, {1, 300}, {2, 250}}, straightTrack(100, 1));
    // A copy in the original order, so hitIndex still finds its ball after insertions have shifted
    // the real list.
    const BallList chain = *ig->chainBalls;
    BallList shots;
    // The shots have colours 3, 6 and 3, none of which occurs in the chain, so they cannot
    // complete a run either. Against balls that stood still they would touch after 1, 4 and 6
    // steps.
    for (size_t k = 0; k < c.hitIndex.size(); ++k) {
      const BallPtr& h = chain[static_cast<size_t>(c.hitIndex[k])];
      // Each shot starts further up, so it is caught a few frames after the
      // one before: some before the earlier slide began, some during it.
      shots.push_back(
          flying(3 + static_cast<int>(k % 2) * 3, h->x() + c.dx[k], h->y() - 60 - 40.0 * k, 0, 16));
    }
    flyFrames(40);
    ASSERT_EQ(ig->chainBalls->size(), chain.size() + shots.size());
    for (size_t k = 0; k < shots.size(); ++k) {
      // Exactly one, because overlapping slides could lose a shot or put it in twice.
      EXPECT_EQ(std::count(ig->chainBalls->begin(), ig->chainBalls->end(), shots[k]), 1) << "shot " << k;
      EXPECT_TRUE(shots[k]->addedtoParent);
    }
    for (auto& b : *ig->chainBalls) {
      EXPECT_FALSE(b->hasAQHBall);
      EXPECT_EQ(b->frontBall.lock(), nullptr);
      EXPECT_EQ(b->backBall.lock(), nullptr);
    }
    EXPECT_TRUE(ig->insertions.empty());
    EXPECT_TRUE(ig->flyingBalls.empty());
    // Every shot sits beside the ball it hit, on its side.
    for (size_t k = 0; k < shots.size(); ++k) {
      // Looked up anew, since the insertions shift the indexes. In the first case two shots land
      // ahead of the ball that was at 4, so it is now at 6 and its own shot must be at 5.
      const int h = indexOf(chain[static_cast<size_t>(c.hitIndex[k])]);
      EXPECT_EQ(indexOf(shots[k]), c.dx[k] > 0 ? h - 1 : h + 1) << "shot " << k;
    }
    // The positions along the chain stay one ball length apart.
    for (size_t i = 1; i < ig->chainBalls->size(); ++i)
      EXPECT_NEAR((*ig->chainBalls)[i - 1]->getPos() - (*ig->chainBalls)[i]->getPos(), 50, 1.0) << i;
  }
}

TEST_F(PlayShooting, PressesAimAlwaysButFireOnlyAfterTheRollIn) {
  start(1);
  pf::stepFrames(20);
  // Taken before the pointer moves, so that a turn of the shooter can be seen.
  const double before = ig->shooter->rotation;
  pf::stage().pointerMove(100, 600);
  pf::stage().pointerPress(100, 600);
  pf::stage().pointerRelease(100, 600);
  EXPECT_NE(ig->shooter->rotation, before) << "the shooter follows the pointer during the star roll";
  EXPECT_TRUE(ig->flyingBalls.empty());

  ASSERT_TRUE(untilRolledIn());
  pf::stepFrames(30);
  // Both balls are noted before the press, because firing moves the waiting ball up and draws a
  // new one behind it.
  const BallPtr ready = ig->readyForShootBall;
  const BallPtr waiting = ig->readyWaitBall;
  pf::stage().pointerPress(100, 600);
  pf::stage().pointerRelease(100, 600);
  ASSERT_EQ(ig->flyingBalls.size(), 1u);
  EXPECT_EQ(ig->flyingBalls[0], ready);
  EXPECT_EQ(ig->readyForShootBall, waiting) << "the waiting ball moves up";
  EXPECT_NE(ig->readyWaitBall, waiting);
  EXPECT_EQ(ig->shooter->tailBall, ig->readyWaitBall);
  // The rotation is in degrees and is turned into radians here. The shot leaves along it at 16
  // units a frame.
  const double th = ig->shooter->rotation / 180 * 3.14159265358979323846;
  EXPECT_NEAR(ready->spx, std::cos(th) * 16, 1e-9);
  EXPECT_NEAR(ready->spy, std::sin(th) * 16, 1e-9);
  // A press during the recoil fires nothing.
  pf::stepFrames(6);
  const size_t inFlight = ig->flyingBalls.size();
  pf::stage().pointerPress(100, 600);
  pf::stage().pointerRelease(100, 600);
  EXPECT_EQ(ig->flyingBalls.size(), inFlight);
  EXPECT_EQ(ig->readyForShootBall, waiting);

  // The swap spot swaps and never fires.
  pf::stepFrames(30);
  const BallPtr r2 = ig->readyForShootBall, w2 = ig->readyWaitBall;
  const size_t flying = ig->flyingBalls.size();
  const pf::Point spot = ig->changeClip->localToGlobal({0, 0});
  pf::stage().pointerPress(spot.x, spot.y);
  pf::stage().pointerRelease(spot.x, spot.y);
  EXPECT_EQ(ig->readyForShootBall, w2);
  EXPECT_EQ(ig->readyWaitBall, r2);
  EXPECT_EQ(ig->shooter->tailBall, r2);
  // The scale goes with the place and not with the ball: 0.6 on the tail and full size when ready.
  EXPECT_DOUBLE_EQ(r2->view->scaleX, 0.6);
  EXPECT_DOUBLE_EQ(w2->view->scaleX, 1.0);
  EXPECT_LE(ig->flyingBalls.size(), flying);
}

TEST_F(PlayShooting, EmptyChainOffersTheLevelsColours) {
  start(1);
  layChain({}, straightTrack(100, 1));
  // The usable colours are taken from the chain, so an empty chain leaves none and the draw has to
  // fall back on the level's list.
  EXPECT_TRUE(ig->readyColors.empty());
  const auto& colors = Map::getLevelMap(1)->colorIds;
  for (int i = 0; i < 10; ++i) {
    // Called directly, so the recoil does not hold back the next shot. No frame runs in between,
    // and all ten shots are still in flight at the end.
    ig->onShoot();
    ig->updateReadyball();
    ASSERT_TRUE(ig->readyForShootBall && ig->readyWaitBall);
    EXPECT_NE(std::find(colors.begin(), colors.end(), ig->readyForShootBall->colorID), colors.end());
  }
  EXPECT_EQ(ig->flyingBalls.size(), 10u) << "the player may still fire";
}

TEST_F(PlayShooting, PauseDiscardsTheShotInFlightButNotACaughtOne) {
  start(1);
  layChain({{1, 400}, {2, 350}, {3, 300}}, straightTrack(100, 1));
  const BallPtr hit = (*ig->chainBalls)[1];
  const BallPtr caught = flying(4, hit->x() + 10, hit->y() - 60, 0, 16);
  // Far from the chain, whose balls end at x 500, so this shot is still free when the other one is
  // caught.
  const BallPtr free = flying(5, 900, 100, 0, 16);
  flyFrames(1);
  ASSERT_TRUE(caught->isCatched);
  ASSERT_EQ(ig->flyingBall, free);
  ig->pause();
  EXPECT_EQ(std::count(ig->flyingBalls.begin(), ig->flyingBalls.end(), free), 0);
  EXPECT_EQ(free->view->parent(), nullptr);
  // The caught ball must stay in the list, because its slide into the chain has yet to finish.
  EXPECT_EQ(std::count(ig->flyingBalls.begin(), ig->flyingBalls.end(), caught), 1);
}

}  // namespace
}  // namespace mv::test
