// Input from devices and from the run script: SDL's events, pads (a virtual
// one for the script's pad lines) and the script's own events, all turned
// into the pointer and key events the stage hears at the step they belong to.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/AppState.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Present.h"
#include "platform/ScriptCursor.h"

namespace pf::detail {

namespace {

void openPad(int index) {
  AppState& a = app();
  if (!SDL_IsGameController(index)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (SDL_GameControllerFromInstanceID(id)) return;  // already open
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) {
    log(std::string("Cannot open the game controller: ") + SDL_GetError());
    return;
  }
  a.pads.push_back(pad);
  const char* name = SDL_GameControllerName(pad);
  log(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void closePad(SDL_JoystickID id) {
  AppState& a = app();
  SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
  if (!pad) return;
  std::erase(a.pads, pad);
  if (a.virtualPad && SDL_GameControllerGetJoystick(pad) == a.virtualPad) a.virtualPad = nullptr;
  SDL_GameControllerClose(pad);
  log("Game controller disconnected");
}

// A pad's own event as a script event (buttons and the left stick only).
bool padEvent(const SDL_Event& e, ScriptEvent* out) {
  if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
    const char* name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
    if (!name) return false;
    out->kind = ScriptEvent::Kind::Pad;
    out->name = name;
    out->value = e.type == SDL_CONTROLLERBUTTONDOWN ? PadDown : PadUp;
    return true;
  }
  if (e.type == SDL_CONTROLLERAXISMOTION) {
    if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) return false;
    out->kind = ScriptEvent::Kind::PadAxis;
    out->name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
    out->value = std::clamp(e.caxis.value / 32767.0, -1.0, 1.0);
    return true;
  }
  return false;
}

// The pad that script lines drive: SDL's virtual joystick, so no hardware is needed.
SDL_Joystick* virtualPad() {
  AppState& a = app();
  if (a.virtualPad || a.virtualPadFailed) return a.virtualPad;
  SDL_VirtualJoystickDesc d;
  SDL_zero(d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "Marble Vortex script pad";
  const int index = SDL_JoystickAttachVirtualEx(&d);
  SDL_GameController* pad = index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
  if (!pad) {
    log(std::string("No virtual game controller (") + SDL_GetError() + "): pad lines act directly");
    a.virtualPadFailed = true;
    return nullptr;
  }
  a.pads.push_back(pad);
  a.virtualPad = SDL_GameControllerGetJoystick(pad);
  // The attach reports itself as a new device; it is open already.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED);
  return a.virtualPad;
}

// Lets SDL turn the virtual pad's new state into its events and delivers
// them at once, as the step they belong to.
void deliverVirtualPadEvents(std::uint64_t frame) {
  SDL_GameControllerUpdate();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED) > 0) {
    ScriptEvent se;
    if (!padEvent(e, &se)) continue;
    se.frame = frame;
    deliverInput(se);
  }
}

void scriptPad(const ScriptEvent& e, std::uint64_t frame) {
  AppState& a = app();
  SDL_Joystick* j = virtualPad();
  if (!j) {
    deliverInput(e);
    return;
  }
  if (e.kind == ScriptEvent::Kind::PadAxis) {
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(e.name.c_str());
    SDL_JoystickSetVirtualAxis(j, axis,
                               static_cast<Sint16>(std::lround(std::clamp(e.value, -1.0, 1.0) * 32767)));
  } else {
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(e.name.c_str());
    SDL_JoystickSetVirtualButton(j, b, e.value == PadUp ? 0 : 1);
    if (e.value == PadTap) a.padReleases.push_back({frame + 1, b});
  }
  deliverVirtualPadEvents(frame);
}

void releaseTappedPadButtons(std::uint64_t frame) {
  AppState& a = app();
  if (!a.virtualPad || a.padReleases.empty()) return;
  bool any = false;
  for (const auto& r : a.padReleases)
    if (r.frame <= frame) {
      SDL_JoystickSetVirtualButton(a.virtualPad, r.button, 0);
      any = true;
    }
  std::erase_if(a.padReleases, [&](const AppState::PadRelease& r) { return r.frame <= frame; });
  if (any) deliverVirtualPadEvents(frame);
}

void applyScript(std::uint64_t frame) {
  releaseTappedPadButtons(frame);
  // Events of one frame run in file order.
  static ScriptCursor cursor;
  for (const ScriptEvent* event : cursor.at(options().script, frame)) {
    const ScriptEvent& e = *event;
    if (e.kind == ScriptEvent::Kind::Pad || e.kind == ScriptEvent::Kind::PadAxis)
      scriptPad(e, frame);
    else
      deliverInput(e);
  }
}

// The live events of the last frame, in the order they came.
void deliverPending(std::uint64_t frame) {
  std::vector<ScriptEvent> events;
  events.swap(app().pending);
  for (ScriptEvent& e : events) {
    e.frame = frame;
    deliverInput(e);
  }
}

void queue(ScriptEvent e) {
  auto& q = app().pending;
  // A mouse or a stick sends a stream of small moves; within one step only
  // the latest position counts.
  if (!q.empty() && q.back().kind == e.kind) {
    if (e.kind == ScriptEvent::Kind::Move) {
      q.back() = std::move(e);
      return;
    }
    if (e.kind == ScriptEvent::Kind::PadAxis && q.back().name == e.name) {
      q.back().value = e.value;
      return;
    }
  }
  q.push_back(std::move(e));
}

ScriptEvent event(ScriptEvent::Kind kind) {
  ScriptEvent e;
  e.kind = kind;
  return e;
}

ScriptEvent pointerEvent(ScriptEvent::Kind kind, double x, double y) {
  ScriptEvent e = event(kind);
  Point p = windowToStage(x, y);
  e.x = p.x;
  e.y = p.y;
  return e;
}

// A live device event becomes a script event, delivered at the next step.
void handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // The close button and Alt+F4: save and quit at once.
      saveWindowSettings();
      quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue(event(ScriptEvent::Kind::Deactivate));
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) queue(event(ScriptEvent::Kind::Activate));
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        ScriptEvent r = event(ScriptEvent::Kind::Resize);
        r.x = e.window.data1;
        r.y = e.window.data2;
        queue(r);
      }
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      queue(event(ScriptEvent::Kind::Deactivate));
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      queue(event(ScriptEvent::Kind::Activate));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const bool left = e.button.button == SDL_BUTTON_LEFT;
      if (!left && e.button.button != SDL_BUTTON_RIGHT) break;
      bool inside = false;
      windowToStage(e.button.x, e.button.y, &inside);
      if (down && !inside) break;  // a press on the bars reaches nothing; a release anywhere counts
      using K = ScriptEvent::Kind;
      const K kind = left ? (down ? K::Press : K::Release) : (down ? K::RightPress : K::RightRelease);
      queue(pointerEvent(kind, e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEMOTION:
      queue(pointerEvent(ScriptEvent::Kind::Move, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) break;
      ScriptEvent w = event(ScriptEvent::Kind::Wheel);
      w.value = y;
      queue(w);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const SDL_Keycode sym = e.key.keysym.sym;
      const bool down = e.type == SDL_KEYDOWN;
      if (sym == SDLK_AC_BACK) {
        if (down) queue(event(ScriptEvent::Kind::KeyBack));
        break;
      }
      ScriptEvent k = event(down ? ScriptEvent::Kind::Key : ScriptEvent::Kind::KeyUp);
      // Alt+Enter is the other fullscreen key; it goes as F11, never as Return.
      const bool altEnter = (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT);
      k.name = altEnter ? "F11" : SDL_GetKeyName(sym);
      if (k.name.empty() || SDL_GetKeyFromName(k.name.c_str()) == SDLK_UNKNOWN) break;
      queue(k);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Headless runs hear only the script's virtual pad, never a real one.
      if (!options().headless) openPad(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      closePad(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
      ScriptEvent p;
      if (padEvent(e, &p)) queue(p);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void pollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
#ifndef __EMSCRIPTEN__
    presenterSawEvent(e);
#endif
    handleEvent(e);
  }
}

void deliverStepInput(std::uint64_t frame) {
  // Input first, as a player's input reaches the step it belongs to.
  deliverPending(frame);
  applyScript(frame);
}

}  // namespace pf::detail
