// Recording every level as it is played, saving a new best's replay, and
// playing a replay back in place of the player.
#include <strings.h>

#include <cmath>
#include <utility>

#include "balls/Pool.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/SoundManager.h"
#include "level/Map.h"
#include "platform/Ads.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/Shooter.h"
#include "ui/ResultWindow.h"
#include "ui/SaveNotice.h"

namespace mv {

namespace {
// The result stays on screen this long before the replay hands back.
constexpr std::uint64_t kResultFrames = 180;
// A replay that has not ended this long after its recorded end never will.
constexpr std::uint64_t kOverrunFrames = 600;

bool oneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (::strcasecmp(name.c_str(), n) == 0) return true;
  return false;
}

// A recorded point this far up is the pause button's, in its own units.
constexpr double kPauseButtonUnits = -1000000;

bool isPointer(pf::ScriptEvent::Kind k) {
  using K = pf::ScriptEvent::Kind;
  return k == K::Press || k == K::Move || k == K::Release || k == K::RightPress || k == K::RightRelease;
}

bool within(const pf::Node* hit, const pf::Node* node) {
  for (; hit; hit = hit->parent())
    if (hit == node) return true;
  return false;
}
}  // namespace

bool InGame::steersLevel(const pf::ScriptEvent& e) {
  using K = pf::ScriptEvent::Kind;
  switch (e.kind) {
    case K::Press:
    case K::Move:
    case K::Release:
    case K::RightPress:
    case K::RightRelease:
    case K::Activate:
    case K::Deactivate:
      return true;
    case K::Key:
    case K::KeyUp:
      // Aiming, firing, swapping, pausing and playing on; never the
      // window's keys (F11), the device's back key or anything else.
      return oneOf(e.name, {"Left", "Right", "Up", "Return", "Keypad Enter", "Space", "Escape", "P",
                            "Left Shift", "Right Shift"});
    case K::Pad:
      return oneOf(e.name, {"a", "b", "x", "start", "back", "dpup", "dpleft", "dpright"});
    case K::PadAxis:
      return oneOf(e.name, {"leftx", "lefty"});
    default:
      return false;
  }
}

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
  if (replay_ || !recorder_.recording() || !steersLevel(e)) return;
  if (!isPointer(e.kind)) {
    recorder_.record(e);
    return;
  }
  using K = pf::ScriptEvent::Kind;
  const pf::Node* hit = pf::stage().hitTest({e.x, e.y});
  pf::ScriptEvent f = e;
  if (popWin && popWin->visible) {
    // Over the window only its play-on button is part of the level (the
    // others leave it or change settings), kept in the window's own units
    // at the double-size set's scale, which are the same on every screen.
    if (e.kind == K::Move || !popWin->backBtn || !within(hit, popWin->backBtn.get())) return;
    const pf::Point p = popWin->globalToLocal({e.x, e.y});
    f.x = p.x / DeviceProfile::imageScale();
    f.y = p.y / DeviceProfile::imageScale();
  } else if ((e.kind == K::Press || e.kind == K::Release) && within(hit, pauseButton.get())) {
    // The pause button sits in this screen's corner: kept in its own units,
    // set apart from every field point.
    const pf::Point p = pauseButton->globalToLocal({e.x, e.y});
    f.x = p.x / DeviceProfile::imageScale();
    f.y = p.y / DeviceProfile::imageScale() + kPauseButtonUnits;
  } else {
    // Everything else is a point of the field, kept in field units.
    const pf::Point p = globalToLocal({e.x, e.y});
    f.x = Map::fieldX(p.x);
    f.y = Map::fieldY(p.y);
  }
  recorder_.record(f);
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
    // Only what steers the level plays, and only while it is in play: a
    // crafted file's other lines change nothing.
    if (!steersLevel(e) || p.ended || !visible || !levelSetUp_) continue;
    e.frame = pf::clock().frame() + 1;
    if (isPointer(e.kind)) {
      pf::Point g;
      if (popWin && popWin->visible) {
        // Only the window's play-on button: the others leave the level or
        // change settings, which a replay never does.
        if (e.kind == pf::ScriptEvent::Kind::Move || !popWin->backBtn) continue;
        g = popWin->localToGlobal({e.x * DeviceProfile::imageScale(), e.y * DeviceProfile::imageScale()});
        if (!within(pf::stage().hitTest(g), popWin->backBtn.get())) continue;
      } else if (e.y < kPauseButtonUnits / 2) {
        if (e.kind != pf::ScriptEvent::Kind::Press && e.kind != pf::ScriptEvent::Kind::Release) continue;
        g = pauseButton->localToGlobal(
            {e.x * DeviceProfile::imageScale(), (e.y - kPauseButtonUnits) * DeviceProfile::imageScale()});
      } else {
        replayFieldPoint_ = pf::Point{e.x, e.y};
        g = localToGlobal({Map::stageX(e.x), Map::stageY(e.y)});
      }
      e.x = g.x;
      e.y = g.y;
    }
    pf::deliverInput(e);
    replayFieldPoint_.reset();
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
