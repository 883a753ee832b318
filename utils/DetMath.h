// The game's own sin, cos, atan2 and log. The C libraries of the desktop
// and the browser builds may round these differently in the last bit, and
// one bit is enough for a replay to part ways; these use only + - * / and
// exact steps (frexp, ldexp, nearbyint, fmod), which IEEE arithmetic gives
// the same everywhere. Game logic uses them; drawing may keep std::.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mv::det {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
// In the header: the track sampler calls it in its innermost loop.
inline double log(double x);
// sqrt(x * x + y * y): sqrt is exact in IEEE, hypot is not required to be.
double hypot(double x, double y);

}  // namespace mv::det

namespace mv::det {

// A double's bits and back (std::bit_cast, which the browser build's library lacks).
inline std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline double fromBits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Whether x is a positive normal number (not 0, subnormal, infinite or NaN).
inline bool isPositiveNormal(double x) {
  const std::uint64_t bits = bitsOf(x);
  return bits >= 0x0010000000000000ULL && bits < 0x7ff0000000000000ULL;
}

// Lanes are only passed between inline functions, never between differently
// built code: GCC's warning that wide vectors are passed differently with AVX
// does not apply.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// log(m * 2^k) from f = m - 1 and k (m in [sqrt(1/2), sqrt(2))): the
// minimax polynomial of fdlibm's log, whose published constants give results
// within an ulp of the true value. A template so that two numbers side by
// side (Lanes) go through the very same steps as one.
template <class Real>
[[gnu::always_inline]] inline Real logPolynomial(Real f, Real dk) {
  constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                   Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                   Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                   Lg7 = 1.479819860511658591e-01;
  constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
  const Real s = f / (2.0 + f), z = s * s, w = z * z;
  const Real t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const Real t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const Real R = t2 + t1, hfsq = 0.5 * f * f;
  return dk * kLn2Hi - ((hfsq - (s * (hfsq + R) + dk * kLn2Lo)) - f);
}

// log(m * 2^k) for m in [0.5, 1).
inline double logOfParts(double m, int k) {
  if (m < 0.70710678118654752440) {
    m *= 2;
    --k;
  }
  return logPolynomial(m - 1.0, static_cast<double>(k));  // m - 1 is exact: m is within a factor of two of 1
}

// log of a positive normal number: x = m * 2^k as frexp gives it, taken
// from the exponent field directly (exact, and no library call).
inline double logOfNormal(double x) {
  const std::uint64_t bits = bitsOf(x);
  const double m = fromBits((bits & 0x000fffffffffffffULL) | 0x3fe0000000000000ULL);
  return logOfParts(m, static_cast<int>(bits >> 52) - 1022);
}

// Several doubles side by side (lanes), and a mask of as many lanes (all ones
// or zero): the GCC and clang vector extension, which each target lowers to
// what it has (on x86-64 as many SSE2 operations as it takes, one after the
// other, so that independent work sits side by side). Each lane's arithmetic
// is IEEE's, as for a lone double.
constexpr int kLanes = 8;
using Lanes = double __attribute__((vector_size(8 * kLanes)));
using LaneMask = std::int64_t __attribute__((vector_size(8 * kLanes)));

// A lane comparison's result as a LaneMask (its element type differs between
// targets: long on Linux, long long on Windows).
template <class Compared>
[[gnu::always_inline]] inline LaneMask asMask(Compared c) {
  return reinterpret_cast<LaneMask>(c);
}

[[gnu::always_inline]] inline Lanes select(LaneMask m, Lanes a, Lanes b) {
  return reinterpret_cast<Lanes>((reinterpret_cast<LaneMask>(a) & m) | (reinterpret_cast<LaneMask>(b) & ~m));
}

[[gnu::always_inline]] inline Lanes splat(double v) { return Lanes{} + v; }

// Whether each lane is a positive normal number.
[[gnu::always_inline]] inline LaneMask isPositiveNormal(Lanes x) {
  const LaneMask bits = reinterpret_cast<LaneMask>(x);
  return asMask(bits >= 0x0010000000000000LL) & asMask(bits < 0x7ff0000000000000LL);
}

// logOfNormal of both lanes, each a positive normal number.
[[gnu::always_inline]] inline Lanes logOfNormal(Lanes x) {
  const LaneMask bits = reinterpret_cast<LaneMask>(x);
  Lanes m = reinterpret_cast<Lanes>((bits & 0x000fffffffffffffLL) | 0x3fe0000000000000LL);
  LaneMask k = (bits >> 52) - 1022;
  const LaneMask low = asMask(m < 0.70710678118654752440);
  m = select(low, m * 2, m);
  k += low;  // -1 where low
  // k as a double, exactly: 1.5 * 2^52 + k has k in its low bits, negative k too.
  const Lanes dk = reinterpret_cast<Lanes>(k + 0x4338000000000000LL) - 6755399441055744.0;
  return logPolynomial(m - 1.0, dk);
}

inline double log(double x) {
  if (isPositiveNormal(x)) return logOfNormal(x);
  if (std::isnan(x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int k = 0;
  const double m = std::frexp(x, &k);  // subnormal: the exponent is not in its field
  return logOfParts(m, k);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace mv::det
