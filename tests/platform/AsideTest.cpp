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

// A lane that goes finishes the job under way and runs none of the queued
// ones; their futures say so instead of waiting for ever.
TEST(AsideLane, DestructionRunsNoQueuedJob) {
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

  std::thread ending([&] { lane.reset(); });
  // Ready once the lane has dropped it: it cannot run while the first job waits.
  queued.wait();
  go.set_value();
  ending.join();

  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(queuedRan);
  EXPECT_THROW(queued.get(), std::future_error);
  first.get();
}

}  // namespace
