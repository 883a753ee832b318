// The chain's motion on a straight track: roll-in, magnetism, friction,
// knock-back, force-back, slow-down, danger levels and the loss.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/ChainFixture.h"
#include "platform/Clock.h"

namespace mv {
namespace {

using test::ChainWorld;

// Checks how the chain moves from step to step on a straight track, from roll-in to loss. Tests
// lay balls at chosen positions, call update, or tryBack and forward directly, and compare
// positions and speeds before and after. Touching balls are 50 apart, and anything wider splits
// the chain into parts that move on their own. Where a tween matters, as with crisisSpeed, frames
// must be stepped as well, because update alone does not advance it.
constexpr int R = 1, G = 2, B = 3, Y = 4;

// Every neighbour pair of the chain touches.
::testing::AssertionResult inOnePiece(const BallList& arr) {
  // Writing i + 1 < size() rather than subtracting from the unsigned size keeps an empty list from
  // wrapping round; empty and single-ball chains count as whole.
  for (size_t i = 0; i + 1 < arr.size(); ++i) {
    const double d = arr[i]->getPos() - arr[i + 1]->getPos();
    if (std::abs(d - 50) > 1e-6)
      return ::testing::AssertionFailure() << "balls " << i << " and " << i + 1 << " are " << d << " apart";
  }
  return ::testing::AssertionSuccess();
}

TEST(ChainMotion, RollInMovesAsOnePieceAndSlowsPastRollTo) {
  ChainWorld w(10000);  // long enough to stay in the first danger level
  std::vector<test::Laid> chain;
  for (int i = 0; i < 20; ++i) chain.push_back({1 + i % 3, -50.0 * i});
  Manager& m = w.lay(chain);
  const BallList& arr = *w.balls;

  int brakingSteps = 0;
  for (int step = 0; step < 400 && !w.ig.state.rollingSoundStopped; ++step) {
    const double head = arr.front()->getPos();
    // Both values are read before update because a step moves with the old speed and only then
    // adjusts it for the next one.
    const double speed = m.currentSpeed, factor = m.crisisSpeed;
    m.update();
    const bool passed = arr.front()->getPos() > w.level.rollToPos;
    ASSERT_NEAR(arr.front()->getPos() - head, speed * factor, 1e-9) << "step " << step;
    ASSERT_TRUE(inOnePiece(arr)) << "step " << step;
    if (!passed) {
      ASSERT_DOUBLE_EQ(m.currentSpeed, 32) << "full speed until rollTo, step " << step;
    }
    if (passed && speed > m.moveSpeed) {
      // Braking takes a fixed 0.45 off per step until moveSpeed is reached.
      ASSERT_NEAR(m.currentSpeed, speed - 0.45, 1e-9);
      ++brakingSteps;
    }
    pf::stepFrame();
  }
  EXPECT_TRUE(w.ig.state.rollingSoundStopped);
  // From 32 down to 1.5 is 30.5, and 30.5 / 0.45 is about 67.8, so the 68th braking step is the
  // first to reach moveSpeed or less.
  EXPECT_EQ(brakingSteps, 68);
  EXPECT_EQ(w.ig.count("-roll"), 1);
  EXPECT_EQ(m.crisis, 0);
  // The factor takes two seconds, 120 frames, to reach its target. The roll-in used nearly 100 of
  // them, and these 30 cover the rest.
  pf::stepFrames(30);
  EXPECT_DOUBLE_EQ(m.crisisSpeed, 1.2) << "tweened from 1 at the first step";
  EXPECT_TRUE(w.ig.sounds.size() == 1) << "no hit sound in a roll-in";
}

TEST(ChainMotion, RollToBeyondTheTrackKeepsFullSpeedUntilTheVortex) {
  ChainWorld w(2000);
  // The head can never pass this point on a track of 2000, so braking does not start and the speed
  // is still 32 when the level is lost.
  w.level.rollToPos = 5000;
  Manager& m = w.layTouching({R, G, B}, 0);
  for (int step = 0; step < 200 && !w.ig.state.gameIsOver; ++step) {
    EXPECT_DOUBLE_EQ(m.currentSpeed, 32);
    m.update();
    pf::stepFrame();
  }
  EXPECT_TRUE(w.ig.state.gameIsOver);
}

TEST(ChainMotion, MagnetismPullsTheFrontPartBackWithGrowingSpeed) {
  ChainWorld w;
  // The front part (green head, red) has a wide gap behind it to a red tail.
  Manager& m = w.lay({{G, 2550}, {R, 2500}, {R, 300}});
  BallList& arr = *w.balls;
  // The pull starts from 0.4 and is multiplied by 1.2 before the first move, so the first three
  // steps are 0.48, 0.576 and 0.6912.
  double expected = 0.4;
  for (int step = 1; step <= 30; ++step) {
    const double before = arr[1]->getPos();
    // Calling tryBack directly leaves out the forward push, so the change in position is the back
    // speed alone.
    m.tryBack(true);
    expected = std::min(expected * 1.2, 24.0);
    ASSERT_NEAR(arr[1]->goBackSpeed, expected, 1e-9) << "step " << step;
    ASSERT_NEAR(before - arr[1]->getPos(), expected, 1e-9);
    ASSERT_DOUBLE_EQ(arr[0]->getPos(), arr[1]->getPos() + 50) << "the run in front is carried";
    constexpr double kFirst[] = {0.48, 0.576, 0.6912};
    if (step <= 3) {
      EXPECT_NEAR(expected, kFirst[step - 1], 1e-12);
    }
    // 0.4 * 1.2^22 is about 22.1 and one more step would give about 26.5, so the cap of 24 first
    // applies at step 23. The 2200 units between the reds are far too many to close in 30 steps.
    if (step < 23) {
      EXPECT_LT(expected, 24);
    }
    if (step >= 23) {
      EXPECT_DOUBLE_EQ(expected, 24);
    }
  }
  EXPECT_DOUBLE_EQ(arr[2]->getPos(), 300) << "the tail is never pulled";
}

TEST(ChainMotion, FrictionDecaysABackSpeedToZeroAcrossDifferentColours) {
  ChainWorld w;
  // Red faces blue across the gap, so there is no magnetism and the back speed set by hand can
  // only decay.
  Manager& m = w.lay({{G, 2000}, {R, 1000}, {B, 300}});
  BallList& arr = *w.balls;
  arr[1]->goBackSpeed = 5;
  double expected = 5;
  int steps = 0;
  while (expected > 0 && steps < 50) {
    m.tryBack(true);
    // Above 0.1 the speed is multiplied by 0.68; at or below it drops straight to zero. From 5 it
    // is about 0.106 after ten steps and 0.072 after eleven, and the twelfth makes it 0.
    expected = expected > 0.1 ? expected * 0.68 : 0;
    ASSERT_NEAR(arr[1]->goBackSpeed, expected, 1e-12);
    ++steps;
  }
  EXPECT_EQ(arr[1]->goBackSpeed, 0);
  EXPECT_EQ(steps, 12);
  EXPECT_DOUBLE_EQ(arr[0]->getPos(), 2000) << "no back speed: stays where it is";
}

TEST(ChainMotion, ContactSoundsTheHitPassesTheSpeedOnAndStopsThePushFor20Steps) {
  ChainWorld w;
  // Head part G R, 10 units of gap, then R G B up to the tail.
  Manager& m = w.lay({{G, 510}, {R, 460}, {R, 400}, {G, 350}, {B, 300}});
  w.inPlay();
  // A combo above zero is needed to see that the contact runs a collision match test, whose miss
  // clears it.
  w.ig.state.streaks.combo = 4;
  BallList& arr = *w.balls;

  int knock = -1;
  for (int step = 0; step < 40 && knock < 0; ++step) {
    m.update();
    pf::stepFrame();
    // The chain is pushed at moveSpeed until the knock arrives, so a current speed of zero marks
    // the step in which the back speed has reached the tail.
    if (m.currentSpeed == 0) knock = step;
  }
  ASSERT_GE(knock, 0) << "the back speed reached the tail";
  EXPECT_EQ(w.ig.count("hit"), 1);
  EXPECT_EQ(w.ig.state.streaks.combo, 0) << "the joint was tested: two reds are no match";
  // The knock step has already used one of the 20 steps, so the push stays off for 19 more and
  // returns on the 20th.
  EXPECT_EQ(m.delay, -19);
  EXPECT_EQ(arr[1]->goBackSpeed, 0);

  for (int after = 1; after <= 25; ++after) {
    m.update();
    pf::stepFrame();
    if (after < 20)
      ASSERT_DOUBLE_EQ(m.currentSpeed, 0) << "step " << after;
    else
      ASSERT_GT(m.currentSpeed, 0) << "step " << after;
  }
  EXPECT_TRUE(inOnePiece(arr));
}

TEST(ChainMotion, ForceBackMovesOnlyTheHeadRunWhileAGapExistsThenTheWholeChain) {
  ChainWorld w;
  // Four different colours rule out both magnetism and matches, so the force-back alone moves the
  // head part backwards.
  Manager& m = w.lay({{R, 1300}, {G, 1250}, {B, 1100}, {Y, 1050}});
  w.inPlay();
  BallList& arr = *w.balls;
  m.forceBack(12);

  // Nothing moves in the first step. After that the pull covers half of what is missing to 1 each
  // time: 0.5, 0.75, 0.875. The next value, 0.9375, is taken as 1.
  const double headSteps[] = {0, 0.5, 0.75, 0.875, 1, 1};
  int linkedAt = -1;
  for (int step = 0; step < 200 && linkedAt < 0; ++step) {
    const double head = arr[0]->getPos(), tail = arr[3]->getPos();
    const double speed = m.currentSpeed * m.crisisSpeed;
    m.update();
    pf::stepFrame();
    if (step < 6) {
      EXPECT_NEAR(head - arr[0]->getPos(), headSteps[step], 1e-9) << step;
    }
    if (m.lastBallIsLinkedWithFirstBall) {
      linkedAt = step;
    } else {
      // As long as the gap is open the rear part is pushed as usual, so the two parts approach
      // each other from both sides.
      EXPECT_NEAR(arr[3]->getPos() - tail, speed, 1e-9) << "the rear part still comes forward";
      EXPECT_GT(m.currentSpeed, 0);
      EXPECT_DOUBLE_EQ(arr[1]->getPos(), arr[0]->getPos() - 50);
    }
  }
  ASSERT_GT(linkedAt, 0);
  for (int step = 0; step < 20; ++step) {
    const double head = arr[0]->getPos();
    m.update();
    pf::stepFrame();
    // Once linked there is no separate rear part to push; the push is zero and the whole chain
    // goes back 1 per step.
    EXPECT_DOUBLE_EQ(m.currentSpeed, 0);
    EXPECT_NEAR(head - arr[0]->getPos(), 1, 1e-9);
    EXPECT_TRUE(inOnePiece(arr));
  }
  // When the count runs out the pull eases off and the push comes back.
  while (m.backTime >= 0) {
    m.update();
    pf::stepFrame();
  }
  std::vector<double> easing;
  for (int step = 0; step < 4; ++step) {
    easing.push_back(m.currentForceBackSpeed);
    m.update();
    pf::stepFrame();
  }
  // The pull halves each step until it would be 0.0625, which is taken as zero, mirroring the way
  // it built up.
  EXPECT_EQ(easing, (std::vector<double>{0.5, 0.25, 0.125, 0}));
  for (int step = 0; step < 40; ++step) {
    m.update();
    pf::stepFrame();
  }
  EXPECT_DOUBLE_EQ(m.currentSpeed, m.moveSpeed);
}

// The two effects count at different rates: force-back at 42 per second, so 12 s is 504, and
// slow-down at 60 per second, so 12 s is 720.
struct DurationCase {
  const char* what;
  bool force;
  double seconds;
  double frames;
};

class EffectDurations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(EffectDurations, CountInPlayFramesOnlyAndRestart) {
  ChainWorld w;
  Manager& m = w.layTouching({R, G, B}, 1000);
  w.inPlay();
  const auto c = GetParam();
  auto start = [&] { c.force ? m.forceBack(c.seconds) : m.slowDown(c.seconds); };
  auto left = [&] { return c.force ? m.backTime : m.slowDownTime; };

