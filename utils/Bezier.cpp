#include "utils/Bezier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

using det::LaneMask;
using det::Lanes;

// As in DetMath.h: lanes never cross to differently built code.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// What a round needs of a curve: of one (double), or of several side by side (Lanes).
template <class Real>
struct RoundTerms {
  Real A, B, C, sa, sc, disc, logStart, denom;
};

double sqrtOf(double x) { return std::sqrt(x); }
[[gnu::always_inline]] inline Lanes sqrtOf(Lanes x) {
  Lanes r;
#if defined(__SSE2__)
  // Two at a time, as SSE2 has it.
  for (int i = 0; i < det::kLanes; i += 2) {
    const __m128d v = _mm_sqrt_pd(_mm_set_pd(x[i + 1], x[i]));
    r[i] = _mm_cvtsd_f64(v);
    r[i + 1] = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
  }
#else
  for (int i = 0; i < det::kLanes; ++i) r[i] = std::sqrt(x[i]);
#endif
  return r;
}

[[gnu::always_inline]] inline bool all(LaneMask m) {
  bool every = true;
  for (int i = 0; i < det::kLanes; ++i) every = every && m[i];
  return every;
}

double logOf(double x) { return det::log(x); }
[[gnu::always_inline]] inline Lanes logOf(Lanes x) {
  if (all(det::isPositiveNormal(x))) return det::logOfNormal(x);
  for (int i = 0; i < det::kLanes; ++i) x[i] = logOf(x[i]);
  return x;
}

// Whether the round from t1 to t2 ended the inversion with t2, lane by lane
// (as InvertL has it: t2 a finite number within the tolerance of t1).
[[gnu::always_inline]] inline LaneMask metTolerance(Lanes t1, Lanes t2) {
  LaneMask met;
  for (int i = 0; i < det::kLanes; ++i)
    met[i] = std::isfinite(t2[i]) && std::fabs(t1[i] - t2[i]) < 0.000001 ? -1 : 0;
  return met;
}

// One Newton round of InvertL toward the arc length l from t1.
template <class Real>
[[gnu::always_inline]] inline Real newtonRoundOf(const RoundTerms<Real>& k, Real t1, Real l) {
  // L and s share the square root S of the squared speed: one per round.
  const Real S = sqrtOf(k.C + t1 * (k.B + k.A * t1));
  const Real first = 2.0 * k.sa * (2.0 * k.A * t1 * S + k.B * (S - k.sc));
  const Real second = k.disc * (k.logStart - logOf(k.B + 2.0 * k.A * t1 + 2.0 * k.sa * S));
  return t1 - ((first + second) / k.denom - l) / S;
}

// The position and the (unnormalised) tangent at parameter t of the curve
// through p = {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y}.
template <class Real>
[[gnu::always_inline]] inline void pointOf(const Real (&p)[6], Real t, Real& x, Real& y, Real& tx, Real& ty) {
  const Real mt = 1.0 - t;
  x = mt * mt * p[0] + 2.0 * mt * t * p[2] + t * t * p[4];
  y = mt * mt * p[1] + 2.0 * mt * t * p[3] + t * t * p[5];
  const Real q0x = mt * p[0] + t * p[2], q0y = mt * p[1] + t * p[3];
  const Real q1x = mt * p[2] + t * p[4], q1y = mt * p[3] + t * p[5];
  tx = q1x - q0x;
  ty = q1y - q0y;
}

}  // namespace

