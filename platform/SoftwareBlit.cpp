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
// Eight-pixel spans where the CPU has AVX2, chosen when the program starts.
// Not on Windows (GCC does not align the stack for spilled AVX registers
// there) nor in the page (its SSE2 is wasm SIMD; there is no wider one).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define MV_BLIT_AVX2 1
#include <immintrin.h>
#endif

namespace pf {

// SDL's software renderer sends every turned textured triangle to a blitter
// that scans the triangle's whole bounding box and divides twice per pixel.
// A picture quad is a parallelogram, so here each target row is one span
// whose texel steps by a fixed amount: 16.16 stepping, the span clipped to
// the source's opaque hull, four pixels sampled and blended at a time with
// 16-bit integer arithmetic (SSE2, the x86-64 baseline), or eight with AVX2.
// Every path does the same sums in the same order, so they draw the same
// pixels as the plain one, a pixel at a time.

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
  // Two taps a row and texel rows and pitch under 32768: the SSE2 and AVX2
  // forms work out four or eight pixels' offsets at once.
  bool fourAtOnce = false;
};

#if defined(__SSE2__)
namespace sse2 {

struct Vec {
  __m128i zero = _mm_setzero_si128();
  __m128i c255 = _mm_set1_epi16(255);
  __m128i c128 = _mm_set1_epi16(128);
  __m128i half = _mm_set1_epi8(static_cast<char>(0x80));  // beside a byte x: the word x * 256 + 128
  __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
  __m128i byteMask = _mm_set1_epi32(0xFF);
  __m128i highWords = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
  __m128i rowStep;  // per 32-bit lane (pitch, 1): pmaddwd turns (v row, u column) into an offset
};

// (a * (256 - f) + b * f + 128) >> 8 in 16-bit lanes, the bilinear sums'
// one rounding step, written as (a << 8) + (b - a) * f: one multiply, and
// exact in wrapping 16-bit lanes as the true sum lies in 0..65280.
[[gnu::always_inline]] inline __m128i lerp(__m128i a, __m128i b, __m128i f, const Vec& k) {
  const __m128i r = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f));
  return _mm_srli_epi16(_mm_add_epi16(r, k.c128), 8);
}
// lerp of the low (High: the high) eight bytes of a and b, widened: a's
// (a << 8) + 128 comes straight from its bytes interleaved with 128s.
template <bool High>
[[gnu::always_inline]] inline __m128i lerpBytes(__m128i a, __m128i b, __m128i f, const Vec& k) {
  const __m128i wa = High ? _mm_unpackhi_epi8(a, k.zero) : _mm_unpacklo_epi8(a, k.zero);
  const __m128i wb = High ? _mm_unpackhi_epi8(b, k.zero) : _mm_unpacklo_epi8(b, k.zero);
  const __m128i up = High ? _mm_unpackhi_epi8(k.half, a) : _mm_unpacklo_epi8(k.half, a);
  return _mm_srli_epi16(_mm_add_epi16(up, _mm_mullo_epi16(_mm_sub_epi16(wb, wa), f)), 8);
}

// One bilinear sample as 16-bit channels in lanes 0..3 (and again in 4..7).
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
  // Down both columns (left taps in lanes 0..3, right in 4..7), then across.
  const __m128i col = lerp(r0, r1, _mm_set1_epi16(static_cast<short>((v >> 8) & 0xFF)), k);
  return lerp(col, _mm_unpackhi_epi64(col, col), _mm_set1_epi16(static_cast<short>((u >> 8) & 0xFF)), k);
}

// The two taps of a row under pixels a and b (offsets in texels): a's pair
// in the low half, b's in the high.
[[gnu::always_inline]] inline __m128i tapPairs(const Uint32* a, const Uint32* b) {
  const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
  return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(b)));
}

// Four bilinear samples of a turned span at once: u and v hold the four
// pixels' 16.16 points, all inside the rectangle (nonnegative, and rows and
// pitch under 32768, so pmaddwd makes the offsets). The same sums as
// bilinear16, with the weights worked out four at a time.
[[gnu::always_inline]] inline void bilinear4(const SourceView& s, __m128i u, __m128i v, __m128i& lo,
                                             __m128i& hi, const Vec& k) {
  const __m128i cell = _mm_or_si128(_mm_and_si128(v, k.highWords), _mm_srli_epi32(u, 16));
  alignas(16) int at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_madd_epi16(cell, k.rowStep));
  // Each pixel's 8-bit fractions, in both 16-bit halves of its lane.
  const __m128i fu = _mm_and_si128(_mm_srli_epi32(u, 8), k.byteMask);
  const __m128i fv = _mm_and_si128(_mm_srli_epi32(v, 8), k.byteMask);
  const __m128i fuw = _mm_or_si128(fu, _mm_slli_epi32(fu, 16)),
                fvw = _mm_or_si128(fv, _mm_slli_epi32(fv, 16));
  // Pixels j and j + 1: their left taps in one register and their right in
  // another, so that both go down their columns and then across together.
  auto two = [&](int j, __m128i fvj, __m128i fuj) {
    const __m128i top = _mm_shuffle_epi32(tapPairs(s.px + at[j], s.px + at[j + 1]), 0xD8);
    const __m128i bottom =
        _mm_shuffle_epi32(tapPairs(s.px + at[j] + s.tapV, s.px + at[j + 1] + s.tapV), 0xD8);
    return lerp(lerpBytes<false>(top, bottom, fvj, k), lerpBytes<true>(top, bottom, fvj, k), fuj, k);
  };
  lo = two(0, _mm_shuffle_epi32(fvw, 0x50), _mm_shuffle_epi32(fuw, 0x50));
  hi = two(2, _mm_shuffle_epi32(fvw, 0xFA), _mm_shuffle_epi32(fuw, 0xFA));
}

// Four samples from u, v on, as two registers of two pixels in 16-bit lanes;
// samples past n are transparent.
template <bool Smooth, bool Clamp>
[[gnu::always_inline]] inline void sample4(const SourceView& s, int& u, int& v, int du, int dv, int n,
                                           __m128i& lo, __m128i& hi, const Vec& k) {
  if constexpr (Smooth) {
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
    alignas(16) Uint32 t[4] = {0, 0, 0, 0};
    for (int i = 0; i < std::min(n, 4); ++i, u += du, v += dv) {
      const int iu = Clamp ? std::clamp(u >> 16, s.x0, s.x1) : u >> 16;
      const int iv = Clamp ? std::clamp(v >> 16, s.y0, s.y1) : v >> 16;
      t[i] = s.px[static_cast<ptrdiff_t>(iv) * s.pitch + iu];
    }
    const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    lo = _mm_unpacklo_epi8(q, k.zero);
    hi = _mm_unpackhi_epi8(q, k.zero);
  }
}

