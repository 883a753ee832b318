// What the play screen asks of the menus, which sit above it: the main menu
// implements it and the game hands it over, so the play screen never names a
// menu class.
#pragma once

#include <functional>

namespace pf {
class Node;
}

namespace mv {

class MenuLink {
 public:
  virtual ~MenuLink() = default;
  // Shows the main menu, and the stage selector over it when withSelector.
  virtual void showMenu(bool withSelector) = 0;
  // Takes the padlock off a level's thumbnail; true when it was locked.
  virtual bool unlockLevel(int level) = 0;
  // Opens the settings panel over a node of the play screen; onClosed runs
  // when the player closes it.
  virtual void openSettings(pf::Node& /*over*/, std::function<void()> /*onClosed*/) {}
  // A key while that panel is open over the play screen; false when it is
  // not open or the key means nothing there.
  virtual bool settingsKey(int /*keyCode*/) { return false; }
};

}  // namespace mv
