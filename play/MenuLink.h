// What the play screen asks of the menus, which sit above it: the main menu
// implements it and the game hands it over, so the play screen never names a
// menu class.
#pragma once

namespace mv {

class MenuLink {
 public:
  virtual ~MenuLink() = default;
  // Shows the main menu, and the stage selector over it when withSelector.
  virtual void showMenu(bool withSelector) = 0;
  // Takes the padlock off a level's thumbnail; true when it was locked.
  virtual bool unlockLevel(int level) = 0;
};

}  // namespace mv
