// The keyboard and pad highlight over a screen's buttons: the arrow keys (or
// the d-pad) move it to the nearest button in that direction, Return (or the
// pad's A) presses it.
#pragma once

#include <memory>
#include <vector>

#include "platform/Display.h"

namespace mv {

class KeyNav {
 public:
  // Moves the highlight among the buttons that can be pressed now, toward
  // (dx, dy); the first move only shows it, on the first such button.
  void move(const std::vector<pf::Button*>& buttons, int dx, int dy);
  // Presses the highlighted button, or fallback when none is highlighted.
  // False when nothing was pressed.
  bool press(const std::vector<pf::Button*>& buttons, pf::Button* fallback);
  // Takes the highlight away (the screen closes).
  void clear();
  pf::Button* current() const;

  // A button the player can press now: shown along with all its parents, enabled.
  static bool pressable(const pf::Button* b);
  // The arrow keys as a direction; false for any other key.
  static bool arrow(int keyCode, int* dx, int* dy);

 private:
  void highlight(pf::Button* b);
  std::weak_ptr<pf::Node> current_;
};

}  // namespace mv
