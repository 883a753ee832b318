// One quadratic curve sampled at equal steps of arc length. A static class:
// it holds the curve of the latest init, so only one curve at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace mv {

struct BezierPoint {
  double x = 0;
  double y = 0;
};

class Bezier {
 public:
  static BezierPoint p0, p1, p2;  // start, control and end points
  // Second and first differences, cut toward zero to whole numbers.
  static std::int32_t ax, ay, bx, by;
  // Squared speed at t is A t^2 + B t + C (whole numbers, 32-bit arithmetic).
  static double A, B, C;
  static double total_length;
  static int step;

  // Newton rounds allowed per inversion; a curve that needs more is dropped.
  static constexpr int maxNewtonRounds = 64;
  // Set by InvertL when an inversion ran out of rounds or left the numbers;
  // cleared by init.
  static bool diverged;
  // Set by init when the differences or A, B, C do not fit in 32 bits (a
  // curve with huge coordinates); such a curve gets 0 steps.
  static bool overflow;

  // Sets up the curve and returns its number of steps of about `speed` units.
  static int init(BezierPoint start, BezierPoint control, BezierPoint end, double speed);
  // Steps for an arc length: the length over speed rounded to the nearest
  // whole number, an exact half rounding down; 0 for a length that is not finite.
  static int stepCount(double length, double speed);
  // [x, y, angle] of the point index/step of the way along the arc; empty
  // outside 0..step.
  static std::vector<double> getAnchorPoint(double index);
  // The same without allocating; false outside 0..step.
  static bool anchorPoint(double index, double& x, double& y, double& angle);
  // Arc length from parameter 0 to t (closed form, not finite on degenerate curves).
  static double L(double t);
  // Speed (length of the derivative) at parameter t.
  static double s(double t);
  // Parameter at which the arc length reaches l, by Newton's method from t.
  static double InvertL(double t, double l);
};

}  // namespace mv
