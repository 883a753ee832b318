// The span code's SSE2 and AVX2 forms must draw exactly the pixels of the
// plain one: quads of many sizes, turns, offsets and edge widths, blended,
// faded and copied, smooth and nearest, on targets whose rows start at
// every alignment.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SoftwareBlit.h"
#include "tests/platform/BlitFixture.h"

namespace {

using mv::test::Surface;

// Texels of every alpha, clear borders and noisy colours: what turns a
// rounding difference into a different pixel.
void fillSource(const Surface& src, std::uint32_t seed) {
  for (int y = 0; y < src.s->h; ++y)
    for (int x = 0; x < src.s->w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      Uint32 p = seed;
      const int edge = std::min({x, y, src.s->w - 1 - x, src.s->h - 1 - y});
      if (edge == 0) p &= 0x00FFFFFFu;             // a clear frame, as sprites have
      if ((seed >> 5) % 5 == 0) p |= 0xFF000000u;  // some fully opaque
      src.row(y)[x] = p;
    }
}

void fillTarget(const Surface& dst) {
  for (int y = 0; y < dst.s->h; ++y)
    for (int x = 0; x < dst.s->w; ++x)
      dst.row(y)[x] = 0xFF000000u | static_cast<Uint32>(x * 7 + y * 3) << 8 | static_cast<Uint32>(x ^ y);
}

struct Case {
  const char* name;
  int srcW, srcH;      // the source rectangle, in a sheet one texel larger each side
  double x, y;         // where its centre lands
  double scale, turn;  // size against the source, turn in degrees
  unsigned alpha;      // modulation
};

// Every case is drawn smooth and nearest, blended and copied.
const Case kCases[] = {
    {"one texel", 1, 1, 20.3, 11.6, 3.0, 0, 255},
    {"one texel wide", 1, 17, 30.5, 20.5, 1.7, 20, 255},
    {"one texel high", 23, 1, 40.25, 30.75, 1.3, -35, 200},
    {"ball turned", 44, 44, 60.4, 40.1, 1.0, 37, 255},
    {"ball turned, faded", 44, 44, 61.7, 42.9, 1.0, 123, 97},
    {"ball half turned", 44, 44, 50.5, 50.5, 1.0, 180, 255},
    {"ball on a fraction", 44, 44, 70.3, 30.8, 1.0, 0, 255},
    {"ball at its own size", 44, 44, 72.0, 33.0, 1.0, 0, 255},
    {"shrunk", 64, 48, 45.1, 35.2, 0.37, 12, 255},
    {"grown", 9, 13, 80.6, 45.3, 6.5, -71, 180},
    {"narrow spans", 3, 40, 25.2, 60.7, 2.0, 89, 255},
    {"tails of every length", 15, 15, 90.45, 60.1, 1.13, 5, 255},
    {"past the target's edges", 80, 60, 4.0, 3.0, 1.6, 28, 255},
    {"wide", 150, 20, 75.0, 50.0, 1.0, 1, 230},
};

pf::SoftQuad quadOf(const Case& c) {
  pf::SoftQuad q = mv::test::turnedQuad(c.x, c.y, 1, 1, c.srcW, c.srcH, c.scale, c.turn);
  q.alpha = c.alpha;
  return q;
}

// The target drawn by one path; columns offset by shift move every span's
// start to another alignment.
std::vector<Uint32> drawWith(pf::BlitPath path, const Case& c, const Surface& src, const pf::TexelHull* hull,
                             bool smooth, bool blend, int shift) {
  pf::setBlitPath(path);
  Surface dst(160 + 8, 100);
  fillTarget(dst);
  pf::SoftQuad q = quadOf(c);
  q.x0 += static_cast<float>(shift);
  q.x1 += static_cast<float>(shift);
  q.x3 += static_cast<float>(shift);
  q.hull = hull;
  EXPECT_TRUE(pf::softwareBlit(dst.s, src.s, q, smooth, blend));
  std::vector<Uint32> out;
  for (int y = 0; y < dst.s->h; ++y) out.insert(out.end(), dst.row(y), dst.row(y) + dst.s->w);
  return out;
}

class BlitPaths : public ::testing::Test {
 protected:
  ~BlitPaths() override { pf::setBlitPath(pf::defaultBlitPath()); }
};

TEST_F(BlitPaths, EveryPathDrawsThePlainPathsPixels) {
  std::vector<pf::BlitPath> paths;
  for (pf::BlitPath p : {pf::BlitPath::Sse2, pf::BlitPath::Avx2})
    if (pf::blitPathAvailable(p)) paths.push_back(p);
  if (paths.empty()) GTEST_SKIP() << "only the plain path in this build";
  std::uint32_t seed = 7;
  for (const Case& c : kCases) {
    Surface src(c.srcW + 2, c.srcH + 2);
    fillSource(src, seed++);
    const pf::TexelHull hull = pf::opaqueHull(src.s, 1, 1, c.srcW, c.srcH);
    for (bool useHull : {false, true})
      for (bool smooth : {true, false})
        for (bool blend : {true, false})
          for (int shift = 0; shift < 8; ++shift) {
            const pf::TexelHull* h = useHull ? &hull : nullptr;
            const auto want = drawWith(pf::BlitPath::Scalar, c, src, h, smooth, blend, shift);
            for (pf::BlitPath p : paths) {
              const auto got = drawWith(p, c, src, h, smooth, blend, shift);
              size_t first = 0;
              while (first < want.size() && want[first] == got[first]) ++first;
              ASSERT_EQ(first, want.size())
                  << c.name << (p == pf::BlitPath::Avx2 ? ", AVX2" : ", SSE2")
                  << (smooth ? ", smooth" : ", nearest") << (blend ? ", blended" : ", copied")
                  << (useHull ? ", in its hull" : "") << ", shift " << shift << ": pixel " << first % 168
                  << "," << first / 168 << " is " << std::hex << got[first] << ", the plain path drew "
                  << want[first];
            }
          }
  }
}

TEST_F(BlitPaths, AnUnavailablePathFallsBackToTheDefault) {
  EXPECT_TRUE(pf::blitPathAvailable(pf::BlitPath::Scalar));
  EXPECT_TRUE(pf::blitPathAvailable(pf::defaultBlitPath()));
  EXPECT_EQ(pf::blitPath(), pf::defaultBlitPath());
  pf::setBlitPath(pf::BlitPath::Scalar);
  EXPECT_EQ(pf::blitPath(), pf::BlitPath::Scalar);
  for (pf::BlitPath p : {pf::BlitPath::Sse2, pf::BlitPath::Avx2}) {
    pf::setBlitPath(p);
    EXPECT_EQ(pf::blitPath(), pf::blitPathAvailable(p) ? p : pf::defaultBlitPath());
  }
}

}  // namespace
