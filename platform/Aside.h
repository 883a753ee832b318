// Work done beside the game's thread: a lane runs its jobs one at a time, in
// the order given, on one thread of its own; the caller keeps a future and
// takes the result on its own thread. Used for decoding only (sounds,
// pictures), never for anything the game logic sees happen.
#pragma once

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
  AsideLane() = default;
  AsideLane(const AsideLane&) = delete;
  AsideLane& operator=(const AsideLane&) = delete;
  // Waits for the job under way; the queued ones never run.
  ~AsideLane();

  template <class F>
  auto run(F f) -> std::future<decltype(f())> {
    auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result;
  }

 private:
  void post(std::function<void()> job);
  void loop();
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

}  // namespace pf
