#include "platform/Aside.h"

#include <algorithm>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pf {

namespace {

// The lanes that run by frame, and the order their jobs were posted in.
struct ByFrame {
  std::vector<AsideLane*> lanes;
  unsigned long long posted = 0;
};
ByFrame& byFrame() {
  static ByFrame b;
  return b;
}

}  // namespace

AsideLane::AsideLane(Runs runs) : runs_(runs) {
  if (runs_ == Runs::ByFrame) byFrame().lanes.push_back(this);
}

bool AsideLane::runOldestQueued() {
  AsideLane* oldest = nullptr;
  for (AsideLane* lane : byFrame().lanes)
    if (!lane->queued_.empty() && (!oldest || lane->queued_.front().order < oldest->queued_.front().order))
      oldest = lane;
  if (!oldest) return false;
  std::function<void()> job = std::move(oldest->queued_.front().job);
  oldest->queued_.pop_front();
  job();
  return true;
}

void runAsideJobs(double budgetMs) {
  const auto start = std::chrono::steady_clock::now();
  while (AsideLane::runOldestQueued())
    if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >=
        budgetMs)
      return;
}

bool asideHasThreads() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  return true;
#endif
}

AsideLane::~AsideLane() {
  if (runs_ == Runs::ByFrame) std::erase(byFrame().lanes, this);
  queued_.clear();
  stop();
}

void AsideLane::stop() {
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
  if (runs_ == Runs::InPlace) {
    job();  // its future is ready at once
    return;
  }
  if (runs_ == Runs::ByFrame) {
    queued_.push_back({++byFrame().posted, std::move(job)});
    return;
  }
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped = stopping_;
    if (!stopped) {
      jobs_.push_back(std::move(job));
      if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
  }
  if (stopped) {
    job();  // the lane has stopped: whatever still asks is served in place
    return;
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

void settleAllocator() {
  static const bool settled = [] {
#if defined(__GLIBC__)
    // glibc gives every thread that allocates an arena of its own, which
    // keeps the memory a decode freed: the few lanes share the one arena
    // instead, so that decoding aside costs no more memory than in place.
    mallopt(M_ARENA_MAX, 1);
    // A fixed threshold keeps every big block (a decoded picture, a sound)
    // in a mapping of its own that goes back to the system when it is
    // freed; glibc would otherwise raise the threshold after the first such
    // free, and the pictures a hidden screen lets go would stay as holes in
    // the heap, still resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    return true;
  }();
  (void)settled;
}

namespace {

// Every lane made below, so that the game's end can stop them.
std::vector<AsideLane*>& madeLanes() {
  static std::vector<AsideLane*> lanes;
  return lanes;
}

// The page is built without threads. Its sounds decode in place, as they
// are preloaded before the first frame (an effect's decode later would be a
// long task of its own); its pictures wait for the frame loop or their use.
AsideLane* newLane(AsideLane::Runs onThePage) {
  settleAllocator();
  auto* lane = new AsideLane(asideHasThreads() ? AsideLane::Runs::OnThread : onThePage);
  madeLanes().push_back(lane);
  return lane;
}

}  // namespace

// Never destroyed: a job may still be queued when the process ends, and the
// libraries' statics go in no fixed order.
AsideLane& soundLane() {
  static AsideLane* lane = newLane(AsideLane::Runs::InPlace);
  return *lane;
}

AsideLane& pictureLane() {
  static AsideLane* lane = newLane(AsideLane::Runs::ByFrame);
  return *lane;
}

AsideLane& spareLane() {
  static AsideLane* lane = newLane(AsideLane::Runs::ByFrame);
  return *lane;
}

void stopAsideLanes() {
  for (AsideLane* lane : madeLanes()) lane->stop();
}

}  // namespace pf
