// Recording every level as it is played, saving a new best's replay, and
// playing a replay back in place of the player.
#include <cmath>
#include <utility>

#include "balls/Pool.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/SoundManager.h"
#include "platform/Ads.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/Shooter.h"
#include "ui/ResultWindow.h"

namespace mv {

namespace {
// The result stays on screen this long before the replay hands back.
constexpr std::uint64_t kResultFrames = 180;
// A replay that has not ended this long after its recorded end never will.
constexpr std::uint64_t kOverrunFrames = 600;
}  // namespace

// ---- Recording --------------------------------------------------------------

void InGame::startRecording(int level) {
  ReplayRecorder::Start s;
  s.level = level;
  s.seed = levelSeed;
  s.startTotal = totalScore;
  // What the level inherits from the one before: the waiting ball and the aim.
  s.waitColor = readyWaitBall ? readyWaitBall->colorID : 0;
  s.aim = shooter ? shooter->rotation : 0;
  s.turn = aim.turnBits();
  s.stickX = aim.stickX;
  s.stickY = aim.stickY;
  s.difficulty = current.difficulty;
  recorder_.begin(s, !replay_);
}

void InGame::recordInput(const pf::ScriptEvent& e) {
  if (!replay_) recorder_.record(e);
}

// ---- Playback ---------------------------------------------------------------

void InGame::showReplayBadge(bool on) {
  if (!on) {
    if (replayBadge_) replayBadge_->visible = false;
    return;
  }
  if (!replayBadge_) {
    constexpr double w = 116, h = 34;
    replayBadge_ = std::make_shared<pf::Node>();
    replayBadge_->mouseEnabled = false;
    replayBadge_->mouseChildren = false;
    replayBadge_->addChild(pf::Shape::roundRect(-w / 2, 0, w, h, 18, 18, 0xB0202A, 0.85));
    auto label = std::make_shared<pf::TextField>(Assets::getFont("assets/fonts/Ovrelda.ttf"), 22, 0xFFFFFF);
    label->setAlign(pf::TextField::Align::Center);
    label->setWidth(w);
    label->setText("REPLAY");
    label->x = -w / 2;
    label->y = (h - label->textHeight()) / 2;
    label->mouseEnabled = false;
    replayBadge_->addChild(label);
  }
  replayBadge_->x = DeviceProfile::gameWidth / 2;
  replayBadge_->y = 8;
  addChild(replayBadge_);  // on top of whatever the level added
  replayBadge_->visible = true;
}

void InGame::watchReplay(const Replay& r, std::function<void()> onEnd) {
  if (replay_) stopReplay();
  replay_ = std::make_unique<Playback>();
  replay_->file = r;
  replay_->onEnd = std::move(onEnd);
  replay_->savedTotal = totalScore;
  recorder_.stop();
  pf::holdAdvertisements(true);
  pf::setInputSource([this] { replayStep(); });
  pf::setInputFilter([this](const pf::ScriptEvent& e) { return replayLetsThrough(e); });
  // A key that reaches the stage some other way (a screen's own Escape
  // sends the back key) ends it too; the replay's own keys do not.
  replay_->keyId = pf::stage().on(pf::ev::KeyDown, [this](pf::Event& e) {
    if (!replay_ || replay_->delivering) return;
    e.stopImmediatePropagation();
    stopReplay();
  });
  pf::log("Replay of level " + std::to_string(r.level) + ": " + std::to_string(r.events.size()) +
          " events over " + std::to_string(r.frames) + " frames");
  pf::trace("replay",
            {{"level", pf::jsonInt(r.level)}, {"seed", pf::jsonInt(static_cast<std::int64_t>(r.seed))}});
}

bool InGame::replayLetsThrough(const pf::ScriptEvent& e) {
  if (!replay_ || replay_->delivering) return true;
  using K = pf::ScriptEvent::Kind;
  switch (e.kind) {
    case K::Resize:
      return true;
    case K::Key:
    case K::KeyBack:
    case K::Press:
    case K::RightPress:
    case K::Pad:
      // Ends it; the press or key itself stays with the replay, so it clicks,
      // pauses or fires nothing, whichever screen's listener would hear it first.
      stopReplay();
      return false;
    default:
      return false;
  }
}

void InGame::replayStep() {
  if (!replay_) return;
  Playback& p = *replay_;
  if (!p.started) {
    // The level begins here, at the start of a step, as a tap on a
    // thumbnail or a window button begins one.
    p.started = true;
    totalScore = p.file.startTotal;
    if (readyWaitBall && readyWaitBall->view) readyWaitBall->removeFromParent();
    readyWaitBall = p.file.waitColor ? pool.takeABall(p.file.waitColor) : nullptr;
    if (shooter) shooter->rotation = p.file.aim;
    aim.setTurnBits(p.file.turn);
    aim.stickX = p.file.stickX;
    aim.stickY = p.file.stickY;
    if (popWin) popWin->visible = false;
    createGame(p.file.level);
    if (!replay_) return;
    if (shooter) shooter->rotation = p.file.aim;
    show();
    showReplayBadge(true);
    if (!loopAttached()) {
      pf::log("Replay of level " + std::to_string(p.file.level) + ": the level does not start");
      stopReplay();
      return;
    }
  }
  const std::uint64_t step = pf::clock().frame() + 1 - recorder_.levelStart();
  p.delivering = true;
  while (replay_ && p.next < p.file.events.size() && p.file.events[p.next].frame <= step) {
    pf::ScriptEvent e = p.file.events[p.next++];
    e.frame = pf::clock().frame() + 1;
    pf::deliverInput(e);
  }
  if (!replay_) return;
  p.delivering = false;
  if (p.ended) {
    if (step >= p.endedAt + kResultFrames) stopReplay();
  } else if (step > p.file.frames + kOverrunFrames) {
    pf::log("Replay of level " + std::to_string(p.file.level) + ": no end " + std::to_string(kOverrunFrames) +
            " frames after the recorded one; the score is " + std::to_string(totalScore) +
            ", the file says " + std::to_string(p.file.score) + ": no match");
    pf::trace("replayEnded", {{"level", pf::jsonInt(p.file.level)},
                              {"score", pf::jsonInt(totalScore)},
                              {"expected", pf::jsonInt(p.file.score)},
                              {"matched", pf::jsonBool(false)}});
    stopReplay();
  }
}

void InGame::replayLevelEnded(bool won) {
  if (!replay_ || replay_->ended) return;
  Playback& p = *replay_;
  p.ended = true;
  p.endedAt = pf::clock().frame() - recorder_.levelStart();
  const bool matched = won && totalScore == p.file.score;
  pf::log("Replay of level " + std::to_string(p.file.level) + (won ? ": won" : ": lost") + " at frame " +
          std::to_string(p.endedAt) + " (recorded " + std::to_string(p.file.frames) + ") with " +
          std::to_string(totalScore) + " points, the file says " + std::to_string(p.file.score) + ": " +
          (matched ? "the score matches" : "no match"));
  pf::trace("replayEnded", {{"level", pf::jsonInt(p.file.level)},
                            {"score", pf::jsonInt(totalScore)},
                            {"expected", pf::jsonInt(p.file.score)},
                            {"matched", pf::jsonBool(matched)}});
}

std::unique_ptr<InGame::Playback> InGame::releaseReplayHooks() {
  std::unique_ptr<Playback> p = std::move(replay_);
  if (!p) return p;
  pf::setInputSource({});
  pf::setInputFilter({});
  pf::holdAdvertisements(false);
  if (p->keyId) pf::stage().off(pf::ev::KeyDown, p->keyId);
  return p;
}

void InGame::stopReplay() {
  std::unique_ptr<Playback> p = releaseReplayHooks();
  if (!p) return;
  showReplayBadge(false);
  if (p->started) {
    // Frozen like a level left from its window, so nothing of it acts on;
    // the next level start forgets these tweens.
    pf::Tweens::pauseAll();
    if (shooter) shooter->resumeBitmapTweens();
    state.paused = true;
    if (starTween_) pf::Tweens::stop(starTween_);
    removeGame();
    SoundManager::stopSound("roll");
    hide();
    if (popWin) popWin->visible = false;
  }
  // The player's own running total, as it was before the replay.
  totalScore = p->savedTotal;
  pf::trace("replayStopped", {{"level", pf::jsonInt(p->file.level)}});
  if (p->onEnd) p->onEnd();
}

}  // namespace mv
