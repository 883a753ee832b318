/*
 * Tests the shooter's recoil lock and the power bar's easing on simulated time. Shots are counted
 * by a listener above the shooter, so a press lost to the recoil shows as a count that did not
 * rise. The bar's tests read one fraction, fwPer.num, and the positions derived from it. Both
 * halves cover a pause that freezes the tweens: the recoil has to finish in spite of it, while an
 * easing overtaken by a jump must not come back after it.
 */
#include <cmath>

#include "events/GameEvent.h"
#include "play/PowBar.h"
#include "play/Shooter.h"
#include "tests/ScreenFixture.h"

namespace {

using mv::test::ScreenTest;

class ShooterTest : public ScreenTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the nodes made here are put on its stage.
    ScreenTest::SetUp();
    holder = std::make_shared<pf::Node>();
    shooter = std::make_shared<mv::Shooter>();
    holder->addChild(shooter);
    pf::stage().addChild(holder);
    // The play screen listens on the shooter; a listener above it sees the
    // event bubble up.
    holder->on(mv::GameEvent::SHOOT, [this](pf::Event& e) {
      // The event reaches the holder by bubbling, yet its target has to remain the shooter that
      // sent it.
      ++shots;
      EXPECT_EQ(e.target, shooter.get());
    });
  }
  std::shared_ptr<pf::Node> holder;
  std::shared_ptr<mv::Shooter> shooter;
  int shots = 0;
};

TEST_F(ShooterTest, ImageIsCentredAndTakesNoPresses) {
  ASSERT_TRUE(shooter->bm->image) << "shooter.png is missing";
  EXPECT_DOUBLE_EQ(shooter->oriX, -shooter->bm->image->width() / 2.0);
  EXPECT_DOUBLE_EQ(shooter->bm->y, -shooter->bm->image->height() / 2.0);
  // The image is centred on its own origin, so a hit at the stage's origin would find it if it
  // took presses.
  pf::Node* hit = pf::stage().hitTest({0, 0});
  EXPECT_NE(hit, shooter.get());
  EXPECT_NE(hit, shooter->bm.get());
}

TEST_F(ShooterTest, PressDuringRecoilIsLostAndFiringResumesAfterIt) {
  shooter->playShootAni();
  EXPECT_EQ(shots, 1);
  EXPECT_FALSE(shooter->shootAble);
  // The recoil is checked at 0.1, 0.15, 0.25 and 0.37 seconds. The turn comes at 0.15, and the
  // lock has to hold at 0.25 and be gone by 0.37.
  runSeconds(0.1);
  shooter->playShootAni();
  EXPECT_EQ(shots, 1) << "a second press 0.1 s later must not fire";

  // Kicked back 20 units at the end of the first half, home after the second.
  runSeconds(0.05);
  EXPECT_NEAR(shooter->bm->x, shooter->oriX - 20, 1e-6);
  EXPECT_FALSE(shooter->shootAble);
  runSeconds(0.1);
  shooter->playShootAni();
  EXPECT_EQ(shots, 1) << "still recoiling at 0.25 s";
  runSeconds(0.12);
  EXPECT_TRUE(shooter->shootAble);
  EXPECT_DOUBLE_EQ(shooter->bm->x, shooter->oriX);
  shooter->playShootAni();
  EXPECT_EQ(shots, 2);
}

TEST_F(ShooterTest, PauseMidRecoilStillFinishesTheRecoil) {
  shooter->playShootAni();
  runSeconds(0.1);
  // What the play screen's pause does: freeze everything, let the recoil run.
  pf::Tweens::pauseAll();
  shooter->resumeBitmapTweens();
  runSeconds(0.5);
  // Checked while everything else is still paused, so the recoil ended during the pause and not
  // after it.
  EXPECT_TRUE(shooter->shootAble);
  EXPECT_DOUBLE_EQ(shooter->bm->x, shooter->oriX);
  pf::Tweens::resumeAll();
  shooter->playShootAni();
  EXPECT_EQ(shots, 2) << "the first press after resuming fires";
}

TEST_F(ShooterTest, PauseWithoutResumingTheImageKeepsTheShooterLocked) {
  // Guards the reason resumeBitmapTweens exists: a frozen recoil never ends.
  shooter->playShootAni();
  runSeconds(0.1);
  pf::Tweens::pauseAll();
  // Much longer than a whole recoil, so time alone does not open the lock.
  runSeconds(1);
  EXPECT_FALSE(shooter->shootAble);
}

class PowBarTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    bar = std::make_shared<mv::PowBar>();
    // The fill is moved by its own width: at fraction f it stands at minus w times (1 - f), fully
    // to the left when empty and at 0 when full.
    w = bar->barFill->contentBounds().w;
  }
  std::shared_ptr<mv::PowBar> bar;
  double w = 0;
};

TEST_F(PowBarTest, FillAndMarkerFollowTheFraction) {
  ASSERT_GT(w, 0) << "barFill.png is missing";
  struct Case {
    double f, fillX, markerX, rotation;
  };
  // The marker runs from 10 to 196 and turns from 5 to 98 degrees. At one half that gives 10 + 186
  // / 2 = 103 and 5 + 93 / 2 = 51.5.
  for (const Case& c : {Case{0, -w, 10, 5}, Case{0.5, -w / 2, 103, 51.5}, Case{1, 0, 196, 98}}) {
    // Sets the fraction directly and updates by hand, so the placement is tested without any
    // easing.
    bar->fwPer.num = c.f;
    bar->update();
    EXPECT_DOUBLE_EQ(bar->barFill->x, c.fillX) << "f = " << c.f;
    EXPECT_DOUBLE_EQ(bar->progressMarker->x, c.markerX) << "f = " << c.f;
    EXPECT_DOUBLE_EQ(bar->progressMarker->rotation, c.rotation) << "f = " << c.f;
  }
  EXPECT_DOUBLE_EQ(bar->progressMarker->y, 23);
}

TEST_F(PowBarTest, FullBarHidesTheMarkerAtOnceWhileTheFillStillMoves) {
  bar->setPer(1);
  EXPECT_FALSE(bar->progressMarker->visible);
  pf::stepFrame();
  EXPECT_LT(bar->barFill->x, 0);
  EXPECT_GT(bar->fwPer.num, 0);
  // A little over the 0.4 seconds an easing takes, so that the exact comparisons below see its end
  // value.
  runSeconds(0.45);
  EXPECT_DOUBLE_EQ(bar->fwPer.num, 1);
  EXPECT_DOUBLE_EQ(bar->barFill->x, 0);
  EXPECT_FALSE(bar->progressMarker->visible);
}

TEST_F(PowBarTest, EasesOverFourTenthsOfASecond) {
  bar->setPer(0.5);
  runSeconds(0.2);
  // At half time a quadratic ease-out has covered 1 - 0.5 * 0.5 = 0.75 of the way, which is about
  // 0.375 of the 0.5 aimed at.
  EXPECT_GT(bar->fwPer.num, 0.25) << "quadratic ease-out is past half way at half time";
  EXPECT_LT(bar->fwPer.num, 0.5);
  EXPECT_TRUE(bar->progressMarker->visible);
  runSeconds(0.25);
  EXPECT_DOUBLE_EQ(bar->fwPer.num, 0.5);
  EXPECT_DOUBLE_EQ(bar->progressMarker->x, 103);
}

TEST_F(PowBarTest, JumpToEmptyAfterAFullBarShowsTheMarkerAgain) {
  bar->setPer(1);
  runSeconds(0.5);
  ASSERT_FALSE(bar->progressMarker->visible);
  bar->setPer(0, true);
  EXPECT_DOUBLE_EQ(bar->fwPer.num, 0);
  EXPECT_DOUBLE_EQ(bar->barFill->x, -w);
  EXPECT_DOUBLE_EQ(bar->progressMarker->x, 10);
  EXPECT_TRUE(bar->progressMarker->visible);
  // Time passes after the jump to show that nothing left over moves the bar away from empty.
  runSeconds(0.5);
  EXPECT_DOUBLE_EQ(bar->fwPer.num, 0);
}

TEST_F(PowBarTest, JumpToEmptyIsNotUndoneByAnEasingFrozenByThePause) {
  // A replay from the pause window: an easing toward 0.8 was frozen, then
  // tweens resume in the new level.
  bar->setPer(0.8);
  runSeconds(0.1);
  pf::Tweens::pauseAll();
  // The jump comes while the old easing is only frozen. Setting the fraction alone would not be
  // enough, because resuming would carry it on toward 0.8; the easing itself has to go.
  bar->setPer(0, true);
  pf::Tweens::resumeAll();
  runSeconds(0.5);
  EXPECT_DOUBLE_EQ(bar->fwPer.num, 0);
  EXPECT_DOUBLE_EQ(bar->barFill->x, -w);
}

}  // namespace
