/*
 * Boots the game into a fixture-owned stage node and checks what a player meets: stored progress
 * and switches, the order and visibility of the screens, the music and the ways into a level. A
 * test that needs data from an earlier run writes it to the store folder first, then builds the
 * game, which reads that folder. Time moves only by stepping frames, so waits are counts of frames
 * with an upper bound. The store and the sound table are static, so the fixture clears both before
 * a game is built and the tests read results straight from them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

#include "app/Game.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "events/GameEvent.h"
#include "menu/HighScorePanel.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Ads.h"
#include "platform/Clock.h"
#include "platform/Options.h"
#include "play/InGame.h"
#include "play/Replay.h"
#include "tests/TestStore.h"
#include "ui/ThumbBTN.h"

namespace {

namespace fs = std::filesystem;
using mv::Game;
using mv::InGameBase;
using mv::SoundManager;

// Owns one game and the node it hangs under. SetUp leaves both empty, so a test can still change
// options or write a store before it calls construct() or boot().
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options are shared by the whole process, so they are saved before the first change and
    // put back whole in TearDown; tests may then alter them freely.
    saved_ = pf::options();
    dir = mv::test::freshDir("game");
    pf::options().storeDir = dir;
    pf::options().noAds = true;
    // At this size the tests expect the device "iPhone5" and a scale of exactly 1.
    pf::options().screenW = 1136;
    pf::options().screenH = 640;
    pf::options().level = 0;
    SoundManager::sounds.clear();
    // The pointer is static and could still hold a store from another test's folder.
    mv::Progress::store.reset();
  }
  void TearDown() override {
    // A sound that has not been played has no channel, hence the null check.
    for (auto& [id, entry] : SoundManager::sounds)
      if (entry.channel) entry.channel->stop();
    // The root is null when a test never built a game or has already taken it apart. The game is
    // released before the node it was built under.
    if (root) pf::stage().removeChild(root.get());
    game.reset();
    root.reset();
    pf::options() = saved_;
  }

  // Writes a store file as an earlier run would have left it.
  void writeStore(std::optional<bool> sfx, std::optional<bool> bgm) {
    // The handle lives only inside this function, so it is gone before the game opens the same
    // file. A switch given as nullopt is left out of the file, which is a different case from
    // storing false.
    auto s = pf::Store::openIn(dir, mv::kStoreName);
    if (sfx) s->set("sfxIsOn", *sfx);
    if (bgm) s->set("bgmIsOn", *bgm);
    ASSERT_TRUE(s->flush());
  }
  std::string storeFile() const {
    return (fs::path(dir) / (std::string(mv::kStoreName) + ".store")).string();
  }

  // Builds the game without waiting, for tests that look at the time before the menu exists;
  // welcomeMC may still be null afterwards.
  void construct() {
    root = std::make_shared<pf::Node>();
    pf::stage().addChild(root);
    game = Game::main(root.get());
  }
  // Boots and waits for the advertisement to hand over.
  void boot() {
    construct();
    // The wait ends as soon as the menu exists; 600 frames, ten seconds at 60 a second, is the
    // limit that turns a stuck start into a failure.
    for (int i = 0; i < 600 && !game->welcomeMC; ++i) pf::stepFrame();
    ASSERT_TRUE(game->welcomeMC);
  }
  // Dereferences the store, which SetUp leaves null, so it is for use after construct() or boot().
  static pf::Store& so() { return *mv::Progress::store; }
  // The menus' piece plays from the start; the play screen's "bgm" once a level shows.
  static bool musicStarted() { return SoundManager::sounds.at("menu").channel != nullptr; }
  // Sends the event from the menu, so the menu must exist: call boot() first.
  void changeScreen(const std::string& id, int level) {
    mv::GameEvent ev(mv::GameEvent::CHANGE_SCREEN, {{"id", id}, {"level", level}}, true);
    game->welcomeMC->dispatch(ev);
  }

  std::string dir;
  std::shared_ptr<pf::Node> root;
  std::shared_ptr<Game> game;

 private:
  pf::Options saved_;
};

TEST_F(GameTest, FirstRunSetsDefaultsWithoutWritingAndStartsTheMusic) {
  boot();
  EXPECT_EQ(so().getInt("levelClearedNum"), 0);
  EXPECT_EQ(so().getBool("sfxIsOn"), true);
  EXPECT_EQ(so().getBool("bgmIsOn"), true);
  EXPECT_FALSE(so().has("soScore"));
  EXPECT_FALSE(fs::exists(storeFile()));  // defaults wait for the next flush
  EXPECT_TRUE(musicStarted());
  // The size of the whole sound table: adding or removing a sound in the game means changing this
  // number.
  EXPECT_EQ(SoundManager::sounds.size(), 15u);
}

TEST_F(GameTest, ScreensAreBuiltOnceMenuBelowTheHiddenPlayScreen) {
  boot();
  auto& g = *game;
  EXPECT_EQ(g.parent(), root.get());
  EXPECT_EQ(g.scaleClip->parent(), &g);
  EXPECT_EQ(g.scaleClip->scaleX, 1);
  EXPECT_EQ(g.welcomeMC->parent(), g.scaleClip.get());
  EXPECT_EQ(g.inGame->parent(), g.scaleClip.get());
  // The play screen has the higher index, so it lies over the menu.
  EXPECT_LT(g.scaleClip->childIndex(g.welcomeMC.get()), g.scaleClip->childIndex(g.inGame.get()));
  EXPECT_TRUE(g.welcomeMC->visible);
  EXPECT_FALSE(g.welcomeMC->ssClip->visible);
  EXPECT_FALSE(g.inGame->visible);
  // The cast picks the MenuLink part of the menu object, whose address can differ from that of the
  // object itself.
  EXPECT_EQ(g.inGame->menu, static_cast<mv::MenuLink*>(g.welcomeMC.get()));
  EXPECT_EQ(mv::DeviceProfile::device, "iPhone5");
  auto* menu = g.welcomeMC.get();
  g.init(nullptr);  // a second call builds nothing new
  EXPECT_EQ(g.welcomeMC.get(), menu);
}

// One row: sfx and bgm are what the file holds before the start, the "After" pair what the store
// gives once booted, and music whether the menu piece got a channel. A nullopt means the key is
// absent.
struct KeptSwitches {
  const char* name;
  std::optional<bool> sfx, bgm;
  std::optional<bool> sfxAfter, bgmAfter;
  bool music;
};

class GameSwitches : public GameTest, public ::testing::WithParamInterface<KeptSwitches> {};

TEST_P(GameSwitches, StoredSwitchesDecideTheMusic) {
  const auto& c = GetParam();
  writeStore(c.sfx, c.bgm);
  boot();
  EXPECT_EQ(so().getBool("sfxIsOn"), c.sfxAfter);
  EXPECT_EQ(so().getBool("bgmIsOn"), c.bgmAfter);
  // Tells a key that is really absent from one that is there but cannot be read as a bool.
  EXPECT_EQ(so().has("bgmIsOn"), c.bgmAfter.has_value());
  EXPECT_EQ(musicStarted(), c.music);
  SoundManager::playSound("shoot");
  EXPECT_EQ(SoundManager::sounds.at("shoot").channel != nullptr, c.sfxAfter == true);
}

// The sfxIsOn key decides whether defaults are set. With it stored, a missing bgmIsOn stays
// missing and no music plays; with it missing, both become true, even over a stored bgmIsOn of
// false, as the last row shows.
INSTANTIATE_TEST_SUITE_P(
    Game, GameSwitches,
    ::testing::Values(KeptSwitches{"sfxWithoutBgm", true, std::nullopt, true, std::nullopt, false},
                      KeptSwitches{"musicOff", true, false, true, false, false},
                      KeptSwitches{"effectsOff", false, true, false, true, true},
                      KeptSwitches{"bgmWithoutSfx", std::nullopt, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, WrongTypedValuesTakeTheDefaults) {
  {
    auto s = pf::Store::openIn(dir, mv::kStoreName);
    s->set("levelClearedNum", std::string("seven"));
    // An integer 1 does not count as the bool true: the true read below is the default.
    s->set("sfxIsOn", std::int64_t{1});
    ASSERT_TRUE(s->flush());
  }
  boot();
  EXPECT_EQ(so().getInt("levelClearedNum"), 0);
  EXPECT_EQ(so().getBool("sfxIsOn"), true);
  EXPECT_EQ(so().getBool("bgmIsOn"), true);
}

// Stores that pass the checksum but hold values of the wrong type or range:
// what the game reads from each. No level is ever locked for good, no score
// is garbage, and one damaged switch leaves the other alone.
TEST_F(GameTest, DamagedStoreValuesReadAsTheNearestSoundValue) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::map<std::string, pf::StoreValue> stored;
    int cleared;     // the levelClearedNum read (damage: 0)
    // One more than the cleared count, up to the 25 thumbnails: 0 cleared opens 1, 7 opens 8, and
    // 29 opens 25.
    int openThumbs;  // open thumbnails of levels 1 to 25
    std::optional<bool> sfx, bgm;
    // Entry 0 is level 1, whereas soScore is indexed by the level itself and its slot 0 is not a
    // level. So a stored {-1, 1500, 1e9} gives 1500, 1000000000 and, past the list's end, -1. An
    // empty vector skips the score checks.
    std::vector<int> bestOf1to3;  // -1: no score
  };
  const std::vector<double> noScores;
  // A wrong-typed sfxIsOn is mended alone and a stored bgmIsOn of false survives, unlike a missing
  // sfxIsOn, which resets both. For scores 1e9 is the largest accepted, and 1e9 + 1 reads as none.
  const Case cases[] = {
      // Out of range counts as absent: damage never opens levels.
      {"cleared beyond int", {{"levelClearedNum", std::int64_t{1} << 40}}, 0, 1, true, true, {}},
      {"cleared at int64 max",
       {{"levelClearedNum", std::numeric_limits<std::int64_t>::max()}},
       0,
       1,
       true,
       true,
       {}},
      {"cleared negative", {{"levelClearedNum", std::int64_t{-5}}}, 0, 1, true, true, {}},
      {"cleared at int64 min",
       {{"levelClearedNum", std::numeric_limits<std::int64_t>::min()}},
       0,
       1,
       true,
       true,
       {}},
      {"cleared one past the last", {{"levelClearedNum", std::int64_t{30}}}, 0, 1, true, true, {}},
      {"cleared at the last", {{"levelClearedNum", std::int64_t{29}}}, 29, 25, true, true, {}},
      {"cleared as a huge real", {{"levelClearedNum", 1e308}}, 0, 1, true, true, {}},
      {"cleared as a fraction", {{"levelClearedNum", 3.5}}, 0, 1, true, true, {}},
      {"cleared as a whole real", {{"levelClearedNum", 7.0}}, 7, 8, true, true, {}},
      {"cleared as NaN", {{"levelClearedNum", nan}}, 0, 1, true, true, {}},
      {"cleared as text", {{"levelClearedNum", std::string("seven")}}, 0, 1, true, true, {}},
      {"sfx of another type keeps music off",
       {{"sfxIsOn", std::int64_t{1}}, {"bgmIsOn", false}, {"levelClearedNum", std::int64_t{3}}},
       3,
       4,
       true,
       false,
       {}},
      {"music of another type",
       {{"sfxIsOn", false}, {"bgmIsOn", std::string("on")}},
       0,
       1,
       false,
       std::nullopt,
       {}},
      {"scores out of range",
       {{"soScore", std::vector<double>{-1, nan, inf, 1e300}}},
       0,
       1,
       true,
       true,
       {-1, -1, -1}},
      {"scores not whole or negative",
       {{"soScore", std::vector<double>{-1, 2.5, -7, 1e9 + 1}}},
       0,
       1,
       true,
       true,
       {-1, -1, -1}},
      {"a short list keeps its good scores",
       {{"soScore", std::vector<double>{-1, 1500, 1e9}}},
       0,
       1,
       true,
       true,
       {1500, 1000000000, -1}},
      {"scores of another type", {{"soScore", std::string("1500")}}, 0, 1, true, true, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs these once per test, so each case calls them itself to get a new folder
    // and game. TearDown must come first: it restores the options that SetUp then saves again.
    TearDown();
    SetUp();
    {
      auto s = pf::Store::openIn(dir, mv::kStoreName);
      for (const auto& [k, v] : c.stored) s->set(k, v);
      ASSERT_TRUE(s->flush());
    }
    boot();
    EXPECT_EQ(mv::Progress::clearedNum(&so()), c.cleared);
    // Reads the key directly instead of through Progress, so later readers of the raw value are
    // covered too.
    EXPECT_EQ(so().getInt("levelClearedNum"), c.cleared) << "mended in memory";
    int open = 0;
    for (int k = 0; k < 25; ++k)
      open += game->welcomeMC->ssClip->thumbButtons[static_cast<size_t>(k)]->locked ? 0 : 1;
    EXPECT_EQ(open, c.openThumbs);
    EXPECT_FALSE(game->welcomeMC->ssClip->thumbButtons[0]->locked) << "level 1 is always open";
    EXPECT_EQ(so().getBool("sfxIsOn"), c.sfx);
    EXPECT_EQ(so().getBool("bgmIsOn"), c.bgm);
    for (size_t level = 1; level <= c.bestOf1to3.size(); ++level) {
      EXPECT_EQ(mv::Progress::bestScore(&so(), static_cast<int>(level)), c.bestOf1to3[level - 1]) << level;
      const std::string shown = mv::HighScorePanel::scoreText(static_cast<int>(level));
      // The panel shows a dash where there is no score.
      EXPECT_EQ(shown, c.bestOf1to3[level - 1] < 0 ? "-" : std::to_string(c.bestOf1to3[level - 1]));
    }
  }
}

TEST_F(GameTest, AnUnreadableStoreStartsFreshAndIsKeptAside) {
  fs::create_directories(dir);
  { std::ofstream(storeFile()) << "\x01\x02 not a store {{{"; }
  boot();
  EXPECT_EQ(so().getInt("levelClearedNum"), 0);
  EXPECT_EQ(so().getBool("bgmIsOn"), true);
  bool keptAside = false;
  // Only the ".bad" part of the name is relied on.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".bad") != std::string::npos) keptAside = true;
  EXPECT_TRUE(keptAside);
}

TEST_F(GameTest, OnlyAPlayChangeSwitchesScreens) {
  boot();
  changeScreen("menu", 1);
  EXPECT_TRUE(game->welcomeMC->visible);
  EXPECT_FALSE(game->inGame->visible);

  // The level starts a fixed few frames on, its pictures decoding meanwhile.
  changeScreen("play", 2);
  // One frame short of the start nothing may have changed, and the next frame must make the
  // switch, so starting a frame early or late fails.
  pf::stepFrames(mv::InGame::kFramesToLevelStart - 1);
  EXPECT_TRUE(game->welcomeMC->visible);
  EXPECT_FALSE(game->inGame->visible);
  pf::stepFrame();
  EXPECT_FALSE(game->welcomeMC->visible);
  EXPECT_TRUE(game->inGame->visible);
  EXPECT_EQ(game->inGame->state.number, 2);
}

TEST_F(GameTest, NothingNeedsTheDeviceBeforeTheAdvertisementEnds) {
  pf::options().noAds = false;
  pf::options().standInAds = true;  // the card that keeps the game waiting
  // A marker value: it stays until the game works out the device, which shows when that happens.
  mv::DeviceProfile::device = "not yet";
  // Not boot(), which would wait until the advertisement is over.
  construct();
  EXPECT_FALSE(game->welcomeMC);
  EXPECT_EQ(mv::DeviceProfile::device, "not yet");
  EXPECT_TRUE(musicStarted());  // the music plays during the advertisement
  for (int i = 0; i < 60 * 10 && !game->welcomeMC; ++i) pf::stepFrame();
  ASSERT_TRUE(game->welcomeMC);
  EXPECT_EQ(mv::DeviceProfile::device, "iPhone5");
}

TEST_F(GameTest, LevelOptionStartsThatLevelLikeATap) {
  pf::options().level = 3;
  boot();
  pf::stepFrames(1 + mv::InGame::kFramesToLevelStart);  // the tap on the first frame, then the level
  EXPECT_FALSE(game->welcomeMC->visible);
  EXPECT_TRUE(game->inGame->visible);
  EXPECT_EQ(game->inGame->state.number, 3);
  EXPECT_EQ(so().getInt("levelClearedNum"), 0);
  // Level 3 was started although its thumbnail is locked: the option opens the level without
  // touching progress.
  EXPECT_TRUE(game->welcomeMC->ssClip->thumbButtons[2]->locked);
}

TEST_F(GameTest, LevelOptionOutOfRangeStaysOnTheMenu) {
  // One past the 25 levels that have a thumbnail.
  pf::options().level = 26;
  boot();
  pf::stepFrames(2);
  EXPECT_TRUE(game->welcomeMC->visible);
  EXPECT_FALSE(game->inGame->visible);
}

TEST_F(GameTest, GoingAwayDuringAReplayCallsNothingBack) {
  boot();
  changeScreen("play", 1);
  for (int i = 0; i < 3000 && !game->inGame->state.rollingSoundStopped; ++i) pf::stepFrame();
  // Takes the recording made so far and stretches its length, so the replay cannot run out before
  // the game is taken down.
  mv::Replay r = game->inGame->recorder().file();
  r.frames = 100000;  // plays on until something ends it
  ASSERT_TRUE(r.save());
  // Ends the live level before the same screen is used for the replay.
  game->inGame->removeGame();
  ASSERT_TRUE(game->watchReplay(mv::Replay::pathFor(1), false));
  pf::stepFrames(3);
  ASSERT_TRUE(game->inGame->replaying());
  // The game and its screens go in one piece: the replay's end must not
  // reach back into a game half taken apart.
  pf::stage().removeChild(root.get());
  // Resetting both here also makes TearDown skip the stage.
  game.reset();
  root.reset();
  // A replay that is cut off must not leave advertisements held.
  EXPECT_FALSE(pf::advertisementsHeld());
  pf::stepFrames(2);  // nothing left that plays the replay
}

}  // namespace
