// Floating score texts, the pause, game-over and stage-complete windows,
// their buttons, and the saved progress.
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <variant>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "balls/Scoring.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "level/Map.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/MenuLink.h"
#include "play/PowBar.h"
#include "play/Replay.h"
#include "ui/ResultWindow.h"
#include "ui/SaveNotice.h"
#include "ui/ThumbBTN.h"
#include "utils/Tools.h"

namespace mv {

namespace {
constexpr unsigned kAniTextColor = 0xFFFE32;  // 16776754
constexpr int kAniTextSize = 30;
constexpr double kAniTextSeconds = 0.8;
// Clearing level 24 opens level 25's thumbnail; 25 is the last level, and the
// thumbnails after it are always open.
constexpr int kLastUnlockingLevel = 24;
constexpr size_t kSoScoreSize = Progress::scoreSlots;  // indexed by level number

void storeSet(const char* key, pf::StoreValue v) {
  if (Progress::store) Progress::store->set(key, std::move(v));
}

void storeFlush() {
  if (Progress::store) Progress::store->flush();
}

// The flush at a level's end, with the level's replay when it set a best:
// under the store's lock, against what is saved then (another copy of the
// game may have saved a higher best meanwhile). The store keeps the
// replay's check, and the file goes in place only after the store's
// rename, so a stop at any step leaves a best whose file is its own, or
// one that shows no replay.
void flushWithReplay(const std::optional<Replay>& replay) {
  if (!Progress::store) return;
  if (!replay) {
    Progress::store->flush();
    return;
  }
  const int level = replay->level;
  const Difficulty d = replay->difficulty;
  std::string tmp;
  bool best = false;
  pf::Store::Companion with;
  with.beforeWrite = [&](const std::map<std::string, pf::StoreValue>& saved,
                         std::map<std::string, pf::StoreValue>& merged) {
    double savedBest = -1;
    if (auto it = saved.find(scoreKey(d)); it != saved.end())
      if (const auto* a = std::get_if<std::vector<double>>(&it->second))
        if (static_cast<size_t>(level) < a->size() && Progress::validScore((*a)[static_cast<size_t>(level)]))
          savedBest = (*a)[static_cast<size_t>(level)];
    if (!(savedBest < replay->score)) {
      pf::log("Replay of level " + std::to_string(level) + " not saved: a best of " +
              std::to_string(static_cast<long long>(savedBest)) + " was saved meanwhile");
      return true;
    }
#ifndef _WIN32
    tmp = replay->writeTemporary();
    if (tmp.empty()) {
      SaveNotice::tell();  // a full disk, say: the player learns the run was not kept
      return true;         // the score counts without its replay
    }
    pf::Store::flushStep("replayWritten");
#endif
    best = true;
    merged[Replay::storeKey(level, d)] = Replay::checkOf(replay->format());
    return true;
  };
  with.afterRename = [&] {
    if (!best) return;
#ifdef _WIN32
    if (!replay->save()) return;
#else
    const std::string written = std::move(tmp);
    tmp.clear();
    if (!Replay::putInPlace(written, level, d)) {
      SaveNotice::tell();
      return;
    }
#endif
    pf::Store::flushStep("replayRenamed");
    pf::trace("replaySaved", {{"level", pf::jsonInt(level)},
                              {"frames", pf::jsonInt(static_cast<std::int64_t>(replay->frames))},
                              {"events", pf::jsonInt(static_cast<std::int64_t>(replay->events.size()))},
                              {"score", pf::jsonInt(replay->score)}});
  };
  const bool flushed = Progress::store->flush(with);
#ifndef _WIN32
  // A store that failed to save vouches for no new file: its temporary goes.
  if (!flushed && !tmp.empty()) ::unlink(tmp.c_str());
#endif
  // Another copy holds the lock: the save waits, and its retry brings the
  // replay along, decided again against the store as it is then.
  if (!flushed && Progress::store->pending())
    Progress::store->setPendingRetry([kept = *replay] { flushWithReplay(kept); });
}
}  // namespace

void InGame::setBarPer(double per) {
  if (barClip) barClip->setPer(per);
}

void InGame::showScoreAniText(const std::string& str, double posX, double posY) {
  if (!floatingTextLayer) return;
  auto tf = std::make_shared<pf::TextField>(Assets::getFont("assets/fonts/Ovrelda.ttf"), kAniTextSize,
                                            kAniTextColor);
  tf->mouseEnabled = false;
  tf->mouseChildren = false;
  tf->setText(str);
  // Kept inside the screen, rise included; a point far outside it (the
  // set-up's unseen text) stays where it is.
  constexpr double kRise = 100, kFar = 1000;
  if (posX > -kFar && posX < Map::visibleWidth() + kFar) {
    const pf::Point p = ReadOuts::clampToScreen(posX, posY, tf->textWidth(), tf->textHeight(), kRise);
    posX = p.x;
    posY = p.y;
  }
  tf->x = posX;
  tf->y = posY;
  floatingTextLayer->addChild(tf);
  pf::Tweens::to(tf.get(), {{&tf->alpha, 0}, {&tf->y, posY - 100}}, kAniTextSeconds, pf::Ease::Linear, {},
                 [tf] { onShowAniTextComplete(tf.get()); });
}

void InGame::onShowAniTextComplete(pf::Node* tar) {
  if (tar && tar->parent()) tar->removeFromParent();
}

void InGame::showPause() {
  if (popWin->visible) return;
  pause();
  popWin->visible = true;
  popWin->show("paused");
  Services::showAD(Services::adID);
  pf::trace("window", {{"mode", pf::jsonString("paused")}});
}

std::string InGame::difficultyCaption() const {
  return current.difficulty == Difficulty::Normal ? "" : difficultyTitle(current.difficulty);
}

void InGame::showGameOver() {
  if (popWin->visible) return;
  recorder_.stop();
  totalScore = 0;
  pf::trace("lost", {{"level", pf::jsonInt(state.number)}});
  pause();
  // The level's points and its stored best, shown in the window.
  int best = -1;
  if (Progress::store) {
    if (auto a = Progress::store->getArray(scoreKey(current.difficulty));
        a && static_cast<size_t>(state.number) < a->size())
      best = static_cast<int>(std::lround((*a)[static_cast<size_t>(state.number)]));
  }
  popWin->showGameOverScore(state.scoreThisLevel, best);
  popWin->setDifficulty(difficultyCaption());
  popWin->visible = true;
  popWin->show("gameOver");
  if (!replay_) Services::showAD(Services::adID);
  pf::trace("window", {{"mode", pf::jsonString("gameOver")}});
  if (replay_) replayLevelEnded(false);
}

void InGame::showGameComplete() {
  if (popWin->visible) return;
  // A replay shows its result and saves nothing: no unlock, no best, no flush.
  const bool watching = replaying();

  // The next level's thumbnail opens.
  if (!watching && state.number >= 1 && state.number <= kLastUnlockingLevel) {
    // Traced only when a padlock actually comes off, not on every replay.
    if (menu && menu->unlockLevel(state.number + 1))
      pf::trace("unlock", {{"level", pf::jsonInt(state.number + 1)}});
    // Saved with the best score in the one flush at the end, so that no
    // moment exists where the level counts as cleared without its score.
    if (Progress::store && Progress::clearedNum(Progress::store.get()) < state.number)
      Progress::store->set("levelClearedNum", static_cast<std::int64_t>(state.number));
  }
  // The banner hook, and the level stands still behind the window.
  if (!watching) Services::showAD(Services::adID);
  pause();
  const scoring::LevelTotals totals =
      scoring::levelTotals(state.scoreThisLevel, totalScore, state.coins, state.streaks);
  const int bonus = totals.bonus;
  // A fresh best-score list (a damaged one of another length is mended;
  // entries that are not scores count as none).
  std::vector<double> soScore = Progress::scores(Progress::store.get(), current.difficulty);
  if (soScore.size() < kSoScoreSize) soScore.resize(kSoScoreSize, -1);
  // The bonus joins this level's score, and that the run's total.
  state.scoreThisLevel = totals.score;
  totalScore = totals.total;
  // The best score.
  const size_t li = static_cast<size_t>(std::clamp(state.number, 0, static_cast<int>(kSoScoreSize) - 1));
  std::optional<Replay> bestReplay;
  // Every won run goes to the leaderboard, a best or not: the world's boards
  // are not this player's. Taken before a best's replay
  // is finished, which ends the recording.
  std::string wonRun;
  if (!watching && recorder_.recording() && Services::leaderboard) {
    Replay run = recorder_.file();
    run.frames = pf::clock().frame() - recorder_.levelStart();
    run.score = totalScore;
    wonRun = run.format();
  }
  if (!watching && soScore[li] < totalScore && Progress::validScore(totalScore)) {
    soScore[li] = totalScore;
    pf::trace("best", {{"level", pf::jsonInt(state.number)}, {"score", pf::jsonInt(totalScore)}});
    bestReplay = recorder_.finish(totalScore);
  }
  if (!watching && !daily_.empty()) PlayerSettings::keepDailyScore(daily_, totalScore);
  recorder_.stop();
  if (!watching) storeSet(scoreKey(current.difficulty), soScore);
  // The window with the results.
  ResultWindow::Results r;
  r.maxCombo = state.streaks.maxCombo;
  r.maxChain = state.streaks.maxChain;
  r.coins = state.coins;
  r.totalScore = totalScore;
  const LevelRecord* rec = Map::getLevelMap(state.number);
  r.aceTime = rec ? rec->aceTime : "";
  r.yourTime = Tools::secondToTime(state.seconds);
  r.bonus = bonus;
  r.score = state.scoreThisLevel;
  r.bestScore = static_cast<int>(soScore[li]);  // a valid score: whole, 0..10^9, or -1
  popWin->showScore(r);
  popWin->setDifficulty(difficultyCaption());
  popWin->show("stageComplete");
  popWin->visible = true;
  pf::trace("won", {{"level", pf::jsonInt(state.number)},
                    {"maxCombo", pf::jsonInt(r.maxCombo)},
                    {"maxChain", pf::jsonInt(r.maxChain)},
                    {"coins", pf::jsonInt(r.coins)},
                    {"totalScore", pf::jsonInt(r.totalScore)},
                    {"aceTime", pf::jsonString(r.aceTime)},
                    {"yourTime", pf::jsonString(r.yourTime)},
                    {"bonus", pf::jsonInt(r.bonus)},
                    {"score", pf::jsonInt(r.score)},
                    {"bestScore", pf::jsonInt(r.bestScore)}});
  pf::trace("window", {{"mode", pf::jsonString("stageComplete")}});
  if (watching) {
    replayLevelEnded(true);
    return;
  }
  // The leaderboard report: the slot is empty unless a score server is set;
  // a service that fails must not cost the player the save that follows.
  if (Services::leaderboard) {
    try {
      Services::leaderboard->reportScoreForCategory(state.scoreThisLevel, "GAOFEN_001");
      if (!wonRun.empty()) Services::leaderboard->submitRun(wonRun);
    } catch (const std::exception& ex) {
      pf::log(std::string("Leaderboard report failed: ") + ex.what());
    } catch (...) {
      pf::log("Leaderboard report failed");
    }
  }
  // The cleared count, the best score and its replay go to storage in this one flush.
  flushWithReplay(bestReplay);
}

void InGame::winBtnHandler(pf::Event& e) {
  pf::Node* btn = e.currentTarget ? e.currentTarget : e.target;
  ResultWindow& w = *popWin;
  auto is = [btn](const std::shared_ptr<pf::Button>& b) { return b && b.get() == btn; };
  // A replay only plays on after a recorded pause: it leaves nothing else
  // behind (no switch stored, no other level started).
  if (replaying() && !is(w.backBtn)) return;
  if (levelStartWaits()) return;  // the next level is on its way

  if (is(w.backBtn)) {
    resume();
  } else if (is(w.replayBtn) || is(w.nextBtn)) {
    if (starTween_) pf::Tweens::stop(starTween_);
    pf::Tweens::stopTarget(&starObj);
    removeGame();
    SoundManager::stopSound("roll");
    int level = state.number;
    if (is(w.nextBtn)) {
      ++level;
      if (level == 26) level = 1;
    }
    startLevelSoon(level, [this, level] {
      createGame(level);
      if (!levelSetUp_) return;  // refused: the stage selector is showing
      state.paused = false;
      onActivate();
      popWin->visible = false;
    });
  } else if (is(w.levelsBtn) || is(w.homeBtn)) {
    backToMenu(is(w.levelsBtn));
    removeGame();
    SoundManager::stopSound("roll");
    Services::showAD(Services::adID);
  } else if (is(w.musicBtn)) {
    SoundManager::stopSound("bgm");
    w.musicBtn->visible = false;
    w.musicMuteBtn->visible = true;
    storeSet("bgmIsOn", false);
    storeFlush();
  } else if (is(w.musicMuteBtn)) {
    SoundManager::playMusic("bgm", true, 0);
    w.musicMuteBtn->visible = false;
    w.musicBtn->visible = true;
    storeSet("bgmIsOn", true);
    storeFlush();
  } else if (is(w.sndBtn)) {
    storeSet("sfxIsOn", false);
    w.sndMuteBtn->visible = true;
    w.sndBtn->visible = false;
    storeFlush();
  } else if (is(w.sndMuteBtn)) {
    storeSet("sfxIsOn", true);
    w.sndMuteBtn->visible = false;
    w.sndBtn->visible = true;
    storeFlush();
  }
}

}  // namespace mv
