// The software rasteriser: picture quads drawn span by span into an RGBA32
// surface, where SDL's own software path is far too slow for turned quads.
#include "platform/SoftwareBlit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf {

// SDL's software renderer sends every turned textured triangle to a blitter
// that scans the triangle's whole bounding box and divides twice per pixel.
// A picture quad is a parallelogram, so here each target row is one span
// whose texel steps by a fixed amount: 16.16 stepping, the span clipped to
// the source's opaque hull, four pixels sampled and blended at a time with
// 16-bit integer arithmetic (SSE2, the x86-64 baseline).

namespace {

constexpr double kFix = 65536.0;

struct SourceView {
  const Uint32* px = nullptr;
  int pitch = 0;       // in pixels
  int x0, y0, x1, y1;  // texel clamp, inclusive
  // Bilinear taps: the 16.16 sample point is clamped so that both taps of a
  // pair lie inside the rectangle (a one-texel side repeats its texel).
  int uLo, uHi, vLo, vHi;
  int tapU, tapV;  // offset of the second tap: 1 (or pitch), or 0 for a one-texel side
};

#if defined(__SSE2__)

// Weights by 8-bit fraction f: [f x8], and [256 - f x4, f x4] for the two columns.
struct Weights {
  __m128i rows[256];
  __m128i cols[256];
  Weights() {
    for (int f = 0; f < 256; ++f) {
      rows[f] = _mm_set1_epi16(static_cast<short>(f));
      const short g = static_cast<short>(256 - f), h = static_cast<short>(f);
      cols[f] = _mm_setr_epi16(g, g, g, g, h, h, h, h);
    }
  }
};
const Weights& weights() {
  static const Weights w;
  return w;
}

struct Vec {
  __m128i zero = _mm_setzero_si128();
  __m128i c255 = _mm_set1_epi16(255);
  __m128i c256 = _mm_set1_epi16(256);
  __m128i c128 = _mm_set1_epi16(128);
  __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
  const Weights* weights = nullptr;
};

// One bilinear sample as 16-bit channels in lanes 0..3.
template <bool Clamp>
[[gnu::always_inline]] inline __m128i bilinear16(const SourceView& s, int u, int v, const Vec& k) {
  if constexpr (Clamp) {
    u = std::clamp(u, s.uLo, s.uHi);
    v = std::clamp(v, s.vLo, s.vHi);
  }
  const Uint32* p = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16);
  __m128i r0, r1;
  if (s.tapU == 1) {
    r0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), k.zero);
    r1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s.tapV)), k.zero);
  } else {
    r0 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(p[0])), k.zero);
    r1 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(p[s.tapV])), k.zero);
  }
  const Weights& w = *k.weights;
  const __m128i fv = w.rows[(v >> 8) & 0xFF];
  // Top and bottom row: at most 255 * 256 + 128, so 16 bits hold it.
  __m128i r = _mm_add_epi16(_mm_mullo_epi16(r0, _mm_sub_epi16(k.c256, fv)), _mm_mullo_epi16(r1, fv));
  r = _mm_srli_epi16(_mm_add_epi16(r, k.c128), 8);
  __m128i h = _mm_mullo_epi16(r, w.cols[(u >> 8) & 0xFF]);
  h = _mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), k.c128);
  return _mm_srli_epi16(h, 8);
}

