#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Settings.h"
#include "tests/TestStore.h"

namespace {

namespace fs = std::filesystem;

std::string freshDir() { return mv::test::freshDir("settings"); }

TEST(SettingsTest, ValuesSurviveASaveAndALoad) {
  const std::string dir = freshDir();
  pf::Settings a;
  a.load(dir);
  a.setInt("window.w", 1280);
  a.setBool("fullscreen", true);
  a.setNumber("volume.music", 0.25);
  a.set("renderer", "software");
  ASSERT_TRUE(a.save());
  EXPECT_EQ(fs::path(a.path()).filename(), "settings.cfg");

  pf::Settings b;
  b.load(dir);
  EXPECT_EQ(b.getInt("window.w", 0), 1280);
  EXPECT_TRUE(b.getBool("fullscreen", false));
  EXPECT_DOUBLE_EQ(b.getNumber("volume.music", 1), 0.25);
  EXPECT_EQ(b.getString("renderer", ""), "software");
  // Nothing but the settings file is written into the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(SettingsTest, DamagedValuesFallBackToTheDefault) {
  const std::string dir = freshDir();
  std::ofstream(fs::path(dir) / "settings.cfg") << "window.w=wide\nfullscreen=maybe\nvolume.music=nan\n"
                                                << "no equals sign\n=empty key\nbig=99999999999\n";
  pf::Settings s;
  s.load(dir);
  EXPECT_EQ(s.getInt("window.w", 7), 7);
  EXPECT_TRUE(s.getBool("fullscreen", true));
  EXPECT_DOUBLE_EQ(s.getNumber("volume.music", 0.5), 0.5);
  EXPECT_EQ(s.getInt("big", 3), 3);
  EXPECT_EQ(s.all().count(""), 0u);
  // A value that would break the line format is refused.
  s.set("title", "two\nlines");
  EXPECT_EQ(s.getString("title", "none"), "none");
  fs::remove_all(dir);
}

TEST(SettingsTest, ASpecialFileIsNotRead) {
  const std::string dir = freshDir();
  fs::create_directory(fs::path(dir) / "settings.cfg");
  pf::Settings s;
  s.load(dir);
  EXPECT_TRUE(s.all().empty());
  fs::remove_all(dir);
}

}  // namespace

// A save cut short by a kill leaves its "settings.cfg.tmp-<pid>": the next
// start removes those of processes that are gone, and only those (a copy of
// the game running beside may be writing its own right now).
TEST(SettingsTest, StartRemovesTheTemporariesOfDeadRunsOnly) {
  const std::string dir = mv::test::freshDir("settings");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path base = fs::path(dir) / "settings.cfg";
  const std::string dead = base.string() + ".tmp-" + std::to_string(gone);
  const std::string alive = base.string() + ".tmp-" + std::to_string(::getppid());
  const std::string ours = base.string() + ".tmp-" + std::to_string(::getpid());
  const std::string notOne = base.string() + ".tmp-notapid";
  for (const std::string& f : {dead, alive, ours, notOne}) std::ofstream(f) << "half";
  pf::Settings s;
  s.load(dir);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive)) << "a running process's";
  EXPECT_FALSE(fs::exists(ours)) << "a killed run's whose number came round to us; it would block our saves";
  EXPECT_TRUE(fs::exists(notOne));
  s.set("aimGuide", "1");
  EXPECT_TRUE(s.save());
  fs::remove_all(dir);
}
