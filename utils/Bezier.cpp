#include "utils/Bezier.h"

#include <cmath>
#include <numbers>

#include "utils/DetMath.h"

namespace mv {

namespace {

constexpr double kInt32Max = 2147483647.0;
constexpr std::int64_t kInt32Min64 = -2147483648LL, kInt32Max64 = 2147483647LL;

// Cuts toward zero into a 32-bit integer; a value that does not fit (or is
// not a number) sets *fits false and gives 0, never undefined behaviour.
std::int32_t truncInt(double v, bool& fits) {
  const double t = std::trunc(v);
  if (!(t >= -kInt32Max - 1 && t <= kInt32Max)) {
    fits = false;
    return 0;
  }
  return static_cast<std::int32_t>(t);
}

// The 64-bit value as a 32-bit one when it fits, else *fits false.
std::int32_t narrow(std::int64_t v, bool& fits) {
  if (v < kInt32Min64 || v > kInt32Max64) {
    fits = false;
    return 0;
  }
  return static_cast<std::int32_t>(v);
}

}  // namespace

int Bezier::init(BezierPoint start, BezierPoint control, BezierPoint end, double speed) {
  p0 = start;
  p1 = control;
  p2 = end;
  diverged = false;
  // The set-up is 32-bit integer arithmetic; every product is formed in 64
  // bits (|a| < 2^31, so a * a + a * a < 2^63) and checked to fit before it
  // is used, so no coordinate in a file can overflow it.
  bool fits = true;
  ax = truncInt(p0.x - 2 * p1.x + p2.x, fits);
  ay = truncInt(p0.y - 2 * p1.y + p2.y, fits);
  bx = truncInt(2 * p1.x - 2 * p0.x, fits);
  by = truncInt(2 * p1.y - 2 * p0.y, fits);
  const std::int64_t ax64 = ax, ay64 = ay, bx64 = bx, by64 = by;
  const std::int64_t aa = ax64 * ax64 + ay64 * ay64;
  const std::int64_t ab = ax64 * bx64 + ay64 * by64;
  const std::int64_t bb = bx64 * bx64 + by64 * by64;
  // 4 * aa is formed only once aa is known to fit in 32 bits.
  const std::int32_t aa32 = narrow(aa, fits), ab32 = narrow(ab, fits);
  A = narrow(4 * static_cast<std::int64_t>(aa32), fits);
  B = narrow(4 * static_cast<std::int64_t>(ab32), fits);
  C = narrow(bb, fits);
  overflow = !fits;
  if (overflow) {
    A = B = C = 0;
    workOutLengthTerms();
    total_length = NAN;
    step = 0;
    return step;
  }
  workOutLengthTerms();
  total_length = L(1);
  step = stepCount(total_length, speed);
  return step;
}

int Bezier::stepCount(double length, double speed) {
  if (!std::isfinite(length) || !(speed > 0) || length < 0) return 0;
  const double whole = std::floor(length / speed);
  // Very long curves are left to the caller to refuse; keep the int sane.
  int n = whole > 1e9 ? 1000000000 : static_cast<int>(whole);
  if (std::fmod(length, speed) > speed / 2) ++n;
  return n;
}

double Bezier::s(double t) const { return std::sqrt(A * t * t + B * t + C); }

void Bezier::workOutLengthTerms() {
  terms_.sa = std::sqrt(A);
  terms_.sc = std::sqrt(C);
  terms_.disc = B * B - 4 * A * C;
  terms_.logStart = det::log(B + 2 * terms_.sa * terms_.sc);
  terms_.denom = 8 * A * std::sqrt(A);  // A^1.5, without pow
}

double Bezier::L(double t) const {
  const LengthTerms& k = terms_;
  const double S = std::sqrt(C + t * (B + A * t));
  const double first = 2 * k.sa * (2 * A * t * S + B * (S - k.sc));
  const double second = k.disc * (k.logStart - det::log(B + 2 * A * t + 2 * k.sa * S));
  return (first + second) / k.denom;
}

// Inlined into the walk's lanes, so that the lanes' rounds interleave.
[[gnu::always_inline]] inline double Bezier::newtonRound(double t1, double l) const {
  // L and s share the square root S of the squared speed: one per round.
  const LengthTerms& k = terms_;
  const double S = std::sqrt(C + t1 * (B + A * t1));
  const double first = 2 * k.sa * (2 * A * t1 * S + B * (S - k.sc));
  const double arg = B + 2 * A * t1 + 2 * k.sa * S;
  const double second =
      k.disc * (k.logStart - (det::isPositiveNormal(arg) ? det::logOfNormal(arg) : det::log(arg)));
  return t1 - ((first + second) / k.denom - l) / S;
}

double Bezier::InvertL(double t, double l) { return invertFrom(t, newtonRound(t, l), l); }

double Bezier::invertFrom(double t1, double t2, double l) {
  for (int round = 1;; ++round) {
    if (!std::isfinite(t2)) break;
    if (std::fabs(t1 - t2) < 0.000001) return t2;
    if (round == maxNewtonRounds) {
      t1 = t2;
      break;
    }
    t1 = t2;
    t2 = newtonRound(t1, l);
  }
  diverged = true;
  return t1;
}

[[gnu::always_inline]] inline void Bezier::pointAt(double t, double& x, double& y, double& tx,
                                                   double& ty) const {
  const double mt = 1 - t;
  x = mt * mt * p0.x + 2 * mt * t * p1.x + t * t * p2.x;
  y = mt * mt * p0.y + 2 * mt * t * p1.y + t * t * p2.y;
  const double q0x = mt * p0.x + t * p1.x, q0y = mt * p0.y + t * p1.y;
  const double q1x = mt * p1.x + t * p2.x, q1y = mt * p1.y + t * p2.y;
  tx = q1x - q0x;
  ty = q1y - q0y;
}

bool Bezier::anchorPoint(double index, double& x, double& y, double& angle) {
  // A curve of no steps has no points: index / step would be 0 / 0.
  if (!(index >= 0) || index > step || step <= 0) return false;
  const double u = index / step;
  const double l = u * total_length;
  const double t = InvertL(u, l);
  double tx, ty;
  pointAt(t, x, y, tx, ty);
  angle = det::atan2(ty, tx);
  return true;
}

namespace {

// Curves walked side by side: enough to cover a round's latency.
constexpr int kLanes = 4;

}  // namespace

void Bezier::walkCurves(Bezier* const* curves, Sample* const* out, std::size_t count) {
  // What each lane's walk remembers of the points before. A lane with no
  // curve left repeats a real lane's work into a spare sample, so that every
  // step runs over all lanes at once.
  Bezier* curve[kLanes];
  Sample* dst[kLanes];
  bool real[kLanes] = {};
  int index[kLanes];
  double t1[kLanes], t2[kLanes], t3[kLanes];  // the last three parameters, newest first
  double tx[kLanes], ty[kLanes];              // the last point's tangent
  double angle[kLanes];                       // and its direction
  Sample spare[kLanes];
  std::size_t next = 0;
  // Gives lane j the next curve with points; false when none is left.
  auto take = [&](int j) {
    while (next < count) {
      Bezier* c = curves[next];
      Sample* o = out[next];
      ++next;
      if (c->step > 0) {
        curve[j] = c;
        dst[j] = o;
        real[j] = true;
        index[j] = 0;
        t1[j] = t2[j] = t3[j] = tx[j] = ty[j] = angle[j] = 0;
        return true;
      }
    }
    return false;
  };
  int live = 0;
  for (int j = 0; j < kLanes; ++j) live += take(j);
  if (live == 0) return;
  // Idle lanes shadow lane `shadowed`, a real one.
  auto idle = [&](int j, int shadowed) {
    real[j] = false;
    curve[j] = curve[shadowed];
    index[j] = index[shadowed];
    t1[j] = t1[shadowed];
    t2[j] = t2[shadowed];
    t3[j] = t3[shadowed];
    tx[j] = tx[shadowed];
    ty[j] = ty[shadowed];
    angle[j] = angle[shadowed];
  };
  int first = 0;
  while (!real[first]) ++first;
  for (int j = 0; j < kLanes; ++j)
    if (!real[j]) idle(j, first);
  while (live > 0) {
    double t[kLanes];
#pragma GCC unroll 4
    for (int j = 0; j < kLanes; ++j) {
      const Bezier& c = *curve[j];
      const double u = static_cast<double>(index[j]) / c.step;
      double guess = u;
      if (index[j] >= 3)
        guess = 3 * t1[j] - 3 * t2[j] + t3[j];
      else if (index[j] == 2)
        guess = 2 * t1[j] - t2[j];
      // InvertL's first round for every lane at once; the lane that needs
      // more rounds goes on alone.
      const double l = u * c.total_length;
      const double r1 = c.newtonRound(guess, l);
      t[j] = std::isfinite(r1) && std::fabs(guess - r1) < 0.000001 ? r1 : curve[j]->invertFrom(guess, r1, l);
    }
#pragma GCC unroll 4
    for (int j = 0; j < kLanes; ++j) {
      Sample& p = real[j] ? dst[j][index[j]] : spare[j];
      double x, y, ux, uy;
      curve[j]->pointAt(t[j], x, y, ux, uy);
      // Neighbouring tangents differ by a small angle: atan of its tangent by
      // its series (the terms left off are below 1e-16), instead of a whole atan2.
      const double dot = tx[j] * ux + ty[j] * uy, cross = tx[j] * uy - ty[j] * ux;
      const double r = dot > 0 ? cross / dot : 1;
      double a;
      if (index[j] > 0 && std::fabs(r) < 0.03) {
        const double r2 = r * r;
        a = angle[j] + r * (1 - r2 * (1.0 / 3 - r2 * (1.0 / 5 - r2 * (1.0 / 7 - r2 * (1.0 / 9)))));
        if (a > std::numbers::pi) a -= 2 * std::numbers::pi;
        if (a <= -std::numbers::pi) a += 2 * std::numbers::pi;
      } else {
        a = det::atan2(uy, ux);
      }
      p = Sample{x, y, a};
      ++index[j];
      t3[j] = t2[j];
      t2[j] = t1[j];
      t1[j] = t[j];
      tx[j] = ux;
      ty[j] = uy;
      angle[j] = a;
    }
    // Finished curves make room for the next; a lane with none left idles.
    bool changed = false;
    for (int j = 0; j < kLanes; ++j) {
      if (real[j] && index[j] == curve[j]->step) {
        if (!take(j)) {
          real[j] = false;
          --live;
        }
        changed = true;
      }
    }
    if (changed && live > 0) {
      first = 0;
      while (!real[first]) ++first;
      for (int j = 0; j < kLanes; ++j)
        if (!real[j]) idle(j, first);
    }
  }
}

std::vector<double> Bezier::getAnchorPoint(double index) {
  double x = 0, y = 0, angle = 0;
  if (!anchorPoint(index, x, y, angle)) return {};
  return {x, y, angle};
}

}  // namespace mv