// Four samples from u, v on, as two registers of two pixels in 16-bit lanes;
// samples past n are transparent.
template <bool Smooth, bool Clamp>
[[gnu::always_inline]] inline void sample4(const SourceView& s, int& u, int& v, int du, int dv, int n,
                                           __m128i& lo, __m128i& hi, const Vec& k) {
  if constexpr (Smooth) {
    if (!Clamp && n >= 4 && (du == 0x10000 || du == -0x10000) && dv == 0 && s.tapU == 1) {
      // One texel a pixel along a source row, forwards or backwards (an
      // unturned or half-turned picture at its own size on a fractional
      // offset, such as a ball's shadow): every pixel has the same weights,
      // so the five texels under four pixels are loaded at once and mixed
      // with the same sums as bilinear16.
      const bool back = du < 0;
      const Uint32* p = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16) - (back ? 3 : 0);
      const Weights& w = *k.weights;
      const __m128i fv = w.rows[(v >> 8) & 0xFF], gv = _mm_sub_epi16(k.c256, fv);
      const __m128i fu = w.rows[(u >> 8) & 0xFF], gu = _mm_sub_epi16(k.c256, fu);
      // Four texels of both rows, mixed down the column, in pixel order.
      auto column = [&](const Uint32* q, __m128i& a, __m128i& b) {
        __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + s.tapV));
        if (back) {
          t0 = _mm_shuffle_epi32(t0, 0x1B);
          t1 = _mm_shuffle_epi32(t1, 0x1B);
        }
        auto mix = [&](__m128i x0, __m128i x1) {
          const __m128i r = _mm_add_epi16(_mm_mullo_epi16(x0, gv), _mm_mullo_epi16(x1, fv));
          return _mm_srli_epi16(_mm_add_epi16(r, k.c128), 8);
        };
        a = mix(_mm_unpacklo_epi8(t0, k.zero), _mm_unpacklo_epi8(t1, k.zero));
        b = mix(_mm_unpackhi_epi8(t0, k.zero), _mm_unpackhi_epi8(t1, k.zero));
      };
      __m128i l0, l1, r0, r1;  // the left and the right taps of pixels 0-1 and 2-3
      column(p, l0, l1);
      column(p + 1, r0, r1);
      auto across = [&](__m128i l, __m128i r) {
        const __m128i h = _mm_add_epi16(_mm_mullo_epi16(l, gu), _mm_mullo_epi16(r, fu));
        return _mm_srli_epi16(_mm_add_epi16(h, k.c128), 8);
      };
      lo = across(l0, r0);
      hi = across(l1, r1);
      u += 4 * du;
      return;
    }
    if (n >= 4) {
      const __m128i p0 = bilinear16<Clamp>(s, u, v, k);
      const __m128i p1 = bilinear16<Clamp>(s, u + du, v + dv, k);
      const __m128i p2 = bilinear16<Clamp>(s, u + 2 * du, v + 2 * dv, k);
      const __m128i p3 = bilinear16<Clamp>(s, u + 3 * du, v + 3 * dv, k);
      u += 4 * du;
      v += 4 * dv;
      lo = _mm_unpacklo_epi64(p0, p1);
      hi = _mm_unpacklo_epi64(p2, p3);
      return;
    }
    __m128i p[4] = {k.zero, k.zero, k.zero, k.zero};
    for (int i = 0; i < n; ++i, u += du, v += dv) p[i] = bilinear16<Clamp>(s, u, v, k);
    lo = _mm_unpacklo_epi64(p[0], p[1]);
    hi = _mm_unpacklo_epi64(p[2], p[3]);
  } else {
    __m128i q;
    if (!Clamp && n == 4 && du == 0x10000 && dv == 0) {
      // One texel a pixel along a source row: four at once.
      const Uint32* p = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16);
      q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      u += 4 * du;
    } else {
      alignas(16) Uint32 t[4] = {0, 0, 0, 0};
      for (int i = 0; i < std::min(n, 4); ++i, u += du, v += dv) {
        const int iu = Clamp ? std::clamp(u >> 16, s.x0, s.x1) : u >> 16;
        const int iv = Clamp ? std::clamp(v >> 16, s.y0, s.y1) : v >> 16;
        t[i] = s.px[static_cast<ptrdiff_t>(iv) * s.pitch + iu];
      }
      q = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    }
    lo = _mm_unpacklo_epi8(q, k.zero);
    hi = _mm_unpackhi_epi8(q, k.zero);
  }
}

// SDL's BLEND rule, rounded: colour s*a + d*(1-a), alpha a + dA*(1-a), for
// two pixels in 16-bit lanes; a is broadcast over each pixel's four lanes.
[[gnu::always_inline]] inline __m128i blend16(__m128i s, __m128i d, __m128i a, const Vec& k) {
  s = _mm_or_si128(s, k.alphaLanes);
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(k.c255, a)));
  t = _mm_add_epi16(t, k.c128);
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

[[gnu::always_inline]] inline __m128i alphaOf(__m128i s, __m128i mod, bool modulate, const Vec& k) {
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  if (modulate) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, mod), k.c128);
    a = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  }
  return a;
}

