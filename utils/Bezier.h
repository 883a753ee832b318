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
  // What a walk over the curve's points 0, 1, 2, ... remembers of the points before.
  struct Walk {
    int points = 0;                 // points taken so far
    double t1 = 0, t2 = 0, t3 = 0;  // their last three parameters, newest first
    double tx = 0, ty = 0;          // the last point's tangent
    double angle = 0;               // and its direction
  };
  // The same as anchorPoint for the next point of a walk over indices
  // 0, 1, 2, ...: the arc inversion starts from the parameter extrapolated from
  // the points before (one Newton round then mostly meets the stopping
  // tolerance, a start from the arc fraction needs about three), and the
  // direction is the last one turned by the small angle between the two
  // tangents. The results differ from anchorPoint's only within the tolerance.
  static bool nextAnchorPoint(Walk& walk, double& x, double& y, double& angle);
  // Arc length from parameter 0 to t (closed form, not finite on degenerate curves).
  static double L(double t);
  // Speed (length of the derivative) at parameter t.
  static double s(double t);
  // Parameter at which the arc length reaches l, by Newton's method from t.
  static double InvertL(double t, double l);
};

}  // namespace mv
