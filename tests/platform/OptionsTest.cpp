/*
 * Checks how command lines and input scripts are turned into settings and events, how a seeded
 * random sequence repeats, and how a frame is sized and placed for a window. Parsing writes to the
 * one global options object, which the tests then read back; the fixture saves it before each of
 * its tests and restores it after, so no command line leaks into the next test. Script text is
 * tested both through the option that names a file and directly, including a round trip from text
 * to events and back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Options.h"

namespace {

// Parses a command line; the options of the test run are put back afterwards.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = pf::options(); }
  void TearDown() override { pf::options() = saved_; }

  // Returns the parser's own verdict, with its exit status in `code`; what it printed to stdout is
  // kept in out_, and stderr goes to `err` when the caller wants it.
  bool parse(std::vector<std::string> args, int* code, std::string* err = nullptr) {
    // The program name has to go in before the pointers are gathered below, because inserting
    // moves the strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "marble-vortex");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    bool ok = pf::parseOptions(static_cast<int>(argv.size()), argv.data(), code);
    out_ = ::testing::internal::GetCapturedStdout();
    std::string e = ::testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return ok;
  }
  std::string out_;

 private:
  pf::Options saved_;
};

TEST_F(OptionsTest, GoodCommandLines) {
  // Starts at a value the parser should not leave behind, so the 0 below proves that it wrote the
  // status.
  int code = -1;
  ASSERT_TRUE(parse({}, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pf::options().screenW, 1136);
  EXPECT_EQ(pf::options().screenH, 640);
  EXPECT_FALSE(pf::options().seed);
  EXPECT_FALSE(pf::options().headless);

  // Mixes the two spellings, `--name value` and `--name=value`. The seed is 2^64 - 1, the largest
  // an unsigned 64-bit number holds.
  ASSERT_TRUE(parse({"--screen",
                     "2048x1536",
                     "--store",
                     "/tmp/s",
                     "--seed",
                     "18446744073709551615",
                     "--headless",
                     "--fast",
                     "--frames",
                     "120",
                     "--screenshot",
                     "60:/tmp/a.png",
                     "--screenshot=61:b.png",
                     "--no-ads",
                     "--log",
                     "l.txt",
                     "--trace",
                     "t.jsonl",
                     "--level",
                     "25",
                     "--autoplay",
                     "--data",
                     "assets",
                     "--fullscreen",
                     "--ads=stand-in",
                     "--renderer",
                     "software",
                     "--present=texture"},
                    &code));
  // Refers to the global object and is no copy, so these checks must come before the next parse
  // overwrites it.
  const pf::Options& o = pf::options();
  EXPECT_TRUE(o.screenGiven && o.fullscreen && o.standInAds);
  EXPECT_EQ(o.screenW, 2048);
  EXPECT_EQ(o.screenH, 1536);
  EXPECT_EQ(o.storeDir, "/tmp/s");
  EXPECT_EQ(*o.seed, 18446744073709551615ull);
  EXPECT_TRUE(o.headless && o.fast && o.noAds && o.autoplay);
  EXPECT_EQ(*o.frames, 120u);
  // A repeated --screenshot adds to the list in the order given; each value splits at the colon,
  // 60:/tmp/a.png into frame 60 and its file.
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].frame, 60u);
  EXPECT_EQ(o.screenshots[0].file, "/tmp/a.png");
  EXPECT_EQ(o.screenshots[1].file, "b.png");
  EXPECT_EQ(o.logFile, "l.txt");
  EXPECT_EQ(o.traceFile, "t.jsonl");
  EXPECT_EQ(o.level, 25);
  // The directory was given without a slash and gains one, so file names can be appended directly.
  EXPECT_EQ(o.dataDir, "assets/");
  EXPECT_EQ(o.renderer, "software");
  EXPECT_EQ(o.present, "texture");
  // A second parse starts from the defaults again.
  ASSERT_TRUE(parse({"--fast"}, &code));
  EXPECT_FALSE(pf::options().headless);
  EXPECT_TRUE(pf::options().screenshots.empty());
  EXPECT_EQ(pf::options().renderer, "auto");
}

// A false result means only that the run should not go on; the status tells a request that was
// served (0) from a mistake (2).
TEST_F(OptionsTest, HelpAndVersionEndTheRunWithStatusZero) {
  int code = -1;
  EXPECT_FALSE(parse({"--help"}, &code));
  EXPECT_EQ(code, 0);
  EXPECT_NE(out_.find("--screenshot"), std::string::npos);
  EXPECT_FALSE(parse({"--headless", "--version"}, &code));
  EXPECT_EQ(code, 0);
  // Compares the whole output, so anything else printed to stdout would fail here.
  EXPECT_EQ(out_, "marble-vortex 1.0.0\n");
}

TEST_F(OptionsTest, BadCommandLinesNameTheCulpritAndGiveStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    // Text that must turn up in the error message: the option's name or the offending value.
    const char* named;
  };
  // Several values sit just past a limit: level 26 where 25 is taken, a wait of 216001 where
  // 216000 is. The seed -1 needs a check of its own, since strtoull and its like accept a minus
  // sign and would wrap it to 18446744073709551615; the twenty nines exceed 64 bits.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
      {{"--frames"}, "--frames"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "12x"}, "12x"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "99999999999999999999"}, "--seed"},
      {{"--screen", "1136"}, "--screen"},
      {{"--screen", "0x640"}, "--screen"},
      {{"--screen", "axb"}, "--screen"},
      {{"--level", "26"}, "--level"},
      {{"--level", "0"}, "--level"},
      {{"--screenshot", "60"}, "--screenshot"},
      {{"--screenshot", "x:a.png"}, "--screenshot"},
      {{"--screenshot", "5:"}, "--screenshot"},
      {{"--store", ""}, "--store"},
      {{"--headless=yes"}, "--headless"},
      {{"--script", "/nonexistent/script.txt"}, "/nonexistent/script.txt"},
      {{"--ads", "real"}, "--ads"},
      {{"--ads"}, "--ads"},
      {{"--fullscreen=1"}, "--fullscreen"},
      {{"--renderer", "vulkan"}, "--renderer"},
      {{"--renderer"}, "--renderer"},
      {{"--present", "gpu"}, "--present"},
      // The bot's slips are checked where they are given: a wait of 1e300
      // frames used to overflow its cast to a whole number.
      {{"--bot-skill", "wait=1e300"}, "--bot-skill"},
      {{"--bot-skill", "wait=216001"}, "--bot-skill"},
      {{"--bot-skill", "aim=-1"}, "--bot-skill"},
      {{"--bot-skill", "aim=181"}, "--bot-skill"},
      {{"--bot-skill", "aim=nan"}, "--bot-skill"},
      {{"--bot-skill", "aim=inf"}, "--bot-skill"},
      {{"--bot-skill", "aim=2,"}, "--bot-skill"},
      {{"--bot-skill", "speed=3"}, "--bot-skill"},
      {{"--bot-skill", "aim"}, "--bot-skill"},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, so a 2 left by the case before cannot pass for this one's.
    int code = -1;
    std::string err;
    EXPECT_FALSE(parse(c.args, &code, &err)) << c.args[0];
    EXPECT_EQ(code, 2) << c.args[0];
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
  }
}

// Both ends of each range are included, the two settings may come in either order, and the text is
// stored just as it was given.
TEST_F(OptionsTest, BotSkillsWithinTheirRangesAreTaken) {
  for (const char* skill :
       {"aim=0", "aim=180", "wait=0", "wait=216000", "aim=2.5,wait=30", "wait=30,aim=2.5"}) {
    int code = -1;
    EXPECT_TRUE(parse({"--bot-skill", skill}, &code)) << skill;
    EXPECT_EQ(pf::options().botSkill, skill);
  }
}

TEST_F(OptionsTest, ScriptFileIsReadAtParseTime) {
  std::string path = ::testing::TempDir() + "options_script.txt";
  {
    // The inner block closes the file, which flushes it to disk before the parser opens it.
    std::ofstream f(path);
    // Comment lines and blank lines give no event and a comment after an event is cut off, so five
    // lines yield three events.
    f << "# taps\n\n3 press 10 20\n3 release 10.5 20\n9 key back  # leave\n";
  }
  int code = -1;
  ASSERT_TRUE(parse({"--script", path}, &code));
  ASSERT_EQ(pf::options().script.size(), 3u);
  EXPECT_EQ(pf::options().script[2].kind, pf::ScriptEvent::Kind::KeyBack);
  {
    std::ofstream f(path);
    // The misspelt word stands on the third line, and the blank one before it counts: the error
    // must say 3, not 2.
    f << "1 press 1 1\n\n2 pres 1 1\n";
  }
  std::string err;
  EXPECT_FALSE(parse({"--script", path}, &code, &err));
  EXPECT_EQ(code, 2);
  EXPECT_NE(err.find(path + ":3"), std::string::npos) << err;
  std::remove(path.c_str());
}

TEST(Script, LinesAndTheirErrors) {
  std::vector<pf::ScriptEvent> ev;
  std::string error;
  // Six lines give five events, as the last is a comment even though blanks precede its mark.
  ASSERT_TRUE(pf::parseScript(
      "1 press 1.5 -2\n2 move 3 4\n2 release 3 4\n5 deactivate\n6 activate\n  # done\n", "s", &ev, &error));
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].frame, 1u);
  EXPECT_EQ(ev[0].kind, pf::ScriptEvent::Kind::Press);
  EXPECT_DOUBLE_EQ(ev[0].x, 1.5);
  EXPECT_DOUBLE_EQ(ev[0].y, -2);
  EXPECT_EQ(ev[1].kind, pf::ScriptEvent::Kind::Move);
  EXPECT_EQ(ev[2].kind, pf::ScriptEvent::Kind::Release);
  EXPECT_EQ(ev[3].kind, pf::ScriptEvent::Kind::Deactivate);
  EXPECT_EQ(ev[4].kind, pf::ScriptEvent::Kind::Activate);

  const char* bad[] = {"press 1 2",     "0 press 1 2",   "x press 1 2",  "1",     "1 press 1",
                       "1 press 1 2 3", "1 press a 2",   "1 key nosuch", "1 key", "1 deactivate now",
                       "1 jump",        "1 press nan 2", "-3 press 1 1"};
  for (const char* line : bad) {
    std::string text = std::string("1 press 0 0\n") + line + "\n";
    EXPECT_FALSE(pf::parseScript(text, "in.txt", &ev, &error)) << line;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the error begins with the file and line.
    EXPECT_EQ(error.rfind("in.txt:2:", 0), 0u) << error;
  }
}

TEST(Random, SeededSequenceRepeatsAndStaysInRange) {
  pf::seedRandom(42);
  std::vector<double> first;
  for (int i = 0; i < 1000; ++i) first.push_back(pf::random());
  pf::seedRandom(42);
  EXPECT_EQ(pf::randomSeed(), 42u);
  for (int i = 0; i < 1000; ++i) {
    double v = pf::random();
    // Exact equality is meant: the same seed must give the same bits, or a replayed run would
    // drift apart.
    EXPECT_EQ(v, first[static_cast<size_t>(i)]);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  pf::seedRandom(43);
  EXPECT_NE(pf::random(), first[0]);
  pf::seedRandom(1);  // the test run's seed
}

// Every window shows the whole game space, one scale for both axes, as large
// as fits and centred.
TEST(FrameFit, EveryWindowShowsTheWholeGameSpaceAtOneScale) {
  const int sizes[][2] = {{480, 320},   {960, 540},  {1024, 600}, {1280, 720}, {1920, 1080},
                          {2560, 1080}, {600, 1000}, {1136, 640}, {800, 600},  {481, 2000}};
  for (const auto& s : sizes) {
    const double w = s[0], h = s[1];
    double fw = 0, fh = 0;
    pf::frameSizeForScreen(s[0], s[1], &fw, &fh);
    const pf::FrameFit f = pf::fitFrame(pf::ScaleMode::ShowAll, w, h, fw, fh);
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    EXPECT_EQ(f.scaleX, f.scaleY);
    // Inside the window...
    EXPECT_GE(f.offsetX, 0);
    EXPECT_GE(f.offsetY, 0);
    // The slack of 1e-6 allows for rounding in the product of size and scale.
    EXPECT_LE(f.offsetX + fw * f.scaleX, w + 1e-6);
    EXPECT_LE(f.offsetY + fh * f.scaleY, h + 1e-6);
    // ...touching two opposite sides, with equal bars on the others.
    const double barsX = w - fw * f.scaleX, barsY = h - fh * f.scaleY;
    EXPECT_TRUE(barsX < 1e-6 || barsY < 1e-6);
    // A tolerance of one pixel leaves room for an offset set to a whole pixel instead of the exact
    // half of the bars.
    EXPECT_NEAR(f.offsetX, barsX / 2, 1);
    EXPECT_NEAR(f.offsetY, barsY / 2, 1);
  }
  // 1280x720 is a hair wider than 1136x640: the height decides, 720 / 640.
  const pf::FrameFit wide = pf::fitFrame(pf::ScaleMode::ShowAll, 1280, 720, 1136, 640);
  // The width alone would allow 1280 / 1136, about 1.127, so the smaller 1.125 wins. The frame is
  // then 1136 * 1.125 = 1278 wide, which leaves 2 pixels, one on each side.
  EXPECT_DOUBLE_EQ(wide.scaleX, 1.125);
  EXPECT_EQ(wide.offsetX, 1);
  // Exact fit stretches; no scale is the output's density, from the top left.
  const pf::FrameFit exact = pf::fitFrame(pf::ScaleMode::ExactFit, 1280, 720, 960, 640);
  // Each axis gets its own scale: 1280 / 960 is about 1.333, while 720 / 640 is 1.125.
  EXPECT_NE(exact.scaleX, exact.scaleY);
  const pf::FrameFit none = pf::fitFrame(pf::ScaleMode::NoScale, 1280, 720, 960, 640, 2);
  EXPECT_EQ(none.scaleX, 2);
  EXPECT_EQ(none.offsetX, 0);
}

TEST(FrameSize, KnownScreensKeepTheirSizeInLandscapeOthersTheClosestShape) {
  struct Case {
    int w, h;
    double fw, fh;
  };
  // Portrait sizes are turned first: 600x1000 counts as 1000x600. 1280x800 has a ratio of 1.6,
  // nearer to 960x640 (1.5) than to 1136x640 (1.775). Ratio is not the sole measure, though:
  // 1024x600 and 960x540 are nearer to 1136x640 in shape, yet get the frame that shares their
  // width. An empty screen, 0x0, still gets a usable 960x640.
  const Case cases[] = {{1136, 640, 1136, 640},  {640, 1136, 1136, 640}, {480, 320, 480, 320},
                        {960, 640, 960, 640},    {1024, 768, 1024, 768}, {1536, 2048, 2048, 1536},
                        {1920, 1080, 1136, 640}, {800, 600, 1024, 768},  {1280, 800, 960, 640},
                        {2560, 1080, 1136, 640}, {600, 1000, 1136, 640}, {1200, 1000, 1024, 768},
                        {1024, 600, 1024, 768},  {960, 540, 960, 640},   {0, 0, 960, 640}};
  for (const Case& c : cases) {
    double fw = 0, fh = 0;
    pf::frameSizeForScreen(c.w, c.h, &fw, &fh);
    EXPECT_EQ(fw, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fh, c.fh) << c.w << "x" << c.h;
  }
}

}  // namespace

namespace {

// Formatting each parsed event must give back the very text it came from, so numbers have to print
// in their short form (20.5, not 20.500000) and a tap without its state word.
TEST(Script, DesktopLinesReadBackFromTheirOwnText) {
  const char* text =
      "3 key Space\n4 keyup Left\n5 rpress 10 20.5\n6 rrelease 10 20.5\n7 wheel -2\n8 pad a\n"
      "9 padaxis leftx -0.75\n10 resize 1280 720\n11 key back\n12 press 1 2\n13 key Left Shift\n"
      "14 pad dpleft down\n15 pad dpleft up\n";
  std::vector<pf::ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(pf::parseScript(text, "s", &ev, &error)) << error;
  ASSERT_EQ(ev.size(), 13u);
  EXPECT_EQ(ev[0].kind, pf::ScriptEvent::Kind::Key);
  EXPECT_EQ(ev[0].name, "Space");
  EXPECT_EQ(ev[6].kind, pf::ScriptEvent::Kind::PadAxis);
  EXPECT_DOUBLE_EQ(ev[6].value, -0.75);
  // The word `back` after `key` becomes a kind of its own and not a Key event with that name.
  EXPECT_EQ(ev[8].kind, pf::ScriptEvent::Kind::KeyBack);
  EXPECT_EQ(ev[10].name, "Left Shift");  // SDL's names may hold a blank
  EXPECT_EQ(ev[7].value, pf::PadTap);
  EXPECT_EQ(ev[11].value, pf::PadDown);
  EXPECT_EQ(ev[12].value, pf::PadUp);
  std::string again;
  for (const pf::ScriptEvent& e : ev) again += pf::formatScriptEvent(e) + "\n";
  EXPECT_EQ(again, text);

  // `back` can be pressed but has no keyup, an axis value of 2 is out of range, and everything
  // after `key` is one name, so `Left Nosuch` fails although Left is a key.
  const char* bad[] = {"1 key",      "1 key Nosuch",     "1 keyup back",      "1 wheel",
                       "1 pad z",    "1 padaxis up 0",   "1 padaxis leftx 2", "1 resize 0 10",
                       "1 rpress 1", "1 pad a sideways", "1 pad a down now",  "1 key Left Nosuch"};
  for (const char* line : bad) EXPECT_FALSE(pf::parseScript(line, "in.txt", &ev, &error)) << line;
}

}  // namespace
