/*
 * Computes sine, cosine, arctangent and the root of a sum of squares from fixed polynomials and
 * double arithmetic. sin and cos cut a larger angle down to a quadrant and a small remainder held
 * in two doubles; the quadrant picks the kernel and the sign. atan2 settles NaN, zeros and
 * infinities first, then sends the quotient's magnitude through atan and places the angle by the
 * signs of both arguments. Regrouping the additions would lose the small correction terms.
 */
#include "utils/DetMath.h"

#include <cmath>
#include <limits>

namespace mv::det {

namespace {

// Minimax polynomials and splits of the classic fdlibm kernels, whose
// published constants give results within an ulp of the true value.
constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
// pi/2 in two parts: the first has 33 bits, so n * it is exact for |n| < 2^20.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_1t = 6.07710050650619224932e-11;

// sin and cos of x + y on [-pi/4, pi/4], y a small tail of x.
double kernelSin(double x, double y) {
  // With y = 0 the result is x + v * (S1 + z * r), the odd series; a tail adds about y * (1 - z /
  // 2), the slope of the sine times y.
  const double z = x * x, v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernelCos(double x, double y) {
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double ax = std::abs(x);
  if (ax < 0.3) return 1.0 - (0.5 * z - (z * r - x * y));
  // 1 - z/2 split as (1 - q) - (z/2 - q) with q close to z/4 and short, so
  // that the first difference is exact.
  const double q = ax > 0.78125 ? 0.28125 : std::ldexp(std::trunc(std::ldexp(z / 4, 20)), -20);
  return (1.0 - q) - ((0.5 * z - q) - (z * r - x * y));
}

// x = n * pi/2 + (hi + lo), |hi| <= pi/4 or so; the quadrant n mod 4.
int reduce(double x, double* hi, double* lo) {
  // Keeps n in the range where n * kPio2_1 is exact: 1e6 itself gives n = 636620, below 2^20 =
  // 1048576.
  if (std::abs(x) > 1e6) x = std::fmod(x, 6.28318530717958647692);  // far beyond any angle of the game
  // For x = 2 the product is 1.27, so n = 1 and about 0.429 remains; sin(2) is then cos(0.429),
  // about 0.909.
  const double n = std::nearbyint(x * kTwoOverPi);
  const double r = x - n * kPio2_1;
  // hi becomes r - w rounded and lo what that rounding dropped; the kernels take lo as their tail.
  const double w = n * kPio2_1t;
  *hi = r - w;
  *lo = (r - *hi) - w;
  // The mask holds for negative n too: -1 & 3 is 3, so sin(-pi/2) becomes -cos(0) = -1.
  return static_cast<int>(static_cast<long long>(n) & 3);
}

// Arctangents of 0.5, 1, 1.5 and infinity, indexed by id in atan; atanlo holds what rounding cut
// from each.
constexpr double atanhi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                             9.82793723247329054082e-01, 1.57079632679489655800e+00};
constexpr double atanlo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                             1.39033110312309984516e-17, 6.12323399573676603587e-17};
constexpr double aT[] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
    -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
    6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
    -3.65315727442169155270e-02, 1.62858201153657823623e-02};
constexpr double kPi = 3.1415926535897931160e+00, kPiLo = 1.2246467991473531772e-16;
constexpr double kPio2Hi = 1.57079632679489655800e+00, kPio2Lo = 6.12323399573676603587e-17;

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  if (std::abs(x) < 0.7853981633974483) return kernelSin(x, 0);
  double hi, lo;
  switch (reduce(x, &hi, &lo)) {
    case 0:
      return kernelSin(hi, lo);
    case 1:
      return kernelCos(hi, lo);
    case 2:
      return -kernelSin(hi, lo);
    default:
      return -kernelCos(hi, lo);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  if (std::abs(x) < 0.7853981633974483) return kernelCos(x, 0);
  double hi, lo;
  switch (reduce(x, &hi, &lo)) {
    case 0:
      return kernelCos(hi, lo);
    case 1:
      return -kernelSin(hi, lo);
    case 2:
      return -kernelCos(hi, lo);
    default:
      return kernelSin(hi, lo);
  }
}

double atan(double x) {
  if (std::isnan(x)) return x;
  const bool negative = std::signbit(x);
  double a = std::abs(x);
  if (a >= 0x1p66) return negative ? -(kPio2Hi + kPio2Lo) : kPio2Hi + kPio2Lo;
  int id = -1;
  if (a < 0.4375) {
    if (a < 0x1p-27) return x;
    // Takes the sign back in, because this range returns before negative is applied.
    a = x;
  } else if (a < 1.1875) {
    if (a < 0.6875) {
      id = 0;
      // atan(a) = atan(0.5) + atan((a - 0.5) / (1 + a / 2)), the fraction doubled above and below;
      // the later ranges do likewise around 1, 1.5 and infinity.
      a = (2.0 * a - 1.0) / (2.0 + a);
    } else {
      id = 1;
      a = (a - 1.0) / (a + 1.0);
    }
  } else if (a < 2.4375) {
    id = 2;
    a = (a - 1.5) / (1.0 + 1.5 * a);
  } else {
    id = 3;
    a = -1.0 / a;
  }
  const double z = a * a, w = z * z;
  const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
  const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
  if (id < 0) return a - a * (s1 + s2);
  const double r = atanhi[id] - ((a * (s1 + s2) - atanlo[id]) - a);
  return negative ? -r : r;
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 1.0) return atan(y);
  const bool yNeg = std::signbit(y), xNeg = std::signbit(x);
  // The sign of a zero counts: atan2(0.0, -1) is pi, atan2(-0.0, -1) is -pi.
  if (y == 0) {
    if (!xNeg) return y;  // +-0
    return yNeg ? -kPi : kPi;
  }
  if (x == 0) return yNeg ? -kPio2Hi - kPio2Lo : kPio2Hi + kPio2Lo;
  if (std::isinf(x)) {
    if (std::isinf(y)) {
      const double r = xNeg ? 3 * kPi / 4 : kPi / 4;
      return yNeg ? -r : r;
    }
    const double r = xNeg ? kPi : 0.0;
    return yNeg ? -r : r;
  }
  if (std::isinf(y)) return yNeg ? -kPio2Hi - kPio2Lo : kPio2Hi + kPio2Lo;
  int ey = 0, ex = 0;
  std::frexp(y, &ey);
  std::frexp(x, &ex);
  const int k = ey - ex;
  double z;
  if (k > 60) {
    z = kPio2Hi + 0.5 * kPiLo;
  } else if (xNeg && k < -60) {
    // Only for negative x, where pi swallows so small an angle; for positive x the small quotient
    // is itself the answer.
    z = 0.0;
  } else {
    z = atan(std::abs(y / x));
  }
  if (!xNeg) return yNeg ? -z : z;
  // atan2(1, -1) has z = pi/4 and gives 3 pi/4.
  const double r = kPi - (z - kPiLo);
  return yNeg ? -r : r;
}

double hypot(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace mv::det
