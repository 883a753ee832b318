// Uncached pictures: each call hands out a picture of the caller's own,
// decoded from the file; shared ones are one picture while it is held.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Assets.h"
#include "platform/Log.h"

namespace mv {
namespace {

const char* kId = "assets/images/x2/suo.png";

Uint32 firstPixel(const pf::Image& img) { return *static_cast<const Uint32*>(img.surface()->pixels); }

// Two data folders whose lock picture differs: red in one, blue in the other.
class TwoFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Assets::root();
    base_ = std::filesystem::temp_directory_path() / ("mv-copies-" + std::to_string(::getpid()));
    write(base_ / "red", 200, 10, 10);
    write(base_ / "blue", 10, 10, 200);
  }
  void TearDown() override {
    Assets::setRoot(saved_);
    std::filesystem::remove_all(base_);
  }
  static void write(const std::filesystem::path& dir, Uint8 r, Uint8 g, Uint8 b) {
    std::filesystem::create_directories(dir / "assets/images/x2");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 12, 9, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    ASSERT_EQ(IMG_SavePNG(s, (dir / kId).c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
  }
  static Uint32 rgba(Uint8 r, Uint8 g, Uint8 b) {
    SDL_PixelFormat* f = SDL_AllocFormat(SDL_PIXELFORMAT_RGBA32);
    const Uint32 p = SDL_MapRGBA(f, r, g, b, 255);
    SDL_FreeFormat(f);
    return p;
  }
  std::string saved_;
  std::filesystem::path base_;
};

TEST_F(TwoFolders, EachUncachedCallGetsItsOwnPixels) {
  Assets::setRoot((base_ / "red").string());
  auto first = Assets::getBitmapData(kId, false);
  ASSERT_TRUE(first);
  // The caller may paint on its picture; the next caller still gets the file's.
  SDL_FillRect(first->surface(), nullptr, 0);
  first->markDirty();
  auto second = Assets::getBitmapData(kId, false);
  auto third = Assets::getBitmapData(kId, false);
  ASSERT_TRUE(second && third);
  EXPECT_NE(second.get(), third.get());
  EXPECT_NE(second->surface()->pixels, third->surface()->pixels);
  EXPECT_EQ(second->width(), 12);
  EXPECT_EQ(second->height(), 9);
  EXPECT_EQ(firstPixel(*second), rgba(200, 10, 10));
  EXPECT_EQ(firstPixel(*third), rgba(200, 10, 10));
  // A cached call is not handed a kept decode either.
  auto cached = Assets::getBitmapData(kId, true);
  ASSERT_TRUE(cached);
  EXPECT_NE(cached.get(), second.get());
  EXPECT_EQ(firstPixel(*cached), rgba(200, 10, 10));
}

TEST_F(TwoFolders, AnotherFolderOrAClearedCacheIsReadAfresh) {
  Assets::setRoot((base_ / "red").string());
  ASSERT_TRUE(Assets::getBitmapData(kId, false));
  Assets::setRoot((base_ / "blue").string());
  auto blue = Assets::getBitmapData(kId, false);
  ASSERT_TRUE(blue);
  EXPECT_EQ(firstPixel(*blue), rgba(10, 10, 200));

  // A shared picture held across clearCache stays the holder's; the next
  // lookup reads the replaced file.
  auto held = Assets::getSharedBitmapData(kId);
  ASSERT_TRUE(held);
  EXPECT_EQ(Assets::getSharedBitmapData(kId).get(), held.get());
  write(base_ / "blue", 10, 200, 10);
  EXPECT_EQ(firstPixel(*Assets::getBitmapData(kId, false)), rgba(10, 200, 10));
  Assets::clearCache();
  auto fresh = Assets::getSharedBitmapData(kId);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.get(), held.get());
  EXPECT_EQ(firstPixel(*fresh), rgba(10, 200, 10));
  EXPECT_EQ(firstPixel(*held), rgba(10, 10, 200));

  // A missing picture is not remembered: every call is a logged miss.
  std::filesystem::remove(base_ / "blue" / kId);
  Assets::clearCache();
  for (int i = 0; i < 2; ++i) {
    pf::clearLogHistory();
    EXPECT_EQ(Assets::getBitmapData(kId, false), nullptr);
    EXPECT_NE(pf::logHistory().find(kId), std::string::npos);
  }
}

}  // namespace
}  // namespace mv
