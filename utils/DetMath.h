// The game's own sin, cos, atan2 and log. The C libraries of the desktop
// and the browser builds may round these differently in the last bit, and
// one bit is enough for a replay to part ways; these use only + - * / and
// exact steps (frexp, ldexp, nearbyint, fmod), which IEEE arithmetic gives
// the same everywhere. Game logic uses them; drawing may keep std::.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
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

// Whether x is a positive normal number (not 0, subnormal, infinite or NaN).
inline bool isPositiveNormal(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return bits >= 0x0010000000000000ULL && bits < 0x7ff0000000000000ULL;
}

// log(m * 2^k) for m in [0.5, 1): the minimax polynomial of fdlibm's log,
// whose published constants give results within an ulp of the true value.
inline double logOfParts(double m, int k) {
  if (m < 0.70710678118654752440) {
    m *= 2;
    --k;
  }
  constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                   Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                   Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                   Lg7 = 1.479819860511658591e-01;
  constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
  const double f = m - 1.0;  // exact: m is within a factor of two of 1
  const double s = f / (2.0 + f), z = s * s, w = z * z;
  const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const double R = t2 + t1, hfsq = 0.5 * f * f, dk = k;
  return dk * kLn2Hi - ((hfsq - (s * (hfsq + R) + dk * kLn2Lo)) - f);
}

// log of a positive normal number: x = m * 2^k as frexp gives it, taken
// from the exponent field directly (exact, and no library call).
inline double logOfNormal(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3fe0000000000000ULL);
  return logOfParts(m, static_cast<int>(bits >> 52) - 1022);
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

}  // namespace mv::det
