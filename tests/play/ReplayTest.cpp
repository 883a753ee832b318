// Replay files (what they hold, which are refused and why, how they are
// saved) and the play screen while a replay plays.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PlayFixture.h"
#include "events/GameEvent.h"
#include "platform/Ads.h"
#include "platform/Input.h"
#include "play/Replay.h"
#include "play/ReplayRecorder.h"

namespace mv::test {
namespace {

// Runs the real script parser on the frame and the line joined by a space, so event(40, "key
// Space") parses "40 key Space". A line that does not parse fails the calling test but does not
// stop it: the caller gets a default event and goes on.
pf::ScriptEvent event(std::uint64_t frame, const std::string& line) {
  std::vector<pf::ScriptEvent> out;
  std::string error;
  EXPECT_TRUE(pf::parseScript(std::to_string(frame) + " " + line, "test", &out, &error)) << error;
  return out.empty() ? pf::ScriptEvent{} : out[0];
}

// The one valid replay that the file tests start from. Several of them search its text for exact
// pieces such as "score 12345", "total 2950", "move 12.25 " and "40 key Space", so a value changed
// here must be changed there too.
Replay sample() {
  Replay r;
  r.version = "1.0.0";
  r.level = 7;
  r.profileW = 1136;
  r.profileH = 640;
  r.seed = 18446744073709551615ull;  // the largest seed survives the text
  r.startTotal = 2950;
  r.waitColor = 4;
  // Seventeen significant digits are enough to tell any two doubles apart. Written with fewer, the
  // value could read back as a neighbouring double and fail the exact comparison.
  r.aim = -37.123456789012345;
  r.turn = 6;
  r.stickX = 0.25;
  r.stickY = -1;
  r.frames = 900;
  r.score = 12345;
  // Frames never go down, but two events may share one, as the move and the press on frame 1 do.
  // The last event falls on frame 900, equal to the frame count, which is still allowed; 901 is
  // refused below.
  r.events = {event(1, "move 12.25 300.125"), event(1, "press 0.1 0.2"), event(2, "release 0.1 0.2"),
              event(40, "key Space"),         event(41, "deactivate"),   event(300, "activate"),
              event(900, "press 1 2")};
  return r;
}

// Changes the first occurrence only. A piece that is not found fails the test; otherwise a case
// could go on with the good text and test nothing.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// A file's text changed and signed again, as a crafted file would be.
std::string resigned(const std::string& good, const std::string& from, const std::string& to) {
  // Searching from the end finds the closing check line, so everything before it stays. withCheck
  // then signs the changed text, which takes a case past the check and on to the test of the value
  // itself.
  const std::string body = good.substr(0, good.rfind("check "));
  return Replay::withCheck(replaced(body, from, to));
}

// Every field is compared by itself, so a field that format and parse do not both handle shows up
// under its own name.
TEST(ReplayFile, ReadsBackWhatItWrites) {
  const Replay r = sample();
  std::string reason;
  const std::optional<Replay> back = Replay::parse(r.format(), &reason);
  ASSERT_TRUE(back) << reason;
  EXPECT_EQ(back->version, r.version);
  EXPECT_EQ(back->level, 7);
  EXPECT_EQ(back->profileW, 1136);
  EXPECT_EQ(back->profileH, 640);
  EXPECT_EQ(back->seed, r.seed);
  EXPECT_EQ(back->startTotal, 2950);
  EXPECT_EQ(back->waitColor, 4);
  EXPECT_EQ(back->aim, r.aim) << "the aim is kept to the last bit";
  EXPECT_EQ(back->turn, 6);
  EXPECT_EQ(back->stickX, 0.25);
  EXPECT_EQ(back->stickY, -1);
  EXPECT_EQ(back->frames, 900u);
  EXPECT_EQ(back->score, 12345);
  // Must stop the test on a mismatch, because the loop below indexes both lists by the size of the
  // first.
  ASSERT_EQ(back->events.size(), r.events.size());
  // Events are compared as script text, the same form they were parsed from, rather than field by
  // field.
  for (size_t i = 0; i < r.events.size(); ++i)
    EXPECT_EQ(pf::formatScriptEvent(back->events[i]), pf::formatScriptEvent(r.events[i]));
}

// The cases fall into two groups. Text changed after signing must be caught by its check, while
// text signed after the change must be caught by the rule for the value in it. The replays altered
// before format() belong to the second group, since format() signs what it is given.
TEST(ReplayFile, RefusesDamagedAndForeignFilesNamingWhy) {
  const std::string good = sample().format();
  Replay unordered = sample();
  // The frames now run 1, 1, 40, 2, so the release on frame 2 comes after the key on frame 40.
  std::swap(unordered.events[2], unordered.events[3]);
  Replay late = sample();
  // One frame past the replay's 900, and last in the list, so the order among the events is fine
  // and only the end is overstepped.
  late.events.push_back(event(901, "press 1 1"));
  Replay badLevel = sample();
  badLevel.level = 26;
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  // Several values sit just outside their limit: a score of 2949 is one below the starting total
  // of 2950, and 216001 frames is one more than 60 frames a second for 3600 seconds.
  const Case cases[] = {
      {"empty", "", "not a replay file"},
      {"another kind of file", "levelClearedNum i 3\n", "not a replay file"},
      {"another version", replaced(good, "version 1.0.0", "version 0.9.2"),
       "recorded by version 0.9.2 of the game, this is version 1.0.0"},
      {"cut short", good.substr(0, good.size() / 2), "damaged (cut short"},
      {"a changed coordinate", replaced(good, "move 12.25 ", "move 12.5 "), "damaged (its check"},
      {"a changed score", replaced(good, "score 12345", "score 99999"), "damaged (its check"},
      {"a lost line", replaced(good, "40 key Space\n", ""), "damaged (its check"},
      {"events out of order", unordered.format(), "damaged (event frames out of order)"},
      {"an event after the end", late.format(), "damaged (event frames out of order)"},
      {"no such level", badLevel.format(), "damaged (bad level)"},
      // Signed again: only the bounds stand in the way.
      {"an older file of screen points", resigned(good, "coords field\n", ""), "made by an older game"},
      {"other coordinates", resigned(good, "coords field", "coords screen"), "damaged (bad coordinates)"},
      {"a score past the store's range", resigned(good, "score 12345", "score 1000000001"),
       "damaged (bad score)"},
      {"a score below the total it started from", resigned(good, "score 12345", "score 2949"),
       "damaged (bad score)"},
      {"a negative score", resigned(good, "score 12345", "score -5"), "damaged (bad score)"},
      {"a total past the store's range", resigned(good, "total 2950", "total 1000000001"),
       "damaged (bad total)"},
      {"frames past the cap", resigned(good, "frames 900", "frames 216001"), "longer than an hour of play"},
      {"a level above the last", resigned(good, "level 7", "level 26"), "damaged (bad level)"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(Replay::parse(c.text, &reason)) << c.what;
    // Matches only the start of the reason, since some expected texts, such as "damaged (cut
    // short", are cut off before the details that follow them.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
  }
}

// Normal is written without a difficulty line, so a file that has none must read back as normal.
// Giving normal a line would change the text of its files, and with it their check.
TEST(ReplayFile, KeepsItsDifficultyAndReadsOlderFilesAsNormal) {
  struct Case {
    Difficulty difficulty;
    bool hasLine;
  };
  const Case cases[] = {{Difficulty::Relaxed, true}, {Difficulty::Normal, false}, {Difficulty::Hard, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(difficultyName(c.difficulty));
    Replay r = sample();
    r.difficulty = c.difficulty;
    const std::string text = r.format();
    // The newline in front ties the match to the start of a line.
    EXPECT_EQ(text.find("\ndifficulty ") != std::string::npos, c.hasLine)
        << "normal writes what it always wrote";
    std::string reason;
    const std::optional<Replay> back = Replay::parse(text, &reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(back->difficulty, c.difficulty);
  }
  Replay r = sample();
  r.difficulty = Difficulty::Hard;
  std::string reason;
  // A word the game does not know, under a good check.
  const std::string body = r.format().substr(0, r.format().rfind("check "));
  // Only the case of one letter differs, so words are matched exactly. An unknown word must refuse
  // the file, not fall back to normal as a missing line does.
  EXPECT_FALSE(
      Replay::parse(Replay::withCheck(replaced(body, "difficulty hard\n", "difficulty Hard\n")), &reason));
  EXPECT_EQ(reason, "damaged (bad difficulty)");
}

// Has a name of its own because googletest does not let one suite mix TEST and TEST_F. These tests
// need the fixture's folder and store; the ones above work on text alone.
class ReplayFiles : public PlayFixture {};

TEST_F(ReplayFiles, EachDifficultyHasItsOwnFileAndNormalKeepsItsName) {
  for (Difficulty d : kDifficulties) {
    Replay r = sample();
    r.difficulty = d;
    // Each difficulty gets a different score, 3050 plus its enum value, so a file overwritten by
    // another difficulty would show the wrong one. Staying above the starting total of 2950 keeps
    // the replay valid.
    r.score = r.startTotal + 100 + static_cast<int>(d);
    ASSERT_TRUE(r.save());
  }
  EXPECT_EQ(Replay::pathFor(7, Difficulty::Normal), (dir / "replays" / "level-07.replay").string());
  EXPECT_EQ(Replay::pathFor(7, Difficulty::Hard), (dir / "replays" / "level-07-hard.replay").string());
  // The store's check keys: normal's as it always was, the others their own.
  EXPECT_EQ(Replay::storeKey(7, Difficulty::Normal), "replayCheck07");
  EXPECT_EQ(Replay::storeKey(7, Difficulty::Relaxed), "replayCheck07Relaxed");
  EXPECT_EQ(Replay::storeKey(7, Difficulty::Hard), "replayCheck07Hard");
  // Reads back only after all the saves are done; checking each one straight after its save would
  // miss a later save landing on the same file.
  for (Difficulty d : kDifficulties) {
    std::string reason;
    const std::optional<Replay> back = Replay::load(Replay::pathFor(7, d), &reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(back->difficulty, d);
    EXPECT_EQ(back->score, sample().startTotal + 100 + static_cast<int>(d))
        << "no difficulty overwrote another's";
  }
}

// What the game saved before there were difficulties (no difficulty line,
// soScore and replayCheck07) is normal's: its replay plays there, and the
// other difficulties start with neither bests nor replays.
TEST_F(ReplayFiles, AnOlderStoresBestAndReplayStayNormals) {
  const Replay r = sample();
  ASSERT_TRUE(r.save());
  EXPECT_EQ(r.format().find("\ndifficulty "), std::string::npos) << "a normal file reads as before";
  // Minus one stands for no best yet, which is also what bestScore must give for the other
  // difficulties below. The slot is chosen by level number, so the sample's level 7 goes in slot
  // 7.
  std::vector<double> bests(Progress::scoreSlots, -1);
  bests[7] = r.score;
  Progress::store->set("levelClearedNum", std::int64_t{12});
  Progress::store->set("soScore", bests);
  // Stores the check of the very text that save() wrote, under normal's key, which has no
  // difficulty in it.
  Progress::store->set("replayCheck07", Replay::checkOf(r.format()));
  // Called with and without a difficulty, because leaving it out has to mean normal.
  EXPECT_TRUE(Replay::playable(7));
  EXPECT_TRUE(Replay::playable(7, Difficulty::Normal));
  for (Difficulty d : {Difficulty::Relaxed, Difficulty::Hard}) {
    EXPECT_FALSE(Replay::playable(7, d)) << difficultyName(d);
    EXPECT_EQ(Progress::bestScore(Progress::store.get(), 7, d), -1) << difficultyName(d);
  }
  EXPECT_EQ(Progress::bestScore(Progress::store.get(), 7), r.score);
  EXPECT_EQ(Progress::clearedNum(Progress::store.get()), 12);
}

TEST_F(ReplayFiles, SavesBesideTheStoreReplacingTheLevelsLastOne) {
  Replay r = sample();
  ASSERT_TRUE(r.save());
  const std::filesystem::path file = dir / "replays" / "level-07.replay";
  EXPECT_EQ(Replay::pathFor(7), file.string());
  ASSERT_TRUE(std::filesystem::exists(file));
  // The second save differs only in its score, so reading back 20000 rather than 12345 shows that
  // the newer file took the place of the older one.
  r.score = 20000;
  ASSERT_TRUE(r.save());
  std::string reason;
  const std::optional<Replay> back = Replay::load(file.string(), &reason);
  ASSERT_TRUE(back) << reason;
  EXPECT_EQ(back->score, 20000);
  // Nothing else in the folder: no temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "replays"), {}), 1);
}

// A replays entry that is a link or a plain file is moved aside and never
// written through.
TEST_F(ReplayFiles, AReplaysEntryThatIsNoFolderIsMovedAsideNotFollowed) {
  namespace fs = std::filesystem;
  const fs::path elsewhere = dir / "elsewhere";
  // The link needs a real, empty folder to point to. Writing through it would then succeed, and
  // the emptiness check below would notice.
  fs::create_directories(elsewhere);
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    // Clears what the round before left. On a link, remove_all takes away the link itself and
    // leaves its target alone.
    fs::remove_all(dir / "replays");
    if (link)
      fs::create_directory_symlink(elsewhere, dir / "replays");
    else
      std::ofstream(dir / "replays") << "not a folder";
    ASSERT_TRUE(sample().save());
    // symlink_status looks at the entry itself. Plain is_directory would follow a link and accept
    // the very thing the save must replace.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "replays")));
    EXPECT_TRUE(fs::exists(dir / "replays" / "level-07.replay"));
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written through the link";
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("replays.bad-", 0) == 0) {
        ++aside;
        fs::remove_all(e.path());  // the next round's leftover would share its name
      }
    // Exactly one entry set aside means the old one was kept under a new name, neither deleted nor
    // moved twice.
    EXPECT_EQ(aside, 1);
  }
}

// The sample was recorded at 1136x640. Loading must not depend on the current size, but it must
// compare the level in the file with the level in the file's name.
TEST_F(ReplayFiles, PlaysOnAnyGameSpaceButNotUnderAnotherLevelsName) {
  Replay r = sample();
  ASSERT_TRUE(r.save());
  std::string reason;
  for (auto [w, h] : {std::pair{1024, 768}, std::pair{480, 320}, std::pair{2048, 1536}}) {
    // Called for its effect on the current device profile; the result is not used. The profile is
    // shared, which is why 1136x640 is set again after the loop.
    DeviceProfile::getDeviceType(w, h);
    EXPECT_TRUE(Replay::load(Replay::pathFor(7), &reason)) << w << "x" << h << ": " << reason;
  }
  DeviceProfile::getDeviceType(1136, 640);
  // The copy is intact, check included, so the only thing wrong with it is that level 8's name
  // holds level 7.
  std::filesystem::copy_file(Replay::pathFor(7), Replay::pathFor(8));
  EXPECT_FALSE(Replay::load(Replay::pathFor(8), &reason));
  EXPECT_EQ(reason, "damaged (it holds level 7)");
  EXPECT_FALSE(Replay::load((dir / "replays" / "level-09.replay").string(), &reason));
  EXPECT_EQ(reason.rfind("cannot be read", 0), 0u) << reason;
}

// Drives the recorder directly, without a play screen. The frame given to event() is 1 throughout,
// even after the clock has stepped, so the expected frames can only come from the clock.
TEST(ReplayRecorder, KeepsEachStepsLastMoveAndDropsWhatNeverReachesALevel) {
  ReplayRecorder rec;
  ReplayRecorder::Start s;
  s.level = 3;
  s.seed = 99;
  s.waitColor = 2;
  rec.begin(s, true);
  // The clock does not start at zero for each test, so recorded frames are counted from this
  // value.
  const std::uint64_t base = rec.levelStart();
  rec.record(event(1, "move 1 1"));
  rec.record(event(1, "move 2 2"));  // the same step: only the last move counts
  rec.record(event(1, "resize 800 600"));
  rec.record(event(1, "key back"));
  rec.record(event(1, "press 2 2"));
  rec.record(event(1, "move 3 3"));  // after a press: kept
  pf::stepFrame();
  rec.record(event(1, "move 4 4"));  // the next step
  // Seven events went in and four stay: the move to 2 2, the press, the move to 3 3 and, one step
  // later, the move to 4 4. The first move was overwritten, and the resize and the back key were
  // dropped.
  ASSERT_EQ(rec.file().events.size(), 4u);
  EXPECT_EQ(rec.file().events[0].x, 2);
  // The clock has moved on by one since this event was recorded, so the event carries the frame of
  // the step that was about to run. Recorded right at the level's start, it gets frame 1, not 0.
  EXPECT_EQ(rec.file().events[0].frame, pf::clock().frame() - base);
  EXPECT_EQ(rec.file().events[1].kind, pf::ScriptEvent::Kind::Press);
  EXPECT_EQ(rec.file().events[3].frame, rec.file().events[0].frame + 1);
  EXPECT_EQ(rec.file().level, 3);
  EXPECT_EQ(rec.file().waitColor, 2);

  rec.stop();
  // Stopping must not clear what was recorded: the file is still read after it, and later input
  // has to leave it alone.
  rec.record(event(1, "press 5 5"));
  EXPECT_EQ(rec.file().events.size(), 4u) << "a stopped recording keeps nothing more";
  // A level watched, not played: the last recording stays as it was.
  rec.begin(s, false);
  // Starting with false must neither record nor empty the list, so the four events of the level
  // played before are still there.
  rec.record(event(1, "press 6 6"));
  EXPECT_FALSE(rec.recording());
  EXPECT_EQ(rec.file().events.size(), 4u);
}

// A level recorded on the play screen, then watched there.
class ReplayPlayback : public PlayFixture {
 protected:
  void deliver(const std::string& line) {
    // Stamped for the next frame but handed over at once, without waiting for a step. Tests can
    // therefore check the effect on the line after the call.
    pf::ScriptEvent e = event(pf::clock().frame() + 1, line);
    pf::deliverInput(e);
  }
  // The level recorded up to the end of its roll-in, then left: a replay
  // that plays on until something ends it.
  Replay recordedLevel(int level) {
    start(level);
    EXPECT_TRUE(untilRolledIn());
    // Copied out before removeGame() takes the level down, so the replay no longer depends on the
    // screen's recorder.
    Replay r = ig->recorder().file();
    // Far beyond the steps these tests run, so a replay that stops was ended by input or by the
    // screen going away, not by reaching its last frame.
    r.frames = 100000;
    ig->removeGame();
    return r;
  }
};

TEST_F(ReplayPlayback, AnAdvertisementRecordsItsPauseButNotTheTapThatClosesIt) {
  start(1);
  ASSERT_TRUE(untilRolledIn());
  pf::options().standInAds = true;  // the offline cards, as a device's service would show
  pf::Interstitial ads("test-unit");
  ads.cache();
  pf::stepFrames(2);
  ads.show();
  EXPECT_TRUE(ig->state.paused) << "the card stands for the app in the background";
  deliver("press 500 300");
  deliver("release 500 300");
  // The option is global. It is put back before the assertion that may leave the test early, so
  // that a failure here cannot carry the cards into later tests.
  pf::options().standInAds = false;
  ASSERT_FALSE(ads.showing());
  std::vector<pf::ScriptEvent::Kind> kinds;
  for (const auto& e : ig->recorder().file().events) kinds.push_back(e.kind);
  // The whole list is compared, so a press or release that slipped in from the closing tap would
  // fail as surely as a missing pause.
  EXPECT_EQ(kinds, (std::vector<pf::ScriptEvent::Kind>{pf::ScriptEvent::Kind::Deactivate,
                                                       pf::ScriptEvent::Kind::Activate}));
}

TEST_F(ReplayPlayback, LiveInputIsHeldBackAndAPressEndsIt) {
  const Replay r = recordedLevel(1);
  // Hidden first, so that the visible screen asserted below is the work of watchReplay().
  ig->hide();
  int ended = 0;
  int shots = 0;
  ig->watchReplay(r, [&] { ++ended; });
  pf::stepFrame();
  ASSERT_TRUE(ig->visible && ig->replaying());
  ASSERT_TRUE(untilRolledIn());
  // Listens only once the roll-in is over, so the count covers the live input that follows and
  // nothing before it.
  const auto shotId = ig->shooter->on(GameEvent::SHOOT, [&](pf::Event&) { ++shots; });
  const double aim = ig->shooter->rotation;
  deliver("move 100 600");
  deliver("deactivate");
  pf::stepFrames(5);
  EXPECT_EQ(ig->shooter->rotation, aim) << "a live move turned the replay's shooter";
  EXPECT_FALSE(ig->state.paused) << "a live deactivation paused the replay";
  deliver("press 700 300");
  // No step runs between the press and this check: the callback has to come during delivery, and
  // once.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(shots, 0) << "the press that ends a replay must not fire";
  EXPECT_FALSE(ig->replaying());
  EXPECT_FALSE(ig->visible);
  // The listener holds a reference to a local counter while the screen outlives the test body, so
  // it has to go before the counter does.
  ig->shooter->off(GameEvent::SHOOT, shotId);
}

TEST_F(ReplayPlayback, AnyKeyEndsItAndTheRunningTotalIsGivenBack) {
  // Three different totals are in play: the player's 777, the 5000 the replay claims to start
  // from, and whatever the level itself would give. Whichever one appears shows which was used.
  ig->totalScore = 777;
  start(2);
  Replay r = ig->recorder().file();
  r.startTotal = 5000;
  ig->removeGame();
  int ended = 0;
  ig->watchReplay(r, [&] { ++ended; });
  pf::stepFrames(3);
  EXPECT_EQ(ig->totalScore, 5000) << "the replay starts from its own total";
  deliver("key Escape");
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(ig->totalScore, 777);
}

TEST_F(ReplayPlayback, AScreenThatGoesMidReplayCallsNobodyBack) {
  const Replay r = recordedLevel(1);
  int ended = 0;
  ig->watchReplay(r, [&] { ++ended; });
  pf::stepFrames(3);
  ASSERT_TRUE(ig->replaying());
  // Takes the screen off the stage and then drops the fixture's reference to it while the replay
  // is still running, so the clean-up has to come from its destruction and not from an ordinary
  // end.
  ig->removeFromParent();
  ig.reset();
  EXPECT_EQ(ended, 0) << "the owner may be half destroyed by now";
  // A replay that is cut off this way must not leave advertisements held back for the rest of the
  // program.
  EXPECT_FALSE(pf::advertisementsHeld());
  pf::stepFrames(2);  // no input source left pointing at the screen
  deliver("key Escape");
  EXPECT_EQ(ended, 0);
  ig = std::make_shared<InGame>();  // for the fixture's tear-down
}

}  // namespace
}  // namespace mv::test
