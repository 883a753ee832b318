#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Subscription.h"
#include "platform/Timer.h"

namespace {

// Counts what one event type delivers to the listeners it holds.
struct Counted {
  pf::EventDispatcher d;
  int heard = 0;
  void send() {
    pf::Event e("ping");
    d.dispatch(e);
  }
};

TEST(Subscription, TheListenerLastsAsLongAsTheHandle) {
  Counted c;
  {
    pf::Subscription s = c.d.subscribe("ping", [&](pf::Event&) { ++c.heard; });
    EXPECT_TRUE(s.active());
    c.send();
    EXPECT_EQ(c.heard, 1);
  }
  EXPECT_FALSE(c.d.hasListener("ping"));
  c.send();
  EXPECT_EQ(c.heard, 1);

  pf::Subscription s = c.d.subscribe("ping", [&](pf::Event&) { ++c.heard; });
  s.reset();
  EXPECT_FALSE(s.active());
  EXPECT_FALSE(c.d.hasListener("ping"));
  s.reset();  // twice is harmless
}

TEST(Subscription, OnlyItsOwnListenerGoes) {
  Counted c;
  const pf::ListenerId byHand = c.d.on("ping", [&](pf::Event&) { c.heard += 10; });
  pf::Subscription other = c.d.subscribe("ping", [&](pf::Event&) { c.heard += 100; });
  {
    pf::Subscription s = c.d.subscribe("ping", [&](pf::Event&) { ++c.heard; });
  }
  c.send();
  EXPECT_EQ(c.heard, 110);
  c.d.off("ping", byHand);
}

TEST(Subscription, AHandleOutlivingItsDispatcherDoesNothing) {
  // Under the sanitizer build a removal through a dead dispatcher is a use after free.
  pf::Subscription s;
  pf::Subscription tick;
  {
    auto d = std::make_unique<pf::EventDispatcher>();
    s = d->subscribe("ping", [](pf::Event&) {});
    auto t = std::make_unique<pf::Timer>(100);
    tick = t->subscribeTick([] {});
    EXPECT_TRUE(s.active());
    EXPECT_TRUE(tick.active());
  }
  EXPECT_FALSE(s.active());
  EXPECT_FALSE(tick.active());
  s.reset();
}

TEST(Subscription, AHandleHeldByItsOwnListenerGoesQuietlyWithTheDispatcher) {
  // The listener keeps its own handle: the dispatcher's end destroys the
  // handle while its listener list is being torn down.
  auto d = std::make_unique<pf::EventDispatcher>();
  auto handle = std::make_shared<pf::Subscription>();
  *handle = d->subscribe("ping", [handle](pf::Event&) {});
  std::weak_ptr<pf::Subscription> watch = handle;
  handle.reset();
  d.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(Subscription, MovingHandsTheListenerOverAndAssigningDropsTheOldOne) {
  Counted c;
  int second = 0;
  pf::Subscription a = c.d.subscribe("ping", [&](pf::Event&) { ++c.heard; });
  pf::Subscription b = std::move(a);
  EXPECT_FALSE(a.active());  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
  a.reset();                 // and resetting it leaves b's listener alone
  c.send();
  EXPECT_EQ(c.heard, 1);

  b = c.d.subscribe("ping", [&](pf::Event&) { ++second; });
  c.send();
  EXPECT_EQ(c.heard, 1);  // the first listener went with the assignment
  EXPECT_EQ(second, 1);

  std::vector<pf::Subscription> held;
  for (int i = 0; i < 8; ++i) held.push_back(c.d.subscribe("ping", [&](pf::Event&) { ++c.heard; }));
  c.send();
  EXPECT_EQ(c.heard, 9);  // the vector's moves as it grew kept every listener once
  held.clear();
  c.send();
  EXPECT_EQ(c.heard, 9);
}

TEST(Subscription, ResetDuringDeliveryIsSafe) {
  Counted c;
  pf::Subscription self, later;
  std::vector<std::string> calls;
  self = c.d.subscribe("ping", [&](pf::Event&) {
    calls.push_back("self");
    self.reset();   // its own listener, while it runs
    later.reset();  // one not yet reached in this delivery
  });
  later = c.d.subscribe("ping", [&](pf::Event&) { calls.push_back("later"); });
  c.send();
  c.send();
  EXPECT_EQ(calls, std::vector<std::string>{"self"});
  EXPECT_FALSE(c.d.hasListener("ping"));
}

TEST(Subscription, FrameAndTickListenersFollowTheirHandles) {
  int frames = 0, ticks = 0;
  pf::Timer timer(1000.0 / 60);
  {
    pf::Subscription f = pf::stage().subscribeFrame([&] { ++frames; });
    pf::Subscription t = timer.subscribeTick([&] { ++ticks; });
    timer.start();
    pf::stepFrames(2);
  }
  pf::stepFrames(2);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
