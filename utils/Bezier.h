// One quadratic curve sampled at equal steps of arc length: a value that
// holds the curve of its latest init, so curves never share state.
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
  Bezier() = default;
  // A curve set up at once (see init).
  Bezier(BezierPoint start, BezierPoint control, BezierPoint end, double speed) {
    init(start, control, end, speed);
  }

  BezierPoint p0, p1, p2;  // start, control and end points
  // Second and first differences, cut toward zero to whole numbers.
  std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
  // Squared speed at t is A t^2 + B t + C (whole numbers, 32-bit arithmetic).
  double A = 0, B = 0, C = 0;
  double total_length = 0;
  int step = 0;

  // Newton rounds allowed per inversion; a curve that needs more is dropped.
  static constexpr int maxNewtonRounds = 64;
  // Set by InvertL when an inversion ran out of rounds or left the numbers;
  // cleared by init.
  bool diverged = false;
  // Set by init when the differences or A, B, C do not fit in 32 bits (a
  // curve with huge coordinates); such a curve gets 0 steps.
  bool overflow = false;

  // Sets up the curve and returns its number of steps of about `speed` units.
  int init(BezierPoint start, BezierPoint control, BezierPoint end, double speed);
  // Steps for an arc length: the length over speed rounded to the nearest
  // whole number, an exact half rounding down; 0 for a length that is not finite.
  static int stepCount(double length, double speed);
  // [x, y, angle] of the point index/step of the way along the arc; empty
  // outside 0..step.
  std::vector<double> getAnchorPoint(double index);
  // The same without allocating; false outside 0..step.
  bool anchorPoint(double index, double& x, double& y, double& angle);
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
  bool nextAnchorPoint(Walk& walk, double& x, double& y, double& angle);
  // Arc length from parameter 0 to t (closed form, not finite on degenerate curves).
  double L(double t) const;
  // Speed (length of the derivative) at parameter t.
  double s(double t) const;
  // Parameter at which the arc length reaches l, by Newton's method from t.
  double InvertL(double t, double l);

 private:
  // The parts of L that depend only on A, B and C, worked out once per curve:
  // the inversion calls L several times for every point.
  struct LengthTerms {
    double sa = 0, sc = 0, disc = 0, logStart = 0, denom = 0;
  };
  LengthTerms terms_;
  void workOutLengthTerms();
  // The position and the (unnormalised) tangent at parameter t.
  void pointAt(double t, double& x, double& y, double& tx, double& ty) const;
};

}  // namespace mv
