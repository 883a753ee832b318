#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Aside.h"

namespace {

TEST(AsideLane, JobsRunInTheOrderGiven) {
  pf::AsideLane lane;
  std::vector<int> order;  // only the lane's thread writes it
  std::vector<std::future<void>> done;
  for (int i = 0; i < 5; ++i) done.push_back(lane.run([&order, i] { order.push_back(i); }));
  for (auto& f : done) f.get();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A lane that goes, or stops as the game ends, finishes the job under way
// and runs none of the queued ones; their futures say so instead of waiting
// for ever. A stopped lane serves a later job in place.
TEST(AsideLane, EndingRunsNoQueuedJob) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "stopped" : "destroyed");
    auto lane = std::make_unique<pf::AsideLane>();
    std::promise<void> started, go;
    std::atomic<bool> firstDone = false, queuedRan = false;
    auto first = lane->run([&, g = go.get_future()]() mutable {
      started.set_value();
      g.wait();
      firstDone = true;
    });
    auto queued = lane->run([&] { queuedRan = true; });
    started.get_future().wait();  // the first job is under way, the second queued

    std::thread ending([&] { keep ? lane->stop() : lane.reset(); });
    // Ready once the lane has dropped it: it cannot run while the first job waits.
    queued.wait();
    go.set_value();
    ending.join();

    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(queuedRan);
    EXPECT_THROW(queued.get(), std::future_error);
    first.get();
    if (keep) {
      EXPECT_EQ(lane->run([] { return std::this_thread::get_id(); }).get(), std::this_thread::get_id());
    }
  }
}

// The page's form: nothing runs until the frame loop or a wait asks, then
// the oldest job of any lane first, so a wait runs only what came before.
TEST(AsideLane, ByFrameJobsWaitForTheFrameLoopOrTheirUse) {
  pf::AsideLane first(pf::AsideLane::Runs::ByFrame), second(pf::AsideLane::Runs::ByFrame);
  std::vector<int> order;
  auto a = first.run([&] {
    order.push_back(1);
    return 1;
  });
  auto b = second.run([&] {
    order.push_back(2);
    return 2;
  });
  auto c = first.run([&] {
    order.push_back(3);
    return 3;
  });
  auto d = second.run([&] {
    order.push_back(4);
    return 4;
  });
  EXPECT_TRUE(order.empty());

  pf::awaitAside(b);  // runs the older job of the other lane as well, and no later one
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(b.get() + a.get(), 3);

  // A frame with no time to spare still runs one job; with time, the rest.
  pf::runAsideJobs(0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  pf::runAsideJobs(1000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(c.get() + d.get(), 7);
  EXPECT_FALSE(pf::AsideLane::runOldestQueued());
}

// A lane that goes drops what it still holds: a wait on it returns, and its
// future says the job never ran.
TEST(AsideLane, ByFrameLaneThatGoesDropsItsQueue) {
  std::future<int> f;
  bool ran = false;
  {
    pf::AsideLane lane(pf::AsideLane::Runs::ByFrame);
    f = lane.run([&] {
      ran = true;
      return 1;
    });
  }
  pf::awaitAside(f);
  EXPECT_FALSE(ran);
  EXPECT_THROW(f.get(), std::future_error);
}

}  // namespace
