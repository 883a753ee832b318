// The headless drawing path: pictures and sprite layers drawn straight into
// the target surface must look like SDL's own software rendering of them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/SoftwareBlit.h"
#include "platform/SpriteSheet.h"

namespace {

constexpr int kW = 160, kH = 120;

SDL_Surface* rgba(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
}

Uint32* at(SDL_Surface* s, int x, int y) {
  return static_cast<Uint32*>(s->pixels) + static_cast<ptrdiff_t>(y) * (s->pitch / 4) + x;
}

int channel(Uint32 p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

// An opaque backdrop with a gentle gradient, so that blending shows.
void fillBackdrop(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      *at(s, x, y) = SDL_MapRGBA(s->format, static_cast<Uint8>(20 + x), static_cast<Uint8>(200 - y),
                                 static_cast<Uint8>(90), 255);
}

// A ball-like picture inside a larger sheet: colours and alpha change by a few
// units a texel inside a disc, fully clear outside it (the sprite's corners).
// The disc sits off-centre so that its hull is not symmetric.
struct Sheet {
  static constexpr int kX = 6, kY = 4, kSide = 40;
  static constexpr double kCx = kX + 21.5, kCy = kY + 19.0, kR = 17.5;
  SDL_Surface* surface = rgba(kX + kSide, kY + kSide);  // the frame touches the right and bottom edges
  Sheet() {
    SDL_FillRect(surface, nullptr, 0);
    for (int y = kY; y < kY + kSide; ++y)
      for (int x = kX; x < kX + kSide; ++x) {
        if (!inDisc(x + 0.5, y + 0.5)) continue;
        const double d = std::hypot(x + 0.5 - kCx, y + 0.5 - kCy);
        *at(surface, x, y) = SDL_MapRGBA(
            surface->format, static_cast<Uint8>(60 + 4 * (x - kX)), static_cast<Uint8>(220 - 3 * (y - kY)),
            static_cast<Uint8>(120 + 2 * (x - kX) - 2 * (y - kY)), static_cast<Uint8>(250 - 3 * d));
      }
  }
  ~Sheet() { SDL_FreeSurface(surface); }
  static bool inDisc(double u, double v) { return std::hypot(u - kCx, v - kCy) < kR; }
  // True when every texel within reach of a sample at (u, v) is on one side
  // of the disc's hard rim and inside the frame: there any two fair samplers agree closely.
  static bool awayFromEdges(double u, double v) {
    const double reach = 1.6;
    if (u < kX + reach || v < kY + reach || u > kX + kSide - reach || v > kY + kSide - reach) return false;
    const double d = std::hypot(u - kCx, v - kCy);
    return std::fabs(d - kR) > reach + 0.8;
  }
};

struct Placement {
  double cx, cy, scaleX, scaleY, rotation;
  Uint8 alpha;
};

// Target corners of the frame (left-top, right-top, right-bottom, left-bottom) centred on cx, cy.
void corners(const Placement& p, SDL_FPoint out[4]) {
  const double hw = Sheet::kSide / 2.0, hh = Sheet::kSide / 2.0;
  const double c = std::cos(p.rotation), s = std::sin(p.rotation);
  const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (int k = 0; k < 4; ++k) {
    const double x = local[k][0] * p.scaleX, y = local[k][1] * p.scaleY;
    out[k] = {static_cast<float>(p.cx + c * x - s * y), static_cast<float>(p.cy + s * x + c * y)};
  }
}

// Target pixel centre back to texel coordinates of the sheet.
void toTexel(const Placement& p, double px, double py, double* u, double* v) {
  const double c = std::cos(p.rotation), s = std::sin(p.rotation);
  const double dx = px - p.cx, dy = py - p.cy;
  *u = Sheet::kX + Sheet::kSide / 2.0 + (c * dx + s * dy) / p.scaleX;
  *v = Sheet::kY + Sheet::kSide / 2.0 + (-s * dx + c * dy) / p.scaleY;
}

pf::SoftQuad quadOf(const Placement& p) {
  SDL_FPoint c[4];
  corners(p, c);
  pf::SoftQuad q;
  q.x0 = c[0].x;
  q.y0 = c[0].y;
  q.x1 = c[1].x;
  q.y1 = c[1].y;
  q.x3 = c[3].x;
  q.y3 = c[3].y;
  q.sx = Sheet::kX;
  q.sy = Sheet::kY;
  q.sw = q.sh = Sheet::kSide;
  q.alpha = p.alpha;
  return q;
}

class SoftwareBlit : public ::testing::Test {
 protected:
  void SetUp() override {
    ours_ = rgba(kW, kH);
    theirs_ = rgba(kW, kH);
    renderer_ = SDL_CreateSoftwareRenderer(theirs_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    pf::noteRendererCreated(renderer_);
    fillBackdrop(ours_);
    fillBackdrop(theirs_);
  }
  void TearDown() override {
    pf::noteRendererDestroyed(renderer_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(ours_);
    SDL_FreeSurface(theirs_);
  }
  // SDL's software renderer draws the same placement into theirs_.
  void drawWithSdl(SDL_Surface* src, const Placement& p, bool smooth) {
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, src);
    ASSERT_NE(tex, nullptr) << SDL_GetError();
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_FPoint c[4];
    corners(p, c);
    const float u0 = static_cast<float>(Sheet::kX) / src->w, v0 = static_cast<float>(Sheet::kY) / src->h;
    const float u1 = static_cast<float>(Sheet::kX + Sheet::kSide) / src->w;
    const float v1 = static_cast<float>(Sheet::kY + Sheet::kSide) / src->h;
    const SDL_Color col{255, 255, 255, p.alpha};
    const SDL_Vertex v[4] = {
        {c[0], col, {u0, v0}}, {c[1], col, {u1, v0}}, {c[2], col, {u1, v1}}, {c[3], col, {u0, v1}}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, tex, v, 4, idx, 6);
    SDL_RenderFlush(renderer_);
    SDL_DestroyTexture(tex);
  }
  SDL_Surface* ours_ = nullptr;
  SDL_Surface* theirs_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// Away from the picture's hard rim, both renderings agree within a few
// units; where the picture is clear, the backdrop is left exactly as it was.
TEST_F(SoftwareBlit, TurnedScaledAndFadedSpritesMatchSdlsRendering) {
  struct Case {
    const char* what;
    Placement p;
    bool smooth;
  };
  const Case cases[] = {
      {"turned", {80, 60, 1, 1, 0.3, 255}, false},
      {"turned, enlarged, half faded", {70, 55, 1.6, 1.6, 1.1, 128}, false},
      {"turned, shrunk, faded", {90, 60, 0.7, 0.7, -0.7, 200}, false},
      {"stretched unevenly and flipped", {80, 60, -1.3, 0.9, 2.5, 230}, false},
      {"square to the screen, enlarged, smooth", {80, 60, 1.5, 1.5, 0, 255}, true},
      {"turned and smooth", {80, 60, 1.2, 1.2, 0.5, 180}, true},
      // One texel a pixel along the rows, forwards and backwards, between whole pixels.
      {"at its own size between pixels, smooth", {80.3, 60.6, 1, 1, 0, 255}, true},
      {"half turned at its own size between pixels, faded", {80.7, 60.2, 1, 1, 3.14159265358979, 200}, true},
      {"hanging over the left and top edges", {8, 6, 1.4, 1.4, 0.4, 255}, true},
      {"hanging over the right and bottom edges", {kW - 5, kH - 3, 1.4, 1.4, -0.9, 255}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillBackdrop(ours_);
    fillBackdrop(theirs_);
    Sheet sheet;
    drawWithSdl(sheet.surface, c.p, c.smooth);
    const pf::TexelHull hull =
        pf::opaqueHull(sheet.surface, Sheet::kX, Sheet::kY, Sheet::kSide, Sheet::kSide);
    pf::SoftQuad q = quadOf(c.p);
    q.hull = &hull;
    ASSERT_TRUE(pf::softwareBlit(ours_, sheet.surface, q, c.smooth, true));

    SDL_Surface* backdrop = rgba(kW, kH);
    fillBackdrop(backdrop);
    int compared = 0, clear = 0, worst = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        double u, v;
        toTexel(c.p, x + 0.5, y + 0.5, &u, &v);
        if (!Sheet::awayFromEdges(u, v)) continue;
        const Uint32 mine = *at(ours_, x, y), sdl = *at(theirs_, x, y);
        if (!Sheet::inDisc(u, v)) {
          ++clear;
          ASSERT_EQ(mine, *at(backdrop, x, y)) << "clear texel changed the backdrop at " << x << "," << y;
          continue;
        }
        ++compared;
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(channel(mine, ch) - channel(sdl, ch)));
      }
    SDL_FreeSurface(backdrop);
    EXPECT_GT(compared, 150);
    EXPECT_GT(clear + compared, 200);
    EXPECT_LE(worst, 8);
  }
}

// The hull only skips what is clear: with or without it the pixels are the same.
TEST_F(SoftwareBlit, SkippingTheClearPartsChangesNoPixel) {
  Sheet sheet;
  const pf::TexelHull hull = pf::opaqueHull(sheet.surface, Sheet::kX, Sheet::kY, Sheet::kSide, Sheet::kSide);
  EXPECT_FALSE(hull.empty());
  for (bool smooth : {false, true})
    for (double rot : {0.0, 0.37, 1.9}) {
      fillBackdrop(ours_);
      fillBackdrop(theirs_);
      pf::SoftQuad q = quadOf({78.3, 61.6, 1.7, 1.7, rot, 255});
      pf::softwareBlit(theirs_, sheet.surface, q, smooth, true);
      q.hull = &hull;
      pf::softwareBlit(ours_, sheet.surface, q, smooth, true);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(*at(ours_, x, y), *at(theirs_, x, y))
              << "smooth " << smooth << " turn " << rot << " at " << x << "," << y;
    }
  SDL_Surface* empty = rgba(8, 8);
  SDL_FillRect(empty, nullptr, 0);
  EXPECT_TRUE(pf::opaqueHull(empty, 0, 0, 8, 8).empty());
  SDL_FreeSurface(empty);
}

// An opaque picture on whole pixels is copied; SDL's own copy gives the same bytes.
TEST_F(SoftwareBlit, OpaquePictureCopiesExactly) {
  SDL_Surface* pic = rgba(50, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x)
      *at(pic, x, y) =
          SDL_MapRGBA(pic->format, static_cast<Uint8>(x * 5), static_cast<Uint8>(y * 8), 77, 255);
  pf::SoftQuad q;
  q.x0 = 30;
  q.y0 = 20;
  q.x1 = 80;
  q.y1 = 20;
  q.x3 = 30;
  q.y3 = 50;
  q.sw = 50;
  q.sh = 30;
  ASSERT_TRUE(pf::softwareBlit(ours_, pic, q, true, false));
  SDL_Rect dst{30, 20, 50, 30};
  SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(pic, nullptr, theirs_, &dst);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(*at(ours_, x, y), *at(theirs_, x, y)) << x << "," << y;
  SDL_FreeSurface(pic);
}

TEST_F(SoftwareBlit, RefusesOtherFormatsAndIgnoresCollapsedQuads) {
  Sheet sheet;
  pf::SoftQuad q = quadOf({8, 8, 1, 1, 0.2, 255});
  // Blue first against red first, and formats the spans cannot read.
  for (Uint32 f : {SDL_PIXELFORMAT_BGRA32, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGBA8888}) {
    SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, f);
    EXPECT_FALSE(pf::softwareBlit(other, sheet.surface, q, false, true)) << SDL_GetPixelFormatName(f);
    EXPECT_FALSE(pf::useSoftwarePath(other, sheet.surface)) << SDL_GetPixelFormatName(f);
    SDL_FreeSurface(other);
  }

  pf::SoftQuad flat = quadOf({80, 60, 0, 1, 0.2, 255});
  EXPECT_TRUE(pf::softwareBlit(ours_, sheet.surface, flat, true, true));
  SDL_Surface* backdrop = rgba(kW, kH);
  fillBackdrop(backdrop);
  EXPECT_EQ(0, std::memcmp(ours_->pixels, backdrop->pixels, static_cast<size_t>(kH) * ours_->pitch));
  SDL_FreeSurface(backdrop);
}

// A window that keeps its pixels blue first gets its frame composed in that
// order: the same colours, to the bit, as the red-first frame.
TEST_F(SoftwareBlit, BlueFirstSurfacesGetTheSameColours) {
  Sheet sheet;
  SDL_Surface* pic = SDL_ConvertSurfaceFormat(sheet.surface, SDL_PIXELFORMAT_BGRA32, 0);
  SDL_Surface* target = SDL_ConvertSurfaceFormat(ours_, SDL_PIXELFORMAT_BGRA32, 0);
  ASSERT_TRUE(pic && target);
  const Placement places[] = {{60, 50, 1.3, 1.3, 0.6, 255},
                              {80, 62, 1.0, 1.0, 0, 255},
                              {95, 70, 1.5, 0.8, 2.0, 140},
                              {30, 30, 2.0, 2.0, 0, 255}};
  for (const Placement& p : places)
    for (bool smooth : {true, false}) {
      const pf::SoftQuad q = quadOf(p);
      ASSERT_TRUE(pf::softwareBlit(ours_, sheet.surface, q, smooth, true));
      ASSERT_TRUE(pf::softwareBlit(target, pic, q, smooth, true));
      ASSERT_TRUE(pf::softwareBlit(ours_, sheet.surface, q, smooth, false));  // copies as well
      ASSERT_TRUE(pf::softwareBlit(target, pic, q, smooth, false));
    }
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Uint8 a[4], b[4];
      SDL_GetRGBA(*at(ours_, x, y), ours_->format, &a[0], &a[1], &a[2], &a[3]);
      SDL_GetRGBA(*at(target, x, y), target->format, &b[0], &b[1], &b[2], &b[3]);
      ASSERT_EQ(0, std::memcmp(a, b, 4)) << x << "," << y;
    }
  SDL_FreeSurface(pic);
  SDL_FreeSurface(target);
}

// A layer drawn through the display tree, with and without the software
// target: same look (draw order and sprite alpha kept), same draw calls.
TEST_F(SoftwareBlit, SpriteLayerLooksTheSameOnTheSoftwareTarget) {
  Sheet sheet;
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(sheet.surface, SDL_PIXELFORMAT_RGBA32, 0);
  auto image = pf::Image::fromSurface(copy);
  const std::string xml =
      "<TextureAtlas><SubTexture name=\"ball0000\" x=\"6\" y=\"4\" width=\"40\" height=\"40\"/>"
      "</TextureAtlas>";
  auto atlas = pf::Atlas::create(image, xml);
  ASSERT_NE(atlas, nullptr);
  pf::SpriteLayer layer(atlas);
  const Placement places[] = {
      {60, 50, 1.3, 1.3, 0.6, 255}, {80, 62, 1.0, 1.0, -0.4, 255}, {95, 70, 1.5, 1.5, 2.0, 255}};
  const double alphas[] = {1.0, 0.5, 0.8};
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_shared<pf::SLSprite>(atlas, "ball");
    s->x = places[i].cx;
    s->y = places[i].cy;
    s->scaleX = places[i].scaleX;
    s->scaleY = places[i].scaleY;
    s->rotation = places[i].rotation;
    s->alpha = alphas[i];
    layer.root().addChild(s);
  }
  layer.render();

