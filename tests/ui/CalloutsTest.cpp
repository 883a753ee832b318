#include <gtest/gtest.h>

#include <vector>

#include "play/Callouts.h"

namespace {

using mv::Callouts;

bool overlaps(const pf::Rect& a, const pf::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

constexpr pf::Rect kScreen{0, 0, 1000, 700};
constexpr double kW = 200, kH = 50;

struct PlaceCase {
  const char* what;
  pf::Point want;
  std::vector<pf::Rect> avoid;
};

class CalloutPlace : public ::testing::TestWithParam<PlaceCase> {};

// Wherever it is asked for, a callout and the path it rises along stay on
// the screen and off everything it must keep clear of.
TEST_P(CalloutPlace, StaysOnTheScreenAndClearOfWhatItAvoids) {
  const PlaceCase& c = GetParam();
  const pf::Point p = Callouts::place(c.want, kW, kH, c.avoid, kScreen);
  const pf::Rect box = Callouts::risingBox({p.x, p.y, kW, kH});
  EXPECT_GE(box.y, kScreen.y);
  EXPECT_GE(p.x, kScreen.x);
  EXPECT_LE(p.x + kW, kScreen.x + kScreen.w);
  EXPECT_LE(p.y + kH, kScreen.y + kScreen.h);
  for (const pf::Rect& r : c.avoid) EXPECT_FALSE(overlaps(box, r)) << "covers " << r.x << "," << r.y;
}

INSTANTIATE_TEST_SUITE_P(
    Callouts, CalloutPlace,
    ::testing::Values(
        PlaceCase{"nothing in the way", {400, 300}, {}},
        PlaceCase{"a callout still showing there", {400, 300}, {Callouts::risingBox({400, 300, kW, kH})}},
        PlaceCase{"two stacked above it",
                  {400, 300},
                  {Callouts::risingBox({400, 300, kW, kH}), Callouts::risingBox({400, 190, kW, kH})}},
        PlaceCase{"the aim target right there", {400, 300}, {{420, 280, 120, 120}}},
        PlaceCase{
            "at the top edge with a callout under it", {400, 0}, {Callouts::risingBox({400, 64, kW, kH})}},
        PlaceCase{"off the right edge", {950, 300}, {{700, 250, 300, 150}}}));

TEST(Callouts, ItStaysWhereItWasAskedWhenNothingIsInTheWay) {
  const pf::Point p = Callouts::place({400, 300}, kW, kH, {}, kScreen);
  EXPECT_DOUBLE_EQ(p.x, 400);
  EXPECT_DOUBLE_EQ(p.y, 300);
}

TEST(Callouts, TheAimLineIsKeptClearFromTheShooterToTheTarget) {
  std::vector<pf::Rect> avoid;
  Callouts::addAimLine(&avoid, {100, 600}, pf::Point{700, 200}, 40, 60);
  // The shooter, the line a ball apart and the chain round the target.
  auto covered = [&avoid](pf::Point q) {
    for (const pf::Rect& r : avoid)
      if (r.contains(q.x, q.y)) return true;
    return false;
  };
  for (double t = 0; t <= 1.0; t += 0.05) EXPECT_TRUE(covered({100 + 600 * t, 600 - 400 * t})) << t;
  EXPECT_TRUE(covered({700 + 100, 200}));  // the chain beside the target
  EXPECT_FALSE(covered({100, 200}));       // far from the line
  std::vector<pf::Rect> noTarget;
  Callouts::addAimLine(&noTarget, {100, 600}, std::nullopt, 40, 60);
  EXPECT_EQ(noTarget.size(), 1u);  // the shooter alone
}

}  // namespace
