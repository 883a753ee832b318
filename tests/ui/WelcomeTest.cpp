/*
 * Builds the main menu on the stage at a chosen screen size and checks its layout and what its
 * buttons open. Taps go through the stage's pointer calls, with frames stepped in between, and the
 * results are read from the visible flags of the level selector and the high score panel. Scores
 * reach the panel through the shared store object, so each test that reads them installs a fresh
 * store first. The last test asks the panel for its score text directly, without a menu.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "app/Orv.h"
#include "platform/Clock.h"
#include "platform/Tween.h"
#include "tests/TestStore.h"
#include "ui/HighScorePanel.h"
#include "ui/StageSelector.h"
#include "ui/Welcome.h"

namespace {

using mv::Welcome;

class WelcomeTest : public ::testing::Test {
 protected:
  // The screen size is set and the store replaced before the menu is made, so that its constructor
  // finds both in place. Tests call this themselves because the layout cases need different sizes.
  void build(int screenW = 1136, int screenH = 640) {
    mv::Orv::getDeviceType(screenW, screenH);
    mv::test::installFreshStore("menu");
    menu = std::make_shared<Welcome>();
    pf::stage().addChild(menu);
  }
  // The selector may still be active after a test that pressed play, so it is deactivated before
  // the menu leaves the stage. Tweens are shared by the whole program, and clearing them keeps one
  // from running on into the next test.
  void TearDown() override {
    if (menu) {
      menu->ssClip->deActivate();
      pf::stage().removeChild(menu.get());
    }
    pf::Tweens::clear();
  }
  static pf::Point centre(const pf::Node& n) { return n.localToGlobal({0, 0}); }
  // A frame passes after the press and another after the release, so work that the menu does on a
  // frame is done when this returns.
  static void click(pf::Point p) {
    pf::stage().pointerPress(p.x, p.y);
    pf::stepFrame();
    pf::stage().pointerRelease(p.x, p.y);
    pf::stepFrame();
  }

  std::shared_ptr<Welcome> menu;
};

// buttonScale is the screen height over 768: 640 / 768 for the small screens and 1536 / 768 = 2
// for the largest.
struct LayoutCase {
  int w, h;
  double buttonScale;
};

class WelcomeLayout : public WelcomeTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WelcomeLayout, ButtonsScaleWithTheHeightAroundTheCentre) {
  const auto& c = GetParam();
  build(c.w, c.h);
  const double s = c.buttonScale;
  EXPECT_DOUBLE_EQ(menu->mmCMC->x, c.w / 2.0);
  EXPECT_DOUBLE_EQ(menu->mmCMC->y, c.h / 2.0);
  struct Expect {
    pf::Button* btn;
    double x, y, scale;
  };
  // x and y are offsets from the screen centre at scale 1. At 1136x640 the high score button is
  // expected at 568 + 118 * 640 / 768 = 666.33 across, with a total scale of 0.78 * 640 / 768 =
  // 0.65.
  for (const auto& e :
       {Expect{menu->mmBTN_start.get(), 0, -74, 1}, Expect{menu->highScoreBtn.get(), 118, 52, 0.78},
        Expect{menu->moreGamesBtn.get(), -104, 171, 0.78}}) {
    const auto p = centre(*e.btn);
    EXPECT_NEAR(p.x, c.w / 2.0 + e.x * s, 1e-9);
    EXPECT_NEAR(p.y, c.h / 2.0 + e.y * s, 1e-9);
    EXPECT_NEAR(e.btn->globalTransform().a, e.scale * s, 1e-9);
  }
  // The play button lies above the other two.
  EXPECT_GT(menu->mmCMC->childIndex(menu->mmBTN_start.get()),
            menu->mmCMC->childIndex(menu->highScoreBtn.get()));
  EXPECT_GT(menu->mmCMC->childIndex(menu->mmBTN_start.get()),
            menu->mmCMC->childIndex(menu->moreGamesBtn.get()));
  // The background fills the height and is centred across.
  const auto bg = menu->bg->boundsInParent();
  EXPECT_NEAR(bg.y, 0, 1e-6);
  EXPECT_NEAR(bg.h, c.h, 1e-6);
  EXPECT_NEAR(bg.x + bg.w / 2, c.w / 2.0, 1e-6);
}

// 1136x640 and 960x640 share a scale although their widths differ, which shows that the width
// moves the centre but does not change the button size.
INSTANTIATE_TEST_SUITE_P(Welcome, WelcomeLayout,
                         ::testing::Values(LayoutCase{1136, 640, 640.0 / 768}, LayoutCase{2048, 1536, 2},
                                           LayoutCase{1024, 768, 1}, LayoutCase{960, 640, 640.0 / 768}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, hence the
                           // plain "1136x640" form.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST_F(WelcomeTest, PlayShowsTheActiveSelectorOverTheMenu) {
  build();
  EXPECT_FALSE(menu->ssClip->visible);
  EXPECT_FALSE(menu->ssClip->isActive());
  EXPECT_EQ(menu->childIndex(menu->ssClip.get()), 2);
  click(centre(*menu->mmBTN_start));
  EXPECT_TRUE(menu->ssClip->visible);
  EXPECT_TRUE(menu->ssClip->isActive());
  EXPECT_TRUE(menu->visible);
}

TEST_F(WelcomeTest, APressReleasedElsewhereDoesNothing) {
  build();
  const auto p = centre(*menu->mmBTN_start);
  pf::stage().pointerPress(p.x, p.y);
  pf::stage().pointerMove(5, 5);
  pf::stage().pointerRelease(5, 5);
  pf::stepFrame();
  EXPECT_FALSE(menu->ssClip->visible);
  EXPECT_FALSE(menu->highScorePanel->visible);
}

TEST_F(WelcomeTest, MoreGamesWithTheNullLinkChangesNothing) {
  build();
  // The link is a static shared by the whole program, so it is put back right after the click,
  // before any check.
  const std::string saved = mv::Game::moreGameLinkStr;
  mv::Game::moreGameLinkStr = "null";
  click(centre(*menu->moreGamesBtn));
  mv::Game::moreGameLinkStr = saved;
  EXPECT_TRUE(menu->visible);
  EXPECT_FALSE(menu->ssClip->visible);
  EXPECT_FALSE(menu->highScorePanel->visible);
}

TEST_F(WelcomeTest, HighScoresShowEachLevelsBestAndCloseOnATap) {
  build();
  // The list is indexed by level number, so entry 0 belongs to no level: scores[1] appears in
  // fields[0] and scores[25] in fields[24]. It is stored after the menu was built, so the panel
  // has to read it on opening.
  std::vector<double> scores(50, -1);
  scores[1] = 4350;
  scores[25] = 120;
  mv::InGameBase::so->set("soScore", scores);
  click(centre(*menu->highScoreBtn));
  ASSERT_TRUE(menu->highScorePanel->visible);
  const auto& fields = menu->highScorePanel->scoreFields;
  ASSERT_EQ(fields.size(), 25u);
  EXPECT_EQ(fields[0]->text(), "4350");
  EXPECT_EQ(fields[1]->text(), "-");
  EXPECT_EQ(fields[24]->text(), "120");
  click({7, 7});  // anywhere
  EXPECT_FALSE(menu->highScorePanel->visible);
  EXPECT_FALSE(menu->ssClip->visible);
}

TEST(HighScorePanel, ScoreTextWithoutScores) {
  mv::test::installFreshStore("hs");
  EXPECT_EQ(mv::HighScorePanel::scoreText(1), "-");
  // Two entries cover level 1 at most, so level 2 lies past the end and must give "-" instead of
  // reading beyond the list. A stored value of the wrong type is treated the same way.
  mv::InGameBase::so->set("soScore", std::vector<double>{-1, 10});
  EXPECT_EQ(mv::HighScorePanel::scoreText(1), "10");
  EXPECT_EQ(mv::HighScorePanel::scoreText(2), "-");  // shorter than expected
  mv::InGameBase::so->set("soScore", std::string("junk"));
  EXPECT_EQ(mv::HighScorePanel::scoreText(1), "-");
}

}  // namespace
