// A background kept at its drawn scale must look exactly as if it were
// resampled every frame, wherever it lands on the target.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/Image.h"
#include "platform/ScaledCopy.h"
#include "platform/SoftwareBlit.h"

namespace {

// An opaque picture with a different colour in every texel, so a shifted or
// mis-scaled sample shows.
std::shared_ptr<pf::Image> pattern(int w, int h, Uint8 salt = 0) {
  auto img = pf::Image::blank(w, h);
  SDL_Surface* s = img->surface();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x)
      row[x] = SDL_MapRGBA(s->format, static_cast<Uint8>(x * 7 + salt), static_cast<Uint8>(y * 5),
                           static_cast<Uint8>((x ^ y) * 3), 255);
  }
  img->markDirty();
  return img;
}

struct Target {
  Target(int w, int h, Uint32 format = SDL_PIXELFORMAT_RGBA32)
      : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {
    SDL_FillRect(s, nullptr, 0xFF203040u);
  }
  ~Target() { SDL_FreeSurface(s); }
  bool same(const Target& o) const {
    for (int y = 0; y < s->h; ++y)
      if (std::memcmp(static_cast<Uint8*>(s->pixels) + y * s->pitch,
                      static_cast<Uint8*>(o.s->pixels) + y * o.s->pitch, static_cast<size_t>(s->w) * 4) != 0)
        return false;
    return true;
  }
  SDL_Surface* s;
};

pf::SoftQuad upright(float x, float y, float w, float h, const pf::Image& img) {
  pf::SoftQuad q;
  q.x0 = q.x3 = x;
  q.x1 = x + w;
  q.y0 = q.y1 = y;
  q.y3 = y + h;
  q.sw = static_cast<float>(img.width());
  q.sh = static_cast<float>(img.height());
  return q;
}

struct Case {
  const char* what;
  float x, y, w, h;
  bool smooth;
};

class ScaledCopyTest : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { pf::forgetScaledCopies(); }
};

// In either byte order, over what was there or doing the target's clear to
// black in the same pass (as the first drawing of a frame does).
TEST_P(ScaledCopyTest, GivesThePixelsOfAResampleEachFrame) {
  const Case& c = GetParam();
  auto img = pattern(320, 240);
  for (Uint32 format : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_BGRA32})
    for (bool clear : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (clear ? ", clearing" : "") + ", " + SDL_GetPixelFormatName(format));
      pf::forgetScaledCopies();
      const pf::SoftQuad q = upright(c.x, c.y, c.w, c.h, *img);
      Target direct(500, 400, format), kept(500, 400, format);
      img->followFormat(direct.s);
      if (clear) SDL_FillRect(direct.s, nullptr, SDL_MapRGBA(direct.s->format, 0, 0, 0, 255));
      ASSERT_TRUE(pf::softwareBlit(direct.s, img->surface(), q, c.smooth, false));
      // The first draw is left to the caller; the second makes the copy, the third only copies it.
      EXPECT_FALSE(pf::drawScaledCopy(kept.s, *img, q, c.smooth, clear));
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pf::drawScaledCopy(kept.s, *img, q, c.smooth, clear));
        EXPECT_TRUE(kept.same(direct)) << "draw " << i;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ScaledCopyTest,
    ::testing::Values(Case{"enlarged at the origin", 0, 0, 480, 360, true},
                      Case{"enlarged at a fractional offset", 3.25f, 7.5f, 451.3f, 338.9f, true},
                      Case{"shrunk, nearest texel", 10.5f, 0.75f, 200, 150, false},
                      Case{"hanging off the top left", -37.6f, -12.2f, 530, 397, true},
                      Case{"hanging off the bottom right", 120.4f, 90.9f, 640, 480, true}));

// A whole 2560x1440 screen, with the stage's bars two pixels wide, copied row
// by row or (doing the clear) as one block: the same pixels, edges included.
TEST(ScaledCopy, AWholeScreensCopyGivesTheSamePixels) {
  auto img = pattern(1136, 640);
  const pf::SoftQuad q = upright(2, 0, 2556, 1440, *img);
  for (bool clear : {false, true}) {
    Target direct(2560, 1440), kept(2560, 1440);
    if (clear) SDL_FillRect(direct.s, nullptr, SDL_MapRGBA(direct.s->format, 0, 0, 0, 255));
    ASSERT_TRUE(pf::softwareBlit(direct.s, img->surface(), q, true, false));
    pf::drawScaledCopy(kept.s, *img, q, true, clear);
    ASSERT_TRUE(pf::drawScaledCopy(kept.s, *img, q, true, clear));
    EXPECT_TRUE(kept.same(direct)) << clear;
  }
  pf::forgetScaledCopies();
}

TEST(ScaledCopy, DeclinesWhatIsCheapOrDifferentAlready) {
  auto big = pattern(320, 240);
  auto small = pattern(64, 64);
  Target t(500, 400);
  EXPECT_FALSE(pf::drawScaledCopy(t.s, *big, upright(5, 5, 320, 240, *big), true)) << "its own size";
  EXPECT_FALSE(pf::drawScaledCopy(t.s, *small, upright(5, 5, 128, 128, *small), true)) << "small";
  pf::SoftQuad faded = upright(0, 0, 480, 360, *big);
  faded.alpha = 128;
  EXPECT_FALSE(pf::drawScaledCopy(t.s, *big, faded, true)) << "translucent";
  pf::SoftQuad turned = upright(0, 0, 480, 360, *big);
  turned.x3 += 20;
  EXPECT_FALSE(pf::drawScaledCopy(t.s, *big, turned, true)) << "sheared";
  pf::forgetScaledCopies();
}

TEST(ScaledCopy, ChangedPixelsOrAnotherPictureAreResampled) {
  auto a = pattern(320, 240, 0);
  auto b = pattern(320, 240, 90);
  const pf::SoftQuad q = upright(1.5f, 2.5f, 480, 360, *a);
  Target t(500, 400), want(500, 400);
  // Drawn by the caller when the copy declines, as the game's drawing does.
  auto draw = [&](const pf::Image& img, const pf::SoftQuad& at) {
    if (!pf::drawScaledCopy(t.s, img, at, true)) pf::softwareBlit(t.s, img.surface(), at, true, false);
  };
  for (int i = 0; i < 3; ++i) draw(*a, q);
  for (int i = 0; i < 3; ++i) draw(*b, q);
  ASSERT_TRUE(pf::softwareBlit(want.s, b->surface(), q, true, false));
  EXPECT_TRUE(t.same(want)) << "another picture";
  draw(*a, q);
  ASSERT_TRUE(pf::softwareBlit(want.s, a->surface(), q, true, false));
  EXPECT_TRUE(t.same(want)) << "the first picture again";

  SDL_FillRect(a->surface(), nullptr, SDL_MapRGBA(a->surface()->format, 9, 99, 199, 255));
  a->markDirty();
  for (int i = 0; i < 3; ++i) draw(*a, q);
  ASSERT_TRUE(pf::softwareBlit(want.s, a->surface(), q, true, false));
  EXPECT_TRUE(t.same(want)) << "changed pixels";

  // Sliding by a fraction of a pixel each frame: each frame as a resample draws it.
  for (int i = 1; i <= 4; ++i) {
    const pf::SoftQuad at = upright(1.5f + 0.3f * static_cast<float>(i), 2.5f, 480, 360, *a);
    EXPECT_FALSE(pf::drawScaledCopy(t.s, *a, at, true)) << "frame " << i;
  }
  pf::forgetScaledCopies();
}

}  // namespace
