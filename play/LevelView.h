// What an onlooker of the level in play may read (the bot, tools): the
// chain's balls, the shooter and its balls, the track, the level's state and
// the controls a player could press. Read-only: acting on the level goes
// through the player's own input, never through this.
#pragma once

#include <optional>

#include "balls/InGameBase.h"
#include "level/TrackPoint.h"
#include "platform/Display.h"

namespace mv {

class InGame;
class MenuLink;
class ResultWindow;

class LevelView {
 public:
  explicit LevelView(const InGame& screen) : ig_(&screen) {}

  // The play screen shows, and whether a replay plays on it.
  bool shown() const;
  bool replaying() const;
  const LevelState& state() const;
  // A level is set up with a shooter, a chain list and a track of more than two points.
  bool hasLevel() const;

  // The chain, head first (empty before the first level).
  const BallList& chain() const;
  // A shot flies, or a caught ball still slides into the chain.
  bool shotsMoving() const;

  // The shooter's centre in ball-layer units; whether it takes a shot now.
  pf::Point shooterPos() const;
  bool shooterReady() const;
  // The ball the shooter fires next and the one waiting behind it (null if none).
  const Ball* readyBall() const;
  const Ball* waitingBall() const;

  // The level's track, and the point of the ball layer on the stage.
  const TrackArray& track() const;
  double layerScale() const;
  pf::Point toStage(pf::Point ballLayer) const;

  // The controls: the area a press fires from, the swap spot's centre on the
  // stage (when it is there), the result window and the main menu.
  const pf::Node* pressArea() const;
  std::optional<pf::Point> swapSpot() const;
  const ResultWindow* window() const;
  const MenuLink* menu() const;

 private:
  const InGame* ig_;
};

}  // namespace mv
