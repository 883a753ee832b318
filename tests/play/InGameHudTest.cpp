// The score read-out and level banner, combo and chain callouts, floating
// texts kept on the screen, the aim guide, and the picture under a window.
#include <fstream>

#include "PlayFixture.h"
#include "core/PlayerSettings.h"
#include "platform/Options.h"
#include "platform/Settings.h"
#include "platform/Trace.h"

namespace mv::test {
namespace {

using PlayHud = PlayFixture;

std::vector<std::string> calloutTexts(const pf::Node& aniText) {
  std::vector<std::string> out;
  for (auto& c : aniText.children())
    for (auto& g : c->children())
      if (auto* tf = dynamic_cast<pf::TextField*>(g.get()); tf && tf->alpha == 1) out.push_back(tf->text());
  return out;
}

TEST_F(PlayHud, ReadOutShowsTheLevelAndTheRunningTotalWithTheLevelsPoints) {
  ig->totalScore = 1200;
  start(4);
  EXPECT_EQ(ig->readOuts().levelText().text(), "LEVEL 4");
  EXPECT_EQ(ig->readOuts().scoreText().text(), "1200");
  ig->state.scoreThisLevel = 350;
  pf::stepFrame();
  EXPECT_EQ(ig->readOuts().scoreText().text(), "1550");
  // It lies under the window, so the window's backdrop dims it.
  EXPECT_LT(ig->childIndex(ig->readOuts().layer().get()), ig->childIndex(ig->popWin.get()));
  EXPECT_LT(ig->childIndex(ig->floatingTextLayer.get()), ig->childIndex(ig->popWin.get()));
}

// With the shipped tracks every level has a place for the read-out that no
// ball of the track can cover, on the wide screen.
TEST_F(PlayHud, ReadOutFindsAPlaceClearOfTheTrackInEveryLevel) {
  for (int level = 1; level <= 25; ++level) {
    ig->removeGame();
    start(level);
    EXPECT_EQ(ig->readOuts().covered(), 0) << "level " << level << " place " << ig->readOuts().corner();
    const pf::Rect box = ig->readOuts().plate().boundsInParent();
    EXPECT_GE(box.x, 0);
    EXPECT_LE(box.x + box.w, DeviceProfile::gameWidth + 1e-6);
    EXPECT_LE(box.y + box.h, DeviceProfile::gameHeight + 1e-6);
  }
}

// Off normal the level names its difficulty; on the small screen's one-line
// plate a long total must not run into it.
TEST_F(PlayHud, ReadOutsLevelAndDifficultyKeepClearOfALongTotal) {
  pf::options().difficulty = "hard";  // this session's, as --difficulty: nothing is saved
  for (const auto& [w, h] : {std::pair{1136, 640}, std::pair{480, 320}}) {
    ig->removeGame();
    ig->removeFromParent();
    DeviceProfile::getDeviceType(w, h);
    ig = std::make_shared<InGame>();
    ig->menu = welcome.get();
    pf::stage().addChild(ig);
    bool oneLine = false;
    for (int level = 1; level <= 25; ++level) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " level " + std::to_string(level));
      ig->removeGame();
      ig->totalScore = 999999999;
      start(level);
      const ReadOuts& r = ig->readOuts();
      EXPECT_EQ(r.levelText().text(), "LEVEL " + std::to_string(level) + "  HARD");
      // Two lines otherwise, the level over the score.
      if (!ReadOuts::corners({}, {})[static_cast<size_t>(r.corner())].oneLine) continue;
      oneLine = true;
      const pf::Rect a = r.levelText().boundsInParent(), b = r.scoreText().boundsInParent();
      EXPECT_LE(a.x + r.levelText().textWidth(), b.x + b.w - r.scoreText().textWidth());
    }
    if (w == 480) {
      EXPECT_TRUE(oneLine) << "some level puts the read-out on one line";
    }
  }
  pf::options().difficulty.clear();
}

TEST_F(PlayHud, BannerShowsDuringTheStarRollAndIsGoneAfterIt) {
  start(7);
  pf::stepFrames(60);
  EXPECT_TRUE(ig->readOuts().banner().visible);
  EXPECT_GT(ig->readOuts().banner().alpha, 0.9);
  EXPECT_EQ(ig->readOuts().bannerText().text(), "LEVEL 7");
  ASSERT_TRUE(untilStarsRolled());
  EXPECT_FALSE(ig->readOuts().banner().visible);
}

