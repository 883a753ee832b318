// A play screen built headless on the iPhone5 profile, with its store in a
// fresh temporary folder and the real main menu beside it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "balls/Ball.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "level/Map.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Store.h"
#include "platform/Tween.h"
#include "play/InGame.h"
#include "play/Shooter.h"
#include "tests/TestStore.h"
#include "ui/ResultWindow.h"

namespace mv::test {

class PlayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceProfile::getDeviceType(1136, 640);
    ASSERT_TRUE(DeviceProfile::loadAtlases());
    dir = installFreshStore("play");
    Progress::store->set("levelClearedNum", std::int64_t{0});
    Progress::store->set("sfxIsOn", true);
    Progress::store->set("bgmIsOn", true);
    welcome = std::make_shared<Welcome>();
    welcome->visible = false;
    pf::stage().addChild(welcome);
    ig = std::make_shared<InGame>();
    ig->menu = welcome.get();
    pf::stage().addChild(ig);
  }

  void TearDown() override {
    ig->removeGame();
    ig->removeFromParent();
    ig.reset();
    welcome->removeFromParent();
    welcome.reset();
    pf::Tweens::clear();
    Progress::store.reset();
    std::filesystem::remove_all(dir);
  }

  void openStore() { Progress::store = pf::Store::openIn(dir.string(), kStoreName); }
  // What a fresh run would read from storage.
  std::unique_ptr<pf::Store> reopenedStore() const { return pf::Store::openIn(dir.string(), kStoreName); }

  void start(int level) {
    ig->createGame(level);
    ig->show();
  }
  // Runs frames until cond holds (at most max frames); true if it did.
  template <class F>
  bool stepUntil(F cond, int max = 5000) {
    for (int i = 0; i < max; ++i) {
      if (cond()) return true;
      pf::stepFrame();
    }
    return cond();
  }
  bool untilStarsRolled() {
    return stepUntil([&] { return !ig->state.starsAreRolling; });
  }
  bool untilRolledIn() {
    return stepUntil([&] { return ig->state.rollingSoundStopped; });
  }

  // A straight track of n points from (x0, y), running in +x (dir 1) or -x.
  static TrackArrayPtr straightTrack(double x0, int dir, int n = 1000, double y = 320) {
    auto tr = std::make_shared<TrackArray>();
    for (int i = 0; i < n; ++i) tr->push_back({x0 + dir * i, y, dir > 0 ? 0.0 : 3.14159265358979323846});
    return tr;
  }

  // Replaces the level's chain by balls of the given colours and positions
  // (head first) on the current track, with a fresh manager; the frame loop
  // is detached so that only the test moves things.
  void layChain(const std::vector<std::pair<int, double>>& balls, TrackArrayPtr track) {
    ig->onDeactivate();
    ig->current.track = track;
    for (auto& b : *ig->chainBalls) b->removeFromParent();
    ig->chainBalls->clear();
    for (auto [c, p] : balls) {
      BallPtr b = ig->pool.takeABall(c);
      b->addedtoParent = true;
      b->setPos(p);
      ig->tileBalls->addChild(b->view);
      ig->chainBalls->push_back(b);
    }
    ig->mgr = std::make_unique<Manager>(ig->chainBalls, ig->current);
    ig->mgr->ig = ig.get();
    ig->mgr->currentSpeed = ig->mgr->moveSpeed;
    ig->state.starsAreRolling = false;
    ig->state.rollingSoundStopped = true;
    ig->updateUseAbleColorArrByArray(*ig->chainBalls);
  }

  // A shot ball in flight at (x, y) with velocity (vx, vy).
  BallPtr flying(int color, double x, double y, double vx, double vy) {
    BallPtr b = ig->pool.takeABall(color);
    b->view->x = x;
    b->view->y = y;
    b->spx = vx;
    b->spy = vy;
    ig->tileBalls->addChild(b->view);
    ig->flyingBalls.push_back(b);
    return b;
  }

  // Flying-ball steps with the tween clock running between them.
  void flyFrames(int n) {
    for (int i = 0; i < n; ++i) {
      ig->updateFlyingBalls();
      pf::stepFrame();
    }
  }

  int indexOf(const BallPtr& b) const {
    for (size_t i = 0; i < ig->chainBalls->size(); ++i)
      if ((*ig->chainBalls)[i] == b) return static_cast<int>(i);
    return -1;
  }

  static void click(const std::shared_ptr<pf::Button>& b) {
    pf::Event e(pf::ev::Click);
    b->dispatch(e);
  }
  // The window's replay or next, and the frames until that level starts.
  static void clickToLevel(const std::shared_ptr<pf::Button>& b) {
    click(b);
    pf::stepFrames(InGame::kFramesToLevelStart);
  }

  std::filesystem::path dir;
  std::shared_ptr<Welcome> welcome;
  std::shared_ptr<InGame> ig;
};

}  // namespace mv::test
