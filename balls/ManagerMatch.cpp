// Insertion of shot balls, the run search, and the removal of matched runs
// with their points, counters, effects, bursts and fade-outs.
#include <algorithm>
#include <cmath>

#include "balls/Explosion.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "balls/Shine.h"
#include "level/Map.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "utils/Tools.h"

namespace mv {

namespace {
// Removes the first occurrence of a ball from the list; false if absent.
bool eraseFirst(BallList& arr, const Ball* b) {
  auto it = std::find_if(arr.begin(), arr.end(), [b](const BallPtr& p) { return p.get() == b; });
  if (it == arr.end()) return false;
  arr.erase(it);
  return true;
}
}  // namespace

void Manager::addBallAt(int index, BallPtr ball) {
  if (!ball) return;
  BallList& arr = *chainBalls;
  const int n = static_cast<int>(arr.size());
  // An index equal to n is allowed and appends behind the tail. Anything further out must be
  // clamped, because inserting at an iterator outside the list is undefined behaviour.
  if (index < 0 || index > n) {
    pf::log("balls: insertion index " + std::to_string(index) + " outside the chain of " + std::to_string(n) +
            "; clamped");
    index = std::clamp(index, 0, n);
  }
  // The ball must already have its position on the track: nothing here places it, and the run test
  // that follows compares positions as well as colours.
  arr.insert(arr.begin() + index, std::move(ball));
  checkComboAndTryRemove(index, false);
}

// Searches by address, not by colour or position, and gives -1 when the ball is no longer in the
// chain. tryBack relies on this to find its place again after a match has shortened the list.
int Manager::ballIsInIndex(const Ball* ball) const {
  const BallList& arr = *chainBalls;
  for (size_t i = 0; i < arr.size(); ++i)
    if (arr[i].get() == ball) return static_cast<int>(i);
  return -1;
}

std::vector<BallPtr> Manager::checkCombo(int index) const {
  std::vector<BallPtr> run;
  const BallList& arr = *chainBalls;
  const int n = static_cast<int>(arr.size());
  // An index outside the chain gives an empty run, which the caller counts as a miss.
  if (index < 0 || index >= n) return run;
  // A member needs the start ball's colour and a place less than 1 unit from where an unbroken row
  // would put it. With a ball length of 50 and the start at 1000, the second ball behind must lie
  // between 899 and 901. The result holds the start ball first, then those behind it, then those
  // in front.
  const Ball& start = *arr[static_cast<size_t>(index)];
  const double p = start.getPos();
  const int c = start.colorID;
  const double len = Ball::idInWidReal;
  // Every member is measured against the start ball, k ball lengths away.
  for (int j = index; j < n; ++j) {
    const BallPtr& b = arr[static_cast<size_t>(j)];
    if (b->colorID != c || std::abs(b->getPos() - (p - (j - index) * len)) >= 1) break;
    run.push_back(b);
  }
  for (int j = index - 1; j >= 0; --j) {
    const BallPtr& b = arr[static_cast<size_t>(j)];
    if (b->colorID != c || std::abs(b->getPos() - (p + (index - j) * len)) >= 1) break;
    run.push_back(b);
  }
  return run;
}

void Manager::checkComboAndTryRemove(int index, bool isAuto) {
  if (!ig) return;
  // The run is a copy that shares ownership, so its balls stay valid when a bomb glow erases balls
  // from the chain inside the loop below.
  const std::vector<BallPtr> run = checkCombo(index);
  const int n = static_cast<int>(run.size());
  if (n < 3) {
    scoring::countMiss(ig->state.streaks, isAuto);
    ig->onRunResult(n, isAuto, 0, 0);
    return;
  }

  // Must be raised before advanceProgress, which computes the bar from it.
  ig->state.ballMatchedNum += n;
  bool special = false;
  double midX = 0, midY = 0;
  for (int k = 0; k < n; ++k) {
    const BallPtr& ball = run[static_cast<size_t>(k)];
    // Overwritten for each ball, so the last one of the run remains. Once the chain is empty,
    // update passes this value to showClearBombs.
    posForBombs = static_cast<int>(std::trunc(ball->getPos()));
    // Set before the glow acts, so a bomb in this run passes over the members handled so far. The
    // ball itself keeps its place in the chain until its fade ends.
    ball->isDead = true;
    if (ball->dazzling && ball->dazzling->parent()) ball->dazzling->removeFromParent();
    // The run's points float up from its middle ball.
    if (k == n / 2) {
      // k equals n / 2 once per run, so the points are added once: 3 balls give 150 at k = 1, 4
      // balls give 200 at k = 2.
      midX = ball->x();
      midY = ball->y();
      // append, not "+" + string: GCC 12 at -O3 warns of a false overlap there.
      ig->showScoreAniText(std::string("+").append(std::to_string(scoring::runPoints(n))), ball->x(),
                           ball->y());
      ig->state.scoreThisLevel += scoring::runPoints(n);
    }
    // applyGlow stands on the left of the || so that it runs for every ball. The other way round,
    // the first glow found would keep the later ones from acting.
    special = applyGlow(ball) || special;
    // Only one ball of the run carries the flag, so its fade brings one updateReadyball call
    // instead of one per ball.
    if (k == 0) ball->forUpdateReadyBall = 1;
    fadeOut(ball);
  }
  advanceProgress();
  countRun(n, isAuto, special);
  ig->onRunResult(n, isAuto, midX, midY);
}

bool Manager::applyGlow(const BallPtr& ball) {
  auto glow = ball->shine.lock();
  if (!glow) return false;
  const std::string type = glow->type;
  glow->removeFromParent();
  pf::trace("effect", {{"type", pf::jsonString(type)}});
  if (type == "back") {
    forceBack(12);
    play("back");
  } else if (type == "hand") {
    slowDown();
    play("slow");
  } else if (type == "bomb") {
    auto ex = std::make_shared<Explosion>();
    ex->view->x = ball->x();
    ex->view->y = ball->y();
    if (ig->explosionLayer) ig->explosionLayer->addChild(ex->view);
    ex->start();
    play("ex");
    // The matched ball sits at the centre of its own blast. It is passed along to be spared there,
    // because it leaves by fading out instead.
    bomb(ball->x(), ball->y(), 100, ball.get());
  } else {
    pf::log("balls: glow of unknown type '" + type + "' matched; no effect");
  }
  return true;
}

void Manager::fadeOut(const BallPtr& ball) {
  auto ex = Pool::takeAEx(ball->colorID);
  if (ig->explosionLayer) ig->explosionLayer->addChild(ex->view);
  ig->explosions.push_back(ex);
  ex->view->x = ball->x();
  ex->view->y = ball->y();
  ex->view->play();
  ball->exBall = ex;

  if (!ball->view) return;
  ball->view->alpha = 1;
  // The callbacks hold the ball, so it lives until its fade ends even
  // after it has left the chain list.
  auto id = std::make_shared<pf::TweenId>(0);
  *id = pf::Tweens::to(
      ball->view.get(), {{&ball->view->alpha, 0}}, 0.1, pf::Ease::Linear,
      [this, ball] { onFadeBallUpdate(*ball); },
      [this, ball, id] {
        // The tween's id is known only after Tweens::to has returned, so this callback reads it
        // through a shared cell that is filled then.
        std::erase(fadeTweens_, *id);
        onFadeBallComplete(ball);
      },
      false);
  fadeTweens_.push_back(*id);
}

void Manager::advanceProgress() {
  // The bar fills when half the level's balls have been matched.
  const double per = scoring::progress(ig->state.ballMatchedNum, level_->totalBallNum);
  ig->setBarPer(per);
  pf::trace("progress", {{"per", pf::jsonNumber(per)}});
  if (per == 1) ig->dazzling();
}

void Manager::countRun(int n, bool isAuto, bool special) {
  // Comes before the sound is chosen, because the combo sounds follow the new count: the first
  // collision run plays "combo1", the third and later ones "combo3".
  scoring::countRun(ig->state.streaks, isAuto);
  // A glow's own sound stands for the run.
  if (!special) {
    if (!isAuto)
      play("match");
    else
      play(ig->state.streaks.combo <= 1 ? "combo1" : ig->state.streaks.combo == 2 ? "combo2" : "combo3");
  }
  pf::trace("run", {{"size", pf::jsonInt(n)},
                    {"points", pf::jsonInt(scoring::runPoints(n))},
                    {"chain", pf::jsonInt(ig->state.streaks.chain)},
                    {"combo", pf::jsonInt(ig->state.streaks.combo)},
                    {"collision", pf::jsonBool(isAuto)}});
}

void Manager::bomb(double x, double y, double radius, const Ball* bombBall) {
  BallList& arr = *chainBalls;
  // Victims are collected first and erased afterwards, since erasing inside the loop over the
  // chain would invalidate its iterators. They leave at once, without a fade, and add nothing to
  // the points or the matched count here.
  std::vector<BallPtr> victims;
  for (const BallPtr& b : arr) {
    if (b.get() == bombBall || b->isDead || !b->view || !b->view->visible) continue;
    if (!Tools::isInEffect(x, y, b->x(), b->y(), radius)) continue;
    b->isDead = true;
    victims.push_back(b);
  }
  for (const BallPtr& v : victims) {
    eraseFirst(arr, v.get());
    v->removeFromParent();
  }
  pf::trace("bomb", {{"victims", pf::jsonInt(static_cast<std::int64_t>(victims.size()))}});
}

// The burst is moved along on each tween step, because the ball keeps its place in the chain, and
// may still move with it, while it fades.
void Manager::onFadeBallUpdate(Ball& ball) {
  if (auto ex = ball.exBall.lock(); ex && ex->view) {
    ex->view->x = ball.x();
    ex->view->y = ball.y();
  }
  if (ball.shadow && ball.view) ball.shadow->alpha = ball.view->alpha;
}

void Manager::onFadeBallComplete(const BallPtr& ball) {
  if (!ball) return;
  // Only now does the run's gap open for the balls around it. A ball that a bomb has already
  // erased is simply not found.
  eraseFirst(*chainBalls, ball.get());
  ball->removeFromParent();
  if (!ig) return;
  // Runs after the erase, so the colours are taken from a chain without this ball, and before
  // updateReadyball.
  ig->updateUseAbleColorArrByArray(*chainBalls);
  if (ball->forUpdateReadyBall == 1) {
    ig->updateReadyball();
    ball->forUpdateReadyBall = 0;
  }
}

}  // namespace mv