// SDL's BLEND rule, rounded: colour s*a + d*(1-a), alpha a + dA*(1-a), for
// two pixels in 16-bit lanes; a is broadcast over each pixel's four lanes.
// s * a + d * (255 - a) is written d * 255 + (s - d) * a: one multiply, exact
// in wrapping 16-bit lanes (the sum lies in 0..65025).
// up is d * 256 + 128, from d's bytes beside 128s.
[[gnu::always_inline]] inline __m128i blend16(__m128i s, __m128i d, __m128i up, __m128i a, const Vec& k) {
  s = _mm_or_si128(s, k.alphaLanes);
  const __m128i t = _mm_add_epi16(_mm_sub_epi16(up, d), _mm_mullo_epi16(_mm_sub_epi16(s, d), a));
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

// The first m (1..3) pixels at p, and their store: a span's last step
// without a call to memcpy.
[[gnu::always_inline]] inline __m128i loadFirst(const Uint32* p, int m) {
  if (m == 1) return _mm_cvtsi32_si128(static_cast<int>(p[0]));
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return m == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int>(p[2])));
}
[[gnu::always_inline]] inline void storeFirst(Uint32* p, int m, __m128i x) {
  if (m == 1) {
    p[0] = static_cast<Uint32>(_mm_cvtsi128_si32(x));
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x);
  if (m == 3) p[2] = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(x, x)));
}

// The four sampled pixels lo, hi blended into (or stored at) o, which holds m of them.
template <bool Blend, bool Mod>
[[gnu::always_inline]] inline void put4(Uint32* o, int m, __m128i lo, __m128i hi, __m128i modv,
                                        const Vec& k) {
  __m128i out;
  if constexpr (!Blend) {
    out = _mm_packus_epi16(lo, hi);
  } else {
    const __m128i alo = alphaOf(lo, modv, Mod, k), ahi = alphaOf(hi, modv, Mod, k);
    const __m128i a8 = _mm_packus_epi16(alo, ahi);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(a8, k.zero)) == 0xFFFF) return;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(a8, _mm_set1_epi8(-1))) == 0xFFFF) {
      out = _mm_packus_epi16(lo, hi);
    } else {
      const __m128i d = m == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(o)) : loadFirst(o, m);
      out = _mm_packus_epi16(blend16(lo, _mm_unpacklo_epi8(d, k.zero), _mm_unpacklo_epi8(k.half, d), alo, k),
                             blend16(hi, _mm_unpackhi_epi8(d, k.zero), _mm_unpackhi_epi8(k.half, d), ahi, k));
    }
  }
  if (m == 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), out);
  else
    storeFirst(o, m, out);
}

template <bool Smooth, bool Blend, bool Mod, bool Clamp>
void drawSpan(Uint32* out, int n, int u, int v, int du, int dv, const SourceView& source, Uint32 mod) {
  // A local copy: the stores to out could otherwise alias its fields, and
  // the compiler would read them again for every pixel.
  const SourceView s = source;
  Vec k;
  k.rowStep = _mm_set1_epi32(s.pitch << 16 | 1);
  const __m128i modv = _mm_set1_epi16(static_cast<short>(mod));
  int i = 0;
  const bool alongRow = dv == 0 && (du == 0x10000 || du == -0x10000);
  if constexpr (!Smooth && !Clamp) {
    if (alongRow && du > 0) {
      // One texel a pixel along a source row: four at once.
      const Uint32* p = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16);
      for (; i + 4 <= n; i += 4) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        put4<Blend, Mod>(out + i, 4, _mm_unpacklo_epi8(q, k.zero), _mm_unpackhi_epi8(q, k.zero), modv, k);
      }
      u += i * du;
    }
  }
  if constexpr (Smooth && !Clamp) {
    if (alongRow && s.tapU == 1) {
      // One texel a pixel along a source row, forwards or backwards (an
      // unturned or half-turned picture at its own size on a fractional
      // offset, such as a ball's shadow): every pixel has the same weights,
      // so the five texels under four pixels are loaded at once and mixed
      // with the same sums as bilinear16.
      const bool back = du < 0;
      const Uint32* p = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16) - (back ? 3 : 0);
      const __m128i fv = _mm_set1_epi16(static_cast<short>((v >> 8) & 0xFF));
      const __m128i fu = _mm_set1_epi16(static_cast<short>((u >> 8) & 0xFF));
      // Four texels of both rows, mixed down the column, in pixel order.
      auto column = [&](const Uint32* q, __m128i& a, __m128i& b) {
        __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + s.tapV));
        if (back) {
          t0 = _mm_shuffle_epi32(t0, 0x1B);
          t1 = _mm_shuffle_epi32(t1, 0x1B);
        }
        a = lerpBytes<false>(t0, t1, fv, k);
        b = lerpBytes<true>(t0, t1, fv, k);
      };
      const int step = back ? -4 : 4;
      for (; i + 4 <= n; i += 4, p += step) {
        __m128i l0, l1, r0, r1;  // the left and the right taps of pixels 0-1 and 2-3
        column(p, l0, l1);
        column(p + 1, r0, r1);
        put4<Blend, Mod>(out + i, 4, lerp(l0, r0, fu, k), lerp(l1, r1, fu, k), modv, k);
      }
      u += i * du;
    } else if (s.fourAtOnce) {
      // A turned span: the four pixels' points stepped in one register.
      __m128i uv = _mm_setr_epi32(u, u + du, u + 2 * du, u + 3 * du);
      __m128i vv = _mm_setr_epi32(v, v + dv, v + 2 * dv, v + 3 * dv);
      const __m128i du4 = _mm_set1_epi32(4 * du), dv4 = _mm_set1_epi32(4 * dv);
      for (; i + 4 <= n; i += 4, uv = _mm_add_epi32(uv, du4), vv = _mm_add_epi32(vv, dv4)) {
        __m128i lo, hi;
        bilinear4(s, uv, vv, lo, hi, k);
        put4<Blend, Mod>(out + i, 4, lo, hi, modv, k);
      }
      u += i * du;
      v += i * dv;
      if (const int m = n - i; m > 0) {
        // The last few: the lanes past the span sample its last pixel's point.
        auto at = [&](int base, int d, int j) { return base + std::min(j, m - 1) * d; };
        __m128i lo, hi;
        bilinear4(s, _mm_setr_epi32(u, at(u, du, 1), at(u, du, 2), at(u, du, 3)),
                  _mm_setr_epi32(v, at(v, dv, 1), at(v, dv, 2), at(v, dv, 3)), lo, hi, k);
        put4<Blend, Mod>(out + i, m, lo, hi, modv, k);
        return;
      }
    }
  }
  for (; i < n; i += 4) {
    const int m = std::min(4, n - i);
    __m128i lo, hi;
    sample4<Smooth, Clamp>(s, u, v, du, dv, m, lo, hi, k);
    put4<Blend, Mod>(out + i, m, lo, hi, modv, k);
  }
}

}  // namespace sse2
#endif