template <bool Smooth, bool Blend, bool Mod, bool Clamp>
void drawSpan(Uint32* out, int n, int u, int v, int du, int dv, const SourceView& source, Uint32 mod) {
  // A local copy: the stores to out could otherwise alias its fields, and
  // the compiler would read them again for every pixel.
  const SourceView s = source;
  Vec k;
  k.weights = &weights();
  const __m128i modv = _mm_set1_epi16(static_cast<short>(mod));
  for (int i = 0; i < n; i += 4) {
    const int m = std::min(4, n - i);
    __m128i lo, hi;
    sample4<Smooth, Clamp>(s, u, v, du, dv, m, lo, hi, k);
    alignas(16) Uint32 tail[4];
    Uint32* o = out + i;
    if (m < 4) {
      std::memcpy(tail, o, static_cast<size_t>(m) * 4);
      o = tail;
    }
    if constexpr (!Blend) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(lo, hi));
    } else {
      const __m128i alo = alphaOf(lo, modv, Mod, k), ahi = alphaOf(hi, modv, Mod, k);
      const __m128i a8 = _mm_packus_epi16(alo, ahi);
      const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(a8, k.zero));
      if (clear == 0xFFFF) continue;
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(a8, _mm_set1_epi8(-1))) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(lo, hi));
      } else {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
        const __m128i rlo = blend16(lo, _mm_unpacklo_epi8(d, k.zero), alo, k);
        const __m128i rhi = blend16(hi, _mm_unpackhi_epi8(d, k.zero), ahi, k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(rlo, rhi));
      }
    }
    if (m < 4) std::memcpy(out + i, tail, static_cast<size_t>(m) * 4);
  }
}

#else  // plain C++: the same sums, a pixel at a time

inline Uint32 div255(Uint32 x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline Uint32 channel(Uint32 p, int c) { return (p >> (8 * c)) & 0xFF; }

template <bool Smooth>
inline void sample1(const SourceView& s, int u, int v, Uint32 out[4]) {
  if constexpr (!Smooth) {
    const int iu = std::clamp(u >> 16, s.x0, s.x1), iv = std::clamp(v >> 16, s.y0, s.y1);
    const Uint32 p = s.px[static_cast<ptrdiff_t>(iv) * s.pitch + iu];
    for (int c = 0; c < 4; ++c) out[c] = channel(p, c);
  } else {
    u = std::clamp(u, s.uLo, s.uHi);
    v = std::clamp(v, s.vLo, s.vHi);
    const Uint32* p = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16);
    const Uint32 fu = (u >> 8) & 0xFF, fv = (v >> 8) & 0xFF;
    for (int c = 0; c < 4; ++c) {
      const Uint32 l = (channel(p[0], c) * (256 - fv) + channel(p[s.tapV], c) * fv + 128) >> 8;
      const Uint32 r = (channel(p[s.tapU], c) * (256 - fv) + channel(p[s.tapU + s.tapV], c) * fv + 128) >> 8;
      out[c] = (l * (256 - fu) + r * fu + 128) >> 8;
    }
  }
}

template <bool Smooth, bool Blend, bool Mod, bool Clamp>
void drawSpan(Uint32* out, int n, int u, int v, int du, int dv, const SourceView& s, Uint32 mod) {
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    Uint32 c[4];
    sample1<Smooth>(s, u, v, c);
    const Uint32 a = Mod ? div255(c[3] * mod) : c[3];
    if (Blend && a == 0) continue;
    if (!Blend || a == 255) {
      out[i] = c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
      continue;
    }
    const Uint32 d = out[i];
    Uint32 r = 0;
    for (int k = 0; k < 3; ++k) r |= div255(c[k] * a + channel(d, k) * (255 - a)) << (8 * k);
    r |= div255(255 * a + channel(d, 3) * (255 - a)) << 24;
    out[i] = r;
  }
}

#endif

using SpanFn = void (*)(Uint32*, int, int, int, int, int, const SourceView&, Uint32);

SpanFn spanFor(bool smooth, bool blend, bool mod, bool clamp) {
#define MV_SPANS(S, B)                                                                    \
  drawSpan<S, B, false, false>, drawSpan<S, B, false, true>, drawSpan<S, B, true, false>, \
      drawSpan<S, B, true, true>
  static const SpanFn table[16] = {MV_SPANS(false, false), MV_SPANS(false, true), MV_SPANS(true, false),
                                   MV_SPANS(true, true)};
#undef MV_SPANS
  return table[(smooth ? 8 : 0) + (blend ? 4 : 0) + (mod ? 2 : 0) + (clamp ? 1 : 0)];
}

inline int floorInt(double x) {
  const int i = static_cast<int>(x);
  return i - (x < i);
}
// Nearest whole number, without a call into libm (no SSE4.1 rounding on the baseline).
inline long long roundLL(double x) {
  const double y = x + 0.5;
  const auto i = static_cast<long long>(y);
  return i - (y < static_cast<double>(i));
}
inline int ceilInt(double x) {
  const int i = static_cast<int>(x);
  return i + (x > i);
}

