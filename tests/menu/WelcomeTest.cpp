/*
 * Puts the Welcome menu on the stage and works it by pointer and keys, checking its layout at
 * several screen sizes, the way from play through the first difficulty question to the level
 * selector, and the best-score and settings panels. Two kinds of saved state are kept apart: the
 * progress store, which build() renews, and the process-wide pf::settings(), which it leaves
 * alone. Tests that change the settings therefore load a fresh directory or put values back at the
 * end. Score texts and sound volumes are also tested without a menu.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/Game.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "menu/DifficultyChoice.h"
#include "menu/HighScorePanel.h"
#include "menu/SettingsPanel.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Store.h"
#include "platform/Tween.h"
#include "tests/TestStore.h"

namespace {

using mv::Welcome;

class WelcomeTest : public ::testing::Test {
 protected:
  // The device profile and the store are set before the menu is constructed. A test that builds
  // again must first take the old menu off the stage, because only the pointer is replaced here.
  void build(int screenW = 1136, int screenH = 640) {
    mv::DeviceProfile::getDeviceType(screenW, screenH);
    mv::test::installFreshStore("menu");
    menu = std::make_shared<Welcome>();
    pf::stage().addChild(menu);
  }
  void TearDown() override {
    if (menu) {
      // A test that pressed play leaves the selector active, so it is switched off before its menu
      // leaves the stage. The pointer is empty when a test has already cleaned up and reset it.
      menu->ssClip->deActivate();
      pf::stage().removeChild(menu.get());
    }
    pf::Tweens::clear();
  }
  static pf::Point centre(const pf::Node& n) { return n.localToGlobal({0, 0}); }
  // A frame runs after the release as well as before it, so the checks that follow see the menu
  // after an update.
  static void click(pf::Point p) {
    pf::stage().pointerPress(p.x, p.y);
    pf::stepFrame();
    pf::stage().pointerRelease(p.x, p.y);
    pf::stepFrame();
  }

  std::shared_ptr<Welcome> menu;
};

struct LayoutCase {
  int w, h;
  double buttonScale;
};

class WelcomeLayout : public WelcomeTest, public ::testing::WithParamInterface<LayoutCase> {};

// Button places are design units measured from the screen centre and multiplied by height / 768.
// At 2048x1536 the factor is 2, so the play button, 74 units above the centre, stands at y = 768 -
// 148 = 620.
TEST_P(WelcomeLayout, ButtonsScaleWithTheHeightAroundTheCentre) {
  const auto& c = GetParam();
  build(c.w, c.h);
  const double s = c.buttonScale;
  EXPECT_DOUBLE_EQ(menu->menuLayer->x, c.w / 2.0);
  EXPECT_DOUBLE_EQ(menu->menuLayer->y, c.h / 2.0);
  struct Expect {
    pf::Button* btn;
    double x, y, scale;
  };
  // Built without a more-games link, so the best scores stand centred under play.
  for (const auto& e :
       {Expect{menu->startButton.get(), 0, -74, 1}, Expect{menu->highScoreBtn.get(), 0, 110, 0.78},
        Expect{menu->moreGamesBtn.get(), -104, 171, 0.78}, Expect{menu->dailyBtn.get(), 0, 220, 0.78}}) {
    // The more-games button is hidden without a link, but it still has its place, so it is checked
    // with the rest.
    const auto p = centre(*e.btn);
    EXPECT_NEAR(p.x, c.w / 2.0 + e.x * s, 1e-9);
    EXPECT_NEAR(p.y, c.h / 2.0 + e.y * s, 1e-9);
    // Half-size pictures (480x320) are drawn at twice the scale.
    EXPECT_NEAR(e.btn->globalTransform().a, e.scale * s / mv::DeviceProfile::imageScale(), 1e-9);
  }
  // The play button lies above the other two.
  EXPECT_GT(menu->menuLayer->childIndex(menu->startButton.get()),
            menu->menuLayer->childIndex(menu->highScoreBtn.get()));
  EXPECT_GT(menu->menuLayer->childIndex(menu->startButton.get()),
            menu->menuLayer->childIndex(menu->moreGamesBtn.get()));
  // The background fills the height and is centred across.
  const auto bg = menu->bg->boundsInParent();
  EXPECT_NEAR(bg.y, 0, 1e-6);
  EXPECT_NEAR(bg.h, c.h, 1e-6);
  EXPECT_NEAR(bg.x + bg.w / 2, c.w / 2.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Welcome, WelcomeLayout,
                         ::testing::Values(LayoutCase{1136, 640, 640.0 / 768}, LayoutCase{2048, 1536, 2},
                                           LayoutCase{1024, 768, 1}, LayoutCase{960, 640, 640.0 / 768},
                                           LayoutCase{480, 320, 320.0 / 768}),
                         [](const auto& info) {
                           // The text becomes part of the test name, where gtest takes only
                           // letters, digits and underscores and wants each name unique, so no two
                           // cases may share a size.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST_F(WelcomeTest, PlayShowsTheActiveSelectorOverTheMenu) {
  build();
  // build() does not touch the settings, so a fresh directory is loaded before the difficulty is
  // stored there. With a choice on record, play skips the question.
  pf::settings().load(mv::test::freshDir("play"));
  mv::PlayerSettings::setDifficulty(mv::Difficulty::Normal);  // chosen before
  EXPECT_FALSE(menu->ssClip->visible);
  EXPECT_FALSE(menu->ssClip->isActive());
  EXPECT_EQ(menu->childIndex(menu->ssClip.get()), 2);
  click(centre(*menu->startButton));
  EXPECT_FALSE(menu->difficultyPanel->visible) << "asked only once";
  EXPECT_TRUE(menu->ssClip->visible);
  EXPECT_TRUE(menu->ssClip->isActive());
  EXPECT_TRUE(menu->visible);
  // Drops the stored difficulty, which would otherwise outlive this test in the process-wide
  // settings.
  pf::settings().load(mv::test::freshDir("no-choice"));
}

// The first play asks for the difficulty, normal highlighted, by pointer or
// keys; the pick is saved and the selector opens behind it.
TEST_F(WelcomeTest, TheFirstPlayAsksForTheDifficultyOnce) {
  struct Case {
    const char* how;
    std::vector<int> keys;  // empty: a click on the plate of `picked`
    mv::Difficulty picked;
  };
  // The choices run relaxed, normal, hard, with normal selected at the start, so one arrow key
  // reaches either neighbour. Escape counts as an answer too and saves normal.
  const Case cases[] = {
      {"Return keeps normal", {SDLK_RETURN}, mv::Difficulty::Normal},
      {"Right, Return", {SDLK_RIGHT, SDLK_RETURN}, mv::Difficulty::Hard},
      {"Left, Return", {SDLK_LEFT, SDLK_RETURN}, mv::Difficulty::Relaxed},
      {"Escape keeps normal", {SDLK_ESCAPE}, mv::Difficulty::Normal},
      {"a click on relaxed", {}, mv::Difficulty::Relaxed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    build();
    const std::string dir = mv::test::freshDir("first-play");
    // An empty directory for each case, loaded before play is pressed; a pick left by the case
    // before would suppress the question.
    pf::settings().load(dir);
    ASSERT_FALSE(mv::PlayerSettings::difficultyChosen());
    click(centre(*menu->startButton));
    auto& panel = *menu->difficultyPanel;
    ASSERT_TRUE(panel.visible);
    EXPECT_FALSE(menu->ssClip->visible) << "the selector waits for the answer";
    if (c.keys.empty()) {
      click(centre(*panel.choice->button(c.picked)));
    } else {
      // All keys go in before the single frame, so an arrow must move the selection at once for
      // the Return behind it to confirm the new one.
      for (int k : c.keys) pf::stage().key(k);
      pf::stepFrame();
    }
    EXPECT_FALSE(panel.visible);
    EXPECT_TRUE(menu->ssClip->visible);
    EXPECT_EQ(mv::PlayerSettings::difficulty(), c.picked);
    // A second Settings object reads the same directory, which proves that the pick reached the
    // disk and not just memory. The empty default cannot match a difficulty name.
    pf::Settings saved;
    saved.load(dir);
    EXPECT_EQ(saved.getString(mv::PlayerSettings::difficultyKey, ""), mv::difficultyName(c.picked));
    menu->ssClip->deActivate();
    pf::stage().removeChild(menu.get());
  }
  // The loop has already removed the last menu, so TearDown is left nothing to do.
  menu.reset();
  pf::settings().load(mv::test::freshDir("no-choice"));  // no pick leaks into the next test
}

TEST_F(WelcomeTest, APressReleasedElsewhereDoesNothing) {
  build();
  const auto p = centre(*menu->startButton);
  pf::stage().pointerPress(p.x, p.y);
  // The pointer goes to the corner before the release, so the button gets the press but not the
  // release, and that must not count as a click.
  pf::stage().pointerMove(5, 5);
  pf::stage().pointerRelease(5, 5);
  pf::stepFrame();
  EXPECT_FALSE(menu->ssClip->visible);
  EXPECT_FALSE(menu->highScorePanel->visible);
}

TEST_F(WelcomeTest, MoreGamesIsShownOnlyWithALinkAndOpensIt) {
  const std::string saved = mv::Services::moreGamesLink;
  for (const std::string link : {"", "null", "https://example.org/games"}) {
    SCOPED_TRACE(link);
    // The link is process-wide and must be in place before build(), whose result is checked
    // straight away. The old value is put back after the loop.
    mv::Services::moreGamesLink = link;
    build();
    // Both the empty string and the word "null" mean no link. "null" has four characters, so of
    // the three cases only the address is longer.
    const bool shown = link.size() > 4;
    EXPECT_EQ(menu->moreGamesBtn->visible, shown);
    // Beside more games the best scores keep the design's place; alone they
    // stand centred under play.
    EXPECT_DOUBLE_EQ(menu->highScoreBtn->x, shown ? 118 : 0);
    EXPECT_DOUBLE_EQ(menu->highScoreBtn->y, shown ? 52 : 110);
    EXPECT_DOUBLE_EQ(menu->startButton->y, -74);
    // Either way the picture buttons stand clear of one another.
    std::vector<pf::Button*> shownButtons = {menu->startButton.get(), menu->highScoreBtn.get(),
                                             menu->dailyBtn.get()};
    if (shown) shownButtons.push_back(menu->moreGamesBtn.get());
    for (size_t i = 0; i < shownButtons.size(); ++i)
      for (size_t j = i + 1; j < shownButtons.size(); ++j) {
        // Two rectangles are clear of each other if they are apart on at least one axis; touching
        // edges are allowed. Each pair is compared once, three pairs without the link and six with
        // it.
        const pf::Rect a = shownButtons[i]->boundsInParent(), b = shownButtons[j]->boundsInParent();
        EXPECT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y)
            << "buttons " << i << " and " << j << " overlap";
      }
    // Clicked in every case: where the button is hidden, a press on its place must not open
    // anything else.
    click(centre(*menu->moreGamesBtn));
    EXPECT_TRUE(menu->visible);
    EXPECT_FALSE(menu->ssClip->visible);
    EXPECT_FALSE(menu->highScorePanel->visible);
    TearDown();
    menu.reset();
  }
  mv::Services::moreGamesLink = saved;
}

TEST_F(WelcomeTest, HighScoresShowEachLevelsBestAndCloseOnATap) {
  build();
  // The list is indexed by level number, while the panel's fields count from 0, so scores[25]
  // shows in fields[24]. A value of -1 means no score and shows as a dash. The list is stored
  // after build(), so the panel has to read it when it is opened.
  std::vector<double> scores(50, -1);
  scores[1] = 4350;
  scores[25] = 120;
  mv::Progress::store->set("soScore", scores);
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

// A dash is the answer to every kind of absent score: no list at all, a list that ends before the
// level, or a value of another type. A list of two entries covers level 1 only.
TEST(HighScorePanel, ScoreTextWithoutScores) {
  mv::test::installFreshStore("hs");
  EXPECT_EQ(mv::HighScorePanel::scoreText(1), "-");
  mv::Progress::store->set("soScore", std::vector<double>{-1, 10});
  EXPECT_EQ(mv::HighScorePanel::scoreText(1), "10");
  EXPECT_EQ(mv::HighScorePanel::scoreText(2), "-");  // shorter than expected
  mv::Progress::store->set("soScore", std::string("junk"));
  EXPECT_EQ(mv::HighScorePanel::scoreText(1), "-");
}

TEST_F(WelcomeTest, SettingsPanelSwitchesKeepTheirValuesWhereTheyBelong) {
  build();
  // Settings and store are both exchanged after build() but before the panel opens, so the clicks
  // below write to these two directories, which can then be read back.
  const std::string dir = mv::test::freshDir("settings");
  pf::settings().load(dir);
  const std::string storeDir = mv::test::installFreshStore("settings-store");
  mv::Progress::store->set("bgmIsOn", true);
  mv::Progress::store->set("sfxIsOn", true);
  mv::SoundManager::preloadSoundsByArray(mv::SoundManager::soundFiles);
  click(centre(*menu->settingsBtn));
  auto& panel = *menu->settingsPanel;
  ASSERT_TRUE(panel.visible);

  // Music and effects: the store's switches, flushed at once.
  click(centre(*panel.musicToggle->onBtn));
  click(centre(*panel.effectsToggle->onBtn));
  // Opened from the directory only after both clicks, so it shows what had been written by then
  // without any explicit save here.
  auto reread = pf::Store::openIn(storeDir, mv::kStoreName);
  EXPECT_EQ(reread->getBool("bgmIsOn"), false);
  EXPECT_EQ(reread->getBool("sfxIsOn"), false);
  EXPECT_TRUE(panel.musicToggle->offBtn->visible);

  // Aim guide and volumes: the settings file, not the store.
  click(centre(*panel.aimToggle->onBtn));
  EXPECT_FALSE(mv::PlayerSettings::aimGuide());
  const pf::Point left = panel.musicSlider->localToGlobal({0, 0});
  // The track width is in the slider's own units; the global scale turns it into stage units. The
  // slider's origin is its left end, so a quarter of the width along should give a volume of 0.25,
  // give or take 0.02.
  const double w = panel.musicSlider->trackWidth * panel.musicSlider->globalTransform().a;
  click({left.x + w * 0.25, left.y});
  EXPECT_NEAR(mv::PlayerSettings::musicVolume(), 0.25, 0.02);
  pf::Settings again;
  again.load(dir);
  // The defaults passed here are the opposite of what is expected, so a key that was never written
  // fails the check.
  EXPECT_FALSE(again.getBool(mv::PlayerSettings::aimGuideKey, true));
  EXPECT_NEAR(again.getNumber(mv::PlayerSettings::musicVolumeKey, 1), 0.25, 0.02);
  EXPECT_FALSE(reread->has(mv::PlayerSettings::aimGuideKey));

  click(centre(*panel.closeBtn));
  EXPECT_FALSE(panel.visible);
  // Sets the two values for the tests that follow, since the settings outlive this menu.
  pf::settings().set(mv::PlayerSettings::aimGuideKey, "1");
  pf::settings().set(mv::PlayerSettings::musicVolumeKey, "0.8");
}

TEST(SoundVolumes, EffectsAndMusicPlayAtTheirOwnVolume) {
  mv::test::installFreshStore("volumes");
  mv::Progress::store->set("sfxIsOn", true);
  mv::SoundManager::preloadSoundsByArray(mv::SoundManager::soundFiles);
  // Written straight into the settings before anything plays, so each channel has to pick up its
  // own volume when its sound starts.
  pf::settings().setNumber(mv::PlayerSettings::musicVolumeKey, 0.3);
  pf::settings().setNumber(mv::PlayerSettings::effectsVolumeKey, 0.6);
  mv::SoundManager::playMusic("menu", true);
  mv::SoundManager::playSound("hit");
  EXPECT_NEAR(mv::SoundManager::sounds.at("menu").channel->volume(), 0.3, 1e-9);
  EXPECT_NEAR(mv::SoundManager::sounds.at("hit").channel->volume(), 0.6, 1e-9);
  // A change reaches what is playing.
  mv::PlayerSettings::setMusicVolume(0.9, false);
  // The running music follows the change while the effect stays at 0.6, which shows that the two
  // volumes do not affect each other.
  EXPECT_NEAR(mv::SoundManager::sounds.at("menu").channel->volume(), 0.9, 1e-9);
  EXPECT_NEAR(mv::SoundManager::sounds.at("hit").channel->volume(), 0.6, 1e-9);
  mv::SoundManager::stopSound("menu");
  // The settings are shared by the whole process, so the test's volumes must not stay behind.
  pf::settings().set(mv::PlayerSettings::musicVolumeKey, "0.8");
  pf::settings().set(mv::PlayerSettings::effectsVolumeKey, "1");
}

}  // namespace
