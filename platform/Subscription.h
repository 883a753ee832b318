// A listener's registration as an object: destroying or resetting it removes
// the listener. It may outlive what it listens to (a dispatcher, a timer, the
// stage); then it does nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace pf {

class Subscription {
 public:
  Subscription() = default;
  // remove runs once, on destruction or reset, while owner is alive.
  Subscription(std::weak_ptr<const void> owner, std::function<void()> remove)
      : owner_(std::move(owner)), remove_(std::move(remove)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept
      : owner_(std::move(other.owner_)), remove_(std::exchange(other.remove_, nullptr)) {}
  // Removes the listener held so far, then takes other's.
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      owner_ = std::move(other.owner_);
      remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
  }
  ~Subscription() { reset(); }

  // Removes the listener now; safe from inside a delivery, also the listener's own.
  void reset() {
    auto remove = std::exchange(remove_, nullptr);
    const bool alive = !owner_.expired();
    owner_.reset();
    if (remove && alive) remove();
  }
  // Holds a listener of an owner still alive.
  bool active() const { return remove_ && !owner_.expired(); }

 private:
  std::weak_ptr<const void> owner_;
  std::function<void()> remove_;
};

}  // namespace pf
