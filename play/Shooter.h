// The launcher inside the track: one image, a short recoil per shot, and a
// "shootaball" event for the play screen's shot handler.
#pragma once

#include <memory>

#include "balls/InGameBase.h"
#include "platform/Display.h"

namespace mv {

class Shooter : public pf::Node {
 public:
  Shooter();
  ~Shooter() override;

  // "shooter.png", centred on the origin.
  std::shared_ptr<pf::Bitmap> bm;
  // The image's x when at rest: minus half its width.
  double oriX = 0;
  // True while the shooter may fire; a press during the recoil is lost.
  bool shootAble = true;
  // The ball that will be loaded after the ready one; the play screen keeps
  // it and draws it behind the shooter.
  BallPtr tailBall;

  // Fires when ready: recoil, "shootaball" on this node, then not ready.
  void playShootAni();
  // Second half of the recoil: back to rest.
  void goOri();
  // End of the recoil: ready again.
  void onShootComplete();
  // Lets a recoil in progress finish while every other tween is paused.
  void resumeBitmapTweens();
};

}  // namespace mv