// Plain C++: the same sums, a pixel at a time.
namespace scalar {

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

}  // namespace scalar

#if defined(MV_BLIT_AVX2)
namespace avx2 {

// Every function here is compiled for AVX2 and runs only where the CPU has it.
#define MV_AVX2 [[gnu::target("avx2")]]
#define MV_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

struct Vec {
  __m256i zero, c128, half, c255, c256, alphaLanes, alphaOf, steps, pairLanes, byteMask, highWords, rowStep;
};

MV_AVX2_INLINE Vec constants() {
  Vec k;
  k.zero = _mm256_setzero_si256();
  k.c128 = _mm256_set1_epi16(128);
  k.half = _mm256_set1_epi8(static_cast<char>(0x80));
  k.c255 = _mm256_set1_epi16(255);
  k.c256 = _mm256_set1_epi16(256);
  k.alphaLanes = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
  // Each pixel's alpha (16-bit lane 3 of its four) over all four lanes.
  k.alphaOf = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7,
                               14, 15, 14, 15, 14, 15, 14, 15);
  k.steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  k.pairLanes = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  k.byteMask = _mm256_set1_epi32(0xFF);
  k.highWords = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  return k;
}

// Eight pixels as 16-bit channels in two registers, in the order
// _mm256_unpacklo/hi_epi8 leave them: pixels 0, 1, 4, 5 and 2, 3, 6, 7.
struct Px8 {
  __m256i lo, hi;
};

MV_AVX2_INLINE Px8 widen(__m256i p, const Vec& k) {
  return {_mm256_unpacklo_epi8(p, k.zero), _mm256_unpackhi_epi8(p, k.zero)};
}

// One value under 65536 a pixel, over that pixel's four lanes, in Px8 order.
MV_AVX2_INLINE Px8 spread(__m256i x) {
  const __m256i twice = _mm256_or_si256(x, _mm256_slli_epi32(x, 16));
  return {_mm256_unpacklo_epi32(twice, twice), _mm256_unpackhi_epi32(twice, twice)};
}

// (a * g + b * f + 128) >> 8 in 16-bit lanes, as the SSE2 and plain sums do.
MV_AVX2_INLINE __m256i mix(__m256i a, __m256i b, __m256i g, __m256i f, const Vec& k) {
  const __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(a, g), _mm256_mullo_epi16(b, f));
  return _mm256_srli_epi16(_mm256_add_epi16(r, k.c128), 8);
}

// mix with f's complement: the one-multiply form of sse2::lerp, the same sums.
MV_AVX2_INLINE __m256i lerp(__m256i a, __m256i b, __m256i f, const Vec& k) {
  const __m256i r = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f));
  return _mm256_srli_epi16(_mm256_add_epi16(r, k.c128), 8);
}
// As sse2::lerpBytes, in each 128-bit half.
template <bool High>
MV_AVX2_INLINE __m256i lerpBytes(__m256i a, __m256i b, __m256i f, const Vec& k) {
  const __m256i wa = High ? _mm256_unpackhi_epi8(a, k.zero) : _mm256_unpacklo_epi8(a, k.zero);
  const __m256i wb = High ? _mm256_unpackhi_epi8(b, k.zero) : _mm256_unpacklo_epi8(b, k.zero);
  const __m256i up = High ? _mm256_unpackhi_epi8(k.half, a) : _mm256_unpacklo_epi8(k.half, a);
  return _mm256_srli_epi16(_mm256_add_epi16(up, _mm256_mullo_epi16(_mm256_sub_epi16(wb, wa), f)), 8);
}

// The taps of one row under pixels j, j + 1 (low half) and j + 4, j + 5
// (high half) from the offsets at: left taps, then right taps, in each half.
MV_AVX2_INLINE __m256i tapRows(const Uint32* px, const int* at, int j) {
  auto two = [](const Uint32* a, const Uint32* b) {
    const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(b)));
  };
  const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(two(px + at[j], px + at[j + 1])),
                                               two(px + at[j + 4], px + at[j + 5]), 1);
  return _mm256_shuffle_epi32(both, 0xD8);
}

// Four of bilinear8's samples: down both columns, then across.
MV_AVX2_INLINE __m256i bilinearFour(const SourceView& s, const int* at, int j, __m256i fv, __m256i fu,
                                    const Vec& k) {
  const __m256i top = tapRows(s.px, at, j), bottom = tapRows(s.px + s.tapV, at, j);
  return lerp(lerpBytes<false>(top, bottom, fv, k), lerpBytes<true>(top, bottom, fv, k), fu, k);
}

// Eight bilinear samples of a turned span, all inside the rectangle, as
// sse2::bilinear4 does four: pixels 0, 1 | 4, 5 in lo and 2, 3 | 6, 7 in hi
// (each 128-bit half as one SSE2 register).
MV_AVX2_INLINE Px8 bilinear8(const SourceView& s, __m256i u, __m256i v, const Vec& k) {
  const __m256i cell = _mm256_or_si256(_mm256_and_si256(v, k.highWords), _mm256_srli_epi32(u, 16));
  alignas(32) int at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_madd_epi16(cell, k.rowStep));
  const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(u, 8), k.byteMask);
  const __m256i fv = _mm256_and_si256(_mm256_srli_epi32(v, 8), k.byteMask);
  const __m256i fuw = _mm256_or_si256(fu, _mm256_slli_epi32(fu, 16));
  const __m256i fvw = _mm256_or_si256(fv, _mm256_slli_epi32(fv, 16));
  return {bilinearFour(s, at, 0, _mm256_shuffle_epi32(fvw, 0x50), _mm256_shuffle_epi32(fuw, 0x50), k),
          bilinearFour(s, at, 2, _mm256_shuffle_epi32(fvw, 0xFA), _mm256_shuffle_epi32(fuw, 0xFA), k)};
}

// Eight texels of a source row at q and of the row below, in pixel order
// (backwards: q holds the last pixel's), mixed down the column by fv.
MV_AVX2_INLINE Px8 rowColumn(const Uint32* q, int below, bool back, __m256i fv, const Vec& k) {
  __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + below));
  if (back) {
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    t0 = _mm256_permutevar8x32_epi32(t0, reverse);
    t1 = _mm256_permutevar8x32_epi32(t1, reverse);
  }
  return {lerpBytes<false>(t0, t1, fv, k), lerpBytes<true>(t0, t1, fv, k)};
}

