// Points, the completion bonus, the running total, saved progress and the
// window's buttons.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "PlayFixture.h"
#include "core/Progress.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "play/Replay.h"
#include "ui/ThumbBTN.h"

namespace mv::test {
namespace {

using PlayScoring = PlayFixture;

// Looks at the direct children only and wants the whole text to match, so a text nested one level
// deeper is not found.
bool hasText(const pf::Node& parent, const std::string& s) {
  for (auto& c : parent.children())
    if (auto* tf = dynamic_cast<pf::TextField*>(c.get()); tf && tf->text() == s) return true;
  return false;
}

TEST_F(PlayScoring, RunOfThreeScores150AndOfFour200) {
  struct Case {
    // The shot makes the run one longer than the chain shows: 2 1 1 2 becomes 2 1 1 1 2, a run of
    // three.
    std::vector<int> colors;  // head first; the shot (colour 1) goes in front of index 1
    int points;
  };
  // Both rows come to 50 points a ball: 3 balls give 150 and 4 give 200.
  const Case cases[] = {{{2, 1, 1, 2}, 150}, {{2, 1, 1, 1, 2}, 200}};
  start(1);
  for (const Case& c : cases) {
    std::vector<std::pair<int, double>> chain;
    // The balls are laid 50 apart, the head furthest along: index 0 at 600, index 1 at 550, index
    // 2 at 500.
    for (size_t i = 0; i < c.colors.size(); ++i)
      chain.push_back({c.colors[i], 600.0 - 50.0 * static_cast<double>(i)});
    layChain(chain, straightTrack(100, 1));
    // Both cases play in the one level started above, so the counters go back to zero by hand.
    // Otherwise the second case would add its 200 to the 150 of the first and carry on its chain
    // of shots.
    ig->state.scoreThisLevel = 0;
    ig->state.streaks.chain = 0;
    ig->state.streaks.maxChain = 0;
    const BallPtr hit = (*ig->chainBalls)[1];
    // The shot starts 60 above the ball and falls 16 a frame, so it is level with the ball after
    // about 4 frames. The 20 frames below leave time for the insertion and the scoring.
    flying(1, hit->x() + 10, hit->y() - 60, 0, 16);
    flyFrames(20);
    EXPECT_EQ(ig->state.scoreThisLevel, c.points);
    // append, not "+" + string: GCC 12 at -O3 warns of a false overlap there.
    EXPECT_TRUE(hasText(*ig->floatingTextLayer, std::string("+").append(std::to_string(c.points))));
    EXPECT_EQ(ig->state.streaks.maxChain, 1);
  }
}

TEST_F(PlayScoring, CompletionAddsTheBonusToTheLevelAndTheTotal) {
  struct Case {
    // runPoints stands for what the level earned in play. The bonus comes on top and depends on
    // the streak maxima: with both at zero there is none.
    int maxCombo, maxChain, runPoints, bonus;
  };
  const Case cases[] = {{2, 5, 1000, 1650}, {0, 1, 600, 30}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    ig->removeGame();
    start(3);
    // Read anew for each case, because ig outlives the cases and its total may hold points from
    // the one before.
    const int totalBefore = ig->totalScore;
    ig->state.streaks.maxCombo = c.maxCombo;
    ig->state.streaks.maxChain = c.maxChain;
    ig->state.scoreThisLevel = c.runPoints;
    ig->showGameComplete();
    // The bonus goes into both numbers. In the first case the level ends at 1000 + 1650 = 2650,
    // and the total grows by the same 2650.
    EXPECT_EQ(ig->state.scoreThisLevel, c.runPoints + c.bonus);
    EXPECT_EQ(ig->totalScore, totalBefore + c.runPoints + c.bonus);
    EXPECT_EQ(ig->popWin->bonusText->text(), std::to_string(c.bonus));
    EXPECT_EQ(ig->popWin->coinsText->text(), "0");
    EXPECT_TRUE(ig->popWin->visible);
    EXPECT_TRUE(ig->popWin->nextBtn->visible) << "the stage-complete mode";
    EXPECT_TRUE(ig->state.paused);
  }
}

// A level's best is the running total at its completion, not the points of that level alone. The
// second win earns only 400, yet it stores 1000 + 400 = 1400.
TEST_F(PlayScoring, TwoCompletionsOfLevelThreeRaiseItsBestByTheSecondScore) {
  start(3);
  ig->state.scoreThisLevel = 1000;
  ig->showGameComplete();
  EXPECT_EQ(ig->totalScore, 1000);
  clickToLevel(ig->popWin->replayBtn);
  EXPECT_EQ(ig->state.number, 3);
  EXPECT_EQ(ig->state.scoreThisLevel, 0);
  EXPECT_EQ(ig->totalScore, 1000) << "replay keeps the total";
  ig->state.scoreThisLevel = 400;
  ig->showGameComplete();
  EXPECT_EQ(ig->totalScore, 1400);
  EXPECT_EQ(ig->popWin->bestScoreText->text(), "1400");

  // Read through a reopened store, so that the check is on what was saved and not on what the
  // running game holds.
  auto stored = reopenedStore()->getArray("soScore");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 50u);
  // The array is indexed by the level number itself, so level 3 sits at index 3. A slot without a
  // score holds -1.
  for (size_t i = 0; i < 50; ++i) EXPECT_DOUBLE_EQ((*stored)[i], i == 3 ? 1400 : -1) << i;
}

// A store of the game before difficulties: a win on hard opens the next
// level for every difficulty and keeps its best apart from normal's.
TEST_F(PlayScoring, AWinOnHardKeepsItsBestApartAndOpensTheLevelForAll) {
  // Normal's best of 1400 is above the 500 won below, so a mix-up of the two difficulties would
  // show in either check.
  std::vector<double> normalBests(50, -1);
  normalBests[3] = 1400;
  Progress::store->set("levelClearedNum", std::int64_t{2});
  Progress::store->set("soScore", normalBests);
  ASSERT_TRUE(Progress::store->flush());
  // The options are global to the process. The destructor clears the difficulty even when an
  // ASSERT leaves the test early, so that later tests do not run on hard.
  struct OnHard {
    OnHard() { pf::options().difficulty = "hard"; }
    ~OnHard() { pf::options().difficulty.clear(); }
  } onHard;
  // The level takes its difficulty from the options as it starts, so onHard has to exist before
  // this call.
  start(3);
  EXPECT_EQ(ig->current.difficulty, Difficulty::Hard);
  ig->state.scoreThisLevel = 500;
  ig->showGameComplete();
  EXPECT_EQ(ig->popWin->bestScoreText->text(), "500") << "hard's own best, not normal's 1400";
  auto saved = reopenedStore();
  EXPECT_EQ(saved->getArray("soScore"), normalBests);
  EXPECT_EQ(Progress::bestScore(saved.get(), 3, Difficulty::Hard), 500);
  // The cleared number takes no difficulty: one win on hard moves it from 2 to 3 for all of them.
  EXPECT_EQ(Progress::clearedNum(saved.get()), 3);
  // Its replay is hard's, vouched for under hard's own key; normal's stays unset.
  const std::string path = Replay::pathFor(3, Difficulty::Hard);
  EXPECT_EQ(std::filesystem::path(path).filename(), "level-03-hard.replay");
  EXPECT_EQ(saved->getString(Replay::storeKey(3, Difficulty::Hard)), Replay::fileCheck(path));
  EXPECT_FALSE(saved->getString(Replay::storeKey(3)).has_value());
  EXPECT_FALSE(std::filesystem::exists(Replay::pathFor(3)));
}

TEST_F(PlayScoring, GameOverResetsTheTotalAndStoresNothing) {
  start(2);
  ig->totalScore = 700;
  ig->state.scoreThisLevel = 300;
  ig->showGameOver();
  EXPECT_EQ(ig->totalScore, 0);
  EXPECT_TRUE(ig->state.paused);
  EXPECT_TRUE(ig->popWin->visible);
  EXPECT_FALSE(ig->popWin->nextBtn->visible);
  EXPECT_FALSE(Progress::store->has("soScore"));
  // The fallback of -1 tells a missing key from a stored 0, so this also checks that the key is
  // there.
  EXPECT_EQ(Progress::store->getInt("levelClearedNum").value_or(-1), 0);
  EXPECT_FALSE(reopenedStore()->has("soScore"));
  // A completion cannot replace the open window.
  ig->showGameComplete();
  EXPECT_FALSE(Progress::store->has("soScore"));
}

TEST_F(PlayScoring, CompletionUnlocksTheNextLevelUpTo25) {
  struct Case {
    int level, storedBefore, storedAfter;
    bool nextThumbOpen;
  };
  // The stored number only goes up: winning level 5 with 7 stored leaves 7. It takes the level's
  // own number rather than counting wins, so level 23 turns 0 into 23. Level 25 has nothing after
  // it to unlock and leaves the 3 alone.
  const Case cases[] = {{1, 0, 1, true},   {5, 7, 7, true},    {23, 0, 23, true},
                        {24, 0, 24, true}, {24, 24, 24, true}, {25, 3, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Progress::store->set("levelClearedNum", static_cast<std::int64_t>(c.storedBefore));
    Progress::store->flush();
    auto& thumbs = welcome->ssClip->thumbButtons;
    ASSERT_GE(thumbs.size(), 25u);
    // The thumbs count from zero, so thumbs[level] belongs to the level after: thumbs[5] is level
    // 6. Level 25 would index past the 25 that are sure to exist, hence the guard. Locking it
    // first makes an open thumb the work of this completion.
    if (c.level < 25) thumbs[static_cast<size_t>(c.level)]->setLock(true);
    ig->removeGame();
    start(c.level);
    ig->showGameComplete();
    EXPECT_EQ(reopenedStore()->getInt("levelClearedNum").value_or(-1), c.storedAfter);
    if (c.level < 25) {
      EXPECT_EQ(!thumbs[static_cast<size_t>(c.level)]->locked, c.nextThumbOpen);
    }
    auto best = reopenedStore()->getArray("soScore");
    ASSERT_TRUE(best) << "the best score is stored for every level";
    EXPECT_GE((*best)[static_cast<size_t>(c.level)], 0);
    ig->popWin->visible = false;
  }
}

TEST_F(PlayScoring, UnlockIsTracedOnlyWhenAPadlockComesOff) {
  const std::string file = (dir / "trace.jsonl").string();
  pf::setTraceFile(file);
  auto& thumbs = welcome->ssClip->thumbButtons;
  // The padlock has to be on before the first round, or there would be no unlock to trace. The
  // second round finds it already off.
  thumbs[1]->setLock(true);
  for (int k = 0; k < 2; ++k) {
    ig->removeGame();
    start(1);
    ig->showGameComplete();
    ig->popWin->visible = false;
  }
  pf::setTraceFile("");
  std::ifstream in(file);
  std::string line;
  int unlocks = 0;
  // Counts the trace lines that contain the quoted word, whatever else such a line holds.
  while (std::getline(in, line))
    if (line.find("\"unlock\"") != std::string::npos) ++unlocks;
  EXPECT_EQ(unlocks, 1) << "the second completion of level 1 unlocks nothing new";
  EXPECT_FALSE(thumbs[1]->locked);
}

TEST_F(PlayScoring, NextStartsTheFollowingLevelAndAfter25Level1) {
  // The second pair shows the wrap: there is no level 26, so the last level leads back to the
  // first.
  for (auto [from, to] : {std::pair{3, 4}, std::pair{25, 1}}) {
    ig->removeGame();
    start(from);
    ig->showGameComplete();
    click(ig->popWin->nextBtn);
    // The window stays, deaf to a second press, until the level starts a
    // fixed few frames on.
    click(ig->popWin->nextBtn);
    // Stops one frame short of the start to pin the delay exactly. Up to here the old level and
    // the window are still in place, and the single frame after it changes both.
    pf::stepFrames(InGame::kFramesToLevelStart - 1);
    EXPECT_TRUE(ig->popWin->visible);
    EXPECT_EQ(ig->state.number, from);
    pf::stepFrame();
    EXPECT_EQ(ig->state.number, to);
    EXPECT_EQ(ig->current.number, to);
    EXPECT_FALSE(ig->popWin->visible);
    EXPECT_FALSE(ig->state.paused);
    EXPECT_TRUE(ig->loopAttached());
  }
}

TEST_F(PlayScoring, SwitchesStoreTheirValueAndSwapTheirButtons) {
  struct Case {
    // Pointers to members let the table name the buttons without a window, and the loop applies
    // them to the one that is open.
    std::shared_ptr<pf::Button> ResultWindow::*pressed;
    std::shared_ptr<pf::Button> ResultWindow::*shown;
    const char* key;
    bool value;
  };
  // The order matters. Each mute row brings up the button that the next row presses, and after the
  // fourth row both switches are on again.
  const Case cases[] = {
      {&ResultWindow::musicBtn, &ResultWindow::musicMuteBtn, "bgmIsOn", false},
      {&ResultWindow::musicMuteBtn, &ResultWindow::musicBtn, "bgmIsOn", true},
      {&ResultWindow::sndBtn, &ResultWindow::sndMuteBtn, "sfxIsOn", false},
      {&ResultWindow::sndMuteBtn, &ResultWindow::sndBtn, "sfxIsOn", true},
  };
  start(1);
  ig->showPause();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    click((*ig->popWin).*c.pressed);
    EXPECT_FALSE(((*ig->popWin).*c.pressed)->visible);
    EXPECT_TRUE(((*ig->popWin).*c.shown)->visible);
    EXPECT_EQ(reopenedStore()->getBool(c.key), c.value) << "flushed at once";
  }
  EXPECT_TRUE(ig->state.paused) << "the switches leave the level paused";
}

TEST_F(PlayScoring, LevelsAndHomeLeaveForTheMenu) {
  for (bool levels : {true, false}) {
    ig->removeGame();
    start(1);
    // The menu and its level selection are hidden first, so that whatever is visible after the
    // click was brought up by it.
    welcome->visible = false;
    welcome->ssClip->hide();
    ig->showPause();
    click(levels ? ig->popWin->levelsBtn : ig->popWin->homeBtn);
    EXPECT_FALSE(ig->visible);
    EXPECT_FALSE(ig->popWin->visible);
    EXPECT_FALSE(ig->loopAttached());
    EXPECT_TRUE(welcome->visible);
    // Both buttons lead to the menu, but only the levels button opens the level selection on it.
    EXPECT_EQ(welcome->ssClip->visible, levels);
    if (levels) {
      EXPECT_TRUE(welcome->ssClip->isActive());
    }
    // Leaves the selection inactive for the next round and for the end of the test.
    welcome->ssClip->deActivate();
  }
}

// Stored bests that are not scores (NaN, infinite, beyond 64 bits, negative,
// fractional) count as none: a new best replaces them, on disk too, although
// the file on disk still holds the damaged value when the flush merges.
TEST_F(PlayScoring, ANewBestReplacesAStoredValueThatIsNoScore) {
  // 1e300 and 2e19 are finite whole numbers but too large for 64 bits, whose unsigned limit is
  // about 1.8e19.
  for (double damaged : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, 2e19, -3.0, 0.5}) {
    SCOPED_TRACE(damaged);
    std::vector<double> scores(50, -1);
    scores[3] = damaged;
    // A sound score next to the damaged one, which has to come through the save unchanged.
    scores[4] = 777;
    {
      auto raw = reopenedStore();
      raw->set("soScore", scores);
      ASSERT_TRUE(raw->flush());
    }
    // The game's store is opened again after the damage is written, so that it loads the bad
    // value. The merge rules are installed on a store object, so the newly opened one needs them
    // again.
    openStore();
    Progress::installMergeRules(*Progress::store);
    ig->removeGame();
    // The best is taken from the running total. Carried over, it would make the second round end
    // at 2000 instead of 1000.
    ig->totalScore = 0;
    start(3);
    ig->state.scoreThisLevel = 1000;
    ig->showGameComplete();
    EXPECT_EQ(ig->popWin->bestScoreText->text(), "1000");
    auto saved = reopenedStore();
    EXPECT_EQ(Progress::bestScore(saved.get(), 3), 1000);
    EXPECT_EQ(Progress::bestScore(saved.get(), 4), 777);
    ig->popWin->visible = false;
  }
}

