// The keyboard and pad highlight over a screen's buttons: the arrow keys (or
// the d-pad) move it to the nearest button in that direction, Return (or the
// pad's A) presses it. The highlighted button wears a gold frame, the same
// one the stage selector draws around a thumbnail, so every screen shows the
// highlight alike.
#pragma once

#include <functional>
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
  // Highlights b at once (null: none), as a screen does when it opens.
  void select(pf::Button* b) { highlight(b); }
  // A panel's keys: Escape runs close, the arrows move the highlight, Return
  // presses it (or fallback). False for any other key.
  bool panelKey(int keyCode, const std::vector<pf::Button*>& buttons, pf::Button* fallback,
                const std::function<void()>& close);
  // Takes the highlight away (the screen closes).
  void clear();
  pf::Button* current() const;

  // A button the player can press now: shown along with all its parents, enabled.
  static bool pressable(const pf::Button* b);
  // The arrow keys as a direction; false for any other key.
  static bool arrow(int keyCode, int* dx, int* dy);
  // Screen point in the middle of a button's picture, where the highlight
  // measures from.
  static pf::Point centre(const pf::Button& b);
  // Return, the keypad's Enter or Space (the pad's A arrives as Return).
  static bool enter(int keyCode);
  // The frame's colour and its line in screen units.
  static constexpr unsigned frameColor = 0xFFD040;
  static constexpr double frameLine = 4;

 private:
  void highlight(pf::Button* b);
  std::weak_ptr<pf::Node> current_;
  pf::NodePtr frame_;  // a child of the highlighted button while it is highlighted
};

}  // namespace mv
