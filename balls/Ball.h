// One coloured ball: in the chain (placed by its position along the track),
// in the shooter, or in flight.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "balls/InGameBase.h"
#include "level/CurrentLevel.h"
#include "platform/Display.h"
#include "platform/SpriteSheet.h"

namespace mv {

class Shine;
class BurstClip;

class Ball : public std::enable_shared_from_this<Ball> {
 public:
  static constexpr double flyingSpeed = 16;        // ball-layer units per frame
  static constexpr int idInWidReal = 50;           // ballWidth / speed: one ball along the track
  static const double idInWid;                     // 50: offset of a neighbour's slot
  static const double oneFrameLength;              // 50 * pi / 120 per rolling frame step
  static const std::array<std::string, 6> colors;  // atlas names of colour ids 1..6

  Ball() = default;
  Ball(const Ball&) = delete;
  Ball& operator=(const Ball&) = delete;
  ~Ball();

  // Identity and drawing.
  int colorID = 1;
  std::string type = "normal";
  pf::SLClipPtr view;  // also called ani
  std::shared_ptr<pf::SLSprite> shadow;
  std::shared_ptr<pf::SLSprite> dazzling;
  // Links to other objects never own them: the level's glow list owns the
  // glows, the burst list the bursts, the chain list and the shots the balls.
  // A link to something gone reads as empty.
  std::weak_ptr<Shine> shine;       // the glow marking a special ball
  std::weak_ptr<BurstClip> exBall;  // the burst covering the fading ball
  bool addedtoParent = false;
  int oriFrame = 1;
  // The level whose track the ball stands on (set by its pool; null: none).
  const CurrentLevel* level = nullptr;

  // Chain state.
  double _pos = 0;
  double goBackSpeed = 0;
  bool shouldPlaySnd = false;
  bool isDead = false;
  int forUpdateReadyBall = 0;

  // Shot state.
  double spx = 0, spy = 0;
  bool isCatched = false;
  std::weak_ptr<Ball> catchedBall;       // the chain ball it hit
  std::string asShootBallIsBackOrFront;  // "front" or "back"
  double asShootBallMemoryAngleChaWithCatchedBall = 0;
  double asShootBallInsetPer = 1;
  bool inseted = false;
  int toInsetID = 0;

  // Insertion links held by the hit chain ball.
  std::weak_ptr<Ball> frontBall;  // shot going in front of this ball
  std::weak_ptr<Ball> backBall;   // shot going in behind this ball
  bool hasAQHBall = false;

  // Makes the view, shadow and dazzle sprite (the pool puts the last two
  // into its groups of the ball layer).
  void setColor(int colorID);
  void setPos(double p);
  double getPos() const { return _pos; }

  int getWidth() const;
  double getWidthHalf() const;
  double getTopPos() const;
  double getBottomPos() const;
  double getTopWidth() const;
  double getBottomWidth() const;
  pf::Point getNextBallPos() const;
  double getNextBallRotation() const;
  pf::Point getPrevBallPos() const;
  double getPrevBallRotation() const;
  // Screen position of the view's centre (ball-layer units).
  double x() const { return view ? view->x : 0; }
  double y() const { return view ? view->y : 0; }
  // Takes view, shadow, glow view and dazzle sprite off their groups.
  void removeFromParent();

  // The atlas to draw from: the given one, or (with one log line naming
  // what) an empty atlas, so a missing atlas draws nothing but never crashes.
  static std::shared_ptr<pf::Atlas> atlasOr(const std::shared_ptr<pf::Atlas>& atlas, const char* what);

 private:
  int frameShown_ = -1;  // the rolling frame last set, to skip setting it again
};

// The edge queries run for every ball several times a frame: kept inline.
inline int Ball::getWidth() const { return idInWidReal; }
inline double Ball::getWidthHalf() const { return idInWidReal * 0.5; }
inline double Ball::getTopWidth() const {
  double w = getWidthHalf();
  if (hasAQHBall)
    if (auto h = backBall.lock()) w += h->asShootBallInsetPer * idInWidReal;
  return w;
}
inline double Ball::getBottomWidth() const {
  double w = getWidthHalf();
  if (hasAQHBall)
    if (auto q = frontBall.lock()) w += q->asShootBallInsetPer * idInWidReal;
  return w;
}
inline double Ball::getTopPos() const { return _pos - getTopWidth(); }
inline double Ball::getBottomPos() const { return _pos + getBottomWidth(); }

}  // namespace mv
