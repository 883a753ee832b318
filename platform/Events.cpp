/*
 * Keeps listeners of every type in one list, in order of subscription, and runs those whose type
 * string equals the event's. Ids come from one counter shared by all dispatchers, so they don't
 * repeat between objects. Delivery walks a copy but checks the live list before each call.
 */
#include "platform/Events.h"

#include <algorithm>

namespace pf {

namespace {
ListenerId nextListenerId = 1;
}

ListenerId EventDispatcher::on(const std::string& type, Listener fn) {
  ListenerId id = nextListenerId++;
  listeners_.push_back({type, id, std::make_shared<Listener>(std::move(fn))});
  return id;
}

Subscription EventDispatcher::subscribe(const std::string& type, Listener fn) {
  const ListenerId id = on(type, std::move(fn));
  // The lifetime watch tells the handle when this object has ended, as the captured this then
  // dangles.
  return Subscription(lifetime_.watch(), [this, type, id] { off(type, id); });
}

void EventDispatcher::off(const std::string& type, ListenerId id) {
  std::erase_if(listeners_, [&](const Entry& e) { return e.id == id && e.type == type; });
}

void EventDispatcher::offAll(const std::string& type) {
  std::erase_if(listeners_, [&](const Entry& e) { return e.type == type; });
}

bool EventDispatcher::hasListener(const std::string& type) const {
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const Entry& e) { return e.type == type; });
}

void EventDispatcher::dispatch(Event& e) { deliver(e); }

void EventDispatcher::deliver(Event& e) {
  // A snapshot, so listeners may add or remove listeners while we deliver;
  // one removed meanwhile is skipped, one added meanwhile waits for the next event.
  std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> snapshot;
  // Sharing the function keeps it alive while it runs, even if it removes its own entry.
  for (const Entry& en : listeners_)
    if (en.type == e.type) snapshot.emplace_back(en.id, en.fn);
  for (auto& entry : snapshot) {
    if (e.immediateStopped) break;
    const ListenerId id = entry.first;
    bool stillThere =
        std::any_of(listeners_.begin(), listeners_.end(), [&](const Entry& en) { return en.id == id; });
    if (!stillThere) continue;
    (*entry.second)(e);
  }
}

}  // namespace pf
