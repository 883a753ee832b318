// The ball's placement along the track, its edges and slots, and the pool
// and effect clips.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "balls/BurstClip.h"
#include "balls/Explosion.h"
#include "fixtures/ChainFixture.h"
#include "platform/Clock.h"

namespace mv {
namespace {

using test::ChainWorld;

// Checks how a ball's position along the track becomes what is drawn, and how balls and effect
// clips are made, reused and dropped. Each test builds a fresh ChainWorld whose straight track
// puts point i at x = i and y = 100, so expected coordinates can be read off the position. The
// placement tests move a ball with setPos and then read the view, shadow, glow and dazzling clip
// that follow it. The last tests leave placement aside and cover the pool's spare balls and the
// life of clips while frames are stepped.
struct PlaceCase {
  double pos;
  bool visible;
  double pointX;  // x of the track point the ball stands on
};

class BallPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BallPlacement, StandsOnTheTruncatedClampedPointAndShowsOnlyInside) {
  // The 1000 points have indices 0 to 999. So 998.9 truncates to 998 and still shows, 999 already
  // counts as outside, and 1500 is held at point 999.
  ChainWorld w(1000);
  const auto c = GetParam();
  auto b = w.ball(2, c.pos);
  EXPECT_EQ(b->getPos(), c.pos);
  EXPECT_EQ(b->view->visible, c.visible);
  EXPECT_EQ(b->shadow->visible, c.visible);
  EXPECT_DOUBLE_EQ(b->x(), c.pointX);
  EXPECT_DOUBLE_EQ(b->y(), 100);
  EXPECT_DOUBLE_EQ(b->shadow->x, c.pointX - 2);
  EXPECT_DOUBLE_EQ(b->shadow->y, 110);
  // The fixture gives each track point a rotation of a full turn; the view is drawn a quarter turn
  // less than its point.
  EXPECT_NEAR(b->view->rotation, 2 * std::numbers::pi - std::numbers::pi / 2, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Positions, BallPlacement,
                         ::testing::Values(PlaceCase{-120, false, 0}, PlaceCase{0, false, 0},
                                           PlaceCase{0.5, true, 0}, PlaceCase{10.7, true, 10},
                                           PlaceCase{998.9, true, 998}, PlaceCase{999, false, 999},
                                           PlaceCase{1500, false, 999}));

TEST(Ball, RollingFrameFollowsThePositionOnceInTheChain) {
  ChainWorld w;
  auto b = w.ball(1, 0, false);
  b->view->setFrame(7);
  b->setPos(300);
  EXPECT_EQ(b->view->currentFrame(), 7) << "not in the chain yet: frame untouched";

  b->addedtoParent = true;
  for (double p : {100.0, 257.3, 1000.0}) {
    b->setPos(p);
    // The clip advances 1.2 frames per oneFrameLength of travel, so its 120 frames repeat after
    // 120 / 1.2 = 100 such lengths. That is the distance added below, with a tiny extra against
    // rounding down.
    const int expected = static_cast<int>((p / Ball::oneFrameLength + 1) * 1.2) % 120;
    EXPECT_EQ(b->view->currentFrame(), expected) << p;
    // One full turn of the animation later the same frame shows again.
    b->setPos(p + 120 * Ball::oneFrameLength / 1.2 + 1e-9);
    EXPECT_NEAR(b->view->currentFrame(), expected, 1) << p;
  }
  b->setPos(-400);  // negative frame numbers show the first frame
  EXPECT_EQ(b->view->currentFrame(), 0);
}

TEST(Ball, EdgesWidenOnlyWhileAShotSlidesIn) {
  ChainWorld w;
  auto b = w.ball(1, 500);
  auto shotBehind = w.ball(1, 0, false);
  auto shotFront = w.ball(1, 0, false);
  // Insets are fractions of the 50 unit ball length: 0.5 moves the top edge back by 25, from 475
  // to 450, and 0.2 moves the bottom edge on by 10, from 525 to 535. Neither counts until
  // hasAQHBall is set.
  shotBehind->asShootBallInsetPer = 0.5;
  shotFront->asShootBallInsetPer = 0.2;
  b->backBall = shotBehind;
  b->frontBall = shotFront;

  EXPECT_DOUBLE_EQ(b->getTopPos(), 475);
  EXPECT_DOUBLE_EQ(b->getBottomPos(), 525);
  EXPECT_DOUBLE_EQ(b->getTopWidth(), 25);
  EXPECT_DOUBLE_EQ(b->getBottomWidth(), 25);

  b->hasAQHBall = true;
  EXPECT_DOUBLE_EQ(b->getTopPos(), 450);
  EXPECT_DOUBLE_EQ(b->getBottomPos(), 535);
  EXPECT_DOUBLE_EQ(b->getTopWidth(), 50);
  EXPECT_DOUBLE_EQ(b->getBottomWidth(), 35);

  // hasAQHBall stays true here, so this shows that a missing neighbour alone brings the edge back
  // to 525.
  b->frontBall.reset();
  EXPECT_DOUBLE_EQ(b->getBottomPos(), 525);
}

TEST(Ball, NeighbourSlotsAreClampedToTheTrack) {
  ChainWorld w(1000);
  auto mid = w.ball(1, 400.7);
  // The slots are one ball length away, at 450.7 and 350.7, and are truncated to whole track
  // points.
  EXPECT_DOUBLE_EQ(mid->getNextBallPos().x, 450);
  EXPECT_DOUBLE_EQ(mid->getPrevBallPos().x, 350);
  auto nearEnd = w.ball(1, 980);
  // 980 + 50 = 1030 lies past the last point, so point 999 is used; in the same way 20 - 50 falls
  // back to point 0.
  EXPECT_DOUBLE_EQ(nearEnd->getNextBallPos().x, 999);
  auto nearStart = w.ball(1, 20);
  EXPECT_DOUBLE_EQ(nearStart->getPrevBallPos().x, 0);
  EXPECT_DOUBLE_EQ(nearStart->getPrevBallRotation(), 2 * std::numbers::pi);
}

TEST(Ball, GlowAndDazzleFollowWhileSeenAndStayHiddenAfterLeaving) {
  ChainWorld w;
  auto layer = std::make_shared<pf::SLGroup>();
  auto b = w.ball(3, 100);
  w.glow(b, "hand", layer);
  b->dazzling->visible = true;

  b->setPos(200);
  // The ball holds its glow only weakly, so it must be locked for each look; the world's glows
  // list keeps it alive.
  EXPECT_DOUBLE_EQ(b->shine.lock()->view->x, 200);
  EXPECT_DOUBLE_EQ(b->shine.lock()->view->rotation, b->view->rotation);
  EXPECT_DOUBLE_EQ(b->dazzling->x, 200);

  b->setPos(-10);
  EXPECT_FALSE(b->shine.lock()->view->visible);
  EXPECT_FALSE(b->dazzling->visible);
  EXPECT_FALSE(b->shadow->visible);

  // Coming back into view restores the shadow only. Glow and dazzling were switched off on
  // leaving, and setPos does not switch them on again.
  b->setPos(300);
  EXPECT_TRUE(b->shadow->visible);
  EXPECT_FALSE(b->shine.lock()->view->visible);
  EXPECT_FALSE(b->dazzling->visible);
}

TEST(Ball, RemoveFromParentTakesEveryPartOff) {
  ChainWorld w;
  auto layer = std::make_shared<pf::SLGroup>();
  auto b = w.ball(4, 100);
  w.tileBalls->addChild(b->view);
  w.glow(b, "bomb", layer);
  EXPECT_TRUE(w.pool.shadowGroup->contains(b->shadow.get()));
  EXPECT_TRUE(w.pool.dazzlingGroup->contains(b->dazzling.get()));

  b->removeFromParent();
  EXPECT_EQ(b->view->parent(), nullptr);
  EXPECT_EQ(b->shadow->parent(), nullptr);
  EXPECT_EQ(b->shine.lock()->view->parent(), nullptr);
  EXPECT_FALSE(w.pool.dazzlingGroup->contains(b->dazzling.get()));
  b->removeFromParent();  // twice is harmless
}

TEST(Ball, MissingAtlasDrawsNothingButWorks) {
  ChainWorld w;
  // The sheet goes before the ball is taken, so the clip is built with no frames and setPos has to
  // cope with a frame count of zero.
  DeviceProfile::tilesheet_balls.reset();
  auto b = w.pool.takeABall(9);  // also a bad colour id
  ASSERT_TRUE(b->view);
  EXPECT_EQ(b->colorID, 1);
  b->addedtoParent = true;
  b->setPos(100);
  EXPECT_EQ(b->view->numFrames(), 0);
}

TEST(Pool, MakesNewNormalBallsUnlessOneWasHandedBack) {
  ChainWorld w;
  auto a = w.pool.takeABall(3);
  auto b = w.pool.takeABall(3);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->type, "normal");
  EXPECT_EQ(a->colorID, 3);
  EXPECT_EQ(a->view->numFrames(), 120);
  EXPECT_FALSE(a->addedtoParent);
  EXPECT_DOUBLE_EQ(a->asShootBallInsetPer, 1);

