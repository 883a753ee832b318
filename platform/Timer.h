// Repeating timers on the platform clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/Subscription.h"

namespace pf {

// Fires its tick listeners every period ms while running; with a repeat
// count it stops after that many ticks. start() on a stopped timer begins a
// full period from now; on a running timer it changes nothing; on a timer
// that ran out its repeat count it counts afresh.
class Timer {
 public:
  explicit Timer(double periodMs, int repeatCount = 0);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  std::uint64_t onTick(std::function<void()> fn);
  void offTick(std::uint64_t id);
  void offAllTicks();
  // A tick listener that stays while the returned handle does.
  [[nodiscard]] Subscription subscribeTick(std::function<void()> fn);
  void start();
  void stop();
  void reset();  // stops and clears the tick count
  bool running() const { return running_; }
  int currentCount() const { return count_; }
  double period() const { return periodMs_; }

  // Fires every timer due at the clock's time (the app calls this a frame).
  static void updateAll(double nowMs);

 private:
  void fire();
  double periodMs_;
  int repeatCount_;
  int count_ = 0;
  bool running_ = false;
  double nextMs_ = 0;
  struct Tick {
    std::uint64_t id;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::vector<Tick> ticks_;
  std::uint64_t nextId_ = 1;
  // Last, so it ends first: a handle held inside a listener then does nothing.
  Lifetime lifetime_;
};

}  // namespace pf
