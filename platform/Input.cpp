#include "platform/Input.h"

#include <SDL.h>

#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Log.h"

namespace pf {

namespace {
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
  now.swap(queued());
  for (ScriptEvent& e : now) {
    e.frame = clock().frame() + 1;
    deliverInput(e);
  }
}

void deliverInput(const ScriptEvent& e) {
  if (filter()) {
    auto f = filter();
    if (!f(e)) return;
  }
  if (recorder()) {
    auto r = recorder();
    r(e);
  }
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
