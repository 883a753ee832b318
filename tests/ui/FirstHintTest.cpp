/*
 * Checks when the first-game hint shows, what ends it for good, and how its wording follows the
 * player's input. Each test gets a new hint on the shared stage, with fresh progress and settings
 * behind it. Level starts and shots are reported to the hint directly, while key, stick and
 * pointer events go through the stage, as they would in play.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "platform/Settings.h"
#include "platform/Store.h"
#include "play/FirstHint.h"
#include "tests/TestStore.h"

namespace {

using mv::FirstHint;

class FirstHintTest : public ::testing::Test {
 protected:
  // The device profile and both stores are set up before the hint is made, so nothing left by an
  // earlier test can mark it as seen.
  void SetUp() override {
    mv::DeviceProfile::getDeviceType(1136, 640);
    mv::test::installFreshStore("hint");
    pf::settings().load(mv::test::freshDir("hint-settings"));
    hint = std::make_shared<FirstHint>();
    pf::stage().addChild(hint);
  }
  void TearDown() override { pf::stage().removeChild(hint.get()); }
  std::shared_ptr<FirstHint> hint;
};

TEST_F(FirstHintTest, ShowsOnTheFirstGameUntilTheFirstShotAndNeverAgain) {
  hint->levelStarted(false);
  EXPECT_TRUE(hint->visible);
  // A lost level without a shot: the next start shows it again.
  hint->dismiss();
  EXPECT_FALSE(hint->visible);
  hint->levelStarted(false);
  EXPECT_TRUE(hint->visible);
  hint->shotFired();
  EXPECT_FALSE(hint->visible);
  hint->levelStarted(false);
  EXPECT_FALSE(hint->visible);
  pf::Settings again;
  // load() takes a folder, so the file name is cut from the path. A second Settings object proves
  // that the mark reached the disk.
  again.load(pf::settings().path().substr(0, pf::settings().path().rfind('/')));
  EXPECT_TRUE(again.getBool(FirstHint::seenKey, false));  // kept for the next run
}

TEST_F(FirstHintTest, NoHintInAReplayOrOnceALevelIsCleared) {
  hint->levelStarted(true);
  EXPECT_FALSE(hint->visible);
  // Here the hint was never marked as seen by a shot; the cleared level alone must keep it hidden.
  mv::Progress::store->set("levelClearedNum", std::int64_t{1});
  hint->levelStarted(false);
  EXPECT_FALSE(hint->visible);
}

TEST_F(FirstHintTest, TheWordsFollowTheInputInUse) {
  hint->levelStarted(false);
  hint->setInput(FirstHint::Input::Mouse);
  struct Step {
    const char* what;
    int keyUp;  // 0: a stick move
    FirstHint::Input after;
  };
  // The steps build on each other. Return comes after the stick and must leave the pad in use, as
  // the pad's A arrives as the same key; Space then has to switch back to keys.
  const Step steps[] = {
      {"Left", SDLK_LEFT, FirstHint::Input::Keys},
      {"the stick", 0, FirstHint::Input::Pad},
      {"Return (the pad's A)", SDLK_RETURN, FirstHint::Input::Pad},
      {"Space", SDLK_SPACE, FirstHint::Input::Keys},
  };
  for (const Step& s : steps) {
    if (s.keyUp)
      pf::stage().keyUp(s.keyUp);
    else
      pf::stage().padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0.8);
    EXPECT_EQ(hint->input(), s.after) << s.what;
    EXPECT_EQ(hint->line->text(), FirstHint::text(s.after)) << s.what;
  }
  pf::stage().pointerMove(10, 10);
  EXPECT_EQ(hint->input(), FirstHint::Input::Mouse);
  // Each wording fits the small screen.
  mv::DeviceProfile::getDeviceType(480, 320);
  // Made after the profile changed to 480x320, unlike the fixture's hint, which was built for
  // 1136x640.
  FirstHint small;
  for (auto in : {FirstHint::Input::Mouse, FirstHint::Input::Keys, FirstHint::Input::Pad}) {
    small.setInput(in);
    EXPECT_LE(small.plate->box.x + small.plate->box.w, 480) << FirstHint::text(in);
    EXPECT_GE(small.plate->box.x, 0) << FirstHint::text(in);
  }
}

}  // namespace