// Where the pixels of a step read: one texel offset a lane, stored so that
// each can be loaded on its own (a gather costs more than its loads on many
// CPUs). Lanes from m on repeat lane 0, so they read inside the picture too.
MV_AVX2_INLINE void offsets(__m256i idx, int m, int at[8]) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), idx);
  for (int i = m; i < 8; ++i) at[i] = at[0];
}

// The texel pair at a (a, a + 1; or a twice for a one-texel-wide side) and
// the one at b, widened to 16 bits: lane 0 holds a's, lane 1 b's.
MV_AVX2_INLINE __m256i pairs(const Uint32* px, int a, int b, int tapU) {
  __m128i x;
  if (tapU == 1) {
    x = _mm_unpacklo_epi64(_mm_loadu_si64(px + a), _mm_loadu_si64(px + b));
  } else {
    x = _mm_setr_epi32(static_cast<int>(px[a]), static_cast<int>(px[a]), static_cast<int>(px[b]),
                       static_cast<int>(px[b]));
  }
  return _mm256_cvtepu8_epi16(x);
}

// Eight samples at u, v (16.16, one a lane); the first m are the span's.
template <bool Smooth, bool Clamp>
MV_AVX2_INLINE Px8 sample8(const SourceView& s, __m256i u, __m256i v, int us, int vs, int du, int dv, int m,
                           const Vec& k) {
  const __m256i pitch = _mm256_set1_epi32(s.pitch);
  alignas(32) int at[8];
  if constexpr (!Smooth) {
    __m256i iu = _mm256_srai_epi32(u, 16), iv = _mm256_srai_epi32(v, 16);
    if constexpr (Clamp) {
      iu = _mm256_min_epi32(_mm256_max_epi32(iu, _mm256_set1_epi32(s.x0)), _mm256_set1_epi32(s.x1));
      iv = _mm256_min_epi32(_mm256_max_epi32(iv, _mm256_set1_epi32(s.y0)), _mm256_set1_epi32(s.y1));
    }
    offsets(_mm256_add_epi32(_mm256_mullo_epi32(iv, pitch), iu), m, at);
    const Uint32* p = s.px;
    return widen(
        _mm256_setr_epi32(static_cast<int>(p[at[0]]), static_cast<int>(p[at[1]]), static_cast<int>(p[at[2]]),
                          static_cast<int>(p[at[3]]), static_cast<int>(p[at[4]]), static_cast<int>(p[at[5]]),
                          static_cast<int>(p[at[6]]), static_cast<int>(p[at[7]])),
        k);
  } else {
    if constexpr (Clamp) {
      u = _mm256_min_epi32(_mm256_max_epi32(u, _mm256_set1_epi32(s.uLo)), _mm256_set1_epi32(s.uHi));
      v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(s.vLo)), _mm256_set1_epi32(s.vHi));
    }
    // The offsets in whole-number registers, beside the vector work.
    for (int j = 0; j < 8; ++j) {
      int uj = us + (j < m ? j : 0) * du, vj = vs + (j < m ? j : 0) * dv;
      if constexpr (Clamp) {
        uj = std::clamp(uj, s.uLo, s.uHi);
        vj = std::clamp(vj, s.vLo, s.vHi);
      }
      at[j] = (vj >> 16) * s.pitch + (uj >> 16);
    }
    // Each pixel's two 8-bit fractions, as two 16-bit words a lane.
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i fu8 = _mm256_and_si256(_mm256_srli_epi32(u, 8), byte);
    const __m256i fv8 = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
    const __m256i fuw = _mm256_or_si256(fu8, _mm256_slli_epi32(fu8, 16));
    const __m256i fvw = _mm256_or_si256(fv8, _mm256_slli_epi32(fv8, 16));
    // Pixels j and j + 4 a register, the two taps of a row side by side, as
    // sse2::bilinear16 has one pixel: down both columns, then across.
    __m256i r[4];
    for (int j = 0; j < 4; ++j) {
      const __m256i top = pairs(s.px, at[j], at[j + 4], s.tapU);
      const __m256i bottom = pairs(s.px + s.tapV, at[j], at[j + 4], s.tapU);
      const __m256i pick = _mm256_add_epi32(k.pairLanes, _mm256_set1_epi32(j));
      const __m256i fv = _mm256_permutevar8x32_epi32(fvw, pick), fu = _mm256_permutevar8x32_epi32(fuw, pick);
      const __m256i col = mix(top, bottom, _mm256_sub_epi16(k.c256, fv), fv, k);
      const __m256i h = _mm256_mullo_epi16(col, _mm256_blend_epi16(_mm256_sub_epi16(k.c256, fu), fu, 0xF0));
      r[j] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(h, _mm256_srli_si256(h, 8)), k.c128), 8);
    }
    return {_mm256_unpacklo_epi64(r[0], r[1]), _mm256_unpacklo_epi64(r[2], r[3])};
  }
}

MV_AVX2_INLINE __m256i alphaOf(__m256i s, __m256i mod, bool modulate, const Vec& k) {
  __m256i a = _mm256_shuffle_epi8(s, k.alphaOf);
  if (modulate) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, mod), k.c128);
    a = _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
  }
  return a;
}

// SDL's BLEND rule, rounded, with sse2::blend16's one multiply.
MV_AVX2_INLINE __m256i blend16(__m256i s, __m256i d, __m256i up, __m256i a, const Vec& k) {
  s = _mm256_or_si256(s, k.alphaLanes);
  const __m256i t = _mm256_add_epi16(_mm256_sub_epi16(up, d), _mm256_mullo_epi16(_mm256_sub_epi16(s, d), a));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Eight sampled pixels blended into (or stored at) o, of which the lanes in
// mask (all when full) are the span's.
template <bool Blend, bool Mod, bool Full>
MV_AVX2_INLINE void put8(Uint32* o, Px8 p, __m256i mask, __m256i modv, const Vec& k) {
  __m256i out;
  if constexpr (!Blend) {
    out = _mm256_packus_epi16(p.lo, p.hi);
  } else {
    const __m256i alo = alphaOf(p.lo, modv, Mod, k), ahi = alphaOf(p.hi, modv, Mod, k);
    const __m256i a8 = _mm256_packus_epi16(alo, ahi);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(a8, k.zero)) == -1) return;  // all clear
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(a8, _mm256_set1_epi8(-1))) == -1) {
      out = _mm256_packus_epi16(p.lo, p.hi);
    } else {
      const __m256i d8 = Full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o))
                              : _mm256_maskload_epi32(reinterpret_cast<const int*>(o), mask);
      const Px8 d = widen(d8, k);
      out = _mm256_packus_epi16(blend16(p.lo, d.lo, _mm256_unpacklo_epi8(k.half, d8), alo, k),
                                blend16(p.hi, d.hi, _mm256_unpackhi_epi8(k.half, d8), ahi, k));
    }
  }
  if constexpr (Full)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), out);
  else
    _mm256_maskstore_epi32(reinterpret_cast<int*>(o), mask, out);
}