  start();
  EXPECT_DOUBLE_EQ(left(), c.frames);
  // A slow-down's first frames alternate with braking frames, which do not count.
  int counted = 0;
  for (int i = 0; i < 30; ++i) {
    // Tested before update, since the speed at the start of a step decides whether it brakes or
    // counts. A slow-down lowers moveSpeed below the current speed, so some of its first steps are
    // braking steps.
    counted += !(m.currentSpeed > m.moveSpeed);
    m.update();
  }
  EXPECT_DOUBLE_EQ(left(), c.frames - counted);
  if (!c.force) {
    EXPECT_LT(counted, 30);
  }
  start();
  EXPECT_DOUBLE_EQ(left(), c.frames) << "a second call restarts the count";

  // Frames of the braking branch (speed above moveSpeed) are not counted.
  m.currentSpeed = 20;
  m.update();
  EXPECT_DOUBLE_EQ(left(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectDurations,
                         ::testing::Values(DurationCase{"forceBack12", true, 12, 504},
                                           DurationCase{"forceBackDefault", true, 20, 840},
                                           DurationCase{"slowDown12", false, 12, 720},
                                           DurationCase{"slowDown1", false, 1, 60}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ChainMotion, SlowDownReachesTheSlowSpeedAndComesBack) {
  ChainWorld w;
  Manager& m = w.layTouching({R, G, B}, 1000);
  w.inPlay();
  m.slowDown(1);
  // Thirty steps are within the 60 counted ones, so the slow speed still applies; the 200 further
  // steps outlast the count and the return to 1.5.
  for (int i = 0; i < 30; ++i) m.update();
  EXPECT_NEAR(m.currentSpeed, 0.45, 0.02);
  EXPECT_DOUBLE_EQ(m.moveSpeed, 0.45);
  for (int i = 0; i < 200; ++i) m.update();
  EXPECT_DOUBLE_EQ(m.moveSpeed, 1.5);
  EXPECT_DOUBLE_EQ(m.currentSpeed, 1.5);
}

struct ArriveCase {
  const char* what;
  std::vector<double> chain;  // positions relative to the track's length + 1
  bool lostBefore;
  bool lostAfter;
  int gameOvers;
};

class EndChecks : public ::testing::TestWithParam<ArriveCase> {};

// The head's arrival loses the level, while the window waits for the tail and comes together with
// the end of the roll sound. With three balls the head at 981.5 loses, but the tail at 881.5 has
// not arrived, so no window opens. A single ball at 991 is head and tail at once and does both in
// one step.
TEST_P(EndChecks, HeadLosesTheLevelTailShowsTheWindow) {
  ChainWorld w(1000);
  const auto c = GetParam();
  std::vector<test::Laid> chain;
  // Cycling through three colours keeps neighbours different, so no pull or match disturbs the
  // positions.
  for (double p : c.chain) chain.push_back({R + static_cast<int>(chain.size()) % 3, 1001 + p});
  Manager& m = w.lay(chain);
  w.inPlay();
  w.ig.state.gameIsOver = c.lostBefore;
  // With both speeds at zero the step judges the chain where it was laid.
  m.currentSpeed = 0;
  m.moveSpeed = 0;
  m.update();
  EXPECT_EQ(w.ig.state.gameIsOver, c.lostAfter);
  EXPECT_EQ(w.ig.gameOvers, c.gameOvers);
  EXPECT_EQ(w.ig.count("-roll"), c.gameOvers);
  ASSERT_EQ(w.ig.warnings.size(), 1u);
  // The warning is given the place one ball length in front of the head.
  EXPECT_DOUBLE_EQ(w.ig.warnings[0], w.balls->front()->getPos() + 50);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, EndChecks,
                         ::testing::Values(ArriveCase{"headFar", {-200, -250}, false, false, 0},
                                           ArriveCase{"headArrives", {-19.5, -69.5, -119.5}, false, true, 0},
                                           ArriveCase{"tailArrives", {30, -19}, true, true, 1},
                                           ArriveCase{"oneBallBoth", {-10}, false, true, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ChainMotion, RunOutAfterALossSpeedsUpWithoutTheDangerFactor) {
  ChainWorld w(1000);
  Manager& m = w.layTouching({R, G, B, Y}, 950);
  w.inPlay();
  // A factor this far from 1 would show at once if the run-out still used it: the first step would
  // be 0.45 instead of 1.5.
  m.crisisSpeed = 0.3;
  w.ig.state.gameIsOver = true;
  BallList& arr = *w.balls;
  double expected = m.currentSpeed;
  for (int step = 0; step < 10; ++step) {
    const double tail = arr.back()->getPos();
    m.update();
    EXPECT_NEAR(arr.back()->getPos() - tail, expected, 1e-9);
    // The run-out gains 0.5 per step after moving, so ten steps take the speed from 1.5 to 6.5.
    expected += 0.5;
    EXPECT_NEAR(m.currentSpeed, expected, 1e-9);
  }
  EXPECT_TRUE(w.ig.state.lostControl);
  EXPECT_EQ(w.ig.count("roll"), 1);
  m.currentSpeed = 32;
  m.update();
  EXPECT_DOUBLE_EQ(m.currentSpeed, 32) << "capped at the roll-in speed";
}

// On 3000 points the levels change above 900, 2100 and 2400, which are 30, 70 and 80 percent of
// the track. The limits themselves belong to the lower level: 2400 is still level 2 and 2401 is
// level 3.
struct DangerCase {
  std::vector<double> chain;
  int crisis;
  double crisisSpeed;
};

class DangerLevels : public ::testing::TestWithParam<DangerCase> {};

TEST_P(DangerLevels, SetTheCrisisSpeedTargetOverTwoSeconds) {
  ChainWorld w;  // 3000 points
  const auto c = GetParam();
  std::vector<test::Laid> chain;
  // Alternating colours keep the two sides of a gap different, so the chain is not pulled
  // together.
  for (double p : c.chain) chain.push_back({R + static_cast<int>(chain.size()) % 2, p});
  Manager& m = w.lay(chain);
  m.forward(false);
  EXPECT_EQ(m.crisis, c.crisis);
  pf::stepFrames(60);
  // The factor starts at 1, so a target of 1 cannot be told apart from a tween on its way.
  if (c.crisisSpeed != 1) {
    EXPECT_NE(m.crisisSpeed, c.crisisSpeed) << "still on its way after 1 s";
  }
  // Together with the 60 frames before, this is one frame more than the two seconds the tween
  // takes.
  pf::stepFrames(61);
  EXPECT_DOUBLE_EQ(m.crisisSpeed, c.crisisSpeed);
}

INSTANTIATE_TEST_SUITE_P(Ratios, DangerLevels,
                         ::testing::Values(DangerCase{{600}, 0, 1.2}, DangerCase{{900}, 0, 1.2},
                                           DangerCase{{901}, 1, 1}, DangerCase{{2100}, 1, 1},
                                           DangerCase{{2101}, 2, 0.5}, DangerCase{{2400}, 2, 0.5},
                                           DangerCase{{2401}, 3, 0.3},
                                           // With a gap, the rear ball of the part nearest the tail decides.
                                           DangerCase{{2450, 2400, 600}, 2, 0.5},
                                           DangerCase{{2450, 2400, 2350}, 3, 0.3}));

TEST(ChainMotion, EmptyChainAsksForTheClearBombsAtTheLastMatch) {
  ChainWorld w;
  Manager& m = w.lay({});
  m.posForBombs = 1234;
  m.update(false);
  EXPECT_TRUE(w.ig.clearBombs.empty()) << "a step without move ends early";
  m.update();
  m.update();
  // The request is repeated on each moving step while the chain is empty, so the receiver has to
  // expect more than one call.
  EXPECT_EQ(w.ig.clearBombs, (std::vector<double>{1234, 1234}));
  EXPECT_TRUE(w.ig.warnings.empty());
}

}  // namespace
}  // namespace mv