  w.pool.recoverABall(a);
  EXPECT_EQ(w.pool.spareCount(3), 1u);
  EXPECT_EQ(w.pool.spareCount(3, "bomb"), 0u);
  // This must run while the ball is still a spare in w.pool; after the next line there would be
  // nothing left that another pool could wrongly hand out.
  EXPECT_NE(Pool().takeABall(3), a) << "another pool keeps its own balls";
  EXPECT_EQ(w.pool.takeABall(3), a);
  EXPECT_EQ(w.pool.spareCount(3), 0u);
}

TEST(Effects, ClipsUseTheirFramesRatesAndDefaults) {
  ChainWorld w;
  auto ex = Pool::takeAEx(5);
  EXPECT_EQ(ex->colorID, 5);
  EXPECT_EQ(ex->view->numFrames(), test::kBurstFrames);
  EXPECT_DOUBLE_EQ(ex->view->fps, 80);
  EXPECT_FALSE(ex->view->loop);
  EXPECT_DOUBLE_EQ(ex->view->alpha, 0.7);
  EXPECT_FALSE(ex->view->isPlaying());

  Shine s;
  s.setColor(2);
  EXPECT_EQ(s.type, "back");
  EXPECT_EQ(s.lifeNum, 1200);
  EXPECT_EQ(s.view->numFrames(), test::kGlowFrames);
  EXPECT_DOUBLE_EQ(s.view->fps, 8);
}

TEST(Effects, ExplosionVanishesOnTheFrameItShowsItsLastFrame) {
  ChainWorld w;
  auto group = std::make_shared<pf::SLGroup>();
  // Watches the explosion without owning it, so the loop below can tell when the last owner has
  // let go.
  std::weak_ptr<Explosion> alive;
  {
    auto e = std::make_shared<Explosion>();
    EXPECT_DOUBLE_EQ(e->view->scaleX, 1.5);
    EXPECT_EQ(e->view->numFrames(), test::kExplosionFrames);
    group->addChild(e->view);
    e->start();
    alive = e;
  }
  // Holding the view keeps its frame and parent readable after it has left the group and the
  // explosion is gone.
  auto view = std::static_pointer_cast<pf::SLClip>(group->children().at(0));
  int frames = 0;
  // The cap of 120 frames ends the loop even if the explosion never expires; the check after it
  // then fails.
  while (!alive.expired() && frames < 120) {
    pf::stepFrame();
    ++frames;
    const bool last = view->currentFrame() == view->numFrames() - 1;
    EXPECT_EQ(view->parent() == nullptr, last) << "frame " << frames;
  }
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(group->numChildren(), 0u);

  // A burst clip, by contrast, stays on its last frame.
  auto burst = Pool::takeAEx(1);
  group->addChild(burst->view);
  burst->view->play();
  // Ten frames at 80 fps take 0.125 s, so the full second stepped here lies well past the end of
  // the clip.
  pf::stepFrames(60);
  EXPECT_EQ(burst->view->currentFrame(), test::kBurstFrames - 1);
  EXPECT_EQ(group->numChildren(), 1u);
}

}  // namespace
}  // namespace mv
