/*
 * Drives a StageSelector with simulated pointer input and stepped frames, then checks which levels
 * it asks for, which page it rests on and how its thumbnails are locked and placed. A test calls
 * build() first, since that fixes the screen size and the stored progress before any node exists.
 * tap() and flick() then feed presses through the shared stage, and settle() runs out a glide
 * before positions are compared. A level request comes back as a bubbling CHANGE_SCREEN event,
 * caught on the parent menu node and gathered in started.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "events/GameEvent.h"
#include "menu/StageSelector.h"
#include "platform/Clock.h"
#include "platform/Tween.h"
#include "tests/TestStore.h"

namespace {

using mv::StageSelector;

// A selector inside a stand-in menu that records the levels it is asked for.
class StageSelectorTest : public ::testing::Test {
 protected:
  void build(int levelClearedNum = 0, int screenW = 1136, int screenH = 640) {
    mv::DeviceProfile::getDeviceType(screenW, screenH);
    mv::test::installFreshStore("ss");
    mv::Progress::store->set("levelClearedNum", std::int64_t{levelClearedNum});
    menu = std::make_shared<pf::Node>();
    // Listening on the parent means that a request arrives only if it bubbles. The reference cast
    // throws std::bad_cast for any other event type, so a wrong event cannot pass unnoticed.
    menu->on(mv::GameEvent::CHANGE_SCREEN, [this](pf::Event& e) {
      auto& ge = dynamic_cast<mv::GameEvent&>(e);
      EXPECT_EQ(ge.paramString("id"), "play");
      EXPECT_TRUE(ge.bubbles);
      started.push_back(ge.paramInt("level"));
    });
    ss = std::make_shared<StageSelector>();
    menu->addChild(ss);
    pf::stage().addChild(menu);
    // Activation comes last, with the selector already on the stage; an inactive selector ignores
    // presses.
    ss->activate();
  }
  // Tests that build more than once call this by hand between builds, and gtest calls it again at
  // the end, so it must bear a second run on a menu already taken off the stage. Clearing the
  // tweens keeps a half-finished glide out of the next test.
  void TearDown() override {
    if (menu) pf::stage().removeChild(menu.get());
    pf::Tweens::clear();
  }

  // Levels count from 1 and the list from 0, so level 7 is thumbButtons[6]. The point is in stage
  // units and moves with the strip, so take it again after a page turn.
  pf::Point centreOf(int level) const { return ss->thumbButtons[level - 1]->localToGlobal({0, 0}); }
  // With dragBy 0 no move is sent at all. No frame runs after the release, so a caller sees the
  // state just as the release left it.
  void tap(pf::Point p, double dragBy = 0) {
    pf::stage().pointerPress(p.x, p.y);
    pf::stepFrame();
    if (dragBy != 0) {
      pf::stage().pointerMove(p.x + dragBy, p.y);
      pf::stepFrame();
    }
    pf::stage().pointerRelease(p.x + dragBy, p.y);
  }
  // A quick swipe: steps of dx per frame, released while still moving.
  void flick(double dx, int steps = 5) {
    pf::Point p{pf::stage().frameWidth / 2, 60};  // on the background, off the thumbnails
    pf::stage().pointerPress(p.x, p.y);
    for (int i = 1; i <= steps; ++i) {
      pf::stage().pointerMove(p.x + dx * i, p.y);
      pf::stepFrame();
    }
    pf::stage().pointerRelease(p.x + dx * steps, p.y);
  }
  // At 60 frames a second this is half a second.
  void settle() { pf::stepFrames(30); }  // longer than the 0.3 s glide

  std::shared_ptr<pf::Node> menu;
  std::shared_ptr<StageSelector> ss;
  std::vector<int> started;
};

// Keeps the order of thumbButtons, so comparing the result with a list checks the order as well as
// the locks.
std::vector<int> openLevels(const StageSelector& ss) {
  std::vector<int> open;
  for (const auto& th : ss.thumbButtons)
    if (!th->locked) open.push_back(th->level);
  return open;
}

// Levels 1 to cleared + 1 are open, and 26 to 30 are open whatever the progress: 3 cleared gives 1
// to 4 and the last five.
TEST_F(StageSelectorTest, LocksFollowLevelClearedNum) {
  struct Case {
    int cleared;
    std::vector<int> open;
  };
  // An empty list stands for all 30 levels and is filled in by the loop below.
  const Case cases[] = {
      {0, {1, 26, 27, 28, 29, 30}},
      {3, {1, 2, 3, 4, 26, 27, 28, 29, 30}},
      {24, {}},  // 1-25 and 26-30
      {29, {}},  // all 30
  };
  for (const auto& c : cases) {
    build(c.cleared);
    std::vector<int> expected = c.open;
    if (expected.empty())
      for (int l = 1; l <= 30; ++l) expected.push_back(l);
    EXPECT_EQ(openLevels(*ss), expected) << "levelClearedNum " << c.cleared;
    for (const auto& th : ss->thumbButtons) {
      EXPECT_EQ(th->lock->visible, th->locked);
      EXPECT_EQ(th->darkClip->visible, th->locked);
    }
    // The old menu must leave the stage before the next build() replaces the pointer to it.
    TearDown();
  }
}

// A page holds six thumbnails in two rows of three, so 30 levels make five pages. Level 4
// therefore starts the second row and level 7 the next page.
TEST_F(StageSelectorTest, ThumbnailsAreInLevelOrderOnFivePagesAndPageZeroIsCentred) {
  build();
  ASSERT_EQ(ss->thumbButtons.size(), 30u);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(ss->thumbButtons[k]->level, k + 1);
  EXPECT_GT(ss->thWidth, 0);
  EXPECT_GT(ss->grpWid, 0);
  // The middle column sits in the middle of the screen (the overlay's frame
  // is two units off centre, hence the tolerance).
  EXPECT_NEAR(centreOf(2).x, mv::DeviceProfile::gameWidth / 2, 3);
  EXPECT_EQ(ss->thumbLayer->y, 240);
  // Level 7 opens page 1, one page pitch along.
  EXPECT_NEAR(centreOf(7).x - centreOf(1).x, ss->grpWid + StageSelector::pageGap, 1e-6);
  EXPECT_NEAR(centreOf(4).y - centreOf(1).y, ss->thumbButtons[1]->height() + StageSelector::thumbGap, 1e-6);
}

TEST_F(StageSelectorTest, ATapOrATinyDragOnAnOpenThumbnailStartsItsLevel) {
  build();
  const double home = ss->thumbLayer->x;
  tap(centreOf(1), 1);  // 1 unit: below the threshold
  EXPECT_EQ(started, std::vector<int>{1});
  // Deaf at once, but in sight until the game starts the level and hides it.
  EXPECT_TRUE(ss->visible);
  EXPECT_FALSE(ss->isActive());
  settle();
  EXPECT_DOUBLE_EQ(ss->thumbLayer->x, home);
}

TEST_F(StageSelectorTest, NoLevelStartsFromLockedBonusOrDraggedThumbnails) {
  build();
  tap(centreOf(2));      // locked
  tap(centreOf(1), 40);  // became a drag
  settle();
  // Index and strip position are set together by hand, which brings the last page into view
  // without four swipes, so that the taps below land on levels 26 to 30.
  ss->currentID = 4;
  ss->thumbLayer->x = ss->pageX(4);
  for (int level = 26; level <= 30; ++level) tap(centreOf(level));  // open, but not levels
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(ss->visible);
  EXPECT_TRUE(ss->isActive());
}

TEST_F(StageSelectorTest, AFlickTurnsOnePageHoweverFarAndASlowDragSpringsBack) {
  build();
  flick(-60, 5);  // 300 units, still moving at the release
  // Checked before settle(): the target page is chosen at the release, and the glide only carries
  // the strip there.
  EXPECT_EQ(ss->currentID, 1);
  settle();
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(1), 1e-6);

  flick(-10, 2);  // a short one turns a page too
  EXPECT_EQ(ss->currentID, 2);
  settle();

  // Drag 400 units, rest, let go: back to the same page.
  const pf::Point p{pf::stage().frameWidth / 2, 60};
  pf::stage().pointerPress(p.x, p.y);
  for (int i = 1; i <= 8; ++i) {
    pf::stage().pointerMove(p.x - 50 * i, p.y);
    pf::stepFrame();
  }
  // Twenty frames without movement let the speed of the drag die away, so the release is no flick
  // although the strip has been pulled 400 units.
  pf::stepFrames(20);
  pf::stage().pointerRelease(p.x - 400, p.y);
  EXPECT_EQ(ss->currentID, 2);
  settle();
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(2), 1e-6);

  flick(60, 5);
  EXPECT_EQ(ss->currentID, 1);
}

TEST_F(StageSelectorTest, FlicksPastEitherEndStayOnTheEndPage) {
  build();
  flick(60);
  EXPECT_EQ(ss->currentID, 0);
  settle();
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(0), 1e-6);

  // Four flicks reach page 4 from page 0; the last two must change nothing.
  for (int i = 0; i < 6; ++i) {
    flick(-60);
    settle();
  }
  EXPECT_EQ(ss->currentID, 4);
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(4), 1e-6);
}

TEST_F(StageSelectorTest, APressDuringTheGlideHoldsTheStripThenReleaseGlidesOn) {
  build();
  flick(-60);
  // Three frames are about 0.05 s of the 0.3 s glide, so the strip is caught between the pages.
  // Later pages have a smaller x, hence the direction of the two assertions.
  pf::stepFrames(3);
  const double mid = ss->thumbLayer->x;
  ASSERT_GT(mid, ss->pageX(1));
  ASSERT_LT(mid, ss->pageX(0));
  const pf::Point p{pf::stage().frameWidth / 2, 60};
  pf::stage().pointerPress(p.x, p.y);
  pf::stepFrames(10);
  EXPECT_DOUBLE_EQ(ss->thumbLayer->x, mid);
  pf::stage().pointerRelease(p.x, p.y);
  EXPECT_EQ(ss->currentID, 1);
  settle();
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(1), 1e-6);
}

TEST_F(StageSelectorTest, InactiveSelectorIgnoresPresses) {
  build();
  ss->deActivate();
  flick(-60);
  settle();
  EXPECT_EQ(ss->currentID, 0);
  EXPECT_NEAR(ss->thumbLayer->x, ss->oriX, 1e-6);
}

TEST_F(StageSelectorTest, TheLargeTabletDrawsTheStripDoubleWithADoubleThreshold) {
  build(0, 2048, 1536);
  EXPECT_EQ(ss->thumbLayer->scaleX, 2);
  EXPECT_EQ(ss->thumbLayer->y, 560);
  // The strip's x is in its parent's units, so at scale 2 the step between pages doubles too.
  EXPECT_NEAR(ss->pageX(0) - ss->pageX(1), 2 * (ss->grpWid + StageSelector::pageGap), 1e-6);
  const double home = ss->thumbLayer->x;
  tap(centreOf(1), 3);  // below the threshold of 4
  EXPECT_EQ(started, std::vector<int>{1});
  EXPECT_DOUBLE_EQ(ss->thumbLayer->x, home);
}

}  // namespace

namespace {

TEST_F(StageSelectorTest, ArrowsAndDotsTurnPagesAndGreyAtTheEnds) {
  build();
  EXPECT_FALSE(ss->prevBtn->enabled) << "nothing before the first page";
  EXPECT_TRUE(ss->nextBtn->enabled);
  // The point is read at each press, and settling afterwards lets the strip come to rest before
  // its x is compared.
  auto press = [&](const pf::Node& n) {
    const pf::Point p = n.localToGlobal({0, 0});
    tap(p);
    settle();
  };
  press(*ss->nextBtn);
  EXPECT_EQ(ss->currentID, 1);
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(1), 1e-6);
  EXPECT_DOUBLE_EQ(ss->currentDot->x, ss->pageDots[1]->x);
  press(*ss->pageDots[4]);
  EXPECT_EQ(ss->currentID, 4);
  EXPECT_NEAR(ss->thumbLayer->x, ss->pageX(4), 1e-6);
  EXPECT_FALSE(ss->nextBtn->enabled) << "nothing after the last page";
  // The arrow is disabled here, so the press must leave the page at 4.
  press(*ss->nextBtn);
  EXPECT_EQ(ss->currentID, 4);
  press(*ss->prevBtn);
  EXPECT_EQ(ss->currentID, 3);
  EXPECT_TRUE(started.empty());
}

TEST_F(StageSelectorTest, ATapOnALockedThumbnailShakesItAndStartsNothing) {
  build();
  auto& th = *ss->thumbButtons[1];
  ASSERT_TRUE(th.locked);
  const double home = th.x;
  tap(centreOf(2));
  EXPECT_TRUE(started.empty());
  EXPECT_GT(th.shakeFrames, 0);
  bool moved = false;
  // Two frames more than the shake lasts, so the last check sees the thumbnail at rest.
  for (int i = 0; i < mv::ThumbBTN::kShakeFrames + 2; ++i) {
    pf::stepFrame();
    moved = moved || std::abs(th.x - home) > 0.5;
  }
  EXPECT_TRUE(moved) << "it visibly shook";
  EXPECT_DOUBLE_EQ(th.x, home) << "and came back to its place";
}

// Every thumbnail of the first page lies inside the screen, overlay
// included, on the small and the wide screen.
TEST_F(StageSelectorTest, TheFirstPageFitsTheScreen) {
  for (auto [w, h] : {std::pair{480, 320}, std::pair{1136, 640}, std::pair{960, 640}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // With 29 cleared every thumbnail starts open; the lock is then set by hand to bring up the
    // overlay.
    build(29, w, h);
    for (int level = 1; level <= 6; ++level) {
      auto& th = *ss->thumbButtons[level - 1];
      th.setLock(true);  // the overlay shown
      const pf::Rect pic = th.btn->boundsThrough(th.btn->globalTransform());
      const pf::Rect dark = th.darkClip->boundsThrough(th.darkClip->globalTransform());
      for (const pf::Rect& r : {pic, dark}) {
        EXPECT_GE(r.x, 0) << level;
        EXPECT_GE(r.y, 0) << level;
        EXPECT_LE(r.x + r.w, w) << level;
        EXPECT_LE(r.y + r.h, h) << level;
      }
      // The overlay fits its picture (a few units of the artwork's frame).
      EXPECT_NEAR(dark.w, pic.w, pic.w * 0.05) << level;
    }
    EXPECT_LE(ss->pageDots.back()->localToGlobal({0, 0}).y, h);
    TearDown();
    // With the pointer empty, the TearDown that gtest runs finds no menu to remove.
    menu.reset();
  }
}

}  // namespace