// Narrows [a, b] to the steps i with lo <= start + i * step <= hi: a guess
// in floating point, then set right in whole numbers (no 64-bit division).
inline void insideRange(long long start, long long step, long long lo, long long hi, int& a, int& b) {
  if (step == 0) {
    if (start < lo || start > hi) b = a - 1;
    return;
  }
  auto in = [&](long long i) {
    const long long x = start + i * step;
    return x >= lo && x <= hi;
  };
  const double inv = 1.0 / static_cast<double>(step);
  double p = static_cast<double>(lo - start) * inv, q = static_cast<double>(hi - start) * inv;
  if (p > q) std::swap(p, q);
  long long first = static_cast<long long>(std::max(p, -1e9)),
            last = static_cast<long long>(std::min(q, 1e9));
  while (first <= last && !in(first)) ++first;
  while (first > a && in(first - 1)) --first;
  while (last >= first && !in(last)) --last;
  while (last < b && in(last + 1)) ++last;
  a = static_cast<int>(std::max<long long>(a, first));
  b = static_cast<int>(std::min<long long>(b, last));
}

// A limit lo <= f < hi on a function f = base + slope * x + slopeY * y of
// the pixel centre (x + 0.5, y + 0.5); it narrows each row's span.
struct Limit {
  double base = 0, slope = 0, slopeY = 0, lo = 0, hi = 0, inv = 0;
  bool flat = false;
  Limit() = default;
  Limit(double c, double sx, double sy, double lo_, double hi_)
      : base(c + 0.5 * sx + 0.5 * sy), slope(sx), slopeY(sy), lo(lo_), hi(hi_) {
    flat = std::fabs(slope) < 1e-12;
    inv = flat ? 0 : 1 / slope;
  }
  void clip(int y, int& xa, int& xb) const {
    constexpr double kFar = 1e9;
    const double b = base + slopeY * y;
    if (flat) {
      if (!(b >= lo && b < hi)) xb = xa - 1;
      return;
    }
    const double p = std::clamp((lo - b) * inv, -kFar, kFar), q = std::clamp((hi - b) * inv, -kFar, kFar);
    if (slope > 0) {
      xa = std::max(xa, ceilInt(p));
      xb = std::min(xb, ceilInt(q) - 1);
    } else {
      xb = std::min(xb, floorInt(p));
      xa = std::max(xa, floorInt(q) + 1);
    }
  }
};

bool isRgba32(const SDL_Surface* s) {
  return s && s->pixels && s->format && s->format->format == SDL_PIXELFORMAT_RGBA32 && s->pitch % 4 == 0;
}

}  // namespace

TexelHull opaqueHull(const SDL_Surface* s, int x, int y, int w, int h) {
  TexelHull hull;
  if (!isRgba32(s)) return hull;
  const int xa = std::max(0, x), ya = std::max(0, y);
  const int xb = std::min(s->w, x + w), yb = std::min(s->h, y + h);
  constexpr int kBig = std::numeric_limits<int>::max() / 4;
  int uMin = kBig, uMax = -kBig, vMin = kBig, vMax = -kBig, pMin = kBig, pMax = -kBig, mMin = kBig,
      mMax = -kBig;
  const Uint32 amask = s->format->Amask;
  for (int j = ya; j < yb; ++j) {
    const auto* row = static_cast<const Uint32*>(s->pixels) + static_cast<ptrdiff_t>(j) * (s->pitch / 4);
    for (int i = xa; i < xb; ++i) {
      if (!(row[i] & amask)) continue;
      // The texel is the unit square at (i, j).
      uMin = std::min(uMin, i);
      uMax = std::max(uMax, i + 1);
      vMin = std::min(vMin, j);
      vMax = std::max(vMax, j + 1);
      pMin = std::min(pMin, i + j);
      pMax = std::max(pMax, i + j + 2);
      mMin = std::min(mMin, i - j - 1);
      mMax = std::max(mMax, i - j + 1);
    }
  }
  if (uMin > uMax) return hull;
  hull.uMin = static_cast<float>(uMin);
  hull.uMax = static_cast<float>(uMax);
  hull.vMin = static_cast<float>(vMin);
  hull.vMax = static_cast<float>(vMax);
  hull.pMin = static_cast<float>(pMin);
  hull.pMax = static_cast<float>(pMax);
  hull.mMin = static_cast<float>(mMin);
  hull.mMax = static_cast<float>(mMax);
  return hull;
}

