// One level thumbnail of the stage selector: the level's picture as a
// button, with a darkening overlay and a padlock while the level is locked,
// and a tick with the best score once the level is cleared.
#pragma once

#include <memory>

#include "platform/Display.h"

namespace mv {

class ThumbBTN : public pf::Node {
 public:
  // Wraps the given button; created locked.
  explicit ThumbBTN(std::shared_ptr<pf::Button> img);
  // true shows the padlock and the overlay, false hides both.
  void setLock(bool l);
  // A cleared level's mark: a tick and the best score (below 0: the tick
  // alone); cleared false takes the mark away.
  void setCleared(bool cleared, int best);
  // A tap on a locked thumbnail: it shakes for a moment (stepShake per frame).
  void shake();
  void stepShake();
  static constexpr int kShakeFrames = 20;
  int shakeFrames = 0;
  double homeX = 0;

  std::shared_ptr<pf::Button> btn;
  std::shared_ptr<pf::Shape> darkClip;
  std::shared_ptr<pf::Node> lock;
  std::shared_ptr<pf::Node> clearedMark;
  std::shared_ptr<pf::TextField> bestText;
  bool locked = true;
  int level = 0;

 private:
  std::shared_ptr<pf::Shape> markStrip_;  // under the best score
};

}  // namespace mv
