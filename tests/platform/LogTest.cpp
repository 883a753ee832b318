#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace {

// Pictures are decoded aside and may log while the game's thread logs too:
// every line arrives whole, none is lost, and reading the history meanwhile
// is safe.
TEST(LogTest, LinesFromSeveralThreadsArriveWhole) {
  pf::clearLogHistory();
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) pf::log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  // A reader beside the writers, as a test reads while decoding goes on.
  size_t seen = 0;
  for (int i = 0; i < 50; ++i) seen = std::max(seen, pf::logHistory().size());
  for (auto& th : threads) th.join();

  std::istringstream in(pf::logHistory());
  std::vector<int> next(kThreads, 0);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    // One thread's lines keep their order.
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << line;
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kLines);
  EXPECT_LE(seen, pf::logHistory().size());
}

}  // namespace
