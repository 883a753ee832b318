// One quadratic curve sampled at equal steps of arc length: a value that
// holds the curve of its latest init, so curves never share state.
#pragma once

#include <cstddef>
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
  // One point of a walk over a curve: its position and direction.
  struct Sample {
    double x = 0;
    double y = 0;
    double angle = 0;
  };
  // The points 0..step-1 of each of `count` curves, written to out[i] (room
  // for curves[i]->step samples). Each point's arc inversion starts from the
  // parameter extrapolated from the points before it (one Newton round then
  // mostly meets the stopping tolerance, a start from the arc fraction needs
  // about three), and its direction is the last one turned by the small angle
  // between the two tangents. The points differ from anchorPoint's only
  // within the tolerance. An inversion that does not converge sets the
  // curve's diverged, as InvertL does. A point waits on the one before it,
  // so a few curves are walked side by side to fill each other's waits; each
  // gets the same points as when walked alone.
  static void walkCurves(Bezier* const* curves, Sample* const* out, std::size_t count);
  // How many lanes one instruction of the walk takes: two (SSE2, or one
  // where there is none), four (AVX2) or all eight (AVX-512F). Each gives
  // the same points; the widest the processor has is used.
  enum class WalkPath { Plain, Avx2, Avx512 };
  static bool hasWalkPath(WalkPath path);
  static WalkPath walkPath();
  // Forces a form (for tests and benchmarks); one the processor lacks gives the widest it has.
  static void setWalkPath(WalkPath path);
  // Arc length from parameter 0 to t (closed form, not finite on degenerate curves).
  double L(double t) const;
  // Speed (length of the derivative) at parameter t.
  double s(double t) const;
  // Parameter at which the arc length reaches l, by Newton's method from t.
  double InvertL(double t, double l);
  // InvertL from its first round, t1 to t2, on.
  double invertFrom(double t1, double t2, double l);

 private:
  // The parts of L that depend only on A, B and C, worked out once per curve:
  // the inversion calls L several times for every point.
  struct LengthTerms {
    double sa = 0, sc = 0, disc = 0, logStart = 0, denom = 0;
  };
  LengthTerms terms_;
  void workOutLengthTerms();
  // One Newton round of InvertL toward the arc length l from t1.
  double newtonRound(double t1, double l) const;
  // The position and the (unnormalised) tangent at parameter t.
  void pointAt(double t, double& x, double& y, double& tx, double& ty) const;
};

}  // namespace mv
