/*
 * Finds the events due at a frame by two binary searches over an index of pointers, sorted by
 * frame. The index points into the caller's vector, so it and the returned span hold only while
 * that vector's storage stays in place.
 */
#include "platform/ScriptCursor.h"

#include <algorithm>

namespace pf {

std::span<const ScriptEvent* const> ScriptCursor::at(const std::vector<ScriptEvent>& script,
                                                     std::uint64_t frame) {
  if (script.data() != data_ || script.size() != size_) {
    data_ = script.data();
    size_ = script.size();
    byFrame_.clear();
    byFrame_.reserve(script.size());
    for (const ScriptEvent& e : script) byFrame_.push_back(&e);
    std::stable_sort(byFrame_.begin(), byFrame_.end(),
                     [](const ScriptEvent* a, const ScriptEvent* b) { return a->frame < b->frame; });
  }
  // With events at frames 3, 5, 5, 9, asking for 5 gives lo 1 and hi 3, two events; 4 gives an
  // empty span.
  const auto lo = std::partition_point(byFrame_.begin(), byFrame_.end(),
                                       [frame](const ScriptEvent* e) { return e->frame < frame; });
  const auto hi =
      std::partition_point(lo, byFrame_.end(), [frame](const ScriptEvent* e) { return e->frame == frame; });
  // A pointer and a count: the browser build's library has no span from iterators.
  return {byFrame_.data() + (lo - byFrame_.begin()), static_cast<size_t>(hi - lo)};
}

}  // namespace pf
