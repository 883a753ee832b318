// The frame loop, the star roll, warnings, special balls, the dazzle and the
// end-of-level clear-bomb sequence.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "balls/Ball.h"
#include "balls/BurstClip.h"
#include "balls/Manager.h"
#include "balls/Shine.h"
#include "core/DeviceProfile.h"
#include "core/SoundManager.h"
#include "level/Map.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "play/InGame.h"

namespace mv {

namespace {
// Advances the level by one step per call to loop(), and runs the timed sequences around it: the
// star roll, the danger warning, the dazzle and the closing bombs. These move on tween and timer
// callbacks, not on the frame step, and meet it through flags in state. The manager is not updated
// until the star roll ends and clears starsAreRolling. Stars, warnings and bombs are clips in
// starLayer placed by track index, and the bomb sequence ends by opening the result window.
constexpr int kStarCount = 30;
constexpr int kStarSpacing = 12;  // track points between two rolling stars
constexpr int kWarningCount = 40;
constexpr int kWarningSpacing = 16;
constexpr int kBombSpacing = 80;    // track points between two clear-bombs
constexpr int kBombTailTicks = 10;  // ticks after the last bomb before the window
constexpr double kStarRollSeconds = 3.2;
constexpr double kDazzleSeconds = 1.4;
constexpr double kDazzleAlpha = 0.7 * 0.8;

// Clamps the index, so a point past either end lands on the end itself: on a track of 500 points,
// 520 becomes 499. With an empty track the node stays where it is.
void putOnTrack(pf::SLNode& n, const TrackArray& track, long idx) {
  if (track.empty()) return;
  idx = std::clamp<long>(idx, 0, static_cast<long>(track.size()) - 1);
  n.x = track[static_cast<size_t>(idx)].x;
  n.y = track[static_cast<size_t>(idx)].y;
}
}  // namespace

void InGame::loop() {
  // Nothing below runs while paused or inactive, so the frame and second counts stand still too,
  // and the time shown at the end leaves pauses out.
  if (state.paused || !appActive) return;
  stepKeyAim();
  ++state.frames;
  // A second is 60 steps, not clock time: 150 frames count as 2 seconds.
  if (state.frames % 60 == 0) ++state.seconds;
  if (!state.starsAreRolling && mgr) {
    updateFlyingBalls();
    mgr->update();
    if (state.rollingSoundStopped && !state.rollInTraced) {
      state.rollInTraced = true;
      pf::trace("rollInEnded");
    }
  }
  updateSB();
  updateHud();
  // Comes after the manager's update, so the guide is aimed at the chain as this step left it.
  updateAimGuide();
  if (vortexClip) vortexClip->rotation += 0.03;
  tryRemoveOutStageBalls();
  if (layer) layer->render();
  if (shineLayer) shineLayer->render();
  tryRemoveEX();
}

// ---- The opening star roll --------------------------------------------------

void InGame::createStars() {
  // The clips are made once and reused. The roll takes them off their parent as they reach the
  // end, so a later level has to add them again.
  if (!starsCreated) {
    for (int k = 0; k < kStarCount; ++k) {
      auto s = std::make_shared<pf::SLClip>(DeviceProfile::tilesheet_balls, "star", 18, true);
      s->play();
      s->alpha = 0.98;
      // Largest in the middle of the train (k = 13), smallest at both ends.
      s->setScale((30.0 - std::abs(k - 13)) / 30.0);
      // Parked off the screen until the first tween update puts the star on the track.
      s->x = -1000;
      s->y = -1000;
      starLayer->addChild(s);
      starClips.push_back(s);
    }
    createWarningStars();
    starsCreated = true;
  } else {
    for (auto& s : starClips) {
      s->x = -1000;
      s->y = -1000;
      s->visible = true;
      s->setFrame(0);
      starLayer->addChild(s);
      s->play();
    }
  }
}

// The order in warningStars is the order along the track, and playWarning() lights the clips by
// that index.
void InGame::createWarningStars() {
  for (int k = 0; k < kWarningCount; ++k) {
    auto s = std::make_shared<pf::SLClip>(DeviceProfile::tilesheet_balls, "warningSt", 18, false);
    s->visible = false;
    s->setScale(0.6);
    starLayer->addChild(s);
    warningStars.push_back(s);
  }
}

void InGame::rollStars(const TrackArray& pathPoints) {
  starTrack_ = current.track;
  // Shares the level's own track when it is the one passed in, and copies any other, so the tween
  // callbacks have valid points for the whole roll.
  if (!starTrack_ || starTrack_.get() != &pathPoints)
    starTrack_ = std::make_shared<const TrackArray>(pathPoints);
  starObj.pos = 0;
  // The size becomes a double before 1 is taken off, so an empty track gives -1, raised to 0
  // below, and not a huge unsigned number.
  const double last = static_cast<double>(pathPoints.size()) - 1;
  starTween_ = pf::Tweens::to(
      &starObj, {{&starObj.pos, std::max(0.0, last)}}, kStarRollSeconds, pf::Ease::Linear,
      [this] { onRollStarsUpdate(); }, [this] { onRollStarsComplete(); });
}

void InGame::onRollStarsUpdate() {
  if (!starTrack_ || starTrack_->empty()) return;
  const long last = static_cast<long>(starTrack_->size()) - 1;
  updateLevelBanner(last > 0 ? starObj.pos / static_cast<double>(last) : 1.0);
  const long base = static_cast<long>(starObj.pos);
  for (size_t k = 0; k < starClips.size(); ++k) {
    // Star k runs 12 * k points ahead of star 0, so star 29 leads by 348. If the last index is
    // 1000, it arrives when pos is 652, and star 0 arrives only at the end.
    const long idx = std::clamp<long>(base + kStarSpacing * static_cast<long>(k), 0, last);
    putOnTrack(*starClips[k], *starTrack_, idx);
    if (idx >= last) {
      starClips[k]->visible = false;
      starClips[k]->removeFromParent();
    }
  }
}

void InGame::onRollStarsComplete() {
  // One more update from the final position, so that the last stars are taken off too.
  onRollStarsUpdate();
  // Zero means no roll is running; code that leaves a level stops the tween only if this is set.
  starTween_ = 0;
  state.starsAreRolling = false;
  SoundManager::playSound("roll");
  SoundManager::playSound("rollDingDing");
  pf::trace("starsEnded");
}

// ---- The danger warning -----------------------------------------------------

void InGame::warning(double startPos) {
  // canDoWarning stays false from here until playWarning() has gone through its clips, so warnings
  // do not overlap.
  if (!state.canDoWarning || !mgr || mgr->crisis < 2) return;
  const TrackArrayPtr track = current.track;
  if (!track || track->empty()) return;
  const long n = static_cast<long>(track->size());
  const long last = n - 1;
  long p = static_cast<long>(startPos);
  for (auto& s : warningStars) {
    if (p >= last) p = last;
    // Clips within 20 points of the end start hidden: with 1000 points, index 980 shows and 981
    // does not.
    s->visible = !(std::labs(p - n) < 20);
    if (p < 0) p = 0;
    putOnTrack(*s, *track, p);
    p += kWarningSpacing;
  }
  // playWarning() adds 1 before it plays, so -1 makes clip 0 the first.
  state.currentWarningID = -1;
  if (!playWarningId_) playWarningId_ = warningTimer->onTick([this] { playWarning(); });
  warningTimer->start();
  state.canDoWarning = false;
  pf::trace("warning", {{"startPos", pf::jsonNumber(startPos)}});
}

// Each tick plays one clip. Ticks 1 to 40 play clips 0 to 39; the next one allows new warnings,
// stops the timer and drops the listener.
void InGame::playWarning() {
  if (state.currentWarningID < kWarningCount - 1) {
    ++state.currentWarningID;
    auto& s = warningStars[static_cast<size_t>(state.currentWarningID)];
    s->visible = true;
    s->setFrame(0);
    s->play();
    return;
  }
  state.canDoWarning = true;
  state.currentWarningID = 0;
  warningTimer->stop();
  if (playWarningId_) {
    warningTimer->offTick(playWarningId_);
    playWarningId_ = 0;
  }
}

// ---- Special balls ----------------------------------------------------------

void InGame::addSBall() { createSpecialBall(); }

void InGame::createSpecialBall() {
  if (!chainBalls || !shineLayer) return;
  BallList candidates;
  for (auto& b : *chainBalls)
    if (!b->isDead && b->view && b->view->visible && b->shine.expired()) candidates.push_back(b);
  if (candidates.empty()) return;
  // The cap keeps the index in range should the product reach the size. With 8 candidates, a
  // random 0.5 picks index 4.
  BallPtr b = candidates[std::min(
      candidates.size() - 1, static_cast<size_t>(pf::random() * static_cast<double>(candidates.size())))];
  const std::string& type = Shine::typeList[std::min<size_t>(2, static_cast<size_t>(pf::random() * 3.0))];
  auto s = std::make_shared<Shine>();
  s->setColor(b->colorID, type);
  if (s->view) {
    s->view->x = b->x();
    s->view->y = b->y();
    s->view->rotation = b->view->rotation;
    shineLayer->root().addChild(s->view);
    s->view->play();
  }
  b->shine = s;
  s->ball = b;
  // This list keeps the glow alive; the ball and the glow hold only weak links to each other.
  shines.push_back(s);
  pf::trace("special", {{"type", pf::jsonString(type)}, {"colorID", pf::jsonInt(b->colorID)}});
}

void InGame::updateSB() {
  for (size_t i = 0; i < shines.size(); ++i) {
    // A copy of the pointer, so the glow outlives its erase below and can still be stopped and
    // removed.
    auto s = shines[i];
    const BallPtr marked = s->ball.lock();
    if (!marked) continue;
    --s->lifeNum;
    if (s->lifeNum <= 0) {
      // Once its life has run out, a glow at full alpha needs about twenty steps to fade.
      if (s->view) s->view->alpha -= 0.05;
      if (!s->view || s->view->alpha < 0.05) {
        // With the link cleared, createSpecialBall() may choose this ball again.
        marked->shine.reset();
        s->ball.reset();
        shines.erase(shines.begin() + static_cast<long>(i));
        if (s->view) s->view->stop();
        s->removeFromParent();
      }
      // While one glow fades, the glows after it do not age.
      return;
    }
  }
}

// ---- The dazzle -------------------------------------------------------------

void InGame::dazzling() {
  if (state.dazzled) return;
  dazzledBalls.clear();
  if (chainBalls)
    for (auto& b : *chainBalls)
      if (b->view && b->view->visible && !b->isDead && b->dazzling) {
        b->dazzling->alpha = 0;
        b->dazzling->visible = true;
        b->dazzling->x = b->x();
        b->dazzling->y = b->y();
        // The set is fixed here, so balls that join the chain during the fade are not lit.
        dazzledBalls.push_back(b->dazzling);
      }
  dazzlingTweenObj.num = 0;
  dazzlingTween_ = pf::Tweens::to(
      &dazzlingTweenObj, {{&dazzlingTweenObj.num, 2}}, kDazzleSeconds, pf::Ease::Linear,
      [this] { onDazzlingUpdate(); }, [this] { onDazzlingComplete(); });
  if (mgr) mgr->forceBack(12);
  state.dazzled = true;
  SoundManager::playSound("waterBack");
  pf::trace("dazzle");
}

void InGame::onDazzlingUpdate() {
  const double n = dazzlingTweenObj.num;
  // num runs from 0 to 2, so alpha rises and then falls: 0.28 at 0.5, 0.56 at 1 and 0.28 again at
  // 1.5.
  const double a = n <= 1 ? kDazzleAlpha * n : kDazzleAlpha * (2 - n);
  for (auto& d : dazzledBalls) d->alpha = a;
}

void InGame::onDazzlingComplete() {
  // At num 2 the alpha comes to 0, so no overlay stays lit.
  onDazzlingUpdate();
  dazzlingTween_ = 0;
}

// ---- Finished bursts --------------------------------------------------------

void InGame::tryRemoveEX() {
  // Each removal starts the scan afresh, and the loop ends after a pass that finds nothing to
  // remove.
  for (bool found = true; found;) {
    found = false;
    for (size_t i = explosions.size(); i-- > 0;) {
      auto& ex = explosions[i];
      // Frames count from 0, so a burst of 18 frames is finished at frame 17. Empty entries are
      // dropped as well.
      if (!ex || !ex->view || ex->view->currentFrame() >= ex->view->numFrames() - 1) {
        if (ex && ex->view && explosionLayer) explosionLayer->removeChild(ex->view.get());
        explosions.erase(explosions.begin() + static_cast<long>(i));
        found = true;
        break;
      }
    }
  }
}

// ---- The end-of-level sequence ----------------------------------------------

void InGame::showClearBombs(double startPos) {
  // The bombs are laid once; a further call only starts the timer again.
  if (!state.clearBombsShowed) {
    state.currentBombID = 0;
    const TrackArrayPtr track = current.track;
    const long last = track ? static_cast<long>(track->size()) - 1 : 0;
    long p = std::max(0L, static_cast<long>(startPos));
    while (track && p < last) {
      // The last bomb sits on the end of the track whatever the spacing: from 100 with a last
      // index of 300, they go to 180, 260 and 300. A start at or past the end lays none.
      p = std::min(p + kBombSpacing, last);
      auto b = std::make_shared<pf::SLClip>(DeviceProfile::tilesheet_balls, "clearBomb", 18, false);
      b->stop();
      putOnTrack(*b, *track, p);
      starLayer->addChild(b);
      clearBombClips.push_back(b);
    }
    state.clearBombsShowed = true;
    pf::trace("clearBombs", {{"count", pf::jsonInt(static_cast<std::int64_t>(clearBombClips.size()))}});
  }
  startBomb();
}

void InGame::startBomb() {
  // One listener at most, as a second would run the sequence at double pace.
  if (!bombTickId_) bombTickId_ = clearBombTimer->onTick([this] { bombTimerHandler(); });
  clearBombTimer->start();
}

void InGame::bombTimerHandler() {
  // A pause holds the sequence; it goes on where it stood once play resumes,
  // so the level still completes.
  if (state.paused) return;
  const int n = static_cast<int>(clearBombClips.size());
  if (state.currentBombID >= 0 && state.currentBombID < n) {
    auto& b = clearBombClips[static_cast<size_t>(state.currentBombID)];
    b->setFrame(0);
    b->play();
  }
  ++state.currentBombID;
  // With 5 bombs, ticks 1 to 5 play them and tick 15 ends the sequence. With none, it ends on tick
  // 10.
  if (state.currentBombID >= n + kBombTailTicks) {
    for (auto& b : clearBombClips) {
      b->stop();
      b->removeFromParent();
    }
    clearBombClips.clear();
    clearBombTimer->stop();
    if (bombTickId_) {
      clearBombTimer->offTick(bombTickId_);
      bombTickId_ = 0;
    }
    // Comes last, when the timer is stopped and its listener gone, so no later tick opens the
    // window again.
    showGameComplete();
  }
}

}  // namespace mv
