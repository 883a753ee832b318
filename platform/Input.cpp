#include "platform/Input.h"

#include <SDL.h>

#include <utility>

#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Log.h"

namespace pf {

namespace {
std::function<void(const ScriptEvent&)>& recorder() {
  static std::function<void(const ScriptEvent&)> r;
  return r;
}
}  // namespace

void setInputRecorder(std::function<void(const ScriptEvent&)> r) { recorder() = std::move(r); }

void deliverInput(const ScriptEvent& e) {
  if (recorder()) recorder()(e);
  Stage& s = stage();
  switch (e.kind) {
    case ScriptEvent::Kind::Press:
      s.pointerPress(e.x, e.y);
      break;
    case ScriptEvent::Kind::Move:
      s.pointerMove(e.x, e.y);
      break;
    case ScriptEvent::Kind::Release:
      s.pointerRelease(e.x, e.y);
      break;
    case ScriptEvent::Kind::KeyBack:
      s.key(KeyBack);
      break;
    case ScriptEvent::Kind::Deactivate:
      s.deactivate();
      break;
    case ScriptEvent::Kind::Activate:
      s.activate();
      break;
    case ScriptEvent::Kind::Key:
      s.key(SDL_GetKeyFromName(e.name.c_str()));
      break;
    case ScriptEvent::Kind::KeyUp:
    case ScriptEvent::Kind::RightPress:
    case ScriptEvent::Kind::RightRelease:
    case ScriptEvent::Kind::Wheel:
    case ScriptEvent::Kind::Pad:
    case ScriptEvent::Kind::PadAxis:
    case ScriptEvent::Kind::Resize:
      // Not mapped to the game yet.
      log("Input: " + formatScriptEvent(e) + " is not handled");
      break;
  }
}

}  // namespace pf
