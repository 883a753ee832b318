/*
 * Checks that sound effects obey the stored sfxIsOn value at the moment of each call while music
 * does not, and that a sound's record survives calls that start nothing. The sound table and the
 * store are static and shared, so the fixture installs a new store, empties the table and preloads
 * the file list before each test. The tests then compare the channel pointer in a table entry
 * before and after a call: the same pointer means no new playback was recorded, a different one
 * means a new start.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "core/Progress.h"
#include "core/SoundManager.h"
#include "platform/Log.h"
#include "tests/TestStore.h"

namespace {

using mv::SoundManager;

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mv::test::installFreshStore("snd");
    so().set("sfxIsOn", true);
    // Must come before the preload: preloading an id already in the table changes nothing, so
    // channels of the previous test would stay.
    SoundManager::sounds.clear();
    SoundManager::preloadSoundsByArray(mv::SoundManager::soundFiles);
  }
  void TearDown() override {
    for (auto& [id, entry] : SoundManager::sounds)
      if (entry.channel) entry.channel->stop();
  }
  static pf::Store& so() { return *mv::Progress::store; }
  // Null means the id is known but nothing was started; an id without an entry makes at() throw.
  // The returned copy lets a test question an old channel after the entry has moved on.
  static std::shared_ptr<pf::SoundChannel> channel(const std::string& id) {
    return SoundManager::sounds.at(id).channel;
  }
};

TEST_F(SoundManagerTest, PreloadKeysEverySoundByItsNameUpToTheFirstDot) {
  EXPECT_EQ(SoundManager::sounds.size(), 15u);
  for (const auto& file : mv::SoundManager::soundFiles) {
    const std::string id = file.substr(0, file.find('.'));
    ASSERT_TRUE(SoundManager::sounds.count(id)) << id;
    EXPECT_TRUE(SoundManager::getSound(id)) << id;
    EXPECT_FALSE(channel(id)) << id;
  }
  EXPECT_TRUE(SoundManager::sounds.count("rollDingDing"));
}

TEST_F(SoundManagerTest, EffectsFollowTheSwitchAtEachCall) {
  SoundManager::playSound("shoot");
  auto first = channel("shoot");
  ASSERT_TRUE(first);

  so().set("sfxIsOn", false);
  SoundManager::playSound("shoot");
  EXPECT_EQ(channel("shoot"), first);  // nothing started, the record kept

  // A missing key counts as off; there is no default of on.
  so().remove("sfxIsOn");
  SoundManager::playSound("shoot");
  EXPECT_EQ(channel("shoot"), first);

  so().set("sfxIsOn", true);
  SoundManager::playSound("shoot");
  EXPECT_TRUE(channel("shoot"));
  // The test still holds the first channel, so its address cannot be reused and differing pointers
  // do prove a new start.
  EXPECT_NE(channel("shoot"), first);
}

TEST_F(SoundManagerTest, MusicIgnoresBothSwitches) {
  so().set("sfxIsOn", false);
  so().set("bgmIsOn", false);
  SoundManager::playMusic("bgm", true, 0);
  EXPECT_TRUE(channel("bgm"));
}

TEST_F(SoundManagerTest, StopAfterTheSwitchWentOffStopsTheRecordedPlayback) {
  SoundManager::playSound("roll");
  auto rolling = channel("roll");
  ASSERT_TRUE(rolling);
  so().set("sfxIsOn", false);
  SoundManager::playSound("roll");  // starts nothing, keeps the record
  ASSERT_EQ(channel("roll"), rolling);
  SoundManager::stopSound("roll");
  EXPECT_FALSE(rolling->playing());
}

TEST_F(SoundManagerTest, StoppingWhatNeverPlayedOrIsUnknownIsHarmless) {
  SoundManager::stopSound("hit");
  SoundManager::stopSound("no-such-sound");
  SoundManager::playSound("shoot");
  auto shot = channel("shoot");
  SoundManager::stopSound("shoot");
  SoundManager::stopSound("shoot");
  if (shot) {
    EXPECT_FALSE(shot->playing());
  }
  // The sound still plays afterwards, and an unknown id left no record.
  SoundManager::playSound("shoot");
  EXPECT_TRUE(channel("shoot"));
  EXPECT_EQ(SoundManager::sounds.count("no-such-sound"), 0u);
}

TEST_F(SoundManagerTest, ASecondPreloadChangesNothing) {
  SoundManager::playSound("roll");
  auto sound = SoundManager::getSound("roll");
  auto rolling = channel("roll");
  SoundManager::preloadSound("roll.mp3");
  EXPECT_EQ(SoundManager::getSound("roll"), sound);
  EXPECT_EQ(channel("roll"), rolling);
}

TEST_F(SoundManagerTest, AMissingFileLeavesTheIdSilent) {
  pf::clearLogHistory();
  SoundManager::preloadSound("nothere.mp3");
  // A failed load still leaves an entry, one with a null sound, so the play calls below meet a
  // known id.
  ASSERT_TRUE(SoundManager::sounds.count("nothere"));
  EXPECT_FALSE(SoundManager::getSound("nothere"));
  EXPECT_NE(pf::logHistory().find("nothere"), std::string::npos);
  SoundManager::playSound("nothere");
  SoundManager::playMusic("nothere");
  EXPECT_FALSE(channel("nothere"));
}

}  // namespace
