// The chain manager: motion of the chain (push from the tail, magnetism,
// force-back, slow-down, danger levels, loss) in ManagerMotion.cpp, and
// insertion, matching and removal in ManagerMatch.cpp.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "balls/Ball.h"
#include "balls/InGameBase.h"
#include "platform/Tween.h"

namespace mv {

class Manager {
 public:
  // The chain of balls on the level's track (level outlives the manager).
  Manager(std::shared_ptr<BallList> balls, const CurrentLevel& level);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  std::shared_ptr<BallList> chainBalls;  // the play screen's list, changed in place
  InGameBase* ig = nullptr;
  BallPtr first;  // the head at construction; ends the roll-in

  // Tuning of the chain's motion. Speeds are track units (one sampled point,
  // a ball is 50) per 60 Hz frame; the values are the game's design, tuned by
  // hand for the 130-ball chain.
  double rollSpeed = 32;         // roll-in speed, and the run-out's limit after a loss
  double standardSpeed = 1.5;    // standard speed during play
  double slowSpeed = 1.5 * 0.3;  // speed during a slow-down: 30% of the standard
  double moveSpeed = 1.5;        // speed aimed at, easing between slowSpeed and standardSpeed
  double currentSpeed = 32;      // speed of the tail this frame, before the danger factor
  int delay = 0;                 // frames before currentSpeed eases back after a knock-back
  int crisis = 1;                // danger level 0..3, from how far along the chain is
  int memoryCrisis = 1;          // the danger level the last speed tween was started for
  double crisisSpeed = 1;        // factor on currentSpeed, tweened per danger level over 2 s
  struct TcstObj {
    double num = 0;
  };
  std::shared_ptr<TcstObj> tcstObj;  // target of the danger-speed tween, new for each tween
  pf::TweenId crisisTween = 0;
  double magnetism = 1.2;    // per-frame growth factor of a pulled ball's back speed
  double friction = 0.68;    // per-frame decay factor of an unpulled back speed
  double maxBackSpeed = 24;  // limit of a pulled ball's back speed, units per frame
  double slowDownTime = 0;   // frames of slow-down left (a "hand" ball gives 720: 12 s)
  double backTime = 0;       // frames of force-back left (a "back" ball gives 504)
  // Frames per second that turn a force-back's seconds into frames: 42, not
  // 60, so a 12 s force-back lasts 504 frames (8.4 s) as designed.
  int frameRate = 42;
  double forceBackSpeed = 0;                   // the head's back speed aimed at during a force-back
  double currentForceBackSpeed = 0;            // the head's back speed this frame, easing toward it
  bool lastBallIsLinkedWithFirstBall = false;  // the chain touched head to tail on the last force-back pass
  int posForBombs = 0;                         // truncated position of the ball matched last

  // Motion.
  void update(bool move = true);
  void forceBack(double seconds = 20, double speed = 1);
  void slowDown(double seconds = 12);
  void tweenCrisisSpeedTo(double target);
  void onUpdateSpeed();
  void tryBack(bool move);
  void forward(bool move);
  void doForceBack(bool move);
  std::vector<BallPtr> findBallsLinedWidthAInID(int index) const;
  struct Receiver {
    BallPtr ball;
    int walked = 0;
  };
  std::optional<Receiver> findTheBallHasSpace(int startIndex) const;
  // The danger level for a position (0..3).
  int crisisFor(double pos) const;

  // Insertion, matching and removal.
  void addBallAt(int index, BallPtr ball);
  int ballIsInIndex(const Ball* ball) const;
  std::vector<BallPtr> checkCombo(int index) const;
  void checkComboAndTryRemove(int index, bool isAuto = false);
  // The steps of a removal: a matched ball's glow acts (true if it had one),
  // the ball fades under its burst, the bar advances, the run is counted.
  bool applyGlow(const BallPtr& ball);
  void fadeOut(const BallPtr& ball);
  void advanceProgress();
  void countRun(int n, bool isAuto, bool special);
  void bomb(double x, double y, double radius, const Ball* bombBall);
  void onFadeBallUpdate(Ball& ball);
  void onFadeBallComplete(const BallPtr& ball);

 private:
  const CurrentLevel* level_;
  size_t trackLength() const { return level_->track ? level_->track->size() : 0; }
  // Lowest index of the touching run in front of index (index itself if none).
  int lineStartIndex(int index) const;
  // Moves the ball at index back by its goBackSpeed and lays its run in front.
  void rollBack(int index);
  void play(const char* id);
  void stopSnd(const char* id);
  // Fade-outs still running; stopped with the manager, as they call back into it.
  std::vector<pf::TweenId> fadeTweens_;
};

}  // namespace mv