template <bool Smooth, bool Blend, bool Mod, bool Clamp>
MV_AVX2 void drawSpan(Uint32* out, int n, int u, int v, int du, int dv, const SourceView& source,
                      Uint32 mod) {
  const SourceView s = source;  // a local copy, as in sse2::drawSpan
  Vec k = constants();
  k.rowStep = _mm256_set1_epi32(s.pitch << 16 | 1);
  const __m256i modv = _mm256_set1_epi16(static_cast<short>(mod));
  // Pixel i samples u + i * du, as the other paths step it (wrapping alike).
  __m256i uv = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(k.steps, _mm256_set1_epi32(du)));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(k.steps, _mm256_set1_epi32(dv)));
  const __m256i du8 = _mm256_set1_epi32(8 * du), dv8 = _mm256_set1_epi32(8 * dv);
  const __m256i all = _mm256_set1_epi32(-1);
  const bool alongRow = dv == 0 && (du == 0x10000 || du == -0x10000);
  const Uint32* row = s.px + static_cast<ptrdiff_t>(v >> 16) * s.pitch + (u >> 16);
  int i = 0;
  if constexpr (!Smooth && !Clamp) {
    if (alongRow && du > 0) {
      // One texel a pixel along a source row: eight at once.
      for (; i + 8 <= n; i += 8)
        put8<Blend, Mod, true>(
            out + i, widen(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i)), k), all, modv, k);
    }
  }
  if constexpr (Smooth && !Clamp) {
    if (alongRow && s.tapU == 1) {
      // Along a source row at one texel a pixel, as in sse2::drawSpan: the
      // nine texels under eight pixels, the same weights for all.
      const bool back = du < 0;
      const __m256i fv = _mm256_set1_epi16(static_cast<short>((v >> 8) & 0xFF));
      const __m256i fu = _mm256_set1_epi16(static_cast<short>((u >> 8) & 0xFF));
      const Uint32* p = row - (back ? 7 : 0);
      const int step = back ? -8 : 8;
      for (; i + 8 <= n; i += 8, p += step) {
        const Px8 l = rowColumn(p, s.tapV, back, fv, k), r = rowColumn(p + 1, s.tapV, back, fv, k);
        put8<Blend, Mod, true>(out + i, Px8{lerp(l.lo, r.lo, fu, k), lerp(l.hi, r.hi, fu, k)}, all, modv, k);
      }
    } else if (s.fourAtOnce) {
      // A turned span: eight pixels' offsets and weights at once.
      for (; i + 8 <= n; i += 8, uv = _mm256_add_epi32(uv, du8), vv = _mm256_add_epi32(vv, dv8))
        put8<Blend, Mod, true>(out + i, bilinear8(s, uv, vv, k), all, modv, k);
      if (i < n) {
        // The last few: the lanes past the span sample its first pixel's point.
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), k.steps);
        const __m256i u0 = _mm256_permutevar8x32_epi32(uv, k.zero),
                      v0 = _mm256_permutevar8x32_epi32(vv, k.zero);
        put8<Blend, Mod, false>(
            out + i, bilinear8(s, _mm256_blendv_epi8(u0, uv, mask), _mm256_blendv_epi8(v0, vv, mask), k),
            mask, modv, k);
        return;
      }
    }
  }
  if (i > 0) {
    uv = _mm256_add_epi32(_mm256_set1_epi32(u + i * du), _mm256_mullo_epi32(k.steps, _mm256_set1_epi32(du)));
    vv = _mm256_add_epi32(_mm256_set1_epi32(v + i * dv), _mm256_mullo_epi32(k.steps, _mm256_set1_epi32(dv)));
  }
  for (; i < n; i += 8, uv = _mm256_add_epi32(uv, du8), vv = _mm256_add_epi32(vv, dv8)) {
    const int m = std::min(8, n - i);
    const Px8 p = sample8<Smooth, Clamp>(s, uv, vv, u + i * du, v + i * dv, du, dv, m, k);
    if (m == 8)
      put8<Blend, Mod, true>(out + i, p, all, modv, k);
    else
      put8<Blend, Mod, false>(out + i, p, _mm256_cmpgt_epi32(_mm256_set1_epi32(m), k.steps), modv, k);
  }
}

#undef MV_AVX2_INLINE
#undef MV_AVX2

}  // namespace avx2
#endif

using SpanFn = void (*)(Uint32*, int, int, int, int, int, const SourceView&, Uint32);
using SpanTable = SpanFn[16];

// The sixteen forms of a span of one path, by smooth, blend, mod and clamp.
#define MV_SPANS(NS, S, B)                                                                            \
  NS::drawSpan<S, B, false, false>, NS::drawSpan<S, B, false, true>, NS::drawSpan<S, B, true, false>, \
      NS::drawSpan<S, B, true, true>
#define MV_SPAN_TABLE(NS)                                                             \
  {                                                                                   \
    MV_SPANS(NS, false, false), MV_SPANS(NS, false, true), MV_SPANS(NS, true, false), \
        MV_SPANS(NS, true, true)                                                      \
  }
const SpanTable scalarSpans = MV_SPAN_TABLE(scalar);
#if defined(__SSE2__)
const SpanTable sse2Spans = MV_SPAN_TABLE(sse2);
#endif
#if defined(MV_BLIT_AVX2)
const SpanTable avx2Spans = MV_SPAN_TABLE(avx2);
#endif
#undef MV_SPAN_TABLE
#undef MV_SPANS

