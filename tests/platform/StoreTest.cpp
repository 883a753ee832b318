/*
 * Exercises the key-value store against real folders on disk: what it writes, what it refuses to
 * read, and what is left after damage, a kill or a competing process. Values are set in memory,
 * written out by a flush, and then usually checked through a second store opened on the same
 * folder, because only that one has to read the file. Damaged or special files are looked for
 * under numbered ".bad-" names beside the store file. The log history is shared by the whole
 * process, so tests that search it clear it just before the step they watch.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "tests/TestStore.h"

namespace {

namespace fs = std::filesystem;

std::string freshDir() { return mv::test::freshDir("store"); }

// Reads the bytes unchanged in binary mode. A file that cannot be opened gives an empty string, so
// comparing the result with non-empty text also proves that the file is there.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream closes when the function returns, so a store opened next sees the whole text.
// Whatever the file held before is discarded.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Sample content with at least one value of each kind, weighted towards the edges of the format:
// both ends of the 64-bit range, the negative double closest to zero, the largest finite double,
// text with a newline, a percent sign and a non-ASCII letter, and an empty key. Each call builds
// an equal map, so one call can fill a store and another can serve as the expected result.
std::map<std::string, pf::StoreValue> everyKind() {
  std::vector<double> scores(50, -1.0);
  scores[3] = 12850;
  return {
      {"levelClearedNum", std::int64_t{7}},
      {"min", std::numeric_limits<std::int64_t>::min()},
      {"max", std::numeric_limits<std::int64_t>::max()},
      {"real", 0.1},
      {"tiny", -4.9e-324},
      {"huge", 1.7976931348623157e308},
      {"sfxIsOn", true},
      {"bgmIsOn", false},
      {"text", std::string("two words\nand a line, 100% \xC3\xA9")},
      {"empty text", std::string()},
      {"", std::string("empty key")},
      {"soScore", scores},
      {"no scores", std::vector<double>{}},
  };
}

TEST(StoreTest, FlushedValuesOfEveryKindComeBackUnchanged) {
  const std::string dir = freshDir();
  {
    auto store = pf::Store::openIn(dir, "tovari");
    EXPECT_TRUE(store->all().empty());
    for (const auto& [k, v] : everyKind()) store->set(k, v);
    // Set and removed before the flush; the comparison of whole maps below would show the key if
    // it reached the file.
    store->set("gone", std::int64_t{1});
    store->remove("gone");
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(store->path(), dir + "/tovari.store");
  }
  // The first store is destroyed by now, so these values can only come from the file.
  auto again = pf::Store::openIn(dir, "tovari");
  EXPECT_EQ(again->all(), everyKind());
  EXPECT_FALSE(fs::exists(dir + "/tovari.store.tmp"));
}

TEST(StoreTest, WritesStayInMemoryUntilFlush) {
  const std::string dir = freshDir();
  auto store = pf::Store::openIn(dir, "s");
  store->set("levelClearedNum", std::int64_t{0});
  EXPECT_TRUE(pf::Store::openIn(dir, "s")->all().empty());
  store->flush();
  // This second value is never flushed. The reader must still find 0, and since a missing key
  // would read as nullopt, the 0 also proves that the first flush was written.
  store->set("levelClearedNum", std::int64_t{3});
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 0);
}

TEST(StoreTest, ReadsOfAnotherTypeAreAbsent) {
  auto store = pf::Store::openIn(freshDir(), "t");
  pf::Store& s = *store;
  s.set("i", std::int64_t{5});
  s.set("r", 2.5);
  s.set("b", true);
  // The text "1" could pass for a number or a switch; the checks below make sure it is read as
  // neither.
  s.set("s", std::string("1"));
  s.set("a", std::vector<double>{1, 2});
  EXPECT_EQ(s.getInt("i"), 5);
  EXPECT_EQ(s.getNumber("i"), 5.0);  // an integer is a number too
  EXPECT_EQ(s.getNumber("r"), 2.5);
  // The conversion goes one way: integer 5 reads as the number 5.0, but 2.5 does not read as an
  // integer, not even rounded.
  EXPECT_EQ(s.getInt("r"), std::nullopt);
  EXPECT_EQ(s.getBool("b"), true);
  EXPECT_EQ(s.getString("s"), "1");
  EXPECT_EQ(s.getArray("a"), (std::vector<double>{1, 2}));
  // Each list names the keys whose type does not fit the getter, plus one that was never set. A
  // mismatch and an absence give the same nullopt, so callers need a single fallback.
  for (const char* key : {"i", "r", "s", "a", "missing"}) EXPECT_EQ(s.getBool(key), std::nullopt) << key;
  for (const char* key : {"b", "s", "a", "missing"}) EXPECT_EQ(s.getNumber(key), std::nullopt) << key;
  EXPECT_EQ(s.getString("i"), std::nullopt);
  EXPECT_EQ(s.getArray("s"), std::nullopt);
  EXPECT_FALSE(s.has("missing"));
  EXPECT_EQ(s.get("missing"), std::nullopt);
}

TEST(StoreTest, DecodeRejectsAnyDamage) {
  const std::string good = pf::Store::encode(everyKind());
  std::map<std::string, pf::StoreValue> out;
  // Fills the map, so the first failed decode below has old entries to clear.
  ASSERT_TRUE(pf::Store::decode(good, out));
  // Every truncation, including one that ends on a line boundary.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(pf::Store::decode(good.substr(0, n), out)) << "cut at " << n;
    // A failed decode must not leave a partial result, nor what the map held before the call.
    EXPECT_TRUE(out.empty());
  }
  // Every single changed byte.
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Flipping one bit guarantees that the byte differs. A digit also stays a digit ('1' becomes
    // '5'), so the damage can still look well formed and has to be noticed all the same.
    bad[i] = static_cast<char>(bad[i] ^ 0x04);
    EXPECT_FALSE(pf::Store::decode(bad, out)) << "byte " << i;
  }
  EXPECT_FALSE(pf::Store::decode(good + "\n", out));
  // The length is passed because the zero bytes would otherwise end the literal at once and test
  // an empty string instead.
  EXPECT_FALSE(pf::Store::decode(std::string("\0\0\0\0", 4), out));
  EXPECT_FALSE(pf::Store::decode("{\"levelClearedNum\": 3}", out));
}

TEST(StoreTest, UnreadableFileIsKeptAsideAndTheStoreOpensEmpty) {
  const std::string dir = freshDir();
  const std::string path = dir + "/tovari.store";
  std::string good;
  {
    auto s = pf::Store::openIn(dir, "tovari");
    s->set("levelClearedNum", std::int64_t{12});
    s->flush();
    good = readFile(path);
  }
  // One file that was valid until its last three bytes were cut off, and one that never had the
  // format.
  const std::string damaged[] = {good.substr(0, good.size() - 3), "garbage"};
  int n = 0;
  for (const auto& text : damaged) {
    ++n;
    writeFile(path, text);
    pf::clearLogHistory();
    auto s = pf::Store::openIn(dir, "tovari");
    EXPECT_TRUE(s->all().empty());
    // The first copy stays in place, so the second round has to take the next number: ".bad-1",
    // then ".bad-2".
    const std::string bad = path + ".bad-" + std::to_string(n);
    EXPECT_EQ(readFile(bad), text);  // the damaged file is kept, not overwritten
    EXPECT_NE(pf::logHistory().find(bad), std::string::npos) << pf::logHistory();
    // The game goes on: defaults written and flushed as usual.
    s->set("sfxIsOn", true);
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(pf::Store::openIn(dir, "tovari")->getBool("sfxIsOn"), true);
  }
}

TEST(StoreTest, OpenByNameUsesTheStoreDirectoryAndCreatesIt) {
  const std::string dir = freshDir() + "/nested/store";
  const std::string saved = pf::options().storeDir;
  // The options are global, so the old folder is put back as soon as the store is open. The flush
  // comes after that and must still write to the folder that was set at the time of opening.
  pf::options().storeDir = dir;
  auto s = pf::Store::open("tovari_783djkz9cjkkhfjnczxjddsx7sx");
  pf::options().storeDir = saved;
  s->set("bgmIsOn", true);
  EXPECT_TRUE(s->flush());
  EXPECT_TRUE(fs::exists(dir + "/tovari_783djkz9cjkkhfjnczxjddsx7sx.store"));
}

TEST(StoreTest, FlushFailsWithALogLineWhenTheDirectoryIsGone) {
  const std::string dir = freshDir();
  auto s = pf::Store::openIn(dir, "s");
  fs::remove_all(dir);
  pf::clearLogHistory();
  // No key was set, yet the flush must report the missing folder instead of succeeding because
  // there is nothing new.
  EXPECT_FALSE(s->flush());
  EXPECT_NE(pf::logHistory().find("Store"), std::string::npos);
}

TEST(StoreTest, FlushWritesATraceLineWithEveryKey) {
  const std::string dir = freshDir();
  const std::string traceFile = dir + "/trace.jsonl";
  pf::setTraceFile(traceFile);
  auto s = pf::Store::openIn(dir, "s");
  s->set("levelClearedNum", std::int64_t{2});
  s->set("sfxIsOn", false);
  s->set("soScore", std::vector<double>{-1, 450});
  s->flush();
  // Pushes the trace out before the file is read back.
  pf::flushTrace();
  pf::setTraceFile("");
  const std::string trace = readFile(traceFile);
  EXPECT_NE(trace.find("\"event\":\"flush\""), std::string::npos) << trace;
  // Each pair is searched for on its own, so their order in the line does not matter. Whole
  // doubles are expected without a fraction: -1.0 appears as -1.
  for (const char* key : {"\"levelClearedNum\":2", "\"sfxIsOn\":false", "\"soScore\":[-1,450]"}) {
    EXPECT_NE(trace.find(key), std::string::npos) << key << " in " << trace;
  }
}

// A process killed at a random moment of a flush leaves the old content or
// the new one, never a broken file.
TEST(StoreTest, KillDuringFlushLeavesOldOrNewContent) {
  const std::string dir = freshDir();
  {
    auto s = pf::Store::openIn(dir, "crash");
    // Saved before the first child starts, so even a child killed before its first flush leaves a
    // round to read.
    s->set("round", std::int64_t{0});
    s->flush();
  }
  std::mt19937 rng(1);
  std::int64_t lastSeen = 0;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto s = pf::Store::openIn(dir, "crash");
      // If the child could not read the round, it would count up from far below zero, and the
      // parent's comparison with lastSeen would expose it.
      std::int64_t n = s->getInt("round").value_or(-1000000);
      // Large enough that a write takes a while, so the kill lands inside one.
      std::vector<double> payload(20000);
      // The child never leaves this loop and so never returns into the test framework; only the
      // kill ends it.
      while (true) {
        ++n;
        // Ties the payload to the round: for round 3 the last element is 3 + 19999 * 0.25 =
        // 5002.75. A payload from another round would not match.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<double>(n) + i * 0.25;
        s->set("round", n);
        s->set("payload", payload);
        s->flush();
      }
    }
    // Waits 2 to 30 ms. The fixed seed repeats the same delays, though where the kill lands still
    // depends on scheduling.
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(2000, 30000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    // The child must be gone before the file is opened, or it could still be writing while the
    // parent checks.
    waitpid(child, &status, 0);

    pf::clearLogHistory();
    auto s = pf::Store::openIn(dir, "crash");
    ASSERT_EQ(pf::logHistory().find("unreadable"), std::string::npos) << "round " << round;
    const auto n = s->getInt("round");
    ASSERT_TRUE(n.has_value()) << "round " << round;
    // Equal is allowed, as the kill may come before the child's first completed flush. Lower would
    // mean that a finished save was lost.
    EXPECT_GE(*n, lastSeen);
    lastSeen = *n;
    // Round 0 was saved without a payload.
    if (*n > 0) {
      const auto payload = s->getArray("payload");
      ASSERT_TRUE(payload.has_value());
      ASSERT_EQ(payload->size(), 20000u);
      EXPECT_EQ((*payload)[19999], static_cast<double>(*n) + 19999 * 0.25);  // one consistent version
    }
  }
  EXPECT_GT(lastSeen, 0);  // the child did get flushes through
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().string().find(".bad-"), std::string::npos) << e.path();
  }
}

// Store paths that are not small regular files: each is moved aside unread
// (a FIFO would block the start, a device would be read until memory runs
// out), the store opens empty, and the next flush writes a regular file.
TEST(StoreTest, SpecialFilesAreKeptAsideUnreadAndReplacedByARegularFile) {
  // One kind of obstacle: make puts it at the store path, and says is the part of the log message
  // that must name the reason.
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* says;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
      {"link to an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"directory", [](const std::string& p) { fs::create_directory(p); }, "not a regular file"},
      {"too large", [](const std::string& p) { writeFile(p, std::string(pf::Store::maxFileBytes + 1, 'x')); },
       "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshDir();
    const std::string path = dir + "/s.store";
    c.make(path);
    pf::clearLogHistory();
    auto s = pf::Store::openIn(dir, "s");
    EXPECT_TRUE(s->all().empty());
    EXPECT_NE(pf::logHistory().find(c.says), std::string::npos) << pf::logHistory();
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link counts as kept without its target being
    // consulted.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".bad-1", ec))) << "kept aside";
    s->set("levelClearedNum", std::int64_t{4});
    ASSERT_TRUE(s->flush());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 4);
  }
}

// A file turned special or damaged while the game runs is met at the flush:
// kept aside first, never overwritten without a copy.
TEST(StoreTest, AFlushKeepsADamagedFileAsideBeforeReplacingIt) {
  const std::string dir = freshDir();
  const std::string path = dir + "/s.store";
  auto s = pf::Store::openIn(dir, "s");
  // Written after the store was opened on an empty folder, so the flush is the first to meet it.
  writeFile(path, "MVSTORE 1 1 20 DEADBEEF\nb sfxIsOn true\n");
  s->set("levelClearedNum", std::int64_t{2});
  ASSERT_TRUE(s->flush());
  EXPECT_EQ(readFile(path + ".bad-1"), "MVSTORE 1 1 20 DEADBEEF\nb sfxIsOn true\n");
  // Clears the valid file the flush has just written, since mkfifo fails on a path that exists.
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  // Nothing was set since the last flush, yet the value must be written again, as the final read
  // expects it. Nobody holds the other end of the FIFO, so a plain blocking open would hang here.
  ASSERT_TRUE(s->flush());  // must not block on the FIFO
  EXPECT_TRUE(fs::is_fifo(path + ".bad-2"));
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("levelClearedNum"), 2);
}

// However many damaged copies are kept already, a new one is kept too; only
// the newest few stay.
TEST(StoreTest, ManyKeptCopiesNeverStopANewOneAndOnlyTheNewestStay) {
  const std::string dir = freshDir();
  const std::string path = dir + "/s.store";
  // The numbers have gaps and cross from four digits to five. The new copy must get 10001, one
  // above the highest, and not the free 4; ordering the names as text would put 10000 before 2 and
  // drop the wrong copies.
  for (int n : {1, 2, 3, 50, 9999, 10000})
    writeFile(path + ".bad-" + std::to_string(n), "old " + std::to_string(n));
  writeFile(path, "damaged now");
  auto s = pf::Store::openIn(dir, "s");
  EXPECT_EQ(readFile(path + ".bad-10001"), "damaged now");
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir))
    kept += e.path().string().find(".bad-") != std::string::npos;
  EXPECT_EQ(kept, pf::Store::keptBadCopies);
  EXPECT_TRUE(fs::exists(path + ".bad-10000"));
  EXPECT_FALSE(fs::exists(path + ".bad-2"));
}

// Links planted where a temporary file could go are never written through.
TEST(StoreTest, PlantedLinksInTheFolderAreNeverFollowed) {
  const std::string dir = freshDir();
  const std::string victim = freshDir() + "/victim";
  writeFile(victim, "untouched");
  for (int n = 0; n < 5; ++n) {
    // Covers names built from this process's id with the counters 0 to 4; the plain ".tmp" name
    // follows after the loop.
    fs::create_symlink(victim, dir + "/s.store.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  }
  fs::create_symlink(victim, dir + "/s.store.tmp");
  auto s = pf::Store::openIn(dir, "s");
  for (int round = 0; round < 5; ++round) {
    s->set("round", std::int64_t{round});
    // The links must not make a flush fail either, which is why each round has to succeed.
    ASSERT_TRUE(s->flush());
  }
  EXPECT_EQ(readFile(victim), "untouched");
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("round"), 4);
}

// A flush merges with what another process saved since this one read the
// file: the higher progress wins under the rules, a switch set here wins,
// and keys only the other process knows are kept.
TEST(StoreTest, AFlushMergesWithAnotherProcessSaves) {
  const std::string dir = freshDir();
  // Accepts whole numbers from 0 to 1e9. The -1 entries fail the range, and so does NaN, since
  // comparisons with it are false.
  auto validScore = [](double v) { return v >= 0 && v <= 1e9 && v == std::floor(v); };
  auto rules = [&](pf::Store& s) {
    s.setMergeRule("levelClearedNum",
                   {pf::StoreMerge::Kind::Higher, [](double v) { return v >= 0 && v <= 29; }});
    s.setMergeRule("soScore", {pf::StoreMerge::Kind::HigherEach, validScore});
  };
  auto a = pf::Store::openIn(dir, "s");
  // Both stores read the folder before either has saved, so b knows nothing of a's values until
  // its own flush.
  auto b = pf::Store::openIn(dir, "s");
  rules(*a);
  rules(*b);
  a->set("levelClearedNum", std::int64_t{5});
  a->set("soScore", std::vector<double>{-1, 900, -1, 300});
  a->set("sfxIsOn", false);
  a->set("onlyA", std::string("kept"));
  ASSERT_TRUE(a->flush());
  b->set("levelClearedNum", std::int64_t{2});
  b->set("soScore", std::vector<double>{-1, 400, 700, std::nan("")});
  b->set("bgmIsOn", false);
  ASSERT_TRUE(b->flush());
  auto both = pf::Store::openIn(dir, "s");
  EXPECT_EQ(both->getInt("levelClearedNum"), 5);
  // Element by element: neither side has a valid first score, so -1 stays; 900 beats 400; 700
  // beats the invalid -1; 300 stands against NaN.
  EXPECT_EQ(both->getArray("soScore"), (std::vector<double>{-1, 900, 700, 300}));
  EXPECT_EQ(both->getBool("sfxIsOn"), false) << "not touched by b: a's save stands";
  EXPECT_EQ(both->getBool("bgmIsOn"), false);
  EXPECT_EQ(both->getString("onlyA"), "kept");
  // b's memory now holds the merged values too.
  EXPECT_EQ(b->getInt("levelClearedNum"), 5);

  // A default never overrides what another process saved; it is written
  // where nothing is saved yet.
  auto c = pf::Store::openIn(dir, "s");
  c->setDefault("sfxIsOn", true);
  c->setDefault("fresh", std::int64_t{1});
  ASSERT_TRUE(c->flush());
  EXPECT_EQ(c->getBool("sfxIsOn"), false);
  EXPECT_EQ(pf::Store::openIn(dir, "s")->getInt("fresh"), 1);
}

}  // namespace
