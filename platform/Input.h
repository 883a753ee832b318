// The one way input reaches the game. Script lines, live mouse, keyboard,
// pad and window events all become ScriptEvents and are delivered here at the
// start of a logic step, so a recorded run replays exactly.
#pragma once

#include <functional>

#include "platform/Options.h"

namespace pf {

// Hands one event to the stage (pointer, keys, activation). e.frame is the step it belongs to.
void deliverInput(const ScriptEvent& e);

// Called with every delivered event (a replay recorder); empty to stop.
void setInputRecorder(std::function<void(const ScriptEvent&)> recorder);

}  // namespace pf
