// Insertion, the run search and the removal of matched runs with their
// points, counters, sounds, specials, bursts and fade-outs.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/ChainFixture.h"
#include "platform/Clock.h"

namespace mv {
namespace {

using test::ChainWorld;

// Checks what happens when a ball enters the chain or two parts meet: the search for a run of one
// colour, the scoring, and the removal. Tests lay a chain head first and start a match through
// addBallAt, checkComboAndTryRemove or the moving chain. Points, counters and sounds are recorded
// at once, but matched balls stay in the list, flagged isDead, until their fade ends. Frames
// therefore have to be stepped before the list shrinks, and indices stay valid until then unless a
// bomb takes balls out directly.
constexpr int R = 1, G = 2, B = 3, Y = 4, P = 5, W = 6;

// Long enough for a 0.1 s fade to end.
void finishFades() { pf::stepFrames(10); }

// Lays colours head first from 2000 down, leaving the shot's slot free,
// then shoots a ball of colour shot into it.
BallPtr shootInto(ChainWorld& w, std::vector<int> colors, int shotIndex) {
  const int shotColor = colors[static_cast<size_t>(shotIndex)];
  // Positions count the shot's slot too. For G R R R G with shotIndex 2 the chain lies at 2000,
  // 1950, 1850 and 1800, and the shot fits in at 1900.
  std::vector<test::Laid> chain;
  for (size_t i = 0; i < colors.size(); ++i)
    if (static_cast<int>(i) != shotIndex) chain.push_back({colors[i], 2000 - 50.0 * static_cast<double>(i)});
  Manager& m = w.lay(chain);
  auto shot = w.ball(shotColor, 2000 - 50.0 * shotIndex, false);
  // Insertion runs the match test itself, so points and sounds are already recorded when this
  // returns, while the shot's addedtoParent is still false.
  m.addBallAt(shotIndex, shot);
  shot->addedtoParent = true;
  return shot;
}

// One shot and the run it should complete. The points appear at run entry size / 2, and the run is
// ordered start, behind, ahead. With four reds at 1 to 4 and the shot at 2 the order is 2, 3, 4,
// 1, so entry 2 is list index 4.
struct RunCase {
  const char* what;
  std::vector<int> colors;  // head first, the shot included
  int shotIndex;
  int size;
  int textAt;  // list index of the ball showing the points
  const char* text;
};

class ShotRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ShotRuns, ScoreAtTheMiddleEntryFadeAndLeaveTheList) {
  ChainWorld w;
  const auto c = GetParam();
  auto shot = shootInto(w, c.colors, c.shotIndex);
  // A copy of the list keeps the original indices and holds the balls after they have left the
  // chain.
  const BallList before = *w.balls;
  ASSERT_EQ(before.size(), c.colors.size());

  ASSERT_EQ(w.ig.texts.size(), 1u);
  EXPECT_EQ(w.ig.texts[0].str, c.text);
  EXPECT_DOUBLE_EQ(w.ig.texts[0].x, before[static_cast<size_t>(c.textAt)]->x());
  EXPECT_EQ(w.ig.state.scoreThisLevel, c.size * 50);
  EXPECT_EQ(w.ig.state.ballMatchedNum, c.size);
  EXPECT_EQ(w.ig.state.streaks.chain, 1);
  EXPECT_EQ(w.ig.state.streaks.maxChain, 1);
  EXPECT_EQ(w.ig.state.streaks.combo, 0);
  EXPECT_EQ(w.ig.sounds, std::vector<std::string>{"match"});
  EXPECT_EQ(w.ig.explosions.size(), static_cast<size_t>(c.size));
  EXPECT_EQ(w.ig.explosionLayer->numChildren(), static_cast<size_t>(c.size));
  // One ball per run carries this mark, so readyUpdates ends at 1 although the colour update runs
  // once for each faded ball.
  EXPECT_EQ(shot->forUpdateReadyBall, 1) << "the start ball is run entry 0";
  const auto dead = std::count_if(before.begin(), before.end(), [](const BallPtr& b) { return b->isDead; });
  EXPECT_EQ(dead, c.size);
  EXPECT_EQ(w.balls->size(), c.colors.size()) << "matched balls keep their places while fading";

