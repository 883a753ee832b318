/*
 * Checks the small helpers for geometry, time text, lists and buttons, and the frame counter,
 * mostly with tables of inputs and expected results. Many cases sit exactly on a limit or just
 * beyond it, because which side a border belongs to is part of what callers get. The geometry,
 * time and list tests call pure functions, while the button tests set a device profile first and
 * the counter test advances the frame clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/DeviceProfile.h"
#include "platform/Clock.h"
#include "utils/Tools.h"

namespace {

using mv::Tools;

TEST(Tools, DistanceIsEuclidean) {
  struct P {
    double x, y;
  };
  // The steps are 3 across and 4 down, so the distance is 5. The local struct shows that points of
  // any type with x and y will do.
  EXPECT_DOUBLE_EQ(Tools::disAB(P{1, 2}, P{4, 6}), 5);
  EXPECT_DOUBLE_EQ(Tools::disAB(P{3, 3}, P{3, 3}), 0);
}

// Shared by two tests whose functions take the numbers in different orders: hitTest() wants ax,
// bx, ay, by, but isInEffect() wants ax, ay, bx, by.
struct SquareCase {
  double ax, bx, ay, by, r;
  bool hit;
};

// Two squares touch when their centres are at most 2r apart on both axes. With r = 25 a gap of 50
// hits and 50.001 misses. Gaps of 49 on both axes hit too, although the centres are about 69
// apart.
TEST(Tools, HitTestCountsTouchingSquares) {
  const SquareCase cases[] = {
      {0, 50, 0, 0, 25, true},   // exactly 2r apart in x
      {0, 0, 0, -50, 25, true},  // exactly 2r apart in y
      {0, 50.001, 0, 0, 25, false},
      {50.001, 0, 0, 0, 25, false},
      {0, 0, 0, 50.001, 25, false},
      {0, 0, 50.001, 0, 25, false},
      {0, 49, 0, 49, 25, true},  // diagonal inside both bounds: squares, not
                                 // circles
      {10, 10, 10, 10, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tools::hitTest(c.ax, c.bx, c.ay, c.by, c.r), c.hit)
        << c.ax << "," << c.bx << "," << c.ay << "," << c.by << " r" << c.r;
}

TEST(Tools, IsInEffectIncludesTheBorder) {
  // Here the limit is r itself on each axis: with r = 60 around 100, the point 160 counts and
  // 160.5 does not. The corner (160, 160) is inside, so the area is a square.
  const SquareCase cases[] = {
      // (ox, tx, oy, ty) reuse the fields: centre (ax, ay), point (bx, by)
      {100, 160, 100, 160, 60, true},   {100, 40, 100, 40, 60, true},     {100, 160.5, 100, 100, 60, false},
      {100, 100, 100, 39.5, 60, false}, {100, 39.5, 100, 100, 60, false}, {100, 100, 100, 160.5, 60, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tools::isInEffect(c.ax, c.ay, c.bx, c.by, c.r), c.hit) << c.bx << "," << c.by;
}

// The side follows from the shot's direction less the ball's rotation, wrapped to half a turn
// either way: 1 from -90 up to 0, 2 from 0 up to 90, 3 from 90 through 180, and 4 between -180 and
// -90. On the borders, 0 gives 2, 90 and 180 give 3, and -90 gives 1.
TEST(Tools, AtXiangGivesTheQuadrantAroundTheChainBall) {
  const double deg = std::numbers::pi / 180;
  struct Case {
    double dx, dy;  // shot ball relative to the chain ball
    double angDeg;  // chain ball rotation
    int side;
  };
  // Places the shot 30 units from the chain ball in the given direction, in degrees.
  auto at = [deg](double dirDeg) {
    return std::pair{std::cos(dirDeg * deg) * 30, std::sin(dirDeg * deg) * 30};
  };
  auto c = [&](double dirDeg, double angDeg, int side) {
    auto [dx, dy] = at(dirDeg);
    return Case{dx, dy, angDeg, side};
  };
  const Case cases[] = {
      c(-40, 0, 1),
      c(40, 0, 2),
      c(120, 0, 3),
      c(-120, 0, 4),
      // the boundaries, on exact axes
      {30, 0, 0, 2},
      {0, 30, 0, 3},
      {0, -30, 0, 1},
      {-30, 0, 0, 3},
      // whole turns do not matter: 0 - 400 is -40
      c(-40, 360, 1),
      c(40, 720, 2),
      {30, 0, 400, 1},
      c(170, -30, 4),  // 200 is -160
  };
  for (const auto& k : cases)
    EXPECT_EQ(Tools::insertSide(100 + k.dx, 50 + k.dy, 100, 50, k.angDeg * deg), k.side)
        << "d " << k.dx << "," << k.dy << " ang " << k.angDeg;
  // An angle that is not a number belongs to no side and gives 0.
  EXPECT_EQ(Tools::insertSide(1, 1, 0, 0, std::nan("")), 0);
}

TEST(Tools, SecondToTimePadsBelowTen) {
  // Minutes are not turned into hours, so 6000 seconds read "100:00". Negative times are held at
  // zero.
  const std::pair<int, const char*> cases[] = {{0, "00:00"},   {5, "00:05"},     {59, "00:59"},
                                               {60, "01:00"},  {70, "01:10"},    {599, "09:59"},
                                               {600, "10:00"}, {6000, "100:00"}, {-5, "00:00"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(Tools::secondToTime(s), text) << s;
}

TEST(Tools, AddItemToArrayInsertsWithoutTouchingTheInputs) {
  const std::vector<int> target{1, 2, 3};
  const std::vector<int> items{8, 9};
  EXPECT_EQ(Tools::addItemToArray(target, items, 0), (std::vector<int>{8, 9, 1, 2, 3}));
  EXPECT_EQ(Tools::addItemToArray(target, items, 1), (std::vector<int>{1, 8, 9, 2, 3}));
  // An index equal to the length is allowed and appends.
  EXPECT_EQ(Tools::addItemToArray(target, items, 3), (std::vector<int>{1, 2, 3, 8, 9}));
  EXPECT_EQ(Tools::addItemToArray(target, std::vector<int>{}, 2), target);
  EXPECT_EQ(target, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(items, (std::vector<int>{8, 9}));
}

TEST(Tools, CreateButtonCentresEveryStateOnTheOrigin) {
  mv::DeviceProfile::getDeviceType(1136, 640);
  // Four pictures of different sizes.
  auto btn = Tools::createButton({"mmBTN_play0001.png", "suo.png", "th0001.png", "windowBG.png"});
  ASSERT_TRUE(btn);
  int seen = 0;
  double lastW = -1;
  for (const auto& state : {btn->upState, btn->overState, btn->downState, btn->hitState}) {
    ASSERT_TRUE(state);
    ASSERT_EQ(state->numChildren(), 1u);
    auto* bm = dynamic_cast<pf::Bitmap*>(state->childAt(0));
    ASSERT_TRUE(bm && bm->image);
    EXPECT_TRUE(bm->smoothing);
    const auto b = state->boundsInParent();
    EXPECT_NEAR(b.x + b.w / 2, 0, 0.5);
    EXPECT_NEAR(b.y + b.h / 2, 0, 0.5);
    // The four pictures have different widths, so a state that reused its neighbour's picture
    // would fail here. Starting lastW at -1 lets the first state pass.
    EXPECT_NE(b.w, lastW);
    lastW = b.w;
    ++seen;
  }
  EXPECT_EQ(seen, 4);
}

// A picture that cannot be found leaves its state empty, but the caller still gets a button and
// needs no null check.
TEST(Tools, CreateButtonWithAMissingPictureStillGivesAButton) {
  mv::DeviceProfile::getDeviceType(1136, 640);
  auto btn = Tools::createButton({"missing1.png", "missing2.png", "missing3.png", "missing4.png"});
  ASSERT_TRUE(btn);
  EXPECT_TRUE(btn->boundsInParent().empty());
}

TEST(FPS, CountsTheFramesOfTheLastSecond) {
  mv::FPS fps;
  EXPECT_EQ(fps.text(), "FPS:");
  pf::stepFrames(120);
  // 120 frames are more than a second's worth, so the oldest must have dropped out of the count.
  // One extra is allowed for a frame on the edge of the second.
  EXPECT_GE(fps.fps, 60);
  EXPECT_LE(fps.fps, 61);
  EXPECT_EQ(fps.text(), "FPS: " + std::to_string(fps.fps));
  EXPECT_EQ(fps.prev, fps.fps);

  fps.visible = false;  // hidden: counts on, shows nothing new
  const std::string shown = fps.text();
  const int before = fps.fps;
  mv::FPS fresh;  // a second read-out starting from zero shows the rise
  pf::stepFrames(10);
  EXPECT_EQ(fps.text(), shown);
  // The count is already full, so over ten more frames about as many leave it as enter, and it
  // stays within one of its old value.
  EXPECT_NEAR(fps.fps, before, 1);
  EXPECT_EQ(fresh.fps, 10);
}

}  // namespace
