// The chain's motion: push from the tail, magnetism and knock-back,
// force-back, slow-down, danger levels, the roll-in and the run-out.
#include <algorithm>
#include <cmath>

#include "balls/Manager.h"
#include "level/Map.h"
#include "platform/Log.h"

namespace mv {

namespace {
// Touching is decided on sums of reals; this absorbs their rounding.
constexpr double kTouch = 1e-9;
// How near (in track units) to one past the vortex counts as arrived.
constexpr double kArrive = 20;

// Moves value a fraction of the way to goal, snapping within snap.
double ease(double value, double goal, double fraction, double snap) {
  // From 1.5 toward 0.45 with fraction 0.2, the first step gives 1.29. Steps of a fraction alone
  // would keep closing in without landing, so the snap makes the value equal the goal, which
  // update tests for with !=.
  value += (goal - value) * fraction;
  return std::abs(value - goal) < snap ? goal : value;
}
}  // namespace

Manager::Manager(std::shared_ptr<BallList> balls, const CurrentLevel& level)
    : chainBalls(std::move(balls)), level_(&level) {
  // The other methods use chainBalls without a null test, so a missing list is replaced by an
  // empty one.
  if (!chainBalls) chainBalls = std::make_shared<BallList>();
  if (!chainBalls->empty()) first = chainBalls->front();
}

// The tween callbacks capture this manager, so none of them may run after it is gone.
Manager::~Manager() {
  if (crisisTween) pf::Tweens::stop(crisisTween);
  for (pf::TweenId id : fadeTweens_) pf::Tweens::stop(id);
}

void Manager::play(const char* id) {
  if (ig) ig->playChainSound(id);
}

void Manager::stopSnd(const char* id) {
  if (ig) ig->stopChainSound(id);
}

// One step: knock-backs first, then the push from the tail, then the force-back from the head, and
// last the speeds for the next step and the tests for the end. With move false the chain is still
// laid out and its danger level worked out, but speeds, timers and end tests stand still.
void Manager::update(bool move) {
  if (!ig) {
    static bool logged = false;
    if (!logged) pf::log("balls: chain manager stepped without a play screen; ignored");
    logged = true;
    return;
  }
  BallList& arr = *chainBalls;
  if (!arr.empty()) {
    if (!ig->state.gameIsOver) tryBack(move);
    // The list is tested again because a bomb matched inside tryBack can empty it.
    if (!arr.empty()) forward(move);
    if (!ig->state.gameIsOver && !arr.empty()) doForceBack(move);
  }
  if (!move) return;

  if (!ig->state.gameIsOver) {
    // Speed falls in a straight line here. If rollInReach gives 1, going from 32 to below 1.5
    // takes 68 steps of 0.45, and the easing in the other branch then settles the rest.
    if (currentSpeed > moveSpeed) {
      // Roll-in (and the drop to a slow-down's speed): brake once the head
      // that started the level has passed the roll-to point.
      if (first && first->getPos() > level_->rollToPos)
        currentSpeed -= 0.45 / rollInReach(level_->difficulty, level_->number);
    } else {
      if (!ig->state.rollingSoundStopped) {
        stopSnd("roll");
        ig->state.rollingSoundStopped = true;
      }
      slowDownTime -= 1;
      moveSpeed = ease(moveSpeed, slowDownTime > 0 ? slowSpeed : standardSpeed, 0.2, 0.01);
      backTime -= 1;
      // Clearing only the goal lets the pull fade out: from 1 it goes 0.5, 0.25, 0.125 and then
      // snaps to 0.
      if (backTime < 0) forceBackSpeed = 0;
      currentForceBackSpeed = ease(currentForceBackSpeed, forceBackSpeed, 0.5, 0.1);
      if (!lastBallIsLinkedWithFirstBall || currentForceBackSpeed <= 0) {
        if (currentSpeed != moveSpeed) {
          // After a knock-back delay starts at -20, so twenty counts leave the speed at 0 and the
          // twenty-first lets it ease up again.
          ++delay;
          if (delay > 0) {
            currentSpeed = ease(currentSpeed, moveSpeed, 0.2, 0.01);
            if (currentSpeed < 0) currentSpeed = 0;
          }
        }
      } else {
        // The whole chain touches and is being pulled back from the head.
        currentSpeed = 0;
      }
    }
  } else {
    // The run-out gains 0.5 per step: from 1.5 it reaches 32 after 61 steps. lostControl makes the
    // sound start only once.
    if (currentSpeed < rollSpeed) currentSpeed += 0.5;
    if (!ig->state.lostControl) {
      ig->state.lostControl = true;
      play("roll");
    }
  }

  if (!arr.empty()) {
    // The head coming near the vortex loses the level, but showGameOver waits until the tail gets
    // there too. On a track of 10000 points both tests pass beyond 9981.
    const double end = static_cast<double>(trackLength()) + 1;
    // Reached or passed: a ball can never slip by the vortex unnoticed.
    if (arr.front()->getPos() > end - kArrive && !ig->state.gameIsOver) ig->state.gameIsOver = true;
    if (arr.back()->getPos() > end - kArrive) {
      ig->showGameOver();
      stopSnd("roll");
    }
    ig->warning(arr.front()->getPos() + Ball::idInWidReal);
  } else {
    ig->showClearBombs(posForBombs);
  }
}

int Manager::crisisFor(double pos) const {
  const size_t n = trackLength();
  // Without a track there is no ratio to form, so the present level is kept. Otherwise each limit
  // belongs to the lower level: on 10000 points, 3000 gives 0 and 3001 gives 1.
  if (n == 0) return crisis;
  const double ratio = pos / static_cast<double>(n);
  if (ratio <= 0.3) return 0;
  if (ratio <= 0.7) return 1;
  if (ratio <= 0.8) return 2;
  return 3;
}

void Manager::forward(bool move) {
  BallList& arr = *chainBalls;
  if (arr.empty()) return;
  Ball& tail = *arr.back();
  // Only the tail is driven. After a loss the danger factor is left out, so a low one cannot hold
  // back the run-out.
  if (move)
    tail.setPos(tail.getPos() + (ig && ig->state.gameIsOver ? currentSpeed : currentSpeed * crisisSpeed));

  bool gapSeen = false;
  // Goes from tail to head so that each ball is tested against the final place of the one behind
  // it. A ball moves only when it is touched, so parts in front of a gap stand still.
  for (int i = static_cast<int>(arr.size()) - 2; i >= 0; --i) {
    Ball& b = *arr[static_cast<size_t>(i)];
    const Ball& behind = *arr[static_cast<size_t>(i) + 1];
    // Top is a ball's rear edge and bottom its leading edge. If balls reach 25 to each side, those
    // at 1000 and 950 both have an edge at 975 and the gap is 0.
    const double gap = b.getTopPos() - behind.getBottomPos();
    // An open gap arms the hit sound, and the contact below plays it and disarms it, so one
    // closing sounds once.
    if (gap > 0.1) b.shouldPlaySnd = b.backBall.expired();
    if (gap <= kTouch) {
      b.setPos(behind.getBottomPos() + b.getTopWidth());
      if (b.shouldPlaySnd && !b.isDead) {
        play("hit");
        b.shouldPlaySnd = false;
      }
    } else if (!gapSeen) {
      // The part in front of the gap nearest the tail sets the danger.
      gapSeen = true;
      crisis = crisisFor(b.getPos());
    }
  }
  if (!gapSeen) crisis = crisisFor(arr.front()->getPos());

  if (crisis != memoryCrisis) {
    // One factor per danger level: 1.2 hurries a chain far from the vortex, 0.3 slows one close to
    // it. Before bandFactor, a speed of 1.5 becomes 1.8 or 0.45.
    static constexpr double kTargets[] = {1.2, 1, 0.5, 0.3};
    if (crisisTween) pf::Tweens::stop(crisisTween);
    crisisTween = 0;
    tcstObj = std::make_shared<TcstObj>();
    // The tween starts from the factor now in force, so the chain's speed does not jump when the
    // level changes.
    tcstObj->num = crisisSpeed;
    const int band = std::clamp(crisis, 0, 3);
    tweenCrisisSpeedTo(kTargets[band] * bandFactor(level_->difficulty, band, level_->number));
    memoryCrisis = crisis;
  }
}

void Manager::tweenCrisisSpeedTo(double target) {
  if (crisisTween) pf::Tweens::stop(crisisTween);
  if (!tcstObj) {
    tcstObj = std::make_shared<TcstObj>();
    tcstObj->num = crisisSpeed;
  }
  // The callbacks share ownership of the object, so the number the tween writes to stays alive
  // even after tcstObj is replaced.
  auto obj = tcstObj;
  crisisTween = pf::Tweens::to(
      obj.get(), {{&obj->num, target}}, 2, pf::Ease::Linear, [this, obj] { onUpdateSpeed(); },
      [this, obj] {
        onUpdateSpeed();
        crisisTween = 0;
      },
      true);
}

void Manager::onUpdateSpeed() {
  if (tcstObj) crisisSpeed = tcstObj->num;
}

int Manager::lineStartIndex(int index) const {
  const BallList& arr = *chainBalls;
  int k = index;
  while (k - 1 >= 0 &&
         arr[static_cast<size_t>(k - 1)]->getTopPos() - arr[static_cast<size_t>(k)]->getBottomPos() < 0.5)
    --k;
  return k;
}

std::vector<BallPtr> Manager::findBallsLinedWidthAInID(int index) const {
  std::vector<BallPtr> out;
  const BallList& arr = *chainBalls;
  if (index < 0 || index >= static_cast<int>(arr.size())) return out;
  for (int j = index - 1, k = lineStartIndex(index); j >= k; --j) out.push_back(arr[static_cast<size_t>(j)]);
  return out;
}

std::optional<Manager::Receiver> Manager::findTheBallHasSpace(int startIndex) const {
  const BallList& arr = *chainBalls;
  const int n = static_cast<int>(arr.size());
  if (startIndex < 0) startIndex = 0;
  // Searches toward the tail for the end of the touching run. The tail always qualifies, so only a
  // start index past the end of the list finds nothing. Starting at 5 and stopping at 7 gives
  // walked = 3.
  for (int j = startIndex; j < n; ++j) {
    const bool isTail = j == n - 1;
    if (isTail ||
        arr[static_cast<size_t>(j)]->getTopPos() - arr[static_cast<size_t>(j) + 1]->getBottomPos() >= 0.5)
      return Receiver{arr[static_cast<size_t>(j)], j - startIndex + 1};
  }
  pf::log("balls: no ball with a gap found to pass the force to");
  return std::nullopt;
}

void Manager::rollBack(int index) {
  BallList& arr = *chainBalls;
  // The run must be found before the ball moves, because the move itself opens a gap to the ball
  // in front and would cut the run off.
  const int k = lineStartIndex(index);
  Ball& b = *arr[static_cast<size_t>(index)];
  b.setPos(b.getPos() - b.goBackSpeed);
  for (int j = index - 1; j >= k; --j) {
    Ball& r = *arr[static_cast<size_t>(j)];
    r.setPos(arr[static_cast<size_t>(j) + 1]->getBottomPos() + r.getTopWidth());
  }
}

void Manager::tryBack(bool move) {
  if (!move) return;
  BallList& arr = *chainBalls;
  if (arr.empty()) return;

  for (int i = static_cast<int>(arr.size()) - 2; i >= 0; --i) {
    if (i + 1 >= static_cast<int>(arr.size())) {
      // A bomb in a collision match shortened the list under us.
      i = static_cast<int>(arr.size()) - 1;
      continue;
    }
    // Holds a share of the ball, since the match below may drop it from the chain while it is
    // still needed.
    BallPtr b = arr[static_cast<size_t>(i)];
    const Ball& behind = *arr[static_cast<size_t>(i) + 1];
    const double gap = b->getTopPos() - behind.getBottomPos();
    if (gap > 0.2) {
      if (b->colorID == behind.colorID) {
        // Magnetism: same colours across a gap pull the front part back.
        if (b->goBackSpeed == 0) b->goBackSpeed = 0.4;
        b->goBackSpeed = std::min(b->goBackSpeed * magnetism, maxBackSpeed);
      } else if (b->goBackSpeed > 0.1) {
        b->goBackSpeed *= friction;
      } else {
        b->goBackSpeed = 0;
      }
    } else if (b->goBackSpeed > 0) {
      // Rolled into the part behind: pass the speed on and test the joint.
      const bool sliding = behind.hasAQHBall;
      // The speed goes to the rearmost ball of the run behind, because rollBack moves a ball
      // together with the balls touching it in front. This comes before the match test, which may
      // change the list.
      if (auto r = findTheBallHasSpace(i + 1)) {
        r->ball->goBackSpeed = b->goBackSpeed;
        if (!sliding) checkComboAndTryRemove(i, true);
      }
      b->goBackSpeed = 0;
      const int now = ballIsInIndex(b.get());
      if (now < 0) {
        // The ball itself was bombed away. The index is limited to the new size, and the loop's
        // own decrement then brings it back inside the list.
        i = std::min(i, static_cast<int>(arr.size()));
        continue;
      }
      i = now;
    }
    if (b->goBackSpeed > 0) rollBack(i);
  }

  if (arr.empty()) return;
  // The tail has no ball behind it to be compared with, so the loop leaves it out and its
  // knock-back is handled here.
  Ball& tail = *arr.back();
  if (tail.goBackSpeed > 0) {
    // A knock-back reaching the tail stops the push for 20 steps.
    if (currentSpeed > 0) {
      currentSpeed = 0;
      delay = -20;
    }
    rollBack(static_cast<int>(arr.size()) - 1);
    if (tail.goBackSpeed > 0.1)
      tail.goBackSpeed *= friction;
    else
      tail.goBackSpeed = 0;
  }
}

void Manager::doForceBack(bool move) {
  BallList& arr = *chainBalls;
  if (arr.empty()) return;
  // The head is pulled back and pushes each ball it touches, front to back, until the first gap.
  // Only a walk that gets as far as the tail sets the linked flag, on which update stops the
  // tail's push.
  if (move) arr.front()->setPos(arr.front()->getPos() - currentForceBackSpeed);
  const size_t n = arr.size();
  for (size_t i = 1; i < n; ++i) {
    Ball& b = *arr[i];
    const double frontTop = arr[i - 1]->getTopPos();
    if (b.getBottomPos() >= frontTop - kTouch) {
      b.setPos(frontTop - b.getBottomWidth());
      if (i == n - 1) lastBallIsLinkedWithFirstBall = true;
    } else {
      lastBallIsLinkedWithFirstBall = false;
      break;
    }
  }
}

void Manager::forceBack(double seconds, double speed) {
  // Replaces the time left instead of adding to it, so a second force-back restarts the first.
  // update does the counting and the easing.
  backTime = seconds * frameRate;
  forceBackSpeed = speed;
}

void Manager::slowDown(double seconds) { slowDownTime = seconds * 60; }

}  // namespace mv
