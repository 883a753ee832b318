// Pixels under a later opaque ball are left out of what is drawn before it
// (a shadow, a neighbour), and the frame keeps every pixel it had.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/SoftwareBlit.h"
#include "platform/SpriteSheet.h"
#include "tests/platform/BlitFixture.h"

namespace {

constexpr int kW = 120, kH = 90;
constexpr int kSide = 32;                         // both frames
constexpr int kBallX = 1, kShadowX = 35, kY = 1;  // where they sit in the sheet
constexpr Uint32 kMarker = 0xFF00FF00u;           // what no drawing here makes

using mv::test::Surface;

// A ball (opaque inside, a soft rim, colours changing texel by texel) and its
// shadow (a translucent blob), side by side in one sheet.
struct Sheet {
  Surface sheet{68, 34};
  Sheet() {
    sheet.fill(0);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const double d = std::hypot(i + 0.5 - kSide / 2.0, j + 0.5 - kSide / 2.0);
        const auto ball = static_cast<Uint32>(std::clamp((13.5 - d) * 127.5, 0.0, 255.0));
        sheet.at(kBallX + i, kY + j) = ball << 24 | static_cast<Uint32>(40 + 5 * i) << 16 |
                                       static_cast<Uint32>(200 - 4 * j) << 8 |
                                       static_cast<Uint32>(7 * (i ^ j) & 0xFF);
        const auto shade = static_cast<Uint32>(std::clamp((15.5 - d) * 60, 0.0, 90.0));
        sheet.at(kShadowX + i, kY + j) = shade << 24 | 0x101010u;
      }
  }
};

struct Frame {
  pf::TexelHull hull;
  pf::OpaqueCore core;
};

Frame frameAt(const Sheet& s, int x) {
  return {pf::opaqueHull(s.sheet.s, x, kY, kSide, kSide), pf::opaqueCore(s.sheet.s, x, kY, kSide, kSide)};
}

struct Place {
  double x, y, scale, turn;  // centre, size against the frame, turn in degrees
  unsigned alpha;
};

pf::SoftQuad quadOf(int frameX, const Frame& f, const Place& p) {
  pf::SoftQuad q = mv::test::turnedQuad(p.x, p.y, frameX, kY, kSide, kSide, p.scale, p.turn);
  q.alpha = p.alpha;
  q.hull = &f.hull;
  q.core = &f.core;
  return q;
}

bool inCover(const pf::Cover& c, int x, int y) {
  return !c.empty() && y >= c.rowA && y <= c.rowB && x >= c.at(y).xa && x <= c.at(y).xb;
}

TEST(OpaqueCore, HoldsOnlyPointsWhoseTapsAreOpaque) {
  const Sheet s;
  const Frame ball = frameAt(s, kBallX);
  ASSERT_FALSE(ball.core.empty());
  EXPECT_GT(ball.core.r, 9);  // the ball is opaque to about 11.5 texels from its middle
  // Every point of the disk, sampled bilinearly or at the nearest texel.
  for (double dv = -ball.core.r; dv <= ball.core.r; dv += 0.125)
    for (double du = -ball.core.r; du <= ball.core.r; du += 0.125) {
      if (du * du + dv * dv >= ball.core.r * ball.core.r) continue;
      const double u = ball.core.u + du, v = ball.core.v + dv;
      const int i0 = static_cast<int>(std::floor(u - 0.5)), j0 = static_cast<int>(std::floor(v - 0.5));
      for (int j : {j0, j0 + 1, static_cast<int>(std::floor(v))})
        for (int i : {i0, i0 + 1, static_cast<int>(std::floor(u))})
          ASSERT_EQ(s.sheet.at(i, j) >> 24, 255u) << "tap " << i << "," << j << " of " << u << "," << v;
    }
  EXPECT_TRUE(frameAt(s, kShadowX).core.empty()) << "a translucent picture has no opaque core";
  EXPECT_TRUE(pf::opaqueCore(s.sheet.s, 66, 0, 2, 34).empty()) << "a clear strip";
}

