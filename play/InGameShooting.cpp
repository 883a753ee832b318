// Aiming, firing, the shooter's two balls, flying balls and insertion slides.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "balls/Ball.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "core/DeviceProfile.h"
#include "core/SoundManager.h"
#include "level/Map.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "play/FirstHint.h"
#include "play/InGame.h"
#include "play/Shooter.h"
#include "utils/Tools.h"

namespace mv {

namespace {
// Length of the tween that runs asShootBallInsetPer from 0 to 1.
constexpr double kSlideSeconds = 0.18;
constexpr double kReadyMoveSeconds = 0.2;
constexpr double kWaitScale = 0.6;

void placeShadow(Ball& b) {
  if (!b.shadow || !b.view) return;
  b.shadow->x = b.view->x - 2;
  b.shadow->y = b.view->y + 10;
}

// The hit ball forgets the shot sliding in beside it.
void dropLink(Ball& hit, const Ball& shot) {
  // An expired link counts as the shot too, so dead links are cleared along with it and hasAQHBall
  // stays true only for a neighbour still alive.
  auto isShot = [&](const std::weak_ptr<Ball>& w) {
    auto p = w.lock();
    return !p || p.get() == &shot;
  };
  if (isShot(hit.frontBall)) hit.frontBall.reset();
  if (isShot(hit.backBall)) hit.backBall.reset();
  hit.hasAQHBall = !hit.frontBall.expired() || !hit.backBall.expired();
}
}  // namespace

double InGame::theta() const { return shooter ? shooter->rotation / 180.0 * std::numbers::pi : 0.0; }

void InGame::placeAtShooter(const BallPtr& b) const {
  if (!b || !b->view || !shooter) return;
  b->view->x = shooter->x;
  b->view->y = shooter->y;
}

void InGame::onMouseMove() {
  if (!shooter) return;
  const pf::Point p = globalToLocal({pf::stage().pointerX(), pf::stage().pointerY()});
  // The shooter's position is in ball-layer units, so it is scaled to match the pointer before
  // subtracting. A pointer at the same x and a larger y gives 90 degrees.
  aimAt(std::atan2(p.y - shooter->y * Map::layerScale, p.x - shooter->x * Map::layerScale) * 180.0 /
        std::numbers::pi);
}

void InGame::aimAt(double deg) {
  if (!shooter) return;
  shooter->rotation = deg;
  const double th = theta();
  // Ball views turn in radians while the shooter's rotation is in degrees: 90 there is about 1.57
  // here.
  if (readyForShootBall && readyForShootBall->view) readyForShootBall->view->rotation = th;
  if (shooter->tailBall && shooter->tailBall->view) {
    // The waiting ball sits opposite the aim: at angle 0 it is shooterWaitBallR to the left of the
    // shooter's centre.
    shooter->tailBall->view->x = shooter->x - std::cos(th) * shooterWaitBallR;
    shooter->tailBall->view->y = shooter->y - std::sin(th) * shooterWaitBallR;
    if (layer) layer->render();
  }
}

void InGame::onMouseDown() {
  onMouseMove();
  // A press only starts the shooter's animation; the ball itself leaves in onShoot.
  if (!state.paused && state.rollingSoundStopped && shooter) shooter->playShootAni();
}

void InGame::onShoot() {
  // Tested again although onMouseDown did so, because the level may have been paused between the
  // press and the launch.
  if (state.paused || !state.rollingSoundStopped) return;
  BallPtr b = readyForShootBall;
  if (!b || !b->view) return;
  const double th = theta();
  // The ready ball may still be moving up; it flies from where it is.
  pf::Tweens::stopTarget(b->view.get());
  // Velocity is the distance covered per updateFlyingBalls call, not per second.
  b->spx = std::cos(th) * Ball::flyingSpeed;
  b->spy = std::sin(th) * Ball::flyingSpeed;
  flyingBalls.push_back(b);
  b->view->rotation = th;
  readyForShootBall.reset();
  if (firstHint) firstHint->shotFired();
  pf::trace("shot", {{"colorID", pf::jsonInt(b->colorID)}, {"angle", pf::jsonNumber(shooter->rotation)}});
  readyBall();
  SoundManager::playSound("shoot");
}

// Never returns an empty list, which drawReadyColorBall relies on for its index range.
std::vector<int> InGame::offerColors() const {
  if (!readyColors.empty()) return readyColors;
  // The chain is empty (the end-of-level sequence): offer the level's colours.
  const LevelRecord* rec = Map::getLevelMap(state.number);
  if (rec && !rec->colorIds.empty()) return rec->colorIds;
  return {1};
}

BallPtr InGame::drawReadyColorBall() {
  const std::vector<int> offer = offerColors();
  // With four colours, a random 0.74 gives 2.96 and so index 2. The clamp keeps a result of 4 from
  // running past the last entry.
  indexInReadyColors = static_cast<int>(pf::random() * static_cast<double>(offer.size()));
  indexInReadyColors = std::clamp(indexInReadyColors, 0, static_cast<int>(offer.size()) - 1);
  return pool.takeABall(offer[static_cast<size_t>(indexInReadyColors)]);
}

// Promotes the waiting ball to the shooter and draws a new one behind it. The colours are
// refreshed from the chain first, so both balls are judged against what is there now.
void InGame::readyBall() {
  if (chainBalls) updateUseAbleColorArrByArray(*chainBalls);
  const std::vector<int> offer = offerColors();
  if (!readyWaitBall) {
    readyWaitBall = drawReadyColorBall();
    placeAtShooter(readyWaitBall);
  }
  // The waiting ball was drawn earlier, and its colour may have left the chain since; such a ball
  // is replaced before it is promoted.
  if (!hasItemInArray(offer, readyWaitBall->colorID)) {
    readyWaitBall->removeFromParent();
    readyWaitBall = drawReadyColorBall();
    placeAtShooter(readyWaitBall);
  }
  const double th = theta();
  readyForShootBall = readyWaitBall;
  if (auto v = readyForShootBall->view) {
    pf::Tweens::stopTarget(v.get());
    pf::Tweens::to(v.get(),
                   {{&v->x, shooter ? shooter->x : 0},
                    {&v->y, shooter ? shooter->y : 0},
                    {&v->scaleX, 1},
                    {&v->scaleY, 1}},
                   kReadyMoveSeconds, pf::Ease::Linear, {}, [v] {});  // the callback keeps v alive
    v->rotation = th;
    tileBalls->addChild(v);
  }

  readyWaitBall = drawReadyColorBall();
  if (shooter) shooter->tailBall = readyWaitBall;
  if (auto v = readyWaitBall->view) {
    v->x = (shooter ? shooter->x : 0) - std::cos(th) * shooterWaitBallR;
    v->y = (shooter ? shooter->y : 0) - std::sin(th) * shooterWaitBallR;
    v->setScale(kWaitScale);
    tileBalls->addChild(v);
  }
}

// Swaps a loaded ball whose colour is no longer on offer. It uses readyColors as last computed,
// and leaves the waiting ball to the check in readyBall.
void InGame::updateReadyball() {
  if (!readyForShootBall) return;
  if (hasItemInArray(offerColors(), readyForShootBall->colorID)) return;
  readyForShootBall->removeFromParent();
  readyForShootBall = drawReadyColorBall();
  if (auto v = readyForShootBall->view) {
    v->rotation = theta();
    placeAtShooter(readyForShootBall);
    tileBalls->addChild(v);
  }
}

// Keeps each colour once, in order of first appearance: 3, 3, 1, 3 becomes 3, 1. A draw therefore
// favours no colour for having more balls in the chain.
void InGame::updateUseAbleColorArrByArray(const BallList& arr) {
  readyColors.clear();
  for (const auto& b : arr)
    if (!hasItemInArray(readyColors, b->colorID)) readyColors.push_back(b->colorID);
}

bool InGame::hasItemInArray(const std::vector<int>& arr, int item) {
  return std::find(arr.begin(), arr.end(), item) != arr.end();
}

void InGame::exchangeBall() {
  if (!readyForShootBall || !readyWaitBall || !readyForShootBall->view || !readyWaitBall->view) return;
  BallPtr newReady = readyWaitBall;
  BallPtr newWait = readyForShootBall;
  // Either ball may still be easing; a running tween would go on writing its position and pull it
  // away from its new place.
  pf::Tweens::stopTarget(newReady->view.get());
  pf::Tweens::stopTarget(newWait->view.get());
  // Saved before placeAtShooter overwrites it, since the other ball takes over this spot.
  const double wx = newReady->view->x, wy = newReady->view->y;
  readyForShootBall = newReady;
  newReady->view->setScale(1);
  placeAtShooter(newReady);
  newReady->view->rotation = theta();
  readyWaitBall = newWait;
  if (shooter) shooter->tailBall = newWait;
  newWait->view->setScale(kWaitScale);
  newWait->view->x = wx;
  newWait->view->y = wy;
  SoundManager::playSound("change");
}

// The edges count as outside, and so does a ball without a view. With a game width of 480 and a
// layer scale of 0.5 the limit is 960; a scale above 1 leaves it at 480.
bool InGame::isInStage(const Ball& obj) const {
  if (!obj.view) return false;
  // Ball-layer units against game-area units, compared as they stand; on a
  // screen whose layer is drawn below full size (480x320) against the whole
  // visible layer, or shots would vanish in mid-screen.
  const double w = std::max(DeviceProfile::gameWidth, DeviceProfile::gameWidth / Map::layerScale);
  const double h = std::max(DeviceProfile::gameHeight, DeviceProfile::gameHeight / Map::layerScale);
  return obj.view->x > 0 && obj.view->x < w && obj.view->y > 0 && obj.view->y < h;
}

// Moves each free shot one step and tests it against the chain. A caught shot stays in flyingBalls
// until its slide completes, so on a later pass it takes the else branch, which starts the waiting
// slides.
void InGame::updateFlyingBalls() {
  if (!chainBalls) return;
  const size_t n = flyingBalls.size();
  const double lastIndex = trackLastIndex();
  for (size_t i = 0; i < n && i < flyingBalls.size(); ++i) {
    BallPtr b = flyingBalls[i];
    flyingBall = b;
    if (!b->isCatched && isInStage(*b)) {
      b->view->x += b->spx;
      b->view->y += b->spy;
      const BallList& chain = *chainBalls;
      // The shot moves only when it is caught, and a catch ends the loop.
      const double bx = b->x(), by = b->y();
      const double half = Map::ballWidthHalf, width = Map::ballWidth;
      // Searches from the highest index down, so of several balls in reach the one nearest the end
      // of the list is hit. An empty chain runs no pass.
      for (size_t k = chain.size(); k-- > 0;) {
        const BallPtr& h = chain[k];
        const double hx = h->view ? h->view->x : 0, hy = h->view ? h->view->y : 0;  // as Ball::x(), y()
        if (!Tools::hitTest(bx, hx, by, hy, half)) continue;
        // Balls at position 50 or less, or past the track's last index, cannot be hit.
        if (h->isDead || h->getPos() <= 50 || h->getPos() > lastIndex) continue;
        if (Tools::distance(bx, by, hx, hy) > width) continue;

        b->isCatched = true;
        b->catchedBall = h;
        currentInsetBall = b;
        insertions.push_back({b, 0, false});
        // Step back along the flight line until the two no longer overlap.
        for (int guard = 0; guard < 200 && Tools::distance(b->x(), b->y(), h->x(), h->y()) < Map::ballWidth;
             ++guard) {
          // Dividing by flyingSpeed leaves a step of one unit. If the centres are 30 apart head-on
          // and ballWidth is 40, ten steps part them.
          b->view->x -= b->spx / Ball::flyingSpeed;
          b->view->y -= b->spy / Ball::flyingSpeed;
        }
        const double alpha = std::atan2(b->y() - h->y(), b->x() - h->x());
        // The steps leave a rounding gap, so the shot is set exactly one ball width from the hit
        // ball, along the line between their centres.
        b->view->x = h->x() + std::cos(alpha) * Map::ballWidth;
        b->view->y = h->y() + std::sin(alpha) * Map::ballWidth;
        // Remembers the contact angle relative to the hit ball's rotation, so onUpdateInsetBall
        // can find the contact point again after that ball has moved and turned.
        b->asShootBallMemoryAngleChaWithCatchedBall = h->view->rotation - alpha;
        const int q = Tools::insertSide(b->x(), b->y(), h->x(), h->y(), h->view->rotation);
        // The side decides the slot: "front" goes in at the hit ball's own index with a higher
        // position, "back" right after it with a lower one.
        b->asShootBallIsBackOrFront = (q == 1 || q == 4) ? "back" : "front";
        b->asShootBallInsetPer = 0;
        placeShadow(*b);
        if (b->shadow) b->shadow->visible = true;
        pf::trace("caught", {{"index", pf::jsonInt(static_cast<std::int64_t>(k))},
                             {"side", pf::jsonString(b->asShootBallIsBackOrFront)}});
        break;
      }
    } else {
      // Every caught ball whose slide has not begun starts sliding now; each
      // insertion runs on its own tween and callbacks.
      for (auto& ins : insertions) {
        // Without this flag, each pass would start another tween on the same shot.
        if (ins.started) continue;
        BallPtr sb = ins.ball;
        // The link is weak, so the hit ball may be gone. The slide runs anyway, and
        // onCompleteInsetBall then discards the shot.
        BallPtr h = sb->catchedBall.lock();
        ins.started = true;
        sb->inseted = true;
        if (h) {
          if (sb->asShootBallIsBackOrFront == "front")
            h->frontBall = sb;
          else
            h->backBall = sb;
          h->hasAQHBall = true;
        }
        // The tween writes into the ball through a raw pointer; the callbacks' copies of sb keep
        // the ball alive.
        ins.tween = pf::Tweens::to(
            sb.get(), {{&sb->asShootBallInsetPer, 1}}, kSlideSeconds, pf::Ease::Linear,
            [this, sb] { onUpdateInsetBall(sb); }, [this, sb] { onCompleteInsetBall(sb); });
      }
    }
  }
}

// One slide step: blends from the contact point to the slot beside the hit ball. Both ends are
// worked out anew each time because the chain may move during the slide.
void InGame::onUpdateInsetBall(const BallPtr& tar) {
  if (!tar || !tar->view) return;
  BallPtr h = tar->catchedBall.lock();
  if (!h || !h->view) return;
  const double p = tar->asShootBallInsetPer;
  // A rotation of 1.5 and contact angle of 0.5 stored 1.0; once the ball has turned to 1.7, the
  // contact angle is 0.7.
  const double beta = h->view->rotation - tar->asShootBallMemoryAngleChaWithCatchedBall;
  const double ox = h->x() + std::cos(beta) * Map::ballWidth;
  const double oy = h->y() + std::sin(beta) * Map::ballWidth;
  pf::Point target;
  double rot;
  if (tar->asShootBallIsBackOrFront == "front") {
    target = h->getNextBallPos();
    // The extra turn fades with the slide: 60 degrees at the start, 30 halfway, none at the end.
    rot = h->getNextBallRotation() - std::numbers::pi / 2 - std::numbers::pi / 3 * (1 - p);
  } else {
    target = h->getPrevBallPos();
    rot = h->getPrevBallRotation() - std::numbers::pi / 2 - std::numbers::pi / 3 * (1 - p);
  }
  tar->view->rotation = rot;
  // With ox at 100, the target at 140 and p at 0.25, x is 110.
  tar->view->x = ox + (target.x - ox) * p;
  tar->view->y = oy + (target.y - oy) * p;
  placeShadow(*tar);
  if (mgr) mgr->update(false);
  if (layer) layer->render();
}

// Ends a slide: the shot leaves both lists, is drawn once more at full progress, then joins the
// chain or is dropped.
void InGame::onCompleteInsetBall(const BallPtr& tar) {
  removeFromFlyingBalls(tar.get());
  std::erase_if(insertions, [&](const Insertion& ins) { return ins.ball == tar; });
  tar->asShootBallInsetPer = 1;
  onUpdateInsetBall(tar);

  BallPtr h = tar->catchedBall.lock();
  // Looked up now rather than at the catch, because the chain can change during the slide; -1
  // leads to the drop below.
  const int i = (h && mgr) ? mgr->ballIsInIndex(h.get()) : -1;
  const bool front = tar->asShootBallIsBackOrFront == "front";
  if (h) {
    if (front) {
      // If the hit ball is at index 5, a front shot takes 5 and pushes it to 6, while a back shot
      // takes 6.
      tar->toInsetID = i;
      tar->setPos(h->getPos() + Ball::idInWidReal);
    } else {
      tar->toInsetID = i + 1;
      tar->setPos(h->getPos() - Ball::idInWidReal);
    }
    // Clear only this shot's link: another shot may slide in on the other side.
    dropLink(*h, *tar);
  }
  if (h && !h->isDead && i >= 0 && mgr) {
    mgr->addBallAt(tar->toInsetID, tar);
    tar->asShootBallInsetPer = 0;
    tar->addedtoParent = true;
    placeShadow(*tar);
    pf::trace("inserted", {{"index", pf::jsonInt(tar->toInsetID)}});
  } else {
    // The hit ball died during the slide: the shot is lost.
    tar->removeFromParent();
    pf::trace("dropped");
  }
  // Falls back to the newest slide still pending, or null, which LevelView::shotsMoving reads as
  // no slide.
  if (currentInsetBall == tar) currentInsetBall = insertions.empty() ? nullptr : insertions.back().ball;
  if (mgr) mgr->update(false);
  if (layer) layer->render();
}

// Cancels a caught shot before it joins the chain. Does nothing if the ball has no pending
// insertion.
void InGame::dropInsertion(const BallPtr& b) {
  auto it =
      std::find_if(insertions.begin(), insertions.end(), [&](const Insertion& ins) { return ins.ball == b; });
  if (it == insertions.end()) return;
  // Stopped first, or its completion callback would still insert the ball. A slide that has not
  // begun has no tween to stop.
  if (it->tween) pf::Tweens::stop(it->tween);
  if (BallPtr h = b->catchedBall.lock()) {
    dropLink(*h, *b);
  }
  insertions.erase(it);
  if (currentInsetBall == b) currentInsetBall = insertions.empty() ? nullptr : insertions.back().ball;
  pf::trace("dropped");
}

void InGame::tryRemoveOutStageBalls() {
  for (;;) {
    auto it = std::find_if(flyingBalls.begin(), flyingBalls.end(),
                           [this](const BallPtr& b) { return !isInStage(*b); });
    if (it == flyingBalls.end()) return;
    // This copy keeps the ball alive once the list entry is erased. The search then restarts, as
    // erasing invalidates the iterator.
    BallPtr b = *it;
    flyingBalls.erase(it);
    b->removeFromParent();
    // A caught ball that left the area is lost too; its slide must not insert it.
    if (b->isCatched) dropInsertion(b);
  }
}

void InGame::removeFromFlyingBalls(const Ball* rb) {
  auto it =
      std::find_if(flyingBalls.begin(), flyingBalls.end(), [rb](const BallPtr& b) { return b.get() == rb; });
  if (it != flyingBalls.end()) flyingBalls.erase(it);
}

void InGame::removeFlyBallForPause() {
  // A caught ball is left alone so that its slide can finish. flyingBall is the shot
  // updateFlyingBalls handled last.
  if (!flyingBall || flyingBall->isCatched) return;
  flyingBall->removeFromParent();
  removeFromFlyingBalls(flyingBall.get());
  flyingBall.reset();
}

}  // namespace mv