  auto draw = [&](SDL_Surface* target) {
    pf::RenderContext ctx;
    ctx.renderer = renderer_;
    ctx.softwareTarget = target;
    layer.view()->render(ctx, pf::Affine{}, 1.0);
    SDL_RenderFlush(renderer_);
    return ctx.drawCalls;
  };
  const int sdlCalls = draw(nullptr);  // into theirs_, through SDL_RenderGeometry
  // The software path draws into the target it is given; the renderer's own
  // surface stays untouched.
  const int ourCalls = draw(ours_);
  EXPECT_EQ(sdlCalls, ourCalls);

  int differing = 0, covered = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Judge only where every sprite covering the pixel is well inside its disc
      // or well clear of it: rims are where two samplers may pick neighbours.
      bool judged = true, inAny = false;
      for (const Placement& p : places) {
        double u, v;
        toTexel(p, x + 0.5, y + 0.5, &u, &v);
        const bool inside =
            u >= Sheet::kX && v >= Sheet::kY && u < Sheet::kX + Sheet::kSide && v < Sheet::kY + Sheet::kSide;
        if (!inside) continue;
        if (!Sheet::awayFromEdges(u, v)) judged = false;
        inAny = inAny || Sheet::inDisc(u, v);
      }
      if (!judged || !inAny) continue;
      ++covered;
      const Uint32 mine = *at(ours_, x, y), sdl = *at(theirs_, x, y);
      for (int ch = 0; ch < 3; ++ch)
        if (std::abs(channel(mine, ch) - channel(sdl, ch)) > 10) {
          ++differing;
          break;
        }
    }
  EXPECT_GT(covered, 1000);
  EXPECT_EQ(differing, 0);

  // Onto a blue-first target, the layer's red-first picture is put in that
  // order once, and the frame has the same colours; back again on a red-first one.
  SDL_Surface* blueFirst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_BGRA32);
  fillBackdrop(blueFirst);
  draw(blueFirst);
  EXPECT_EQ(image->surface()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_BGRA32));
  SDL_Surface* again = rgba(kW, kH);
  fillBackdrop(again);
  draw(again);
  EXPECT_EQ(image->surface()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Uint8 c[4];
      SDL_GetRGBA(*at(blueFirst, x, y), blueFirst->format, &c[0], &c[1], &c[2], &c[3]);
      ASSERT_EQ(SDL_MapRGBA(ours_->format, c[0], c[1], c[2], c[3]), *at(ours_, x, y)) << x << "," << y;
      ASSERT_EQ(*at(again, x, y), *at(ours_, x, y)) << x << "," << y;
    }
  SDL_FreeSurface(blueFirst);
  SDL_FreeSurface(again);
}

