/*
 * Checks how tweens move doubles over time and when their callbacks run. Starting a tween ties a
 * target address to one or more fields with end values; an explicit update in milliseconds, or a
 * step of the frame clock, then moves the fields and calls back. The running tweens live in one
 * static registry shared by the tests. Later tests cover how tweens end early: by overwriting, by
 * stopping or dropping them, or because a handle or an owner's lifetime goes away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Tween.h"

namespace {

// Tweens keep raw pointers to fields that are locals of a test. Clearing on both sides keeps a
// tween left over from one test from writing to a dead stack frame in the next.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override { pf::Tweens::clear(); }
  void TearDown() override { pf::Tweens::clear(); }
};

// One sample of an easing curve. With QuadOut at 250 ms a quarter of the time has passed, the
// eased share is 1 - 0.75 * 0.75 = 0.4375, and the value is 10 + 100 * 0.4375 = 53.75. Past the
// end the value stays at 110.
struct EaseCase {
  pf::Ease ease;
  double elapsedMs;
  double expected;  // tween from 10 to 110 over one second
};

TEST_F(TweenTest, EasingValues) {
  const EaseCase cases[] = {
      {pf::Ease::Linear, 250, 35},      {pf::Ease::Linear, 500, 60},     {pf::Ease::Linear, 750, 85},
      {pf::Ease::Linear, 1000, 110},    {pf::Ease::QuadOut, 250, 53.75}, {pf::Ease::QuadOut, 500, 85},
      {pf::Ease::QuadOut, 750, 103.75}, {pf::Ease::QuadOut, 1000, 110},  {pf::Ease::QuadOut, 5000, 110},
  };
  for (const auto& c : cases) {
    // Most samples stop before the tween's end, so the previous one still points at the last
    // iteration's v and has to go before the next update.
    pf::Tweens::clear();
    double v = 10;
    pf::Tweens::to(&v, {{&v, 110}}, 1.0, c.ease);
    pf::Tweens::update(c.elapsedMs);
    SCOPED_TRACE(testing::Message() << "ease " << static_cast<int>(c.ease) << " at " << c.elapsedMs << " ms");
    EXPECT_NEAR(v, c.expected, 1e-9);
  }
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStarts) {
  double v = 0;
  pf::Tweens::to(&v, {{&v, 100}}, 1.0, pf::Ease::Linear);
  v = 90;  // a later write does not move the start
  pf::Tweens::update(500);
  // Halfway from 0 to 100. Had the start been read at the first update, the result would be 95.
  EXPECT_EQ(v, 50);
}

TEST_F(TweenTest, OneSecondEndsOnTheSixtiethFrameWithCallbacksInOrder) {
  double v = 0;
  std::vector<std::string> calls;
  bool tweeningAtComplete = true;
  pf::Tweens::to(
      &v, {{&v, 1}}, 1.0, pf::Ease::Linear, [&] { calls.push_back("update " + std::to_string(v)); },
      [&] {
        calls.push_back("complete");
        // Must be false: the tween is already released when its completion runs.
        tweeningAtComplete = pf::Tweens::isTweening(&v);
      });
  pf::stepFrames(59);
  EXPECT_LT(v, 1.0);
  EXPECT_EQ(calls.size(), 59u);
  pf::stepFrame();
  EXPECT_EQ(v, 1.0);  // exactly the end value, not a near miss
  // The last frame adds two calls to the 59 before it: a final update with the end value, then the
  // completion.
  ASSERT_EQ(calls.size(), 61u);
  EXPECT_EQ(calls[59], "update " + std::to_string(1.0));
  EXPECT_EQ(calls[60], "complete");
  EXPECT_FALSE(tweeningAtComplete);
  pf::stepFrames(5);
  EXPECT_EQ(calls.size(), 61u);
  EXPECT_EQ(pf::Tweens::count(), 0u);
}

TEST_F(TweenTest, ZeroSecondsCompletesOnTheNextUpdate) {
  double v = 3;
  int completed = 0, updated = 0;
  pf::Tweens::to(
      &v, {{&v, 7}}, 0, pf::Ease::QuadOut, [&] { ++updated; }, [&] { ++completed; });
  EXPECT_EQ(v, 3);
  EXPECT_EQ(completed, 0);
  // No time passes, yet the tween must finish: zero elapsed out of zero duration counts as done
  // and must not become 0 / 0.
  pf::Tweens::update(0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, CallbacksMayStartAndStopTweens) {
  // A completion that chains a tween on the same field (the next leg of a
  // sequence), and an update that stops its own tween half way.
  double a = 0, b = 0, c = 0;
  int bCompleted = 0;
  pf::Tweens::to(&a, {{&a, 10}}, 0.1, pf::Ease::Linear, {}, [&] {
    pf::Tweens::to(&a, {{&a, 0}}, 0.1, pf::Ease::Linear);
  });
  // Declared ahead of the call because the update callback captures it by reference and reads the
  // id only after to() has returned it.
  pf::TweenId bId = 0;
  bId = pf::Tweens::to(
      &b, {{&b, 10}}, 1.0, pf::Ease::Linear,
      [&] {
        if (b >= 5) pf::Tweens::stop(bId);
      },
      [&] { ++bCompleted; });
  // A tween stopped by an earlier one's callback in the same update does not move.
  double spare = 0;
  // Started before the tween of c, so its callback runs first within the update and stops c before
  // it has moved at all.
  pf::Tweens::to(
      &a, {{&spare, 1}}, 10.0, pf::Ease::Linear, [&] { pf::Tweens::stopTarget(&c); }, {}, false);
  pf::Tweens::to(&c, {{&c, 10}}, 1.0, pf::Ease::Linear);

  pf::Tweens::update(100);
  EXPECT_EQ(a, 10);  // first leg done; the second starts moving next update
  EXPECT_EQ(c, 0);
  // The second leg runs from 10 to 0 in 100 ms, so 50 ms bring it to 5. Time left over from the
  // first leg would show up here.
  pf::Tweens::update(50);
  EXPECT_DOUBLE_EQ(a, 5);
  // b reaches 100 + 50 + 400 = 550 ms, which is 5.5. The value is written before the callback
  // stops the tween, so it stays there and not at 5.
  pf::Tweens::update(400);
  EXPECT_DOUBLE_EQ(b, 5.5);  // the update that reached 5 was its last
  pf::Tweens::update(1000);
  EXPECT_DOUBLE_EQ(b, 5.5);
  EXPECT_EQ(bCompleted, 0);
  EXPECT_EQ(a, 0);
}

TEST_F(TweenTest, OverwriteStopsOnlyTweensOfTheSameTargetOnSharedFields) {
  struct Case {
    bool overwrite;
    bool sameTarget;
    bool sameField;
    bool firstSurvives;
  };
  // Only the first row, with all three conditions met, stops the first tween; each other row turns
  // off one of them.
  const Case cases[] = {
      {true, true, true, false},
      {false, true, true, true},
      {true, true, false, true},
      {true, false, true, true},
  };
  for (const auto& k : cases) {
    pf::Tweens::clear();
    struct {
      double x = 0, y = 0;
    } obj, other;
    int firstUpdates = 0;
    pf::Tweens::to(&obj, {{&obj.x, 100}, {&obj.y, 100}}, 1.0, pf::Ease::Linear, [&] { ++firstUpdates; });
    const void* target = k.sameTarget ? static_cast<const void*>(&obj) : &other;
    double unrelated = 0;
    double* field = k.sameField ? &obj.x : &unrelated;
    pf::Tweens::to(target, {{field, -100}}, 1.0, pf::Ease::Linear, {}, {}, k.overwrite);
    pf::Tweens::update(500);
    SCOPED_TRACE(testing::Message() << "overwrite " << k.overwrite << " sameTarget " << k.sameTarget
                                    << " sameField " << k.sameField);
    EXPECT_EQ(firstUpdates > 0, k.firstSurvives);
    // The second tween never touches y, so y shows the first tween's fate alone. One shared field
    // is enough to stop it whole: y stays at 0 although only x was contested.
    EXPECT_EQ(obj.y, k.firstSurvives ? 50 : 0);
  }
}

TEST_F(TweenTest, PauseFreezesAndResumeContinuesWhereItWas) {
  double a = 0, b = 0;
  pf::Tweens::to(&a, {{&a, 100}}, 1.0, pf::Ease::Linear);
  pf::Tweens::to(&b, {{&b, 100}}, 1.0, pf::Ease::Linear);
  pf::Tweens::update(250);
  pf::Tweens::pauseAll();
  pf::Tweens::update(500);
  EXPECT_EQ(a, 25);
  EXPECT_EQ(b, 25);
  EXPECT_TRUE(pf::Tweens::isTweening(&a));  // paused still counts as held

  // Only a goes on, from its 250 ms to 500; the 500 ms that passed during the pause are not made
  // up.
  pf::Tweens::resumeTarget(&a);
  pf::Tweens::update(250);
  EXPECT_EQ(a, 50);
  EXPECT_EQ(b, 25);

  // A tween started during a pause is not frozen by it.
  double c = 0;
  pf::Tweens::to(&c, {{&c, 100}}, 1.0, pf::Ease::Linear);
  pf::Tweens::update(100);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(a, 60);
  EXPECT_EQ(b, 25);

  pf::Tweens::resumeAll();
  // a now has 850 ms behind it, while b has 250 + 250 and so stands at 50.
  pf::Tweens::update(250);
  EXPECT_EQ(a, 85);
  EXPECT_EQ(b, 50);  // elapsed did not run on while paused
}

TEST_F(TweenTest, DropPausedForgetsFrozenTweensOnly) {
  double a = 0, b = 0;
  int aCompleted = 0;
  pf::Tweens::to(&a, {{&a, 100}}, 1.0, pf::Ease::Linear, {}, [&] { ++aCompleted; });
  pf::Tweens::pauseAll();
  // Started after pauseAll and therefore not frozen, so dropPaused has to leave it running.
  pf::Tweens::to(&b, {{&b, 100}}, 1.0, pf::Ease::Linear);
  pf::Tweens::dropPaused();
  EXPECT_EQ(pf::Tweens::count(), 1u);
  EXPECT_FALSE(pf::Tweens::isTweening(&a));
  // Would bring a back if it had only been hidden; its value and completion count below show that
  // it is gone.
  pf::Tweens::resumeAll();
  pf::Tweens::update(2000);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(aCompleted, 0);
  EXPECT_EQ(b, 100);
}

TEST_F(TweenTest, StopTargetStopsEveryTweenOfItWithoutCompletion) {
  double x = 0, y = 0, z = 0;
  int completed = 0;
  pf::Tweens::to(&x, {{&x, 1}}, 1.0, pf::Ease::Linear, {}, [&] { ++completed; });
  // Belongs to the same target but moves y, with overwriting off so that both tweens run side by
  // side. stopTarget has to find it by target, not by field.
  pf::Tweens::to(
      &x, {{&y, 1}}, 1.0, pf::Ease::Linear, {}, [&] { ++completed; }, false);
  pf::Tweens::to(&z, {{&z, 1}}, 1.0, pf::Ease::Linear);
  pf::Tweens::stopTarget(&x);
  pf::Tweens::update(1000);
  // Both fields could only have grown from 0, so a sum of 0 means that neither moved.
  EXPECT_EQ(x + y, 0);
  EXPECT_EQ(z, 1);
  EXPECT_EQ(completed, 0);
}

}  // namespace

namespace {

// An object whose fields are tweened, freed while its tweens still run: under
// the sanitizer build any later write to its fields is a use after free.
struct Fading {
  double alpha = 0, x = 0;
  // Its destruction with the object stops the tween it holds.
  pf::TweenHandle fade;
  // The other way to bind a tween: one started with this as its owner ends when the object does.
  pf::Lifetime lifetime;
};

TEST_F(TweenTest, AHandleStopsItsTweenWithoutCallbacksWhenItGoes) {
  double v = 0;
  int completions = 0;
  {
    pf::TweenHandle h = pf::Tweens::start(&v, {{&v, 100}}, 1.0, pf::Ease::Linear, {}, [&] { ++completions; });
    pf::Tweens::update(500);
    EXPECT_TRUE(h.running());
  }
  pf::Tweens::update(1000);
  // The handle left scope at half time, so the value stays where the last update put it and does
  // not jump to the end.
  EXPECT_EQ(v, 50);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(pf::Tweens::count(), 0u);

  // Once its tween has ended a handle holds nothing: its reset stops no one else's.
  pf::TweenHandle ended = pf::Tweens::start(&v, {{&v, 0}}, 0, pf::Ease::Linear);
  pf::Tweens::update(0);
  EXPECT_FALSE(ended.running());
  pf::TweenHandle moved = std::move(ended);
  EXPECT_EQ(ended.id(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
  pf::Tweens::to(&v, {{&v, 10}}, 1.0, pf::Ease::Linear);
  // The new tween has the same target and field as the ended one, so it survives only if a handle
  // acts on its own tween and not on the target.
  moved.reset();
  EXPECT_TRUE(pf::Tweens::isTweening(&v));
}

TEST_F(TweenTest, MoveAssigningAHandleStopsTheTweenItHeld) {
  double a = 0, b = 0;
  pf::TweenHandle h = pf::Tweens::start(&a, {{&a, 100}}, 1.0, pf::Ease::Linear);
  // The two tweens have different targets, so overwriting cannot be what stops the first; the
  // assignment must do it.
  h = pf::Tweens::start(&b, {{&b, 100}}, 1.0, pf::Ease::Linear);
  pf::Tweens::update(500);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 50);
}

TEST_F(TweenTest, TweensOfAnObjectThatDiedNeverTouchIt) {
  struct Case {
    const char* how;
    bool throughHandle;
  };
  for (const Case c : {Case{"handle member", true}, Case{"owner's lifetime", false}}) {
    SCOPED_TRACE(c.how);
    pf::Tweens::clear();
    int calls = 0;
    auto f = std::make_unique<Fading>();
    // Kept for the callback below, which must reach the object without owning it.
    Fading* p = f.get();
    if (c.throughHandle)
      f->fade = pf::Tweens::start(
          p, {{&p->alpha, 1}, {&p->x, 50}}, 1.0, pf::Ease::QuadOut, [&] { ++calls; }, [&] { ++calls; });
    else
      pf::Tweens::to(
          f->lifetime, p, {{&p->alpha, 1}, {&p->x, 50}}, 1.0, pf::Ease::QuadOut,
          [p, &calls] { calls += p->alpha > 0; }, [&] { ++calls; });
    pf::Tweens::update(250);
    // A single update call, at a quarter of the time. In the lifetime case the callback reads the
    // object itself, so a late call would touch freed memory as well as raise the count.
    EXPECT_EQ(calls, 1);
    f.reset();
    pf::Tweens::update(250);
    // Together with the update above this passes the full second, so a surviving tween would have
    // run its completion too.
    pf::Tweens::update(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pf::Tweens::count(), 0u);
  }
}

TEST_F(TweenTest, AnOwnedTweenPausedWhenItsOwnerDiesIsDroppedToo) {
  auto f = std::make_unique<Fading>();
  pf::Tweens::to(f->lifetime, f.get(), {{&f->alpha, 1}}, 1.0, pf::Ease::Linear);
  pf::Tweens::pauseAll();
  f.reset();
  // One update passes while the tween is frozen and its owner already dead. The resume that
  // follows must not revive it, or the next update would write to the freed alpha.
  pf::Tweens::update(16);
  pf::Tweens::resumeAll();
  pf::Tweens::update(2000);
  EXPECT_EQ(pf::Tweens::count(), 0u);
}

}  // namespace
