// The store folder's lock: a lock path that cannot be used never costs a
// save, and a lock another process holds never makes a save wait or get lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ExitHooks.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "tests/TestStore.h"

namespace {

namespace fs = std::filesystem;

std::string lockOf(const std::string& dir) { return dir + "/marble-vortex.lock"; }

// Lock paths a crash, another user or a mistake can leave: each is moved
// aside (a link as a link: its target stays as it was) and replaced by a
// fresh lock, and the save goes through.
TEST(StoreLock, AnUnusableLockPathIsReplacedAndTheSaveGoesThrough) {
  struct Case {
    const char* name;
    std::function<void(const std::string& lock, const std::string& dir)> make;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& l, const std::string&) { fs::create_directory(l); }},
      {"a FIFO", [](const std::string& l, const std::string&) { ASSERT_EQ(::mkfifo(l.c_str(), 0644), 0); }},
      {"a link to a file",
       [](const std::string& l, const std::string& d) {
         std::ofstream(d + "/target") << "keep";
         fs::create_symlink(d + "/target", l);
       }},
      {"a dangling link",
       [](const std::string& l, const std::string& d) { fs::create_symlink(d + "/none", l); }},
      // Another user's lock (root's, say) that this user cannot read; root
      // itself reads it, and then it simply serves.
      {"unreadable",
       [](const std::string& l, const std::string&) {
         std::ofstream(l).close();
         ::chmod(l.c_str(), 0);
       }},
      // Read-only for everyone: a lock needs no writing.
      {"read-only",
       [](const std::string& l, const std::string&) {
         std::ofstream(l).close();
         ::chmod(l.c_str(), 0444);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = mv::test::freshDir("lock");
    c.make(lockOf(dir), dir);
    pf::clearLogHistory();
    auto s = pf::Store::openIn(dir, "s");
    s->set("levelClearedNum", std::int64_t{6});
    EXPECT_TRUE(s->flush()) << pf::logHistory();
    EXPECT_FALSE(s->pending());
    EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 6);
    // And the next run's save too: the damage is gone for good.
    auto again = pf::Store::openIn(dir, "s");
    again->set("levelClearedNum", std::int64_t{7});
    EXPECT_TRUE(again->flush());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockOf(dir))));
    if (fs::exists(dir + "/target")) {
      std::ifstream in(dir + "/target");
      std::string text;
      in >> text;
      EXPECT_EQ(text, "keep") << "a link is never followed";
    }
    fs::remove_all(dir);
  }
}

// The reported case itself: a run as root left its lock (root's, mode 0600)
// in a player's store folder, and every later save of the player failed.
// Run as root, the player is a child that becomes "nobody".
TEST(StoreLock, ALockLeftByRootDoesNotStopAPlayersSaves) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to leave root's lock (the unreadable case above covers a user)";
  const std::string dir = mv::test::freshDir("lock");
  ::chmod(dir.c_str(), 0777);
  {
    auto asRoot = pf::Store::openIn(dir, "s");
    asRoot->set("levelClearedNum", std::int64_t{1});
    ASSERT_TRUE(asRoot->flush());
  }
  ::chmod(lockOf(dir).c_str(), 0600);
  ::chmod((dir + "/s.store").c_str(), 0666);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto s = pf::Store::openIn(dir, "s");
    s->set("levelClearedNum", std::int64_t{2});
    ::_exit(s->flush() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the player's save failed";
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 2);
  fs::remove_all(dir);
}

// A child process that holds the folder's lock until told to let go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& dir) {
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(lockOf(dir).c_str(), O_RDONLY | O_CREAT, 0644);
      ::flock(fd, LOCK_EX);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    release_ = release[1];
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(release[0]);
  }
  void letGo() {
    if (pid_ <= 0) return;
    char c = 1;
    (void)!::write(release_, &c, 1);
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  ~LockHolder() { letGo(); }

 private:
  pid_t pid_ = 0;
  int release_ = -1;
};

TEST(StoreLock, ALockHeldElsewhereKeepsTheSavePendingUntilItIsFree) {
  const std::string dir = mv::test::freshDir("lock");
  {
    auto first = pf::Store::openIn(dir, "s");
    first->set("sfxIsOn", false);
    ASSERT_TRUE(first->flush());
  }
  LockHolder holder(dir);
  // The start reads the store without waiting for the lock.
  auto s = pf::Store::openIn(dir, "s");
  EXPECT_EQ(s->getBool("sfxIsOn"), false);
  const int failedBefore = pf::Store::failedFlushes();
  s->set("levelClearedNum", std::int64_t{3});
  pf::clearLogHistory();
  EXPECT_FALSE(s->flush());
  EXPECT_TRUE(s->pending());
  EXPECT_FALSE(s->flushPending()) << "still held";
  EXPECT_EQ(pf::Store::failedFlushes(), failedBefore) << "waiting is not failing";
  EXPECT_NE(pf::logHistory().find("this save waits"), std::string::npos) << pf::logHistory();
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), std::nullopt) << "not written yet";
  holder.letGo();
  EXPECT_TRUE(s->flushPending());
  EXPECT_FALSE(s->pending());
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 3);
  fs::remove_all(dir);
}

// At the end of the run the waiting save is worth a short wait: it goes
// through as soon as the other copy lets go, and only a lock held beyond
// the wait makes it count as failed.
TEST(StoreLock, TheEndOfTheRunWaitsBrieflyForTheLock) {
  const std::string dir = mv::test::freshDir("lock");
  auto s = pf::Store::openIn(dir, "s");
  {
    LockHolder holder(dir);
    s->set("levelClearedNum", std::int64_t{4});
    EXPECT_FALSE(s->flush());
    const int failedBefore = pf::Store::failedFlushes();
    EXPECT_FALSE(s->flushWaiting(0.05));
    EXPECT_EQ(pf::Store::failedFlushes(), failedBefore + 1);
  }
  EXPECT_TRUE(s->flushWaiting(5));
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 4);
  fs::remove_all(dir);
}

}  // namespace