double Bezier::newtonRound(double t1, double l) const {
  const LengthTerms& k = terms_;
  return newtonRoundOf(RoundTerms<double>{A, B, C, k.sa, k.sc, k.disc, k.logStart, k.denom}, t1, l);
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

void Bezier::pointAt(double t, double& x, double& y, double& tx, double& ty) const {
  const double p[6] = {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y};
  pointOf(p, t, x, y, tx, ty);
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

void Bezier::walkCurves(Bezier* const* curves, Sample* const* out, std::size_t count) {
  // Lane j walks curve[j]; all lanes step together, so that their
  // independent work sits side by side. A lane with no curve left repeats a
  // real lane's work into a spare sample.
  constexpr int kLanes = det::kLanes;
  Bezier* curve[kLanes] = {};
  Sample* dst[kLanes] = {};
  bool real[kLanes] = {};
  int at[kLanes] = {};  // the next point
  Sample spare[kLanes];
  // Each curve's constants.
  RoundTerms<Lanes> terms;
  Lanes points[6], total, steps;
  // What each walk remembers of the points before: the next point's index,
  // the last three parameters (newest first), the last tangent and direction.
  Lanes index{}, t1{}, t2{}, t3{}, tx{}, ty{}, angle{};

  auto setUp = [&](int j, Bezier* c) {
    curve[j] = c;
    const LengthTerms& k = c->terms_;
    terms.A[j] = c->A;
    terms.B[j] = c->B;
    terms.C[j] = c->C;
    terms.sa[j] = k.sa;
    terms.sc[j] = k.sc;
    terms.disc[j] = k.disc;
    terms.logStart[j] = k.logStart;
    terms.denom[j] = k.denom;
    const double p[6] = {c->p0.x, c->p0.y, c->p1.x, c->p1.y, c->p2.x, c->p2.y};
    for (int i = 0; i < 6; ++i) points[i][j] = p[i];
    total[j] = c->total_length;
    steps[j] = c->step;
  };
  Lanes* const walkState[] = {&index, &t1, &t2, &t3, &tx, &ty, &angle};
  // Longest first, so that the lanes run out of curves at about the same
  // step and few steps are left with idle lanes.
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return curves[a]->step > curves[b]->step; });
  std::size_t next = 0;
  // Gives lane j the next curve with points; false when none is left.
  auto take = [&](int j) {
    while (next < count) {
      Bezier* c = curves[order[next]];
      Sample* o = out[order[next]];
      ++next;
      if (c->step > 0) {
        setUp(j, c);
        dst[j] = o;
        real[j] = true;
        at[j] = 0;
        for (Lanes* field : walkState) (*field)[j] = 0;
        return true;
      }
    }
    return false;
  };
  // Idle lanes shadow the first real one.
  auto shadow = [&] {
    int first = 0;
    while (!real[first]) ++first;
    for (int j = 0; j < kLanes; ++j) {
      if (real[j]) continue;
      setUp(j, curve[first]);
      for (Lanes* field : walkState) (*field)[j] = (*field)[first];
      at[j] = at[first];
    }
  };
  int live = 0;
  for (int j = 0; j < kLanes; ++j) live += take(j);
  if (live == 0) return;
  shadow();
  while (live > 0) {
    const Lanes u = index / steps;
    // The start extrapolated from the points before, where there are enough.
    const Lanes guess = det::select(det::asMask(index >= 3.0), 3.0 * t1 - 3.0 * t2 + t3,
                                    det::select(det::asMask(index == 2.0), 2.0 * t1 - t2, u));
    const Lanes l = u * total;
    // InvertL's rounds for all lanes at once: the first, and the second
    // where any lane needs it (most steps, with this many lanes); a lane
    // that needs more goes on alone.
    const Lanes r1 = newtonRoundOf(terms, guess, l);
    const LaneMask met1 = metTolerance(guess, r1);
    Lanes t = r1;
    if (!all(met1)) {
      const Lanes r2 = newtonRoundOf(terms, r1, l);
      const LaneMask met2 = metTolerance(r1, r2);
      t = det::select(met1, r1, r2);
      if (!all(met1 | met2)) {
        for (int j = 0; j < kLanes; ++j) {
          if (!met1[j] && !met2[j]) t[j] = curve[j]->invertFrom(guess[j], r1[j], l[j]);
        }
      }
    }
    Lanes x, y, ux, uy;
    pointOf(points, t, x, y, ux, uy);
    // Neighbouring tangents differ by a small angle: atan of its tangent by
    // its series (the terms left off are below 1e-16), instead of a whole atan2.
    const Lanes dot = tx * ux + ty * uy, cross = tx * uy - ty * ux;
    const Lanes r = det::select(det::asMask(dot > 0.0), cross / dot, det::splat(1));
    const Lanes r2 = r * r;
    Lanes a = angle + r * (1.0 - r2 * (1.0 / 3 - r2 * (1.0 / 5 - r2 * (1.0 / 7 - r2 * (1.0 / 9)))));
    a = det::select(det::asMask(a > std::numbers::pi), a - 2 * std::numbers::pi, a);
    a = det::select(det::asMask(a <= -std::numbers::pi), a + 2 * std::numbers::pi, a);
    // The series holds for small turns only: a first point, or a sharp turn,
    // takes the whole atan2.
    for (int j = 0; j < kLanes; ++j) {
      if (!(index[j] > 0 && std::fabs(r[j]) < 0.03)) a[j] = det::atan2(uy[j], ux[j]);
      (real[j] ? dst[j][at[j]] : spare[j]) = Sample{x[j], y[j], a[j]};
      ++at[j];
    }
    index += 1.0;
    t3 = t2;
    t2 = t1;
    t1 = t;
    tx = ux;
    ty = uy;
    angle = a;
    // Finished curves make room for the next; a lane with none left idles.
    bool changed = false;
    for (int j = 0; j < kLanes; ++j) {
      if (real[j] && at[j] == curve[j]->step) {
        if (!take(j)) {
          real[j] = false;
          --live;
        }
        changed = true;
      }
    }
    if (changed && live > 0) shadow();
  }
}

std::vector<double> Bezier::getAnchorPoint(double index) {
  double x = 0, y = 0, angle = 0;
  if (!anchorPoint(index, x, y, angle)) return {};
  return {x, y, angle};
}

}  // namespace mv
