// Work that must happen when the run loop ends, before the program exits:
// a save that was waiting for the store's lock, say.
#pragma once

#include <functional>

namespace pf {

// Adds fn to what runs, in order, when the run loop ends (quit or --frames).
void onRunEnd(std::function<void()> fn);
// Runs them (the run loop's end; tests).
void runEndHooks();

}  // namespace pf