bool cpuHasAvx2() {
#if defined(MV_BLIT_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

BlitPath& chosenPath() {
  static BlitPath path = defaultBlitPath();
  return path;
}

const SpanTable& spansOf(BlitPath path) {
  switch (path) {
#if defined(MV_BLIT_AVX2)
    case BlitPath::Avx2:
      return avx2Spans;
#endif
#if defined(__SSE2__)
    case BlitPath::Sse2:
      return sse2Spans;
#endif
    default:
      return scalarSpans;
  }
}

SpanFn spanFor(bool smooth, bool blend, bool mod, bool clamp) {
  return spansOf(chosenPath())[(smooth ? 8 : 0) + (blend ? 4 : 0) + (mod ? 2 : 0) + (clamp ? 1 : 0)];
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

// RGBA32 or BGRA32: the spans treat red and blue alike, and both keep alpha
// in the top byte.
bool isRgba32(const SDL_Surface* s) {
  return s && s->pixels && s->format &&
         (s->format->format == SDL_PIXELFORMAT_RGBA32 || s->format->format == SDL_PIXELFORMAT_BGRA32) &&
         s->pitch % 4 == 0;
}

bool sameOrder(const SDL_Surface* a, const SDL_Surface* b) {
  return isRgba32(a) && isRgba32(b) && a->format->format == b->format->format;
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

bool coversTarget(const SDL_Surface* dst, const SoftQuad& q) {
  if (!dst || q.y1 != q.y0 || q.x3 != q.x0 || !(q.sw > 0) || !(q.sh > 0)) return false;
  return std::min(q.x0, q.x1) <= 0 && std::max(q.x0, q.x1) >= static_cast<float>(dst->w) &&
         std::min(q.y0, q.y3) <= 0 && std::max(q.y0, q.y3) >= static_cast<float>(dst->h);
}

bool useSoftwarePath(const SDL_Surface* target, const SDL_Surface* src) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  return sameOrder(target, src);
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

bool blitPathAvailable(BlitPath path) {
  switch (path) {
    case BlitPath::Scalar:
      return true;
    case BlitPath::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case BlitPath::Avx2:
      return cpuHasAvx2();
  }
  return false;
}

// The widest the build and the CPU have: AVX2's eight-pixel steps (asked of
// the CPU when the program starts) draw the 130-ball frame in about four
// fifths of SSE2's time, with three quarters of its instructions.
BlitPath defaultBlitPath() {
  if (blitPathAvailable(BlitPath::Avx2)) return BlitPath::Avx2;
  return blitPathAvailable(BlitPath::Sse2) ? BlitPath::Sse2 : BlitPath::Scalar;
}

BlitPath blitPath() { return chosenPath(); }

bool coversPay() { return chosenPath() != BlitPath::Avx2; }

void setBlitPath(BlitPath path) { chosenPath() = blitPathAvailable(path) ? path : defaultBlitPath(); }

namespace {

// A quad's inverse map: texel coordinates as linear functions of the target
// point, u = Uc + A x + B y and v = Vc + D x + E y, and the target pixels its
// corners bound.
struct QuadMap {
  double A = 0, B = 0, D = 0, E = 0, Uc = 0, Vc = 0;
  int rowA = 0, rowB = -1, colA = 0, colB = -1;
};

// False when q draws nothing into dst.
bool mapQuad(const SDL_Surface* dst, const SoftQuad& q, QuadMap& m) {
  if (q.alpha == 0 || !(q.sw > 0) || !(q.sh > 0)) return false;
  if (q.hull && q.hull->empty()) return false;
  const double e1x = q.x1 - q.x0, e1y = q.y1 - q.y0, e2x = q.x3 - q.x0, e2y = q.y3 - q.y0;
  const double det = e1x * e2y - e1y * e2x;
  if (!(std::fabs(det) > 1e-9) || !std::isfinite(det)) return false;
  m.A = q.sw * e2y / det;
  m.B = -q.sw * e2x / det;
  m.D = -q.sh * e1y / det;
  m.E = q.sh * e1x / det;
  m.Uc = q.sx - m.A * q.x0 - m.B * q.y0;
  m.Vc = q.sy - m.D * q.x0 - m.E * q.y0;
  // Shrunk past 1/4096 the picture is less than a pixel; this also keeps the
  // 16.16 steps well inside int.
  constexpr double kMaxStep = 4096;
  if (!(std::fabs(m.A) < kMaxStep && std::fabs(m.B) < kMaxStep && std::fabs(m.D) < kMaxStep &&
        std::fabs(m.E) < kMaxStep))
    return false;
  const double x2 = q.x1 + e2x, y2 = q.y1 + e2y;
  const double xs[4] = {q.x0, q.x1, q.x3, x2}, ys[4] = {q.y0, q.y1, q.y3, y2};
  // Corners far outside the target are clamped before they become ints.
  auto bound = [](double x) { return std::clamp(x, -1e8, 1e8); };
  m.rowA = std::max(0, floorInt(bound(*std::min_element(ys, ys + 4))));
  m.rowB = std::min(dst->h - 1, ceilInt(bound(*std::max_element(ys, ys + 4))));
  m.colA = std::max(0, floorInt(bound(*std::min_element(xs, xs + 4))));
  m.colB = std::min(dst->w - 1, ceilInt(bound(*std::max_element(xs, xs + 4))));
  return m.rowA <= m.rowB && m.colA <= m.colB;
}

// How far (in 16.16 units) a span's stepped texel point may stray from the
// exact one on a target w pixels wide: the rounding of its start and of
// its step over a row.
double stepSlack(int w) { return 2 + 0.5 * (w + 1); }

// A covered run inside a span costs a second span, whose set-up outweighs
// blending a few pixels; shorter ones are drawn (the same pixels either way).
constexpr int kMinInnerRun = 12;

// The pieces of [xa, xb] on row y that no cover of later holds, in order,
// into pieces (at most max); returns how many, and adds the pixels left out
// to covered.
int visiblePieces(std::span<const Cover* const> later, int y, int xa, int xb, CoverRun* pieces, int max,
                  unsigned long long& covered) {
  constexpr int kMaxRuns = 16;
  CoverRun runs[kMaxRuns];
  int n = 0;
  for (const Cover* c : later) {
    if (y < c->rowA || y > c->rowB || n == kMaxRuns) continue;
    CoverRun r = c->at(y);
    r.xa = std::max(r.xa, xa);
    r.xb = std::min(r.xb, xb);
    if (r.xa > r.xb) continue;
    int k = n++;
    for (; k > 0 && runs[k - 1].xa > r.xa; --k) runs[k] = runs[k - 1];
    runs[k] = r;
  }
  int m = 0, from = xa;
  for (int i = 0; i < n; ++i) {
    // Runs that meet or touch go as one.
    CoverRun r = runs[i];
    while (i + 1 < n && runs[i + 1].xa <= r.xb + 1) r.xb = std::max(r.xb, runs[++i].xb);
    if (r.xb < from) continue;
    r.xa = std::max(r.xa, from);
    const bool inner = r.xa > xa && r.xb < xb;
    if ((inner && r.xb - r.xa + 1 < kMinInnerRun) || (r.xa > from && m == max - 1)) continue;
    if (r.xa > from) pieces[m++] = {from, r.xa - 1};
    covered += static_cast<unsigned>(r.xb - r.xa + 1);
    from = r.xb + 1;
  }
  if (from <= xb) pieces[m++] = {from, xb};
  return m;
}

}  // namespace

OpaqueCore opaqueCore(const SDL_Surface* s, int x, int y, int w, int h) {
  OpaqueCore core;
  if (!isRgba32(s) || x < 0 || y < 0 || w < 3 || h < 3 || x + w > s->w || y + h > s->h) return core;
  const Uint32 amask = s->format->Amask;
  auto opaque = [&](int i, int j) {
    const auto* row = static_cast<const Uint32*>(s->pixels) + static_cast<ptrdiff_t>(y + j) * (s->pitch / 4);
    return (row[x + i] & amask) == amask;
  };
  // A cell whose texel and eight neighbours are opaque: any point in it
  // samples only those (a bilinear sample half a texel either side, or the
  // nearest texel). The frame's border cells never are.
  std::vector<unsigned char> good(static_cast<size_t>(w) * h, 0);
  std::vector<unsigned char> full(static_cast<size_t>(w) * h, 0);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) full[static_cast<size_t>(j) * w + i] = opaque(i, j);
  double su = 0, sv = 0;
  long count = 0;
  for (int j = 1; j + 1 < h; ++j)
    for (int i = 1; i + 1 < w; ++i) {
      bool all = true;
      for (int b = -1; b <= 1 && all; ++b)
        for (int a = -1; a <= 1 && all; ++a) all = full[static_cast<size_t>(j + b) * w + i + a] != 0;
      if (!all) continue;
      good[static_cast<size_t>(j) * w + i] = 1;
      su += i + 0.5;
      sv += j + 0.5;
      ++count;
    }
  if (count == 0) return core;
  // About the good cells' middle, as far as the nearest cell that is not
  // good: the open disk lies in good cells only.
  const double cu = su / static_cast<double>(count), cv = sv / static_cast<double>(count);
  double r2 = std::numeric_limits<double>::max();
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      if (good[static_cast<size_t>(j) * w + i]) continue;
      const double dx = std::max({i - cu, 0.0, cu - (i + 1)}), dy = std::max({j - cv, 0.0, cv - (j + 1)});
      r2 = std::min(r2, dx * dx + dy * dy);
    }
  // A float's rounding, and a little more, inside.
  const double r = std::sqrt(r2) - 1.0 / 1024;
  if (!(r > 0)) return core;
  core.u = static_cast<float>(x + cu);
  core.v = static_cast<float>(y + cv);
  core.r = static_cast<float>(r);
  return core;
}

void coverOf(const SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, Cover& out) {
  out.rowA = 0;
  out.rowB = -1;
  out.runs.clear();
  QuadMap m;
  if (!q.core || q.core->empty() || q.alpha != 255 || !sameOrder(dst, src) || !mapQuad(dst, q, m)) return;
  // The point a pixel samples lies within the slack of its exact texel
  // point; the disk shrunk by it holds the exact points.
  const double r = q.core->r - stepSlack(dst->w) / kFix, cu = q.core->u, cv = q.core->v;
  if (!(r > 0)) return;
  // Well inside the rectangle and the hull: no span there is narrowed or
  // clamped, and every pixel there samples inside the core.
  if (cu - r < q.sx + 1 || cu + r > q.sx + q.sw - 1 || cv - r < q.sy + 1 || cv + r > q.sy + q.sh - 1) return;
  if (q.hull) {
    const TexelHull& h = *q.hull;
    const double d = r * std::sqrt(2.0);
    if (cu - r < h.uMin || cu + r > h.uMax || cv - r < h.vMin || cv + r > h.vMax || cu + cv - d < h.pMin ||
        cu + cv + d > h.pMax || cu - cv - d < h.mMin || cu - cv + d > h.mMax)
      return;
  }
  const double a = m.A * m.A + m.D * m.D, inv = 1 / a;
  const double r2 = r * r;
  // Only the rows the disk reaches: its centre on the target, and how far
  // from it the disk reaches up and down.
  const double e1y = q.y1 - q.y0, e2y = q.y3 - q.y0;
  const double cy = q.y0 + (cu - q.sx) / q.sw * e1y + (cv - q.sy) / q.sh * e2y;
  const double reach = r * std::hypot(e1y / q.sw, e2y / q.sh) + 1;
  const int rowA = std::max(m.rowA, floorInt(cy - reach)), rowB = std::min(m.rowB, ceilInt(cy + reach));
  if (rowA > rowB) return;
  out.runs.resize(static_cast<size_t>(rowB - rowA + 1));
  out.colA = std::numeric_limits<int>::max();
  out.colB = std::numeric_limits<int>::min();
  int first = rowB + 1, last = rowA - 1;
  for (int y = rowA; y <= rowB; ++y) {
    // The pixel centres (x + 0.5, y + 0.5) of row y whose texel point lies
    // in the disk: where a quadratic in x is at most 0. The disk is already
    // shrunk by far more than the rounding here, so its ends need no check.
    const double u = m.Uc + 0.5 * m.A + (y + 0.5) * m.B - cu, v = m.Vc + 0.5 * m.D + (y + 0.5) * m.E - cv;
    const double b = m.A * u + m.D * v, c = u * u + v * v - r2;
    const double disc = b * b - a * c;
    CoverRun& run = out.runs[static_cast<size_t>(y - rowA)];
    run = {0, -1};
    if (!(disc >= 0)) continue;
    const double s = std::sqrt(disc);
    run.xa = std::max(m.colA, ceilInt(std::max((-b - s) * inv, -1e8)));
    run.xb = std::min(m.colB, floorInt(std::min((-b + s) * inv, 1e8)));
    if (run.xa > run.xb) continue;
    first = std::min(first, y);
    last = y;
    out.colA = std::min(out.colA, run.xa);
    out.colB = std::max(out.colB, run.xb);
  }
  if (first > last) {
    out.runs.clear();
    return;
  }
  // The rows from the first with a run to the last.
  out.runs.erase(out.runs.begin() + (last - rowA + 1), out.runs.end());
  out.runs.erase(out.runs.begin(), out.runs.begin() + (first - rowA));
  out.rowA = first;
  out.rowB = last;
}

void LaterCovers::reset(size_t n, int h) {
  if (covers_.size() < n) covers_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    covers_[i].rowA = 0;
    covers_[i].rowB = -1;
  }
  used_ = n;
  bands_.resize(static_cast<size_t>(std::max(0, h + kBand - 1) / kBand));
  for (auto& b : bands_) b.clear();
}