bool useSoftwarePath(const SDL_Surface* target, const SDL_Surface* src) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  return target && isRgba32(target) && isRgba32(src);
#else
  (void)target;
  (void)src;
  return false;  // the span code takes alpha from the top byte
#endif
}

namespace {
BlitPixels drawn;  // the game draws on one thread
}  // namespace

BlitPixels softwareBlitPixels() { return drawn; }

bool softwareBlit(SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, bool smooth, bool blend) {
#if SDL_BYTEORDER != SDL_LIL_ENDIAN
  return false;
#endif
  if (!isRgba32(dst) || !isRgba32(src)) return false;
  if (q.alpha == 0 || !(q.sw > 0) || !(q.sh > 0)) return true;
  if (q.hull && q.hull->empty()) return true;
  const double e1x = q.x1 - q.x0, e1y = q.y1 - q.y0, e2x = q.x3 - q.x0, e2y = q.y3 - q.y0;
  const double det = e1x * e2y - e1y * e2x;
  if (!(std::fabs(det) > 1e-9) || !std::isfinite(det)) return true;
  // Texel coordinates as linear functions of the target point.
  const double A = q.sw * e2y / det, B = -q.sw * e2x / det;
  const double D = -q.sh * e1y / det, E = q.sh * e1x / det;
  const double Uc = q.sx - A * q.x0 - B * q.y0, Vc = q.sy - D * q.x0 - E * q.y0;
  // Shrunk past 1/4096 the picture is less than a pixel; this also keeps the
  // 16.16 steps well inside int.
  constexpr double kMaxStep = 4096;
  if (!(std::fabs(A) < kMaxStep && std::fabs(B) < kMaxStep && std::fabs(D) < kMaxStep &&
        std::fabs(E) < kMaxStep))
    return true;

  SourceView sv;
  sv.px = static_cast<const Uint32*>(src->pixels);
  sv.pitch = src->pitch / 4;
  sv.x0 = std::clamp(static_cast<int>(std::floor(q.sx)), 0, src->w - 1);
  sv.y0 = std::clamp(static_cast<int>(std::floor(q.sy)), 0, src->h - 1);
  sv.x1 = std::clamp(static_cast<int>(std::ceil(q.sx + q.sw)) - 1, sv.x0, src->w - 1);
  sv.y1 = std::clamp(static_cast<int>(std::ceil(q.sy + q.sh)) - 1, sv.y0, src->h - 1);
  sv.tapU = sv.x1 > sv.x0 ? 1 : 0;
  sv.tapV = sv.y1 > sv.y0 ? sv.pitch : 0;
  sv.uLo = sv.x0 << 16;
  sv.uHi = sv.tapU ? (sv.x1 << 16) - 1 : sv.x0 << 16;
  sv.vLo = sv.y0 << 16;
  sv.vHi = sv.tapV ? (sv.y1 << 16) - 1 : sv.y0 << 16;

  // Where pixel centres may sample: the source rectangle, narrowed to the
  // hull (grown by a texel for bilinear taps).
  const double grow = smooth ? 1.0 : 0.0;
  Limit limits[4];
  int numLimits = 0;
  double uLo = q.sx, uHi = q.sx + q.sw, vLo = q.sy, vHi = q.sy + q.sh;
  if (q.hull) {
    uLo = std::max(uLo, q.hull->uMin - grow);
    uHi = std::min(uHi, q.hull->uMax + grow);
    vLo = std::max(vLo, q.hull->vMin - grow);
    vHi = std::min(vHi, q.hull->vMax + grow);
  }
  limits[numLimits++] = Limit(Uc, A, B, uLo, uHi);
  limits[numLimits++] = Limit(Vc, D, E, vLo, vHi);
  if (q.hull) {
    limits[numLimits++] = Limit(Uc + Vc, A + D, B + E, q.hull->pMin - 2 * grow, q.hull->pMax + 2 * grow);
    limits[numLimits++] = Limit(Uc - Vc, A - D, B - E, q.hull->mMin - 2 * grow, q.hull->mMax + 2 * grow);
  }

  const double x2 = q.x1 + e2x, y2 = q.y1 + e2y;
  const double xs[4] = {q.x0, q.x1, q.x3, x2}, ys[4] = {q.y0, q.y1, q.y3, y2};
  // Corners far outside the target are clamped before they become ints.
  auto bound = [](double x) { return std::clamp(x, -1e8, 1e8); };
  const int rowA = std::max(0, floorInt(bound(*std::min_element(ys, ys + 4))));
  const int rowB = std::min(dst->h - 1, ceilInt(bound(*std::max_element(ys, ys + 4))));
  const int colA = std::max(0, floorInt(bound(*std::min_element(xs, xs + 4))));
  const int colB = std::min(dst->w - 1, ceilInt(bound(*std::max_element(xs, xs + 4))));
  if (rowA > rowB || colA > colB) return true;

  // A picture at one texel a pixel on whole-pixel offsets samples texel
  // centres: bilinear gives the nearest texel, and an opaque one is a copy.
  const bool unitStep = std::fabs(A - 1) < 1e-9 && std::fabs(B) < 1e-9 && std::fabs(D) < 1e-9 &&
                        std::fabs(E - 1) < 1e-9 && std::fabs(Uc - std::round(Uc)) < 1e-6 &&
                        std::fabs(Vc - std::round(Vc)) < 1e-6;
  if (unitStep) smooth = false;
  const bool copyRows = unitStep && !blend;
  const bool mod = q.alpha < 255;
  // The 16.16 range a span may sample without clamping.
  const int safeULo = smooth ? sv.uLo : sv.x0 << 16, safeUHi = smooth ? sv.uHi : (sv.x1 << 16) | 0xFFFF;
  const int safeVLo = smooth ? sv.vLo : sv.y0 << 16, safeVHi = smooth ? sv.vHi : (sv.y1 << 16) | 0xFFFF;
  const int du = static_cast<int>(roundLL(A * kFix)), dv = static_cast<int>(roundLL(D * kFix));
  const double tap = smooth ? 0.5 : 0.0;  // bilinear taps sit half a texel either side

  const bool locked = SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) == 0;
  auto* dpx = static_cast<Uint8*>(dst->pixels);
  for (int y = rowA; y <= rowB; ++y) {
    int xa = colA, xb = colB;
    for (int i = 0; i < numLimits && xa <= xb; ++i) limits[i].clip(y, xa, xb);
    if (xa > xb) continue;
    auto* row = reinterpret_cast<Uint32*>(dpx + static_cast<ptrdiff_t>(y) * dst->pitch);
    const double u = limits[0].base + A * xa + limits[0].slopeY * y - tap;
    const double v = limits[1].base + D * xa + limits[1].slopeY * y - tap;
    if (copyRows) {
      const int iu = std::clamp(floorInt(u), sv.x0, sv.x1);
      const int iv = std::clamp(floorInt(v), sv.y0, sv.y1);
      const int n = std::min(xb - xa + 1, sv.x1 - iu + 1);
      std::memcpy(row + xa, sv.px + static_cast<ptrdiff_t>(iv) * sv.pitch + iu, static_cast<size_t>(n) * 4);
      drawn.copied += static_cast<unsigned>(n);
      continue;
    }
    const int n = xb - xa + 1;
    (blend ? drawn.blended : drawn.copied) += static_cast<unsigned>(n);
    // Stepped from the row's start in whole steps, so that where a span is
    // clipped never changes what a pixel samples.
    const double u0 = limits[0].base + limits[0].slopeY * y - tap,
                 v0 = limits[1].base + limits[1].slopeY * y - tap;
    const int u16 = static_cast<int>(roundLL(u0 * kFix) + static_cast<long long>(du) * xa);
    const int v16 = static_cast<int>(roundLL(v0 * kFix) + static_cast<long long>(dv) * xa);
    // Only the pixels whose taps may leave the rectangle pay for clamping:
    // split the span into a clamped head, a plain middle and a clamped tail.
    int a = 0, b = n - 1;
    insideRange(u16, du, safeULo, safeUHi, a, b);
    insideRange(v16, dv, safeVLo, safeVHi, a, b);
    if (a > b) {
      spanFor(smooth, blend, mod, true)(row + xa, n, u16, v16, du, dv, sv, q.alpha);
      continue;
    }
    if (a > 0) spanFor(smooth, blend, mod, true)(row + xa, a, u16, v16, du, dv, sv, q.alpha);
    spanFor(smooth, blend, mod, false)(row + xa + a, b - a + 1, u16 + du * a, v16 + dv * a, du, dv, sv,
                                       q.alpha);
    if (b < n - 1)
      spanFor(smooth, blend, mod, true)(row + xa + b + 1, n - 1 - b, u16 + du * (b + 1), v16 + dv * (b + 1),
                                        du, dv, sv, q.alpha);
  }
  if (locked) SDL_UnlockSurface(dst);
  return true;
}

}  // namespace pf
