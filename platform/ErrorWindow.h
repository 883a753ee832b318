// A message window of the system's own (SDL's message box), for a failure
// that leaves the game nothing of its own to draw with, such as a module
// that cannot load.
#pragma once

#include <string>

namespace pf {

// Shows the message and waits until the player closes it; false (and a log
// line) where no message window can be shown.
bool showErrorWindow(const std::string& title, const std::string& message);

}  // namespace pf