void LaterCovers::index() {
  for (size_t i = 0; i < used_; ++i) {
    const Cover& c = covers_[i];
    if (c.empty()) continue;
    const int last = std::min(c.rowB / kBand, static_cast<int>(bands_.size()) - 1);
    for (int b = c.rowA / kBand; b <= last; ++b)
      bands_[static_cast<size_t>(b)].push_back(static_cast<int>(i));
  }
}

void LaterCovers::after(size_t i, const SoftQuad& q, std::vector<const Cover*>& out) const {
  const float xs[4] = {q.x0, q.x1, q.x3, q.x1 + q.x3 - q.x0}, ys[4] = {q.y0, q.y1, q.y3, q.y1 + q.y3 - q.y0};
  auto bound = [](double x) { return std::clamp(x, -1e8, 1e8); };
  const int ra = floorInt(bound(*std::min_element(ys, ys + 4))),
            rb = ceilInt(bound(*std::max_element(ys, ys + 4)));
  const int ca = floorInt(bound(*std::min_element(xs, xs + 4))),
            cb = ceilInt(bound(*std::max_element(xs, xs + 4)));
  const int first = std::max(0, ra / kBand), last = std::min(rb / kBand, static_cast<int>(bands_.size()) - 1);
  for (int b = first; b <= last; ++b) {
    const std::vector<int>& band = bands_[static_cast<size_t>(b)];
    for (auto it = std::upper_bound(band.begin(), band.end(), static_cast<int>(i)); it != band.end(); ++it) {
      const Cover& c = covers_[static_cast<size_t>(*it)];
      // Once, in the first band both it and the rows asked for meet.
      if (std::max(first, c.rowA / kBand) != b) continue;
      if (c.rowA <= rb && c.rowB >= ra && c.colA <= cb && c.colB >= ca) out.push_back(&c);
    }
  }
}

