#include "platform/Aside.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pf {

AsideLane::~AsideLane() {
  // Jobs not yet begun are dropped rather than run as the lane goes: their
  // futures hold a broken promise. The one under way finishes.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  dropped.clear();  // before the wait, so that whoever waits on one hears at once
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AsideLane::post(std::function<void()> job) {
#if defined(__EMSCRIPTEN__)
  // The page is built without threads: the job runs here and now, and its
  // future is ready at once.
  job();
  return;
#endif
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  wake_.notify_one();
}

void AsideLane::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to do
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

namespace {

// glibc gives every thread that allocates an arena of its own, which keeps
// the memory a decode freed: the few lanes share the one arena instead, so
// that decoding aside costs no more memory than decoding in place.
bool oneArena() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
  return true;
}

}  // namespace

// Never destroyed: a job may still be queued when the process ends, and the
// libraries' statics go in no fixed order.
AsideLane& soundLane() {
  [[maybe_unused]] static const bool arena = oneArena();
  static AsideLane* lane = new AsideLane;
  return *lane;
}

AsideLane& pictureLane() {
  [[maybe_unused]] static const bool arena = oneArena();
  static AsideLane* lane = new AsideLane;
  return *lane;
}

AsideLane& spareLane() {
  [[maybe_unused]] static const bool arena = oneArena();
  static AsideLane* lane = new AsideLane;
  return *lane;
}

}  // namespace pf