// A shadow drawn under a later ball's cover against the same shadow drawn
// whole: the covered pixels are left out (the marker stays), the rest are
// the same, and once the ball is drawn both frames are the same.
TEST(Covers, ShadowUnderABallLeavesOutOnlyWhatTheBallSetsAlone) {
  struct Case {
    const char* name;
    Place ball;
    bool covers;
    long leftOut;  // at least
  };
  const Case cases[] = {
      {"turned", {60.3, 40.6, 1.0, 37, 255}, true, 200},
      {"grown and turned", {58.7, 44.2, 1.6, -70, 255}, true, 550},
      {"shrunk", {61.5, 41.5, 0.6, 12, 255}, true, 15},
      {"hanging over the top-left corner", {6.2, 3.9, 1.3, 100, 255}, true, 40},
      {"translucent", {60.3, 40.6, 1.0, 37, 200}, false, 0},
      {"almost opaque", {60.3, 40.6, 1.0, 37, 254}, false, 0},
  };
  const Sheet s;
  const Frame ball = frameAt(s, kBallX), shadow = frameAt(s, kShadowX);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Place shadowAt{c.ball.x - 2 * c.ball.scale, c.ball.y + 10 * c.ball.scale, c.ball.scale, 0, 255};
    const pf::SoftQuad sq = quadOf(kShadowX, shadow, shadowAt), bq = quadOf(kBallX, ball, c.ball);
    Surface left(kW, kH), whole(kW, kH);
    pf::Cover cover;
    pf::coverOf(left.s, s.sheet.s, bq, cover);
    EXPECT_EQ(!cover.empty(), c.covers);
    const pf::Cover* later[] = {&cover};

    left.fill(kMarker);
    whole.fill(kMarker);
    const pf::BlitPixels before = pf::softwareBlitPixels();
    ASSERT_TRUE(pf::softwareBlit(left.s, s.sheet.s, sq, true, true, later));
    const pf::BlitPixels mid = pf::softwareBlitPixels();
    ASSERT_TRUE(pf::softwareBlit(whole.s, s.sheet.s, sq, true, true));
    const pf::BlitPixels after = pf::softwareBlitPixels();
    // Left out is drawn no more, and the two drawings cover the same pixels.
    EXPECT_EQ(mid.blended - before.blended + mid.covered - before.covered, after.blended - mid.blended);
    EXPECT_EQ(after.covered, mid.covered);
    // A short run inside a row may still be drawn (a second span would cost
    // more than it saves); nothing outside the cover is left out.
    long leftOut = 0, under = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool drawn = whole.at(x, y) != kMarker;
        if (inCover(cover, x, y) && drawn) {
          ++under;
          if (left.at(x, y) == kMarker) {
            ++leftOut;
            continue;
          }
        }
        ASSERT_EQ(left.at(x, y), whole.at(x, y)) << x << "," << y;
      }
    EXPECT_GE(leftOut, c.leftOut) << "of " << under << " under the ball";
    // Counted by spans: a clear pixel of the shadow left out counts too.
    EXPECT_LE(static_cast<unsigned long long>(leftOut), mid.covered - before.covered);
    if (!c.covers) {
      EXPECT_EQ(mid.covered, before.covered);
    }

    ASSERT_TRUE(pf::softwareBlit(left.s, s.sheet.s, bq, true, true));
    ASSERT_TRUE(pf::softwareBlit(whole.s, s.sheet.s, bq, true, true));
    EXPECT_TRUE(left.same(whole));
  }
}

// In a sprite layer the covers come from the quads drawn later in it: a ball
// over its shadow and over a neighbour draws the frame that the same sprites
// draw as three layers, one over another, with nothing left out.
TEST(Covers, ASpriteLayerDrawsWhatItsSpritesDrawOneByOne) {
  // The plain form, where leaving covered pixels out pays.
  pf::setBlitPath(pf::BlitPath::Scalar);
  ASSERT_TRUE(pf::coversPay());
  const Sheet s;
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(s.sheet.s, SDL_PIXELFORMAT_RGBA32, 0);
  auto atlas =
      pf::Atlas::create(pf::Image::fromSurface(copy),
                        "<TextureAtlas>"
                        "<SubTexture name=\"ball0000\" x=\"1\" y=\"1\" width=\"32\" height=\"32\"/>"
                        "<SubTexture name=\"ballShadow\" x=\"35\" y=\"1\" width=\"32\" height=\"32\"/>"
                        "</TextureAtlas>");
  ASSERT_NE(atlas, nullptr);
  struct Sprite {
    const char* name;
    double x, y, turn, alpha;
  };
  // Two shadows, then a faded ball (which covers nothing) and an opaque one
  // over both shadows and over the faded ball; between whole pixels, as
  // the track puts them, so that every span is bilinear.
  const Sprite sprites[] = {{"ballShadow", 48.4, 50.3, 0, 1},
                            {"ballShadow", 68.7, 52.2, 0, 1},
                            {"ball", 50.4, 40.3, 0.3, 0.6},
                            {"ball", 70.7, 42.2, 2.1, 1}};
  auto sprite = [&](const Sprite& d) {
    auto p = std::make_shared<pf::SLSprite>(atlas, d.name);
    p->x = d.x;
    p->y = d.y;
    p->rotation = d.turn;
    p->alpha = d.alpha;
    return p;
  };
  SDL_Surface* dummy = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(dummy);
  ASSERT_NE(r, nullptr);
  pf::noteRendererCreated(r);
  auto draw = [&](pf::SpriteLayer& layer, const Surface& target) {
    layer.render();
    pf::RenderContext ctx;
    ctx.renderer = r;
    ctx.softwareTarget = target.s;
    layer.view()->render(ctx, pf::Affine{}, 1.0);
  };
  Surface together(kW, kH), apart(kW, kH);
  together.fill(0xFF336699u);
  apart.fill(0xFF336699u);
  pf::SpriteLayer all(atlas);
  for (const Sprite& d : sprites) all.root().addChild(sprite(d));
  const pf::BlitPixels before = pf::softwareBlitPixels();
  draw(all, together);
  const pf::BlitPixels mid = pf::softwareBlitPixels();
  for (const Sprite& d : sprites) {
    pf::SpriteLayer one(atlas);
    one.root().addChild(sprite(d));
    draw(one, apart);
  }
  const pf::BlitPixels after = pf::softwareBlitPixels();
  EXPECT_GT(mid.covered - before.covered, 200u);
  EXPECT_EQ(after.covered, mid.covered) << "nothing is later in a layer of one sprite";
  EXPECT_EQ(mid.blended - before.blended + mid.covered - before.covered, after.blended - mid.blended);
  EXPECT_TRUE(together.same(apart));
  pf::setBlitPath(pf::defaultBlitPath());
  pf::noteRendererDestroyed(r);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(dummy);
}

}  // namespace