bool softwareBlit(SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, bool smooth, bool blend) {
  return softwareBlit(dst, src, q, smooth, blend, {});
}

bool softwareBlit(SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, bool smooth, bool blend,
                  std::span<const Cover* const> later) {
#if SDL_BYTEORDER != SDL_LIL_ENDIAN
  return false;
#endif
  if (!sameOrder(dst, src)) return false;
  QuadMap m;
  if (!mapQuad(dst, q, m)) return true;
  const double A = m.A, B = m.B, D = m.D, E = m.E, Uc = m.Uc, Vc = m.Vc;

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
  sv.fourAtOnce = sv.tapU == 1 && sv.pitch < 32768 && src->h < 32768;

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
  // Whether every pixel centre the limits let through samples inside the
  // safe range (as a sprite whose hull keeps clear of its rectangle's edges
  // does), so that no span needs the test for its clamped ends. The slack
  // covers the rounding of the 16.16 start and of du and dv over a row.
  const double slack = stepSlack(dst->w);
  const bool inside = (uLo - tap) * kFix - slack >= safeULo && (uHi - tap) * kFix + slack <= safeUHi &&
                      (vLo - tap) * kFix - slack >= safeVLo && (vHi - tap) * kFix + slack <= safeVHi;
  const SpanFn plainSpan = spanFor(smooth, blend, mod, false),
               clampedSpan = spanFor(smooth, blend, mod, true);

  const bool leaveOut = !later.empty();
  const bool locked = SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) == 0;
  auto* dpx = static_cast<Uint8*>(dst->pixels);
  constexpr int kMaxPieces = 8;
  CoverRun pieces[kMaxPieces];
  for (int y = m.rowA; y <= m.rowB; ++y) {
    int xa = m.colA, xb = m.colB;
    for (int i = 0; i < numLimits && xa <= xb; ++i) limits[i].clip(y, xa, xb);
    if (xa > xb) continue;
    auto* row = reinterpret_cast<Uint32*>(dpx + static_cast<ptrdiff_t>(y) * dst->pitch);
    // What later quads cover is left out: they will set it whatever lies there.
    int numPieces = 1;
    pieces[0] = {xa, xb};
    if (leaveOut) numPieces = visiblePieces(later, y, xa, xb, pieces, kMaxPieces, drawn.covered);
    if (copyRows) {
      const double u = limits[0].base + A * xa + limits[0].slopeY * y - tap;
      const double v = limits[1].base + D * xa + limits[1].slopeY * y - tap;
      const int iu = std::clamp(floorInt(u), sv.x0, sv.x1);
      const int iv = std::clamp(floorInt(v), sv.y0, sv.y1);
      const Uint32* from = sv.px + static_cast<ptrdiff_t>(iv) * sv.pitch + iu - xa;
      const int last = std::min(xb, xa + sv.x1 - iu);
      for (int i = 0; i < numPieces && pieces[i].xa <= last; ++i) {
        const int n = std::min(pieces[i].xb, last) - pieces[i].xa + 1;
        std::memcpy(row + pieces[i].xa, from + pieces[i].xa, static_cast<size_t>(n) * 4);
        drawn.copied += static_cast<unsigned>(n);
      }
      continue;
    }
    // Stepped from the row's start in whole steps, so that where a span is
    // clipped never changes what a pixel samples.
    const double u0 = limits[0].base + limits[0].slopeY * y - tap,
                 v0 = limits[1].base + limits[1].slopeY * y - tap;
    const long long uRow = roundLL(u0 * kFix), vRow = roundLL(v0 * kFix);
    auto u16 = [&](int x) { return static_cast<int>(uRow + static_cast<long long>(du) * x); };
    auto v16 = [&](int x) { return static_cast<int>(vRow + static_cast<long long>(dv) * x); };
    // Only the pixels whose taps may leave the rectangle pay for clamping:
    // the columns safeA..safeB sample inside it.
    int safeA = xa, safeB = xb;
    auto safe = [&](int x) {
      const int u = u16(x), v = v16(x);
      return u >= safeULo && u <= safeUHi && v >= safeVLo && v <= safeVHi;
    };
    // Texel points step linearly, so a row safe at both ends is safe all through.
    if (!inside && !(safe(xa) && safe(xb))) {
      int a = 0, b = xb - xa;
      insideRange(u16(xa), du, safeULo, safeUHi, a, b);
      insideRange(v16(xa), dv, safeVLo, safeVHi, a, b);
      safeA = xa + a;
      safeB = xa + b;
    }
    for (int i = 0; i < numPieces; ++i) {
      const int pa = pieces[i].xa, pb = pieces[i].xb;
      (blend ? drawn.blended : drawn.copied) += static_cast<unsigned>(pb - pa + 1);
      // A clamped head, a plain middle and a clamped tail.
      const int ma = std::max(pa, safeA), mb = std::min(pb, safeB);
      if (ma > mb) {
        clampedSpan(row + pa, pb - pa + 1, u16(pa), v16(pa), du, dv, sv, q.alpha);
        continue;
      }
      if (ma > pa) clampedSpan(row + pa, ma - pa, u16(pa), v16(pa), du, dv, sv, q.alpha);
      plainSpan(row + ma, mb - ma + 1, u16(ma), v16(ma), du, dv, sv, q.alpha);
      if (mb < pb) clampedSpan(row + mb + 1, pb - mb, u16(mb + 1), v16(mb + 1), du, dv, sv, q.alpha);
    }
  }
  if (locked) SDL_UnlockSurface(dst);
  return true;
}

}  // namespace pf
