#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Timer.h"

namespace {

// Frames until the first tick of a fresh timer started now, or -1.
int framesToFirstTick(pf::Timer& t, int limit) {
  int ticks = 0;
  t.onTick([&] { ++ticks; });
  t.start();
  for (int f = 1; f <= limit; ++f) {
    pf::stepFrame();
    if (ticks > 0) return f;
  }
  return -1;
}

TEST(TimerTest, FirstTickComesAFullPeriodAfterStart) {
  struct Case {
    double periodMs;
    int frame;
  };
  // 20000 ms is 1200 frames exactly; 1000 ms is 60; 25 ms falls inside frame 2.
  const Case cases[] = {{20000, 1200}, {1000, 60}, {25, 2}, {16, 1}};
  for (const auto& c : cases) {
    pf::Timer t(c.periodMs);
    SCOPED_TRACE(c.periodMs);
    EXPECT_EQ(framesToFirstTick(t, 2000), c.frame);
  }
}

TEST(TimerTest, ShortPeriodsTickSeveralTimesAFrameAndKeepTheirPhase) {
  pf::Timer fast(10);
  pf::Timer warning(30);
  int fastTicks = 0, warningTicks = 0;
  fast.onTick([&] { ++fastTicks; });
  warning.onTick([&] { ++warningTicks; });
  fast.start();
  warning.start();
  std::vector<int> perFrame;
  for (int f = 0; f < 600; ++f) {
    const int before = fastTicks;
    pf::stepFrame();
    perFrame.push_back(fastTicks - before);
  }
  // Ten seconds: no tick is lost to rounding or restarted from the frame.
  EXPECT_EQ(fastTicks, 1000);
  EXPECT_EQ(warningTicks, 333);
  EXPECT_NE(std::find(perFrame.begin(), perFrame.end(), 1), perFrame.end());
  EXPECT_NE(std::find(perFrame.begin(), perFrame.end(), 2), perFrame.end());
  EXPECT_EQ(fast.currentCount(), 1000);
}

TEST(TimerTest, RepeatCountStopsTheTimer) {
  pf::Timer t(1000, 3);
  int ticks = 0;
  bool runningAtLastTick = true;
  t.onTick([&] {
    ++ticks;
    runningAtLastTick = t.running();
  });
  t.start();
  pf::stepFrames(60 * 10);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(t.running());
  EXPECT_FALSE(runningAtLastTick);
  EXPECT_EQ(t.currentCount(), 3);
  // Started again, it counts afresh.
  t.start();
  pf::stepFrames(60 * 10);
  EXPECT_EQ(ticks, 6);
}

TEST(TimerTest, StartOnARunningTimerKeepsItsPhaseAndStopStartRestartsIt) {
  pf::Timer t(100);  // 6 frames
  std::vector<std::uint64_t> tickFrames;
  const std::uint64_t f0 = pf::clock().frame();
  t.onTick([&] { tickFrames.push_back(pf::clock().frame() - f0); });
  t.start();
  pf::stepFrames(3);
  t.start();  // running: nothing changes
  pf::stepFrames(5);
  ASSERT_EQ(tickFrames, (std::vector<std::uint64_t>{6}));
  t.stop();
  t.start();  // a full period from frame 8
  pf::stepFrames(10);
  EXPECT_EQ(tickFrames, (std::vector<std::uint64_t>{6, 14}));
  t.reset();
  EXPECT_EQ(t.currentCount(), 0);
  EXPECT_FALSE(t.running());
}

TEST(TimerTest, ListenersMayStopRemoveOrDestroyDuringATick) {
  // Stop from a tick: the frame's remaining ticks are not delivered.
  pf::Timer stopper(5);
  int stopperTicks = 0;
  stopper.onTick([&] {
    if (++stopperTicks == 2) stopper.stop();
  });
  stopper.start();

  // A listener that removes itself runs once; the others run on.
  pf::Timer shared(50);
  int once = 0, always = 0;
  std::uint64_t onceId = 0;
  onceId = shared.onTick([&] {
    ++once;
    shared.offTick(onceId);
  });
  shared.onTick([&] { ++always; });
  shared.start();

  // A timer destroyed by its own listener, and one destroyed by another timer.
  auto doomed = std::make_unique<pf::Timer>(20);
  auto victim = std::make_unique<pf::Timer>(20);
  int doomedTicks = 0, victimTicks = 0;
  doomed->onTick([&] {
    ++doomedTicks;
    victim.reset();
    doomed.reset();
  });
  victim->onTick([&] { ++victimTicks; });
  doomed->start();
  victim->start();

  pf::stepFrames(60);
  EXPECT_EQ(stopperTicks, 2);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(always, 20);
  EXPECT_EQ(doomedTicks, 1);
  EXPECT_EQ(victimTicks, 0);
  EXPECT_EQ(doomed, nullptr);
}

}  // namespace
