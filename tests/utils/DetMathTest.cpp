// The game's own transcendental functions against the C library's: within
// 1e-15 of the value (relative, or of 1 where the value crosses zero) over
// many inputs, and the special values the game can meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "utils/DetMath.h"

namespace {

using namespace mv;

// Within 1e-15 of the reference relative to it, or absolutely for values
// near zero (where a relative measure says nothing of an ulp's difference).
::testing::AssertionResult close(double got, double want, double x) {
  const double tol = 1e-15 * std::max(1.0, std::abs(want));
  if (std::abs(got - want) <= tol || (std::isnan(got) && std::isnan(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at " << x << ": " << got << " against " << want;
}

std::vector<double> inputs(double lo, double hi, int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(d(gen));
  // The edges of the kernels' ranges and of the reduction's quadrants.
  for (double k = -8; k <= 8; ++k)
    for (double e : {-1e-9, 0.0, 1e-9}) out.push_back(k * std::numbers::pi / 4 + e);
  return out;
}

TEST(DetMath, SinCosAndAtanFollowTheLibraryOverTheGamesAngles) {
  struct Case {
    const char* what;
    double (*mine)(double);
    double (*ref)(double);
    double lo, hi;
  };
  const Case cases[] = {
      {"sin", det::sin, [](double x) { return std::sin(x); }, -20, 20},
      {"cos", det::cos, [](double x) { return std::cos(x); }, -20, 20},
      {"sin far", det::sin, [](double x) { return std::sin(x); }, -5000, 5000},
      {"cos far", det::cos, [](double x) { return std::cos(x); }, -5000, 5000},
      {"atan", det::atan, [](double x) { return std::atan(x); }, -10, 10},
      {"atan wide", det::atan, [](double x) { return std::atan(x); }, -1e6, 1e6},
      {"log", det::log, [](double x) { return std::log(x); }, 1e-6, 1e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int bad = 0;
    for (double x : inputs(c.lo, c.hi, 20000, 7)) {
      if (c.lo > 0 && x <= 0) continue;
      const auto r = close(c.mine(x), c.ref(x), x);
      if (!r && ++bad <= 5) ADD_FAILURE() << r.message();
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(DetMath, Atan2CoversEveryQuadrantAndItsEdges) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> d(-1200, 1200);
  int bad = 0;
  for (int i = 0; i < 40000; ++i) {
    const double y = d(gen), x = d(gen);
    const auto r = close(det::atan2(y, x), std::atan2(y, x), y);
    if (!r && ++bad <= 5) ADD_FAILURE() << r.message() << " (x " << x << ")";
  }
  EXPECT_EQ(bad, 0);
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[][2] = {{0, 1},    {-0.0, 1},  {0, -1},  {-0.0, -1},  {1, 0},      {-1, 0},
                                {1, -0.0}, {3, 3},     {-3, -3}, {1e-300, 1}, {1, 1e-300}, {1e-300, -1},
                                {inf, 1},  {-inf, -1}, {1, inf}, {1, -inf},   {inf, inf},  {-inf, -inf}};
  for (const auto& s : specials) {
    const double got = det::atan2(s[0], s[1]), want = std::atan2(s[0], s[1]);
    EXPECT_TRUE(close(got, want, s[0])) << "atan2(" << s[0] << ", " << s[1] << ")";
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << "atan2(" << s[0] << ", " << s[1] << ")";
  }
  EXPECT_TRUE(std::isnan(det::atan2(std::nan(""), 1)));
  EXPECT_TRUE(std::isnan(det::sin(inf)));
  EXPECT_TRUE(std::isnan(det::log(-1)));
  EXPECT_EQ(det::log(0), -inf);
  EXPECT_EQ(det::log(1), 0);
  // Subnormal numbers, whose exponent is not in their exponent field, and the
  // ends of the normal range.
  for (double x : {5e-324, 1e-310, 2.2250738585072009e-308, std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max()})
    EXPECT_TRUE(close(det::log(x), std::log(x), x));
}

// Lanes are passed between inline functions only (see DetMath.h).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

TEST(DetMath, LogOfLanesIsTheLogOfEachLaneToTheBit) {
  // Positive normal numbers across the whole range, the reduction's edge
  // (sqrt(1/2)) and powers of two, whose exponents are all there is.
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> exponent(-700, 700);
  std::vector<double> xs = {std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            0.70710678118654752440,
                            std::nextafter(0.70710678118654752440, 0.0),
                            1,
                            2,
                            0.5,
                            0x1p-1000};
  while (xs.size() % det::kLanes != 0 || xs.size() < 40000) xs.push_back(std::exp(exponent(gen)));
  int bad = 0;
  for (size_t i = 0; i < xs.size(); i += det::kLanes) {
    det::Lanes x;
    for (int j = 0; j < det::kLanes; ++j) x[j] = xs[i + static_cast<size_t>(j)];
    const det::Lanes l = det::logOfNormal(x);
    for (int j = 0; j < det::kLanes; ++j) {
      if (det::bitsOf(l[j]) != det::bitsOf(det::log(x[j])) && ++bad <= 5) ADD_FAILURE() << "at " << x[j];
    }
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
