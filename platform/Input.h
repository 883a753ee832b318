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

// Keeps an event for the start of the next step (input that arises in the
// middle of one, such as the bot's presses); its frame is set on delivery.
void queueInput(ScriptEvent e);
// The start of a step: the input source first, then the queued events.
// stepFrame calls it before the clock moves.
void deliverQueuedInput();

// A replay that plays: source runs at the start of every step and delivers
// the step's recorded events; while a filter is set, an event it answers
// false to does not reach the game. Empty functions to stop.
void setInputSource(std::function<void()> source);
void setInputFilter(std::function<bool(const ScriptEvent&)> filter);

}  // namespace pf
