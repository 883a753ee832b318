// Tweens of numeric fields on the platform clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pf {

enum class Ease { Linear, QuadOut };

struct TweenProp {
  double* field;  // must stay valid while the tween runs (stop it first)
  double to;
};

using TweenId = std::uint64_t;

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
  static void stop(TweenId id);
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
