#include "utils/Bezier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32) && \
    !defined(__EMSCRIPTEN__)
#define MV_WALK_WIDE 1
#include <immintrin.h>
#elif defined(__SSE2__)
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

// A curve as the walk takes it: its constants, where its points go, and the
// curve itself for an inversion that needs more than two rounds.
struct WalkedCurve {
  RoundTerms<double> terms;
  double points[6];  // p0.x, p0.y, p1.x, p1.y, p2.x, p2.y
  double total;
  int steps;
  Bezier* curve;
  Bezier::Sample* out;
};

// The walk as every x86-64 (SSE2) or other processor runs it.
namespace plain {
#if defined(__SSE2__)
#define MV_WALK_SQRT 128
#else
#define MV_WALK_SQRT 0
#endif
#include "utils/BezierWalk.inc"
#undef MV_WALK_SQRT
}  // namespace plain

// Wider forms, chosen at run time where the processor has them. Not on
// Windows (GCC does not align the stack for spilled wide registers there)
// nor in the page (no x86), nor with clang (which has no target pragma).
#if defined(MV_WALK_WIDE)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define MV_WALK_SQRT 256
#include "utils/BezierWalk.inc"
#undef MV_WALK_SQRT
}  // namespace avx2
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
#define MV_WALK_SQRT 512
#include "utils/BezierWalk.inc"
#undef MV_WALK_SQRT
}  // namespace avx512
#pragma GCC pop_options
#endif

using plain::newtonRoundOf;
using plain::pointOf;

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

namespace {

// The widest walk this processor runs; the same points from each.
using WalkFn = void (*)(const WalkedCurve*, std::size_t);
WalkFn walkOf(Bezier::WalkPath path) {
#if defined(MV_WALK_WIDE)
  if (path == Bezier::WalkPath::Avx512) return avx512::walk;
  if (path == Bezier::WalkPath::Avx2) return avx2::walk;
#else
  (void)path;
#endif
  return plain::walk;
}

Bezier::WalkPath widestWalk() {
#if defined(MV_WALK_WIDE)
  if (__builtin_cpu_supports("avx512f")) return Bezier::WalkPath::Avx512;
  if (__builtin_cpu_supports("avx2")) return Bezier::WalkPath::Avx2;
#endif
  return Bezier::WalkPath::Plain;
}

Bezier::WalkPath& chosenWalk() {
  static Bezier::WalkPath path = widestWalk();
  return path;
}

}  // namespace

bool Bezier::hasWalkPath(WalkPath path) {
  const WalkPath widest = widestWalk();
  switch (path) {
    case WalkPath::Avx512:
      return widest == WalkPath::Avx512;
    case WalkPath::Avx2:
      return widest != WalkPath::Plain;
    default:
      return true;
  }
}

Bezier::WalkPath Bezier::walkPath() { return chosenWalk(); }

void Bezier::setWalkPath(WalkPath path) { chosenWalk() = hasWalkPath(path) ? path : widestWalk(); }

void Bezier::walkCurves(Bezier* const* curves, Sample* const* out, std::size_t count) {
  // Longest first, so that the lanes run out of curves at about the same
  // step and few steps are left with idle lanes.
  std::vector<WalkedCurve> walked;
  walked.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Bezier* c = curves[i];
    if (c->step <= 0) continue;
    const LengthTerms& k = c->terms_;
    walked.push_back(WalkedCurve{{c->A, c->B, c->C, k.sa, k.sc, k.disc, k.logStart, k.denom},
                                 {c->p0.x, c->p0.y, c->p1.x, c->p1.y, c->p2.x, c->p2.y},
                                 c->total_length,
                                 c->step,
                                 c,
                                 out[i]});
  }
  std::stable_sort(walked.begin(), walked.end(),
                   [](const WalkedCurve& a, const WalkedCurve& b) { return a.steps > b.steps; });
  walkOf(chosenWalk())(walked.data(), walked.size());
}

std::vector<double> Bezier::getAnchorPoint(double index) {
  double x = 0, y = 0, angle = 0;
  if (!anchorPoint(index, x, y, angle)) return {};
  return {x, y, angle};
}

}  // namespace mv