TEST_F(PlayHud, CombosFromTwoRunsAndChainsFromThreeScoringShotsAreCalledOut) {
  start(1);
  struct Step {
    int size;
    bool isAuto;
    int comboBefore;      // the combo as the chain manager leaves it
    const char* callout;  // nullptr: none
  };
  // Shots: hit, hit, hit (CHAIN x3), a gap closes (COMBO x2, then x3), a miss
  // ends the chain, and a hit after it starts again from one.
  const Step steps[] = {{3, false, 0, nullptr},
                        {4, false, 0, nullptr},
                        {3, false, 0,
                         "CHAIN \xC3\x97"
                         "3"},
                        {3, true, 1,
                         "COMBO \xC3\x97"
                         "2"},
                        {5, true, 2,
                         "COMBO \xC3\x97"
                         "3"},
                        {0, false, 0, nullptr},
                        {3, false, 0, nullptr}};
  for (const Step& s : steps) {
    ig->floatingTextLayer->removeChildren();
    ig->state.streaks.combo = s.comboBefore;
    ig->onRunResult(s.size, s.isAuto, 400, 300);
    const auto texts = calloutTexts(*ig->floatingTextLayer);
    if (s.callout) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], s.callout);
    } else {
      EXPECT_TRUE(texts.empty()) << texts.front();
    }
  }
  // A bigger number is drawn bigger.
  ig->floatingTextLayer->removeChildren();
  ig->state.streaks.combo = 1;
  ig->onRunResult(3, true, 400, 300);
  ig->state.streaks.combo = 5;
  ig->onRunResult(3, true, 400, 300);
  ASSERT_EQ(ig->floatingTextLayer->numChildren(), 2u);
  EXPECT_LT(ig->floatingTextLayer->childAt(0)->childAt(0)->height(),
            ig->floatingTextLayer->childAt(1)->childAt(0)->height());
}

TEST_F(PlayHud, FloatingTextsNearTheEdgesStayOnTheScreen) {
  start(1);
  // Field units: the screen's left edge lies left of the field's 0 where
  // the layer is shifted right.
  const double vw = DeviceProfile::gameWidth / Map::layerScale,
               vh = DeviceProfile::gameHeight / Map::layerScale, left = -Map::layerOffsetX;
  for (auto [x, y] : {std::pair{left - 30.0, 300.0}, std::pair{left + vw - 5, 300.0}, std::pair{500.0, 10.0},
                      std::pair{500.0, vh - 2}, std::pair{left + vw + 20, -40.0}}) {
    ig->floatingTextLayer->removeChildren();
    ig->showScoreAniText("+1250", x, y);
    ig->state.streaks.combo = 4;
    ig->onRunResult(3, true, x, y);  // a callout at the same place
    for (auto& c : ig->floatingTextLayer->children()) {
      const pf::Rect r = c->boundsInParent();
      EXPECT_GE(r.x, left) << x << "," << y;
      EXPECT_LE(r.x + r.w, left + vw) << x << "," << y;
      EXPECT_LE(r.y + r.h, vh) << x << "," << y;
      EXPECT_GE(r.y, 60) << "room to rise: " << x << "," << y;
    }
  }
}

TEST_F(PlayHud, AimGuideEndsAtTheBallTheShotIsCaughtBy) {
  start(1);
  layChain({{1, 700}, {2, 650}, {3, 600}, {4, 550}, {5, 500}}, straightTrack(100, 1, 1000, 200));
  // The shooter below the chain, aiming up and a little to the right.
  ig->shooter->x = 560;
  ig->shooter->y = 560;
  for (double deg : {-90.0, -80.0, -100.0, -60.0, 0.0}) {  // the last one misses
    SCOPED_TRACE(deg);
    ig->shooter->rotation = deg;
    const auto target = ig->aimTarget();
    // The chain ball standing where the guide ends (insertion moves it later).
    BallPtr aimed;
    if (target)
      for (auto& b : *ig->chainBalls)
        if (b->x() == target->x && b->y() == target->y) aimed = b;
    const BallPtr shot = flying(1, ig->shooter->x, ig->shooter->y, std::cos(ig->theta()) * Ball::flyingSpeed,
                                std::sin(ig->theta()) * Ball::flyingSpeed);
    flyFrames(60);
    EXPECT_EQ(shot->catchedBall.lock(), aimed) << (target ? "the guide's ball" : "the guide found none");
    // Put the chain back as it was for the next angle.
    layChain({{1, 700}, {2, 650}, {3, 600}, {4, 550}, {5, 500}}, straightTrack(100, 1, 1000, 200));
  }
}

TEST_F(PlayHud, AimGuideShowsOnlyWhenShootingIsPossibleAndTheSettingIsOn) {
  pf::settings().setBool(PlayerSettings::aimGuideKey, true);
  start(1);
  EXPECT_FALSE(ig->aimGuide().layer()->visible) << "not during the star roll";
  ASSERT_TRUE(untilRolledIn());
  pf::stepFrame();
  EXPECT_TRUE(ig->aimGuide().layer()->visible);
  int shown = 0;
  for (auto& d : ig->aimGuide().dots()) shown += d->visible ? 1 : 0;
  EXPECT_GT(shown, 2);
  pf::settings().setBool(PlayerSettings::aimGuideKey, false);
  pf::stepFrame();
  EXPECT_FALSE(ig->aimGuide().layer()->visible);
  pf::settings().setBool(PlayerSettings::aimGuideKey, true);
}

TEST_F(PlayHud, APauseDrawsTheLayerAgainWithoutTheDiscardedShot) {
  start(1);
  ASSERT_TRUE(untilRolledIn());
  const BallPtr shot = flying(2, 300, 300, 0, -16);
  ig->updateFlyingBalls();  // the loop handled it last
  ig->layer->render();
  const size_t before = ig->layer->spriteCount();
  ig->showPause();
  EXPECT_FALSE(shot->view && shot->view->parent());
  EXPECT_LT(ig->layer->spriteCount(), before) << "the pause drew the layer anew";
}

}  // namespace
}  // namespace mv::test
