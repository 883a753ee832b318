/*
 * Takes one ScriptEvent at a time and turns it into calls on the stage, on the alert in front of
 * it, or on the window. At the start of a step deliverQueuedInput runs the source, then drains the
 * queue; each queued event goes through deliverInput, which asks the filter, tells the recorder
 * and then dispatches by kind. The hooks and the queue are process-wide statics with no lock of
 * their own. Pad buttons are first translated to keys, so they share the keyboard's path.
 */
#include "platform/Input.h"

#include <SDL.h>

#include <utility>
#include <vector>

#include "platform/Alert.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Log.h"
#include "platform/Trace.h"

namespace pf {

namespace {
// A function-local static is built on first use, so a hook can be set even while other statics are
// still being initialised. An empty function means no hook is set.
std::function<void(const ScriptEvent&)>& recorder() {
  static std::function<void(const ScriptEvent&)> r;
  return r;
}
std::function<bool(const ScriptEvent&)>& filter() {
  static std::function<bool(const ScriptEvent&)> f;
  return f;
}
std::function<void()>& source() {
  static std::function<void()> s;
  return s;
}
std::vector<ScriptEvent>& queued() {
  static std::vector<ScriptEvent> q;
  return q;
}
}  // namespace

void setInputRecorder(std::function<void(const ScriptEvent&)> r) { recorder() = std::move(r); }
void setInputFilter(std::function<bool(const ScriptEvent&)> f) { filter() = std::move(f); }
void setInputSource(std::function<void()> s) { source() = std::move(s); }

void queueInput(ScriptEvent e) { queued().push_back(std::move(e)); }

void deliverQueuedInput() {
  if (source()) {
    // A copy: the source may stop itself.
    auto s = source();
    s();
  }
  // Events queued while these are delivered wait for the next step.
  std::vector<ScriptEvent> now;
  // The swap also keeps this loop's references valid: a handler that calls queueInput grows the
  // other vector, not the one being walked.
  now.swap(queued());
  for (ScriptEvent& e : now) {
    // The clock has not moved yet, so the step about to run is one ahead: at frame 99 the event is
    // stamped 100, replacing whatever frame it carried.
    e.frame = clock().frame() + 1;
    deliverInput(e);
  }
}

namespace {

// What a pad button means to the game: the key that does the same.
// A fires, B or X swaps, Start pauses, Back is Escape; the d-pad is the
// arrow keys (it aims in play and moves the highlight on menus and windows).
SDL_Keycode padKey(const std::string& button) {
  // A name SDL does not know and a button without a case, such as Y, both end as SDLK_UNKNOWN,
  // which deliverInput drops.
  switch (SDL_GameControllerGetButtonFromString(button.c_str())) {
    case SDL_CONTROLLER_BUTTON_A:
      return SDLK_RETURN;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_X:
      return SDLK_SPACE;
    case SDL_CONTROLLER_BUTTON_START:
      return SDLK_p;
    case SDL_CONTROLLER_BUTTON_BACK:
      return SDLK_ESCAPE;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return SDLK_RIGHT;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return SDLK_PAGEUP;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return SDLK_PAGEDOWN;
    default:
      return SDLK_UNKNOWN;
  }
}

// Asks alertShowing afresh, so the second half of a pad tap follows the state its first half left
// behind.
void keyDown(Stage& s, int code) {
  if (alertShowing())
    alertKey(code);
  else
    s.key(code);
}

void keyUp(Stage& s, int code) {
  if (!alertShowing()) s.keyUp(code);
}

}  // namespace

void deliverInput(const ScriptEvent& e) {
  // The filter comes first, so a refused event is neither recorded nor acted on. As with the
  // source, the copy lets the function replace itself while it runs.
  if (filter()) {
    auto f = filter();
    if (!f(e)) return;
  }
  // Recorded before it is handled: if the handling delivers another event, the record still lists
  // the cause ahead of its effect.
  if (recorder()) {
    auto r = recorder();
    r(e);
  }
  Stage& s = stage();
  const bool alert = alertShowing();
  switch (e.kind) {
    case ScriptEvent::Kind::Press:
      if (alert)
        alertPointer(e.x, e.y, true, false);
      else
        s.pointerPress(e.x, e.y);
      break;
    case ScriptEvent::Kind::Move:
      if (alert)
        alertPointer(e.x, e.y, false, false);
      else
        s.pointerMove(e.x, e.y);
      break;
    case ScriptEvent::Kind::Release:
      if (alert)
        alertPointer(e.x, e.y, false, true);
      else
        s.pointerRelease(e.x, e.y);
      break;
    case ScriptEvent::Kind::KeyBack:
      keyDown(s, KeyBack);
      break;
    case ScriptEvent::Kind::Deactivate:
      s.deactivate();
      break;
    case ScriptEvent::Kind::Activate:
      s.activate();
      break;
    case ScriptEvent::Kind::Key: {
      const SDL_Keycode code = SDL_GetKeyFromName(e.name.c_str());
      trace("key", {{"key", jsonString(e.name)}});
      // Fullscreen belongs to the window, not to the game.
      if (code == SDLK_F11)
        setFullscreen(!fullscreen());
      else if (code != SDLK_UNKNOWN)
        keyDown(s, code);
      break;
    }
    case ScriptEvent::Kind::KeyUp: {
      const SDL_Keycode code = SDL_GetKeyFromName(e.name.c_str());
      // The press of F11 never reached the stage, so its release is held back too.
      if (code != SDLK_UNKNOWN && code != SDLK_F11) keyUp(s, code);
      break;
    }
    case ScriptEvent::Kind::RightPress:
      if (!alert) s.rightPress(e.x, e.y);
      break;
    case ScriptEvent::Kind::RightRelease:
      if (!alert) s.rightRelease(e.x, e.y);
      break;
    case ScriptEvent::Kind::Wheel:
      if (!alert) s.wheel(e.value);
      break;
    case ScriptEvent::Kind::Pad: {
      const SDL_Keycode code = padKey(e.name);
      trace("pad", {{"button", jsonString(e.name)},
                    {"state", jsonString(e.value == PadDown ? "down"
                                         : e.value == PadUp ? "up"
                                                            : "tap")}});
      // Down sends only the key press, up only the release, and any other value is a tap that
      // sends both in that order.
      if (code == SDLK_UNKNOWN) break;
      if (e.value != PadUp) keyDown(s, code);
      if (e.value != PadDown) keyUp(s, code);
      break;
    }
    case ScriptEvent::Kind::PadAxis: {
      const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(e.name.c_str());
      if (!alert && axis != SDL_CONTROLLER_AXIS_INVALID) s.padAxis(axis, e.value);
      break;
    }
    case ScriptEvent::Kind::Resize:
      // Only the picture's scale changes; the game's steps stay the same.
      resizeWindow(static_cast<int>(e.x), static_cast<int>(e.y));
      break;
  }
}

}  // namespace pf
