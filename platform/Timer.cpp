// Repeating timers on the game clock. Every timer registers itself in one
// list; updateAll walks it by index, so that a tick listener may create,
// destroy, start or stop timers (also its own) while ticks are delivered.
#include "platform/Timer.h"

#include <algorithm>
#include <string>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace pf {

namespace {

// Slack for the frame clock's sums (1200 frames of 1000/60 ms are 20000 ms
// even when the floating-point product lands a hair below).
constexpr double kEpsMs = 1e-6;
// A timer more than this many ticks behind (after a clock reset, say) skips
// ahead instead of firing them all in one frame.
constexpr int kMaxCatchUp = 1000;

struct Registry {
  std::vector<Timer*> timers;  // null: destroyed during a walk
  int walking = 0;             // depth of updateAll calls in progress
};

Registry& registry() {
  static Registry r;
  return r;
}

size_t slotOf(const Timer* t) {
  auto& v = registry().timers;
  return static_cast<size_t>(std::find(v.begin(), v.end(), t) - v.begin());
}

bool alive(const Timer* t, size_t slot) {
  auto& v = registry().timers;
  return slot < v.size() && v[slot] == t;
}

}  // namespace

Timer::Timer(double periodMs, int repeatCount) : periodMs_(periodMs), repeatCount_(std::max(0, repeatCount)) {
  if (!(periodMs_ >= 1.0)) {
    log("Timer: period " + std::to_string(periodMs) + " ms is too short, using 1 ms");
    periodMs_ = 1.0;
  }
  registry().timers.push_back(this);
}

Timer::~Timer() {
  auto& r = registry();
  auto it = std::find(r.timers.begin(), r.timers.end(), this);
  if (it == r.timers.end()) return;
  // Keep the slots of a walk in progress where they are.
  if (r.walking > 0) {
    *it = nullptr;
  } else {
    r.timers.erase(it);
  }
}

std::uint64_t Timer::onTick(std::function<void()> fn) {
  const std::uint64_t id = nextId_++;
  ticks_.push_back({id, std::make_shared<std::function<void()>>(std::move(fn))});
  return id;
}

void Timer::offTick(std::uint64_t id) {
  std::erase_if(ticks_, [id](const Tick& t) { return t.id == id; });
}

void Timer::offAllTicks() { ticks_.clear(); }

Subscription Timer::subscribeTick(std::function<void()> fn) {
  const std::uint64_t id = onTick(std::move(fn));
  return Subscription(lifetime_.watch(), [this, id] { offTick(id); });
}

void Timer::start() {
  if (running_) return;
  // A timer that ran out its repeat count counts afresh.
  if (repeatCount_ > 0 && count_ >= repeatCount_) count_ = 0;
  running_ = true;
  nextMs_ = clock().nowMs() + periodMs_;
}

void Timer::stop() { running_ = false; }

void Timer::reset() {
  running_ = false;
  count_ = 0;
}

void Timer::fire() {
  ++count_;
  if (repeatCount_ > 0 && count_ >= repeatCount_) running_ = false;
  if (ticks_.empty()) return;

  const size_t slot = slotOf(this);
  // The listeners of this tick; one removed by an earlier listener of the
  // same tick is skipped.
  std::vector<Tick> listeners = ticks_;
  for (const auto& l : listeners) {
    if (!alive(this, slot)) return;
    const bool stillThere =
        std::any_of(ticks_.begin(), ticks_.end(), [&](const Tick& t) { return t.id == l.id; });
    if (stillThere && *l.fn) (*l.fn)();
  }
}

void Timer::updateAll(double nowMs) {
  auto& r = registry();
  ++r.walking;
  // Timers created by a listener are appended and seen in this walk too;
  // they start a full period from now, so they are not yet due.
  for (size_t i = 0; i < r.timers.size(); ++i) {
    Timer* t = r.timers[i];
    int fired = 0;
    while (t && alive(t, i) && t->running_ && t->nextMs_ <= nowMs + kEpsMs) {
      if (++fired > kMaxCatchUp) {
        t->nextMs_ = nowMs + t->periodMs_;
        break;
      }
      // Keep the phase: the next tick is a period after the one due, not
      // after now. A listener's stop()/start() sets its own next time.
      t->nextMs_ += t->periodMs_;
      t->fire();
    }
  }
  if (--r.walking == 0) std::erase(r.timers, nullptr);
}

}  // namespace pf