TEST(ImageOpaque, KnowsWhenEveryPixelIsOpaqueAndForgetsOnMarkDirty) {
  auto img = pf::Image::blank(6, 4);
  ASSERT_NE(img, nullptr);
  EXPECT_FALSE(img->opaque());
  SDL_FillRect(img->surface(), nullptr, SDL_MapRGBA(img->surface()->format, 10, 20, 30, 255));
  EXPECT_FALSE(img->opaque()) << "still the answer from before the change";
  img->markDirty();
  EXPECT_TRUE(img->opaque());
  *at(img->surface(), 5, 3) = SDL_MapRGBA(img->surface()->format, 10, 20, 30, 254);
  img->markDirty();
  EXPECT_FALSE(img->opaque());
}

// Pictures come in the order the window's frame asks for, from any decoded
// format, and change order without changing a colour; a texture made before
// the change is made again, so a later update does not take the new bytes
// for the old order.
TEST(ImageOrder, PicturesComeInTheFramesOrderAndKeepTheirColours) {
  struct Restore {
    ~Restore() { pf::setPictureFormat(SDL_PIXELFORMAT_RGBA32); }
  } restore;
  auto colourAt = [](const SDL_Surface* s, int x, int y) {
    Uint8 c[4];
    SDL_GetRGBA(*at(const_cast<SDL_Surface*>(s), x, y), s->format, &c[0], &c[1], &c[2], &c[3]);
    return (Uint32{c[0]} << 24) | (Uint32{c[1]} << 16) | (Uint32{c[2]} << 8) | c[3];
  };
  pf::setPictureFormat(SDL_PIXELFORMAT_BGRA32);
  for (Uint32 decoded : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGRA32}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(decoded));
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, decoded);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 100, 30, 128));
    const SDL_Rect dot{3, 2, 1, 1};
    SDL_FillRect(s, &dot, SDL_MapRGBA(s->format, 1, 2, 3, 4));
    const bool hasAlpha = s->format->Amask != 0;
    auto img = pf::Image::fromSurface(s);
    ASSERT_NE(img, nullptr);
    SDL_Surface* got = img->surface();
    EXPECT_EQ(got->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_BGRA32));
    EXPECT_EQ(colourAt(got, 0, 0), hasAlpha ? 0xC8641E80u : 0xC8641EFFu);
    EXPECT_EQ(colourAt(got, 3, 2), hasAlpha ? 0x01020304u : 0x010203FFu);
    EXPECT_EQ(img->copy()->surface()->format->format, got->format->format);
    EXPECT_EQ(img->scaled(2)->surface()->format->format, got->format->format);

    SDL_Surface* target = rgba(4, 4);
    const auto version = img->version();
    img->followFormat(target);
    EXPECT_EQ(img->surface()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    EXPECT_EQ(colourAt(img->surface(), 0, 0), hasAlpha ? 0xC8641E80u : 0xC8641EFFu);
    EXPECT_EQ(colourAt(img->surface(), 3, 2), hasAlpha ? 0x01020304u : 0x010203FFu);
    EXPECT_NE(img->version(), version) << "the bytes changed";
    SDL_FreeSurface(target);
  }
  EXPECT_EQ(pf::Image::blank(2, 2)->surface()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_BGRA32));

  // A texture drawn before and after the picture changed order, then changed pixels.
  SDL_Surface* screen = rgba(4, 4);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(screen);
  ASSERT_NE(r, nullptr);
  pf::noteRendererCreated(r);
  auto img = pf::Image::blank(4, 4);
  SDL_FillRect(img->surface(), nullptr, SDL_MapRGBA(img->surface()->format, 255, 0, 0, 255));
  img->markDirty();
  ASSERT_NE(img->texture(r, false), nullptr);
  img->followFormat(screen);
  SDL_FillRect(img->surface(), nullptr, SDL_MapRGBA(img->surface()->format, 0, 0, 255, 255));
  img->markDirty();
  SDL_SetTextureBlendMode(img->texture(r, false), SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, img->texture(r, false), nullptr, nullptr);
  SDL_RenderFlush(r);
  EXPECT_EQ(colourAt(screen, 1, 1), 0x0000FFFFu);
  img.reset();
  pf::noteRendererDestroyed(r);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(screen);
}

// A renderer born at a dead renderer's address must not be handed the dead one's texture.
TEST(ImageTexture, ANewRendererAtAnOldAddressGetsANewTexture) {
  SDL_Surface* target = rgba(8, 8);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(r, nullptr);
  pf::noteRendererCreated(r);
  auto img = pf::Image::blank(4, 4);
  SDL_Texture* first = img->texture(r, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(img->texture(r, false), first);
  // As if r had been destroyed and a new renderer had got its address.
  pf::noteRendererDestroyed(r);
  pf::noteRendererCreated(r);
  SDL_Texture* second = img->texture(r, false);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  img.reset();
  pf::noteRendererDestroyed(r);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

}  // namespace
