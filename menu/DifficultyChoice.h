// The difficulty as the player picks it: a row of three plates (relaxed,
// normal, hard), the chosen one lit, and the panel that asks once, when the
// player first presses play, with normal highlighted for the keys and pad.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "core/Difficulty.h"
#include "platform/Display.h"
#include "ui/KeyNav.h"

namespace mv {

class DifficultyChoice : public pf::Node {
 public:
  // Plates of w x h side by side, centred on the node; onChoose hears every
  // pick. Compact shows only the chosen plate, for a screen with no room
  // for three: a press on it moves on to the next difficulty.
  DifficultyChoice(double w, double h, std::function<void(Difficulty)> onChoose, bool compact = false);
  // Lights d's plate (without calling onChoose).
  void set(Difficulty d);
  // Picks the neighbouring difficulty, stopping at the ends (the keys' and
  // pad's Left and Right); onChoose hears it.
  void step(int dx);
  Difficulty chosen() const { return chosen_; }
  pf::Button* button(Difficulty d) const;
  // The plates that can be pressed (compact: the one shown).
  std::vector<pf::Button*> buttons() const;

 private:
  std::array<std::shared_ptr<pf::Button>, 3> plates_;
  std::function<void(Difficulty)> onChoose_;
  Difficulty chosen_ = Difficulty::Normal;
  bool compact_ = false;
};

// Asked once, over the main menu, before the stage selector opens for the
// first time: the choice is saved and then onDone runs.
class DifficultyPanel : public pf::Node {
 public:
  DifficultyPanel();
  // Shows the panel with normal highlighted; onDone runs after a pick.
  void open(std::function<void()> onDone);
  // Arrows move the highlight, Return (the pad's A) picks; true when taken.
  bool onKey(int keyCode);
  std::shared_ptr<DifficultyChoice> choice;
  std::shared_ptr<pf::TextField> title;
  std::vector<std::shared_ptr<pf::TextField>> lines;  // the text around the plates

 private:
  void pick(Difficulty d);
  pf::NodePtr box_;
  std::shared_ptr<pf::Shape> cover_;
  KeyNav nav_;
  std::function<void()> onDone_;
};

}  // namespace mv
