// Two real game processes saving into one store folder: whichever starts
// first, both levels' progress is there at the end, and the file is valid
// at every moment either of them could read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Progress.h"
#include "platform/Store.h"
#include "tests/TestStore.h"

// POSIX leaves this declaration to the program; it lets the children inherit the test's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kStoreFile = std::string(mv::kStoreName) + ".store";

// The bot wins level 1 and level 2 near frame 6000 (seed 1); the budget
// leaves room for retuned tracks.
struct Player {
  // Both values go to the command line. The frame limit also makes each process end by itself,
  // which the waiting loop below depends on.
  int level;
  int frames;
};
constexpr Player kLevel1{1, 9000};
constexpr Player kLevel2{2, 9000};

// Starts one game and returns its process id, or -1 if it could not be started. The store folder
// is the same for both players, while the tag keeps their traces and logs apart.
pid_t launch(const Player& p, const std::string& dir, const std::string& tag) {
  std::vector<std::string> args = {MV_GAME_PATH,
                                   "--headless",
                                   "--fast",
                                   "--no-ads",
                                   "--seed",
                                   "1",
                                   "--level",
                                   std::to_string(p.level),
                                   "--autoplay",
                                   "--store",
                                   dir + "/store",
                                   "--trace",
                                   dir + "/trace-" + tag + ".jsonl",
                                   "--log",
                                   dir + "/log-" + tag + ".txt",
                                   "--frames",
                                   std::to_string(p.frames)};
  // These pointers lead into the strings of args, so args must stay unchanged until the spawn; the
  // list has to end with a null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The children's output would mix with the test's own; their results are read from the trace and
  // the store instead.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Reports failure through its return value, and pid means something only when that is 0. No PATH
  // search is done, so the first argument must be a usable path.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(TwoProcesses, BothLevelsProgressSurvivesWhicheverStartsFirst) {
  struct Order {
    const char* name;
    Player first, second;
    int delayMs;  // before the second starts
  };
  const Order orders[] = {
      {"level 1 first, together", kLevel1, kLevel2, 0},
      {"level 2 first, together", kLevel2, kLevel1, 0},
      {"level 1 first, level 2 later", kLevel1, kLevel2, 200},
      {"level 2 first, level 1 later", kLevel2, kLevel1, 200},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    const std::string dir = mv::test::freshDir("two");
    const std::string store = dir + "/store/" + kStoreFile;
    pid_t pids[2] = {launch(o.first, dir, "a"), -1};
    ASSERT_GT(pids[0], 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs));
    pids[1] = launch(o.second, dir, "b");
    ASSERT_GT(pids[1], 0);
    // Every state of the file either could read decodes.
    int running = 2, snapshots = 0, status[2] = {-1, -1};
    // Samples the store about every 2 ms until both processes have been collected.
    while (running > 0) {
      if (fs::exists(store)) {
        const std::string text = readFile(store);
        std::map<std::string, pf::StoreValue> values;
        // Empty text is not counted as a snapshot: the file may be gone or unreadable by the time
        // it is opened.
        if (!text.empty()) {
          ++snapshots;
          EXPECT_TRUE(pf::Store::decode(text, values)) << "snapshot " << snapshots;
        }
      }
      for (int k = 0; k < 2; ++k) {
        // With WNOHANG the call returns 0 while the child still runs and its id once it has ended.
        // The id is then set to -1 so that it is not waited for twice.
        if (pids[k] > 0 && waitpid(pids[k], &status[k], WNOHANG) == pids[k]) {
          pids[k] = -1;
          --running;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0) << k;
    // Without a single snapshot the decoding check above would have passed without testing
    // anything.
    EXPECT_GT(snapshots, 0);
    for (const char* tag : {"a", "b"}) {
      const std::string trace = readFile(dir + "/trace-" + tag + ".jsonl");
      // Confirms that each player really won, so a missing score below points at the saving and
      // not at the play.
      EXPECT_NE(trace.find("\"event\":\"won\""), std::string::npos) << tag << " won its level";
    }
    auto s = pf::Store::openIn(dir + "/store", mv::kStoreName);
    // The higher level stands whichever process saves last: level 1's win must not lower it from
    // 2.
    EXPECT_EQ(s->getInt("levelClearedNum"), 2);
    const auto scores = s->getArray("soScore");
    ASSERT_TRUE(scores);
    // Scores are indexed by level, so level 2 needs a third entry.
    ASSERT_GE(scores->size(), 3u);
    EXPECT_GT((*scores)[1], 0) << "level 1's best";
    EXPECT_GT((*scores)[2], 0) << "level 2's best";
    for (const auto& e : fs::directory_iterator(dir + "/store"))
      EXPECT_EQ(e.path().string().find(".bad-"), std::string::npos)
          << "nothing was ever damaged: " << e.path();
    fs::remove_all(dir);
  }
}

}  // namespace