  // Three frames are 0.05 s, about halfway through the 0.1 s fade, so alpha must lie strictly
  // between 1 and 0.
  pf::stepFrames(3);
  EXPECT_GT(shot->view->alpha, 0);
  EXPECT_LT(shot->view->alpha, 1);
  EXPECT_DOUBLE_EQ(shot->shadow->alpha, shot->view->alpha);
  EXPECT_DOUBLE_EQ(shot->exBall.lock()->view->x, shot->x());

  finishFades();
  EXPECT_EQ(w.balls->size(), c.colors.size() - static_cast<size_t>(c.size));
  EXPECT_EQ(w.ig.colourUpdates, c.size);
  EXPECT_EQ(w.ig.readyUpdates, 1);
  EXPECT_EQ(shot->forUpdateReadyBall, 0);
  for (const auto& b : before) {
    if (b->isDead) {
      EXPECT_EQ(b->view->parent(), nullptr);
    }
  }
  EXPECT_EQ(w.ig.explosions.size(), static_cast<size_t>(c.size)) << "bursts are the play screen's to remove";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShotRuns,
                         ::testing::Values(RunCase{"threeBetweenTwo", {G, R, R, R, G}, 2, 3, 3, "+150"},
                                           RunCase{"threeAtTheFront", {R, R, R, G}, 2, 3, 1, "+150"},
                                           RunCase{"four", {G, R, R, R, R, G}, 2, 4, 4, "+200"},
                                           RunCase{"fiveToTheHead", {R, R, R, R, R, G}, 2, 5, 4, "+250"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ChainMatch, APairRemovesNothingAndResetsOnlyTheChainCounter) {
  ChainWorld w;
  w.ig.state.streaks.chain = 3;
  w.ig.state.streaks.maxChain = 3;
  // A failed shot clears chain only. Combo belongs to collisions and is cleared by a collision
  // that finds no run, as the counter test below shows.
  w.ig.state.streaks.combo = 2;
  shootInto(w, {G, R, R, B}, 2);
  EXPECT_EQ(w.ig.state.streaks.chain, 0);
  EXPECT_EQ(w.ig.state.streaks.maxChain, 3);
  EXPECT_EQ(w.ig.state.streaks.combo, 2);
  EXPECT_TRUE(w.ig.texts.empty());
  EXPECT_TRUE(w.ig.sounds.empty());
  EXPECT_TRUE(w.ig.barPers.empty());
  finishFades();
  EXPECT_EQ(w.balls->size(), 4u);
  EXPECT_TRUE(std::none_of(w.balls->begin(), w.balls->end(), [](const BallPtr& b) { return b->isDead; }));
}

TEST(ChainMatch, ChainAndComboCountersThroughShotAndCollisionMatches) {
  ChainWorld w;
  // Five runs of three fill indices 0 to 14, and the single W at 15 serves as the miss.
  Manager& m = w.layTouching({R, R, R, G, G, G, B, B, B, Y, Y, Y, P, P, P, W}, 2000);
  struct Step {
    int index;
    bool collision;
    int chain, combo;
    std::vector<std::string> sounds;
  };
  // A match raises chain, and a collision match raises combo as well. A collision miss clears
  // combo and leaves chain at 5; the shot miss after it clears chain. The combo sound stays at
  // combo3 from the third combo on.
  const Step steps[] = {
      {1, false, 1, 0, {"match"}},  {4, true, 2, 1, {"combo1"}},  {7, true, 3, 2, {"combo2"}},
      {10, true, 4, 3, {"combo3"}}, {13, true, 5, 4, {"combo3"}}, {15, true, 5, 0, {}},
      {15, false, 0, 0, {}},
  };
  // No frames are stepped between the calls, so matched balls are still in the list and the fixed
  // indices keep pointing at the intended colours.
  for (const auto& s : steps) {
    w.ig.sounds.clear();
    m.checkComboAndTryRemove(s.index, s.collision);
    EXPECT_EQ(w.ig.state.streaks.chain, s.chain) << "at index " << s.index;
    EXPECT_EQ(w.ig.state.streaks.combo, s.combo) << "at index " << s.index;
    EXPECT_EQ(w.ig.sounds, s.sounds) << "at index " << s.index;
  }
  EXPECT_EQ(w.ig.state.streaks.maxChain, 5);
  EXPECT_EQ(w.ig.state.streaks.maxCombo, 4);
  EXPECT_EQ(w.ig.state.scoreThisLevel, 5 * 150);
}

TEST(ChainMatch, AGapClosingBetweenSameColoursRemovesTheJointRun) {
  ChainWorld w;
  // The reds at 1450 and 1000 face each other across the gap, so the front part is pulled back
  // until they touch. Neither side has three reds alone; the joint run has four.
  Manager& m = w.lay({{G, 1500}, {R, 1450}, {R, 1000}, {R, 950}, {B, 900}});
  w.inPlay();
  // The loop stops at the first combo, before the fades are finished, and the step limit keeps a
  // chain that never closes from hanging the test.
  for (int step = 0; step < 200 && w.ig.state.streaks.combo == 0; ++step) {
    m.update();
    pf::stepFrame();
  }
  EXPECT_EQ(w.ig.state.streaks.combo, 1);
  EXPECT_EQ(w.ig.state.streaks.chain, 1);
  EXPECT_EQ(w.ig.count("hit"), 1);
  EXPECT_EQ(w.ig.count("combo1"), 1);
  finishFades();
  ASSERT_EQ(w.balls->size(), 2u);
  EXPECT_EQ((*w.balls)[0]->colorID, G);
  EXPECT_EQ((*w.balls)[1]->colorID, B);
}

TEST(ChainMatch, ABombTakesNearbyLiveBallsAtOnceWithoutPoints) {
  ChainWorld w;
  Manager& m =
      w.lay({{B, 1200}, {B, 1150}, {G, 1100}, {R, 1050}, {R, 1000}, {R, 950}, {G, 900}, {G, 850}, {Y, 800}});
  BallList& arr = *w.balls;
  const BallList before = arr;
  // This ball is also exactly 100 from the bomb, as the one at 900 is, so only its isDead flag
  // keeps it in the list.
  arr[2]->isDead = true;  // already fading: no target
  auto glowLayer = std::make_shared<pf::SLGroup>();
  w.glow(arr[4], "bomb", glowLayer);
  // The run order is 4, 5, 3. The bomb ball comes first, which is why the other two members are
  // still live targets when it goes off.
  m.checkComboAndTryRemove(4);

  // 1050 and 950 (run members not yet dead) and 900 (exactly 100 away) go.
  ASSERT_EQ(arr.size(), 6u);
  EXPECT_EQ(arr[3], before[4]) << "the bomb ball fades like any run member";
  EXPECT_EQ(arr[4], before[7]);
  for (int gone : {3, 5, 6}) {
    EXPECT_TRUE(before[static_cast<size_t>(gone)]->isDead);
    EXPECT_EQ(before[static_cast<size_t>(gone)]->view->parent(), nullptr);
  }
  // The green ball at 900 is destroyed too but adds nothing: the count and the 150 points come
  // from the three reds alone.
  EXPECT_EQ(w.ig.state.ballMatchedNum, 3);
  EXPECT_EQ(w.ig.state.scoreThisLevel, 150);
  EXPECT_EQ(w.ig.texts.size(), 1u);
  EXPECT_EQ(w.ig.explosions.size(), 3u) << "bursts for the run only";
  EXPECT_EQ(w.ig.explosionLayer->numChildren(), 4u) << "and one explosion";
  EXPECT_EQ(w.ig.sounds, std::vector<std::string>{"ex"});
  EXPECT_EQ(glowLayer->numChildren(), 0u);
  // 1050 is where the last entry of the run, index 3, stood.
  EXPECT_EQ(m.posForBombs, 1050);

  finishFades();
  // Only the bomb ball was still fading. The ball flagged by hand has no fade to finish, so it
  // stays and five are left.
  EXPECT_EQ(arr.size(), 5u);
}

TEST(ChainMatch, ABombSparesHiddenBalls) {
  ChainWorld w;
  Manager& m = w.lay({{R, 60}, {G, 10}, {B, -5}});
  // The ball at -5 is drawn at track point 0, only 50 from the blast and well within its reach of
  // 100. It is spared because it is hidden.
  m.bomb(50, 100, 100, nullptr);
  ASSERT_EQ(w.balls->size(), 1u);
  EXPECT_EQ((*w.balls)[0]->colorID, B);
}

TEST(ChainMatch, TwoGlowsInOneRunBothAct) {
  ChainWorld w;
  Manager& m = w.layTouching({G, R, R, R, G}, 1500);
  BallList& arr = *w.balls;
  auto glowLayer = std::make_shared<pf::SLGroup>();
  w.glow(arr[1], "back", glowLayer);
  w.glow(arr[2], "hand", glowLayer);
  // Starting at 2 gives the order 2, 3, 1, so the hand glow acts before the back glow and "slow"
  // is heard first.
  m.checkComboAndTryRemove(2);
  // Both effects last 12 seconds but count differently: force-back at 42 per second gives 504,
  // slow-down at 60 gives 720.
  EXPECT_DOUBLE_EQ(m.backTime, 504);
  EXPECT_DOUBLE_EQ(m.forceBackSpeed, 1);
  EXPECT_DOUBLE_EQ(m.slowDownTime, 720);
  EXPECT_EQ(w.ig.sounds, (std::vector<std::string>{"slow", "back"})) << "run order, no match sound";
  EXPECT_EQ(glowLayer->numChildren(), 0u);
}

// The bar shows matched balls over half the level's total, capped at 1. The half is rounded down:
// with 131 balls it is 65, so 62 + 3 fills the bar, which 65.5 would not allow. With 130 balls, 64
// + 4 = 68 is over the limit and still gives 1.
struct BarCase {
  int total;
  int matchedBefore;
  int runSize;
  double per;
  int dazzles;
};

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBar, FillsAtHalfTheLevelsBallsAndDazzlesWhenFull) {
  ChainWorld w;
  const auto c = GetParam();
  w.level.totalBallNum = c.total;
  std::vector<int> colors(static_cast<size_t>(c.runSize), R);
  colors.push_back(G);
  Manager& m = w.layTouching(colors, 1500);
  // The earlier count is set after laying the chain and before the match, so the bar sees both
  // parts added together.
  w.ig.state.ballMatchedNum = c.matchedBefore;
  m.checkComboAndTryRemove(0);
  ASSERT_EQ(w.ig.barPers.size(), 1u);
  EXPECT_NEAR(w.ig.barPers[0], c.per, 1e-12);
  EXPECT_EQ(w.ig.dazzles, c.dazzles);
}

INSTANTIATE_TEST_SUITE_P(Fractions, ProgressBar,
                         ::testing::Values(BarCase{130, 0, 3, 3.0 / 65, 0}, BarCase{130, 59, 3, 62.0 / 65, 0},
                                           BarCase{130, 62, 3, 1, 1}, BarCase{130, 64, 4, 1, 1},
                                           BarCase{131, 62, 3, 1, 1}, BarCase{40, 0, 3, 0.15, 0}));

struct ToleranceCase {
  const char* what;
  std::vector<double> behind;  // distances of the balls behind the start ball
  std::vector<double> ahead;   // distances of the balls in front of it
  size_t size;
};

class RunTolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(RunTolerance, MembersLieWholeBallLengthsFromTheStartWithinOne) {
  ChainWorld w;
  const auto c = GetParam();
  std::vector<test::Laid> chain;
  // Distances ahead are listed nearest first while a chain is laid head first, hence the reverse
  // walk. The start ball then has index ahead.size().
  for (auto it = c.ahead.rbegin(); it != c.ahead.rend(); ++it) chain.push_back({R, 1000 + *it});
  chain.push_back({R, 1000});
  for (double d : c.behind) chain.push_back({R, 1000 - d});
  Manager& m = w.lay(chain);
  EXPECT_EQ(m.checkCombo(static_cast<int>(c.ahead.size())).size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, RunTolerance,
    ::testing::Values(ToleranceCase{"touching", {50}, {50}, 3}, ToleranceCase{"closeBehind", {49.1}, {}, 2},
                      ToleranceCase{"farBehind", {50.9}, {}, 2}, ToleranceCase{"gapOfOne", {51}, {}, 1},
                      ToleranceCase{"overlapOfOne", {49}, {}, 1}, ToleranceCase{"gapAhead", {}, {51.2}, 1},
                      ToleranceCase{"closeAhead", {}, {50.6}, 2},
                      ToleranceCase{"measuredFromTheStart", {49.5, 99.2}, {}, 3},
                      ToleranceCase{"notFromTheNeighbour", {49.5, 98.9}, {}, 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ChainMatch, RunOrderIsStartThenBehindThenAhead) {
  ChainWorld w;
  Manager& m = w.layTouching({R, R, R, R, R, G}, 1500);
  // Later steps depend on this order: it picks the ball that shows the points and decides which
  // glow acts first.
  const auto run = m.checkCombo(2);
  const BallList& arr = *w.balls;
  EXPECT_EQ(run, (std::vector<BallPtr>{arr[2], arr[3], arr[4], arr[1], arr[0]}));
}

TEST(ChainMatch, AFadingBallJoinsANewRunAndIsScoredAgain) {
  ChainWorld w;
  Manager& m = w.lay({{G, 1200}, {R, 1150}, {R, 1100}, {R, 1050}, {G, 950}});
  m.checkComboAndTryRemove(2);
  // Two frames are about 0.03 s of the 0.1 s fade, so the three reds are dead but still in the
  // list.
  pf::stepFrames(2);
  ASSERT_EQ(w.balls->size(), 5u);
  // The new red at 1000 touches the fading one at 1050, and the search does not skip dead balls.
  // The run is therefore four long: 150 + 200 points and 3 + 4 matched balls.
  m.addBallAt(4, w.ball(R, 1000));
  EXPECT_EQ(w.ig.texts.back().str, "+200");
  EXPECT_EQ(w.ig.state.ballMatchedNum, 7);
  EXPECT_EQ(w.ig.state.scoreThisLevel, 350);
  finishFades();
  // Balls that faded twice leave only once; a second removal would have taken one of the greens
  // with it.
  ASSERT_EQ(w.balls->size(), 2u);
  EXPECT_DOUBLE_EQ((*w.balls)[0]->getPos(), 1200);
  EXPECT_DOUBLE_EQ((*w.balls)[1]->getPos(), 950);
}

TEST(ChainMatch, BadIndicesAndEmptyListsAreHarmless) {
  ChainWorld w;
  Manager& m = w.lay({});
  EXPECT_TRUE(m.checkCombo(0).empty());
  w.ig.state.streaks.chain = 2;
  m.checkComboAndTryRemove(0);
  EXPECT_EQ(w.ig.state.streaks.chain, 0);
  m.bomb(0, 0, 100, nullptr);
  auto stray = w.ball(R, 100);
  // A fade may end for a ball that is not in the list; nothing must be removed then.
  m.onFadeBallComplete(stray);
  EXPECT_EQ(m.ballIsInIndex(stray.get()), -1);

  m.addBallAt(7, stray);  // past the end: appended
  ASSERT_EQ(w.balls->size(), 1u);
  EXPECT_EQ(m.ballIsInIndex(stray.get()), 0);
  EXPECT_TRUE(m.checkCombo(-1).empty());
  EXPECT_TRUE(m.checkCombo(1).empty());
  // A negative index is treated as the front, so the ball already there moves from index 0 to 1.
  m.addBallAt(-3, w.ball(G, 150));
  EXPECT_EQ(m.ballIsInIndex(stray.get()), 1);
}

}  // namespace
}  // namespace mv