// A won level killed at every step of its save leaves the old state or the
// new one: never the level counted as cleared without its best score.
TEST_F(PlayScoring, AWinKilledAtEveryStepOfItsSaveLeavesTheOldOrTheNewState) {
  Progress::store->set("levelClearedNum", std::int64_t{2});
  ASSERT_TRUE(Progress::store->flush());
  std::vector<std::string> stepsSeen;
  // The number of steps is not fixed here. Each round kills one step later, until killAt exceeds
  // the steps there are and the child finishes by itself.
  for (int killAt = 1;; ++killAt) {
    SCOPED_TRACE(killAt);
    // The win is played in a child process, so the kill spares the test. Memory is copied by the
    // fork, and only the files on disk carry the result back.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int reached = 0;
      // Set in the child alone, so the parent's own flush further down is neither counted nor
      // killed.
      pf::Store::setFlushStepHook([&](const char* step) {
        if (++reached == killAt) {
          std::fprintf(stderr, "killed at %s\n", step);
          // SIGKILL cannot be caught and runs no destructors or exit handlers, so the disk stays
          // just as this step found it.
          raise(SIGKILL);
        }
      });
      start(3);
      ig->state.scoreThisLevel = 1000;
      ig->showGameComplete();
      // Ends the child here without exit handlers. Returning would let it run on through the rest
      // of the tests as a second copy of the runner.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto s = reopenedStore();
    const int cleared = Progress::clearedNum(s.get());
    const int best = Progress::bestScore(s.get(), 3);
    // The cleared number decides which state is expected, and the best has to belong to the same
    // one. A 3 together with -1 would be half a save.
    if (cleared == 2) {
      EXPECT_EQ(best, -1) << "old state";
    } else {
      EXPECT_EQ(cleared, 3);
      EXPECT_EQ(best, 1000) << "new state";
    }
    if (WIFEXITED(status)) {
      // The save ran to its end: every step has had its kill.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(cleared, 3);
      EXPECT_GE(killAt, 8) << "a flush has eight steps";
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    // Back to the old state for the next round, also when this one got through.
    s->set("levelClearedNum", std::int64_t{2});
    // Both keys go back together, since a kill late in the save may already have left the new
    // state on disk.
    s->remove("soScore");
    ASSERT_TRUE(s->flush());
    // A bound for the endless loop, should the child never reach a normal exit.
    ASSERT_LT(killAt, 50);
  }
}

// The best and its replay, saved together: a stop at any step of the save
// leaves a replay file the store vouches for only when it is the file of
// the best score the store holds, and the finished save leaves the new pair.
TEST_F(PlayScoring, AWinKilledAtEveryStepLeavesABestAndAReplayThatAgree) {
  // Lays down a pair that agrees: a best of 500, a replay file with that score, and its check
  // under the store's key. It runs before every fork, because a kill may leave either state
  // behind.
  auto oldState = [&] {
    std::vector<double> scores(50, -1);
    scores[3] = 500;
    Replay old;
    old.version = "1.0.0";
    old.level = 3;
    old.profileW = 1136;
    old.profileH = 640;
    old.frames = 10;
    old.score = 500;
    auto s = reopenedStore();
    s->set("soScore", scores);
    s->set(Replay::storeKey(3), Replay::checkOf(old.format()));
    ASSERT_TRUE(s->flush());
    ASSERT_TRUE(old.save());
  };
  auto agree = [&] {
    auto s = reopenedStore();
    const int best = Progress::bestScore(s.get(), 3);
    const std::optional<std::string> vouched = s->getString(Replay::storeKey(3));
    const std::string path = Replay::pathFor(3);
    std::string reason;
    const std::optional<Replay> file = Replay::load(path, &reason);
    ASSERT_TRUE(best == 500 || best == 1000) << best;
    // A file that does not match the stored check is allowed, since a kill between saving the one
    // and the other leaves just that. Only a match promises that the file loads and carries the
    // stored best.
    if (vouched && *vouched == Replay::fileCheck(path)) {
      ASSERT_TRUE(file) << reason;
      EXPECT_EQ(file->score, best) << "the vouched replay is the best's own";
    }
  };
  for (int killAt = 1;; ++killAt) {
    SCOPED_TRACE(killAt);
    oldState();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The fork copies the parent's store object, which was opened before oldState wrote through
      // another one. The child opens its own to start from the 500 on disk.
      openStore();
      Progress::installMergeRules(*Progress::store);
      int reached = 0;
      pf::Store::setFlushStepHook([&](const char* step) {
        if (++reached == killAt) {
          std::fprintf(stderr, "killed at %s\n", step);
          raise(SIGKILL);
        }
      });
      start(3);
      // The condition is never true, so the count of 5 ends the stepping.
      stepUntil([] { return false; }, 5);  // a replay has frames
      ig->state.scoreThisLevel = 1000;
      ig->showGameComplete();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // An ASSERT inside the lambda leaves only the lambda, so after a failure there this loop still
    // goes on.
    agree();
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      auto s = reopenedStore();
      EXPECT_EQ(Progress::bestScore(s.get(), 3), 1000);
      const std::optional<Replay> file = Replay::load(Replay::pathFor(3), nullptr);
      ASSERT_TRUE(file);
      EXPECT_EQ(file->score, 1000);
      EXPECT_EQ(s->getString(Replay::storeKey(3)), Replay::fileCheck(Replay::pathFor(3)));
      EXPECT_GE(killAt, 10) << "the store's eight steps and the replay's two";
      // No temporary left beside it.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "replays"), {}), 1);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_LT(killAt, 50);
  }
}

// Two copies of the game win the same level, in either order: the higher
// best stays, with its own replay; the lower one saves no replay.
TEST_F(PlayScoring, TwoCopiesWinningALevelLeaveTheHigherBestAndItsReplay) {
  for (bool higherFirst : {true, false}) {
    SCOPED_TRACE(higherFirst);
    // Each order starts without a best or a replay. The 2000 left by the first round would
    // otherwise satisfy the checks of the second.
    std::filesystem::remove_all(dir / "replays");
    {
      auto s = reopenedStore();
      s->remove("soScore");
      s->remove(Replay::storeKey(3));
      ASSERT_TRUE(s->flush());
    }
    // Both open the store before either saves, as two windows would.
    int go[2][2];
    // One pipe for each child: the child waits at the read end, go[k][0], and the parent releases
    // it through go[k][1].
    ASSERT_EQ(pipe(go[0]), 0);
    ASSERT_EQ(pipe(go[1]), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
      kids[k] = fork();
      ASSERT_GE(kids[k], 0);
      if (kids[k] == 0) {
        openStore();
        Progress::installMergeRules(*Progress::store);
        start(3);
        stepUntil([] { return false; }, 5);
        char c;
        // The read blocks until the parent's byte arrives. Exit code 3 makes a failed read show up
        // in the parent's status check.
        if (::read(go[k][0], &c, 1) != 1) _exit(3);
        // With higherFirst the first child scores 2000 and the second 1000. Without it the two are
        // swapped.
        ig->state.scoreThisLevel = (k == 0) == higherFirst ? 2000 : 1000;
        ig->showGameComplete();
        _exit(0);
      }
    }
    for (int k = 0; k < 2; ++k) {
      // The parent waits for one child to exit before it releases the next, so the two saves run
      // one after the other, child 0 first.
      ASSERT_EQ(::write(go[k][1], "g", 1), 1);
      int status = 0;
      waitpid(kids[k], &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ::close(go[k][0]);
      ::close(go[k][1]);
    }
    auto s = reopenedStore();
    // The result is the same in both orders: a later 1000 must not replace the 2000, and a later
    // 2000 must replace the 1000 along with its replay and check.
    EXPECT_EQ(Progress::bestScore(s.get(), 3), 2000);
    const std::optional<Replay> file = Replay::load(Replay::pathFor(3), nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->score, 2000);
    EXPECT_EQ(s->getString(Replay::storeKey(3)), Replay::fileCheck(Replay::pathFor(3)));
  }
}

}  // namespace
}  // namespace mv::test
