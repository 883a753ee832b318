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
  explicit Manager(std::shared_ptr<BallList> balls);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  std::shared_ptr<BallList> ballsArr;  // the play screen's list, changed in place
  InGameBase* ig = nullptr;
  BallPtr first;  // the head at construction; ends the roll-in

  double rollSpeed = 32;
  double biaoZhunSpeed = 1.5;  // standard speed
  double slowSpeed = 1.5 * 0.3;
  double moveSpeed = 1.5;
  double currentSpeed = 32;
  int delay = 0;
  int crisis = 1;
  int memoryCrisis = 1;
  double crisisSpeed = 1;
  struct TcstObj {
    double num = 0;
  };
  std::shared_ptr<TcstObj> tcstObj;
  pf::TweenId crisisTween = 0;
  double magnetism = 1.2;
  double friction = 0.68;
  double maxBackSpeed = 24;
  double slowDownTime = 0;
  double backTime = 0;
  int frameRate = 42;
  double forceBackSpeed = 0;
  double currentForceBackSpeed = 0;
  bool lastBallIsLinkedWidthFirstBall = false;
  int posForBombs = 0;

  // Motion.
  void update(bool move = true);
  void forceBack(double seconds = 20, double speed = 1);
  void slowDown(double seconds = 12);
  void tweenCrsisSpeedTo(double target);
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
  void bomb(double x, double y, double radius, const Ball* bombBall);
  void onFadeBallUpdate(Ball& ball);
  void onFadeBallComplete(const BallPtr& ball);

 private:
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
