// The autoplay bot on a real play screen: what it shoots at on small chains
// laid on a straight track, and how it leaves a finished level.
#include <gtest/gtest.h>

#include "bot/AutoPlay.h"
#include "events/GameEvent.h"
#include "tests/play/PlayFixture.h"

namespace {

using namespace mv;

class BotTest : public mv::test::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    shots = 0;
    start(1);
    shotId = ig->shooter->on(GameEvent::SHOOT, [this](pf::Event&) { ++shots; });
  }

  void TearDown() override {
    AutoPlay::detach(*ig);
    ig->shooter->off(GameEvent::SHOOT, shotId);
    PlayFixture::TearDown();
  }

  // A chain (head first: colour, position) on a straight track along the
  // bottom of the screen, running in +x, with the given ready and waiting
  // balls. The chain stands still so that only the shots change it.
  void lay(const std::vector<std::pair<int, double>>& balls, int ready, int waiting) {
    ASSERT_TRUE(untilRolledIn());
    layChain(balls, straightTrack(20, 1, 1100, 580));
    ig->mgr->currentSpeed = 0;
    ig->mgr->moveSpeed = 0;
    setShooterBalls(ready, waiting);
    ig->onActivate();
    // The bot starts only now, so nothing of the real level 1 is in the air.
    AutoPlay::attach(*ig);
  }

  void setShooterBalls(int ready, int waiting) {
    auto place = [&](BallPtr& slot, int color, double scale) {
      if (slot && slot->view) slot->view->removeFromParent();
      slot = ig->pool.takeABall(color);
      slot->view->x = ig->shooter->x;
      slot->view->y = ig->shooter->y;
      slot->view->setScale(scale);
      ig->tileBalls->addChild(slot->view);
    };
    place(ig->readyForShootBall, ready, 1);
    place(ig->readyWaitBall, waiting, 0.6);
    ig->shooter->tailBall = ig->readyWaitBall;
  }

  std::vector<int> colorsNow() const {
    std::vector<int> out;
    for (auto& b : *ig->chainBalls)
      if (!b->isDead) out.push_back(b->colorID);
    return out;
  }

  pf::ListenerId shotId = 0;
  int shots = 0;
};

TEST_F(BotTest, CompletesARunRatherThanMakingAPairNearerTheVortex) {
  // Head first: a lone red ball near the vortex end, a red pair further back.
  lay({{2, 900}, {1, 850}, {3, 800}, {1, 500}, {1, 450}, {3, 400}}, 1, 1);
  ASSERT_TRUE(stepUntil([&] { return ig->state.ballMatchedNum > 0; }, 600));
  EXPECT_EQ(ig->state.ballMatchedNum, 3);
  EXPECT_EQ(shots, 1);
}

TEST_F(BotTest, SwapsWhenOnlyTheWaitingBallCompletesARun) {
  lay({{3, 900}, {1, 500}, {1, 450}, {4, 400}}, 2, 1);
  ASSERT_TRUE(stepUntil([&] { return ig->state.ballMatchedNum > 0; }, 600));
  EXPECT_EQ(ig->state.ballMatchedNum, 3);
  EXPECT_EQ(shots, 1) << "the green ball was not wasted before the swap";
}

TEST_F(BotTest, MakesAPairNearestTheVortexWhenNoRunIsPossible) {
  lay({{2, 900}, {3, 850}, {2, 500}, {3, 450}}, 2, 2);
  ASSERT_TRUE(stepUntil([&] { return ig->chainBalls->size() == 5; }, 600));
  EXPECT_EQ(colorsNow(), (std::vector<int>{2, 2, 3, 2, 3}));
}

TEST_F(BotTest, HoldsFireDuringTheRollInAndWhilePaused) {
  AutoPlay::attach(*ig);
  ASSERT_TRUE(stepUntil([&] { return ig->state.rollingSoundStopped || shots > 0; }, 4000));
  EXPECT_EQ(shots, 0) << "fired before the chain had rolled in";

  lay({{1, 500}, {1, 450}}, 1, 1);
  ig->state.paused = true;
  pf::stepFrames(120);
  EXPECT_EQ(shots, 0);
  ig->state.paused = false;
  ASSERT_TRUE(stepUntil([&] { return shots == 1; }, 120));
}

TEST_F(BotTest, LeavesAFinishedLevelAfterAPause) {
  struct Case {
    const char* mode;
    int nextLevel;
  };
  AutoPlay::attach(*ig);
  for (const Case& c : {Case{"stageComplete", 2}, Case{"gameOver", 1}, Case{"paused", 0}}) {
    ig->createGame(1);
    ig->show();
    ig->pause();
    ig->popWin->visible = true;
    ig->popWin->show(c.mode);
    pf::stepFrames(90);
    EXPECT_TRUE(ig->popWin->visible) << c.mode << ": the window stays a moment";
    pf::stepFrames(60);
    if (c.nextLevel) {
      EXPECT_FALSE(ig->popWin->visible) << c.mode;
      EXPECT_EQ(ig->state.number, c.nextLevel) << c.mode;
    } else {
      EXPECT_TRUE(ig->popWin->visible) << "the bot never leaves a pause";
    }
  }
}

}  // namespace
