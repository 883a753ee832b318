// The play screen's side of its read-outs and aim guide: what they are told
// at a level's start, every frame and after every match test.
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "level/Map.h"
#include "play/Callouts.h"
#include "play/FirstHint.h"
#include "play/InGame.h"
#include "play/PowBar.h"
#include "play/Shooter.h"

namespace mv {

// Passes the play screen's state to the read-outs and the aim guide, which do the showing. A level
// start gives the read-outs the places taken by the track, shooter, bar and pause button; later
// calls bring the level number, the score and the results of runs. The guide and the aim line
// handed over with a run's result both work from theta() and the current chain.
ReadOuts::Clearance InGame::hudClearance() const {
  ReadOuts::Clearance c;
  c.track = current.track.get();
  c.layerScale = Map::layerScale;
  if (shooter) {
    c.hasShooter = true;
    c.shooterX = shooter->x;
    c.shooterY = shooter->y;
    c.shooterReach = shooterWaitBallR + Map::ballWidth;
  }
  c.bar = barClip ? barClip->boundsInParent() : pf::Rect{0, 0, 0, 0};
  // A missing button counts as an empty rectangle at the right edge, a missing bar as one at the
  // left.
  c.pause = pauseButton ? pauseButton->boundsInParent() : pf::Rect{DeviceProfile::gameWidth, 0, 0, 0};
  return c;
}

void InGame::startReadOuts() {
  if (readOuts_) {
    // Normal says nothing, as the game always did; the others name themselves.
    readOuts_->setDifficultyTag(difficultyCaption());
    readOuts_->startLevel(hudClearance(), state.number, hudScore());
  }
  updateAimGuide();
  if (firstHint) firstHint->levelStarted(replaying());
}

// A level's points join totalScore only when it is won, so the running ones are added here: 5000
// and 300 show as 5300.
int InGame::hudScore() const { return totalScore + state.scoreThisLevel; }

void InGame::updateHud() {
  if (readOuts_) readOuts_->update(state.number, hudScore());
}

void InGame::updateLevelBanner(double progress) {
  if (readOuts_) readOuts_->updateBanner(state.number, progress);
}

void InGame::onRunResult(int size, bool isAuto, double x, double y) {
  std::vector<pf::Rect> keepClear;
  if (shooter)
    Callouts::addAimLine(&keepClear, {shooter->x, shooter->y}, aimTarget(), Map::ballWidth, shooterWaitBallR);
  if (readOuts_)
    readOuts_->runResult(size, isAuto, state.streaks.combo, x, y, floatingTextLayer.get(), keepClear);
}

std::optional<pf::Point> InGame::aimTarget(std::vector<pf::Point>* path) const {
  if (!shooter || !chainBalls) return std::nullopt;
  return AimGuide::target(shooter->x, shooter->y, theta(), *chainBalls, trackLastIndex(), path);
}

void InGame::updateAimGuide() {
  if (!aimGuide_ || !shooter) return;
  // Tested again on every unpaused frame, so the guide goes as soon as one condition fails, such
  // as no ball being ready.
  const bool want = PlayerSettings::aimGuide() && state.rollingSoundStopped && !state.gameIsOver &&
                    readyForShootBall && chainBalls && !chainBalls->empty();
  if (want)
    aimGuide_->show(shooter->x, shooter->y, theta(), *chainBalls, trackLastIndex());
  else
    aimGuide_->hide();
}

double InGame::trackLastIndex() const { return current.lastIndex(); }

}  // namespace mv
