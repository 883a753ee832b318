// Event dispatch for the display tree and for plain objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/Subscription.h"

namespace pf {

class Node;

// Event type names used by the platform.
namespace ev {
inline constexpr const char* MouseMove = "mouseMove";
inline constexpr const char* MouseDown = "mouseDown";
inline constexpr const char* MouseUp = "mouseUp";
inline constexpr const char* Click = "click";
inline constexpr const char* Activate = "activate";
inline constexpr const char* Deactivate = "deactivate";
inline constexpr const char* KeyDown = "keyDown";
inline constexpr const char* KeyUp = "keyUp";
// Sent on the stage only: the right button swaps rather than aims or presses.
inline constexpr const char* RightMouseDown = "rightMouseDown";
inline constexpr const char* RightMouseUp = "rightMouseUp";
inline constexpr const char* MouseWheel = "mouseWheel";  // delta: steps, positive away from the player
inline constexpr const char* PadAxis = "padAxis";        // keyCode: an SDL game controller axis, delta: -1..1
}  // namespace ev

// Base event: a type string, bubbling, a target and the pointer position.
struct Event {
  explicit Event(std::string type, bool bubbles = false) : type(std::move(type)), bubbles(bubbles) {}
  virtual ~Event() = default;

  std::string type;
  bool bubbles = false;
  Node* target = nullptr;         // the node the event was dispatched on first
  Node* currentTarget = nullptr;  // the node whose listener runs now
  double stageX = 0;              // pointer position in stage (frame) units
  double stageY = 0;
  int keyCode = 0;                // for keyDown/keyUp: an SDL_Keycode; pf::KeyBack for the back key
  double delta = 0;               // wheel steps or an axis value
  bool stopped = false;           // stopPropagation() was called
  bool immediateStopped = false;  // stopImmediatePropagation() was called
  bool defaultPrevented = false;  // preventDefault() was called

  // No further node hears the event; the current node's other listeners still do.
  void stopPropagation() { stopped = true; }
  // No further listener hears the event, not even on the current node.
  void stopImmediatePropagation() { stopped = immediateStopped = true; }
  void preventDefault() { defaultPrevented = true; }
};

// The device's own back key (AC Back, as on phones) as reported in Event::keyCode.
inline constexpr int KeyBack = -1;

using Listener = std::function<void(Event&)>;
using ListenerId = std::uint64_t;

// Holds listeners by event type. Listeners may add or remove listeners
// (also themselves) while an event is being delivered.
class EventDispatcher {
 public:
  EventDispatcher() = default;
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;
  virtual ~EventDispatcher() = default;

  // Adds a listener; the returned id removes it again.
  ListenerId on(const std::string& type, Listener fn);
  // Adds a listener that stays while the returned handle does.
  [[nodiscard]] Subscription subscribe(const std::string& type, Listener fn);
  // Removes one listener; an unknown id is ignored.
  void off(const std::string& type, ListenerId id);
  // Removes every listener of a type.
  void offAll(const std::string& type);
  bool hasListener(const std::string& type) const;
  // Ends with this object: handles of its listeners (and of tweens of its
  // fields) watch it.
  const Lifetime& lifetime() const { return lifetime_; }

  // Delivers the event to this object's listeners (and, for nodes with
  // bubbles set, to the ancestors' listeners). Sets target if unset.
  virtual void dispatch(Event& e);

 protected:
  // Runs this object's listeners for e.type only.
  void deliver(Event& e);

 private:
  struct Entry {
    std::string type;
    ListenerId id;
    std::shared_ptr<Listener> fn;
  };
  std::vector<Entry> listeners_;
  // Last, so it ends first: a handle held inside a listener then does nothing.
  Lifetime lifetime_;
};

}  // namespace pf
