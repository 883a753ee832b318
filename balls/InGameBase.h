// What the ball and the chain manager reach on the play screen: its shared
// fields and the calls back into it. InGame derives from this; tests stand in
// for it with a small fake.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "balls/LevelState.h"
#include "platform/SpriteSheet.h"
#include "platform/Store.h"

namespace mv {

class Ball;
class BurstClip;
using BallPtr = std::shared_ptr<Ball>;
using BallList = std::vector<BallPtr>;

class InGameBase {
 public:
  virtual ~InGameBase() = default;

  // Where the level stands and what it has counted, shared with the chain
  // manager; replaced whole at every level start.
  LevelState state;
  // Effect group of the ball layer and the burst clips to remove when done.
  pf::SLGroupPtr explosionLayer;
  std::vector<std::shared_ptr<BurstClip>> explosions;

  // Calls from the chain manager.
  virtual void showGameOver() = 0;
  virtual void warning(double startPos) = 0;
  virtual void showClearBombs(double startPos) = 0;
  virtual void showScoreAniText(const std::string& str, double posX, double posY) = 0;
  virtual void setBarPer(double per) = 0;  // barClip's setPer(per)
  virtual void dazzling() = 0;
  virtual void updateUseAbleColorArrByArray(const BallList& arr) = 0;
  virtual void updateReadyball() = 0;
  // After every match test, once the counters are updated: the run's size
  // (below 3: nothing was removed), whether a closing gap caused it, and
  // where its middle ball stood. For the play screen's callouts.
  virtual void onRunResult(int /*size*/, bool /*isAuto*/, double /*x*/, double /*y*/) {}

  // Sounds of the chain (hit, roll, match, combos, specials). The defaults
  // go to SoundManager; tests listen here.
  virtual void playChainSound(const std::string& id);
  virtual void stopChainSound(const std::string& id);
};

}  // namespace mv
