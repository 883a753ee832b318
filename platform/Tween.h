// Tweens of numeric fields on the platform clock.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Lifetime.h"

namespace pf {

enum class Ease { Linear, QuadOut };

struct TweenProp {
  double* field;  // must stay valid while the tween runs (stop it first, or scope it: see below)
  double to;
};

using TweenId = std::uint64_t;

// A running tween as an object: destroying or resetting the handle stops the
// tween without running its callbacks. A member beside the fields it drives
// stops the tween when their object goes.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(TweenId id) : id_(id) {}
  TweenHandle(const TweenHandle&) = delete;
  TweenHandle& operator=(const TweenHandle&) = delete;
  TweenHandle(TweenHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  // Stops the tween held so far, then takes other's.
  TweenHandle& operator=(TweenHandle&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~TweenHandle() { reset(); }

  void reset();          // stops the tween now (nothing if it has ended)
  bool running() const;  // neither finished nor stopped (a paused tween is running)
  TweenId id() const { return id_; }

 private:
  TweenId id_ = 0;
};

// All tweens of the process. A tween belongs to a target (any address, e.g.
// the node or record whose fields it drives) for stop/resume per target.
class Tweens {
 public:
  // Starts a tween over seconds (0: completes on the next update). With
  // overwrite, running tweens of the same target on the same fields stop.
  // Start values are read now.
  static TweenId to(const void* target, std::vector<TweenProp> props, double seconds, Ease ease,
                    std::function<void()> onUpdate = {}, std::function<void()> onComplete = {},
                    bool overwrite = true);
  // Like to(), for fields of an object that owns `owner`: once the owner has
  // gone the tween is dropped at the next update, unrun and without callbacks.
  static TweenId to(const Lifetime& owner, const void* target, std::vector<TweenProp> props, double seconds,
                    Ease ease, std::function<void()> onUpdate = {}, std::function<void()> onComplete = {},
                    bool overwrite = true);
  // Like to(); the tween lasts no longer than the returned handle.
  [[nodiscard]] static TweenHandle start(const void* target, std::vector<TweenProp> props, double seconds,
                                         Ease ease, std::function<void()> onUpdate = {},
                                         std::function<void()> onComplete = {}, bool overwrite = true);
  static void stop(TweenId id);  // without callbacks; an ended id is ignored
  static bool running(TweenId id);
  static void stopTarget(const void* target);  // every tween of the target
  static bool isTweening(const void* target);
  static void pauseAll();                        // freezes every running tween
  static void resumeAll();                       // resumes every paused tween
  static void resumeTarget(const void* target);  // resumes the target's paused tweens
  static void dropPaused();                      // forgets every paused tween
  static size_t count();

  // Advances all running tweens by dt ms (the app calls this once a frame).
  // Callbacks may start and stop tweens.
  static void update(double dtMs);
  static void clear();  // for tests
};

}  // namespace pf
