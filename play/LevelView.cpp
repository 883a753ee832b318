/*
 * Reads the play screen through a pointer it does not own and caches nothing, so each answer holds
 * for the moment of the call. The screen must outlive the view, and returned references and raw
 * pointers give no ownership of what they point to. Callers need hasLevel to be true before using
 * track.
 */
#include "play/LevelView.h"

#include "balls/Ball.h"
#include "level/Map.h"
#include "play/InGame.h"
#include "play/Shooter.h"
#include "ui/ResultWindow.h"

namespace mv {

namespace {
// Lives as long as the program, so chain can return a reference even without a chain list.
const BallList kNoBalls;
}  // namespace

bool LevelView::shown() const { return ig_->visible; }

bool LevelView::replaying() const { return ig_->replaying(); }

const LevelState& LevelView::state() const { return ig_->state; }

bool LevelView::hasLevel() const {
  return ig_->shooter && ig_->chainBalls && ig_->current.track && ig_->current.track->size() > 2;
}

const BallList& LevelView::chain() const { return ig_->chainBalls ? *ig_->chainBalls : kNoBalls; }

bool LevelView::shotsMoving() const {
  if (!ig_->flyingBalls.empty() || ig_->currentInsetBall) return true;
  for (const auto& ins : ig_->insertions)
    if (ins.ball) return true;
  return false;
}

pf::Point LevelView::shooterPos() const {
  return ig_->shooter ? pf::Point{ig_->shooter->x, ig_->shooter->y} : pf::Point{};
}

bool LevelView::shooterReady() const { return ig_->shooter && ig_->shooter->shootAble; }

const Ball* LevelView::readyBall() const { return ig_->readyForShootBall.get(); }

const Ball* LevelView::waitingBall() const { return ig_->readyWaitBall.get(); }

// Dereferences the track unchecked; hasLevel tells whether there is one.
const TrackArray& LevelView::track() const { return *ig_->current.track; }

double LevelView::layerScale() const { return Map::layerScale; }

// Through the shooter's own container when it hangs on the stage.
pf::Point LevelView::toStage(pf::Point p) const {
  const pf::Node* layer = ig_->shooter ? ig_->shooter->parent() : nullptr;
  if (layer && layer->stage()) return layer->localToGlobal(p);
  return {p.x * Map::layerScale, p.y * Map::layerScale};
}

const pf::Node* LevelView::pressArea() const { return ig_->pressAreaMC.get(); }

std::optional<pf::Point> LevelView::swapSpot() const {
  const pf::Shape* spot = ig_->changeClip.get();
  // A spot that is off the stage has no stage position to report.
  if (!spot || !spot->stage()) return std::nullopt;
  const pf::Rect box = spot->contentBounds();
  // The box need not start at 0: x of -20 and width 40 give a centre of 0.
  return spot->localToGlobal({box.x + box.w / 2, box.y + box.h / 2});
}

const ResultWindow* LevelView::window() const { return ig_->popWin.get(); }

const MenuLink* LevelView::menu() const { return ig_->menu; }

}  // namespace mv
