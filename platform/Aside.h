// Work done beside the game's thread: a lane runs its jobs one at a time, in
// the order given, on one thread of its own; the caller keeps a future and
// takes the result on its own thread. On the page, which has no threads, a
// lane may instead hold its jobs for the frame loop to run a few a frame, so
// that decoding is spread over frames rather than one long task. Used for
// decoding only (sounds, pictures), never for anything the game logic sees
// happen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace pf {

class AsideLane {
 public:
  // Where a lane's jobs run: on a thread of its own; at once, inside run();
  // or queued on the caller's thread until the frame loop runs them
  // (runAsideJobs) or their result is wanted (awaitAside); such a lane is
  // used from the game's thread only.
  enum class Runs { OnThread, InPlace, ByFrame };
  explicit AsideLane(Runs runs = Runs::OnThread);
  AsideLane(const AsideLane&) = delete;
  AsideLane& operator=(const AsideLane&) = delete;
  // Waits for the job under way; the queued ones never run.
  ~AsideLane();
  // The same, keeping the lane: a job posted afterwards runs in place.
  void stop();

  template <class F>
  auto run(F f) -> std::future<decltype(f())> {
    auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result;
  }

  // Runs the oldest job queued on any lane that runs by frame; false if none was.
  static bool runOldestQueued();

 private:
  struct Queued {
    unsigned long long order;
    std::function<void()> job;
  };
  void post(std::function<void()> job);
  void loop();
  const Runs runs_;
  std::deque<Queued> queued_;  // a by-frame lane's jobs, oldest first
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
  bool stopping_ = false;
};

// The lane that decodes sounds, and the one that decodes pictures: one each,
// so that the music is not held up behind the atlases, and few threads (each
// keeps its own allocation arena) are added to the game's memory.
AsideLane& soundLane();
AsideLane& pictureLane();
// A third lane, for pictures wanted soon but after the first ones (the stage
// thumbnails while the atlases decode), so that neither waits for the other.
AsideLane& spareLane();

// Sets how the C library hands out memory to the game: one arena for every
// thread, and big blocks in mappings of their own that return to the system
// when freed. Called at start-up, before the first picture is decoded;
// later calls do nothing.
void settleAllocator();

// False on the page, which is built without threads: there a lane's jobs wait
// in their queue until the frame loop runs them (one or a few a frame, see
// runAsideJobs) or until their result is wanted (awaitAside).
bool asideHasThreads();

// Stops the three lanes above as the game ends, so that no thread of theirs
// is cut off by the process's exit in the middle of a job (on Windows that
// can leave a lock held that the libraries' own clean-up then waits on).
void stopAsideLanes();

// Runs queued by-frame jobs, oldest first, until one has run and budgetMs have
// passed or none is left; the frame loop calls it once a frame.
void runAsideJobs(double budgetMs);

// Runs queued by-frame jobs until the one behind f has run, so that f.get()
// never waits on the caller's own thread for a job it would have to run itself.
template <class T>
void awaitAside(const std::future<T>& f) {
  while (f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    if (!AsideLane::runOldestQueued()) return;
}

}  // namespace pf
