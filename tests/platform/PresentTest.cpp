/*
 * Opens the presenter on a small off-screen window, or on none, and checks where software drawing
 * lands, which byte order pictures get and when a frame is worth drawing. The renderer option is
 * set before opening, because opening picks the mode. After that each frame follows one path: ask
 * whether it is wanted, draw into the target, present it. The presenter and the options are
 * global, so the fixture closes the one and restores the other after each test.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Image.h"
#include "platform/Options.h"
#include "platform/Present.h"

namespace {

// A window of SDL's off-screen video driver: real window events and a real
// window surface, without a display.
class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = pf::options();
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Skipping here leaves out the test body but still runs TearDown, which is why the window is
    // checked for null there.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    window_ = SDL_CreateWindow("present", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    if (!window_) GTEST_SKIP() << SDL_GetError();
  }
  void TearDown() override {
    // Goes before the window, since SDL frees a window's surface along with it and the presenter
    // may still be drawing into those pixels.
    pf::closePresenter();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    pf::options() = saved_;
  }
  static SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  }
  pf::Options saved_;
  SDL_Window* window_ = nullptr;
};

TEST_F(PresentTest, SoftwareDrawingGoesIntoOurSurfaceAndReachesTheWindow) {
  pf::options().renderer = "software";
  ASSERT_TRUE(pf::openPresenter(window_, 64, 48));
  EXPECT_EQ(pf::presentMode(), pf::PresentMode::SoftwareSurface);
  ASSERT_NE(pf::softwareTarget(), nullptr);
  EXPECT_EQ(pf::softwareTarget()->w, 64);
  EXPECT_NE(pf::presentRenderer(), nullptr);
  EXPECT_NE(pf::presenterDescription().find("window surface"), std::string::npos);
  ASSERT_TRUE(pf::frameWanted(1));
  // The count is compared with its earlier value because it need not start at zero in this test.
  const std::uint64_t before = pf::framesPresented();
  pf::presentFrame();
  EXPECT_EQ(pf::framesPresented(), before + 1);
}

TEST_F(PresentTest, OnlyAChangedFrameOrAWindowThatAsksIsDrawn) {
  pf::options().renderer = "software";
  ASSERT_TRUE(pf::openPresenter(window_, 64, 48));
  EXPECT_TRUE(pf::frameWanted(7));  // the first frame always
  // Asking is not a pure query: a yes marks picture 7 as dealt with, so the same number is refused
  // until something changes.
  EXPECT_FALSE(pf::frameWanted(7));
  EXPECT_TRUE(pf::frameWanted(8));
  EXPECT_FALSE(pf::frameWanted(8));
  const Uint8 asks[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_FOCUS_GAINED,
                        SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_RESTORED};
  for (Uint8 what : asks) {
    pf::presenterSawEvent(windowEvent(what));
    // The number stays 8, so only the event can bring the yes, and the second call shows that one
    // event pays for one frame.
    EXPECT_TRUE(pf::frameWanted(8)) << int{what};
    EXPECT_FALSE(pf::frameWanted(8)) << int{what};
  }
  // A mouse move changes nothing by itself.
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  pf::presenterSawEvent(move);
  EXPECT_FALSE(pf::frameWanted(8));
  // Hidden, nothing is drawn even when asked; shown again, the frame comes back.
  SDL_HideWindow(window_);
  pf::presenterSawEvent(windowEvent(SDL_WINDOWEVENT_EXPOSED));
  // A refusal must not use the picture up: 9 is still owed when the window is shown again.
  EXPECT_FALSE(pf::frameWanted(9));
  SDL_ShowWindow(window_);
  EXPECT_TRUE(pf::frameWanted(9));
}

TEST_F(PresentTest, AResizedWindowGetsASurfaceOfItsNewSize) {
  pf::options().renderer = "software";
  ASSERT_TRUE(pf::openPresenter(window_, 64, 48));
  ASSERT_TRUE(pf::frameWanted(1));
  SDL_SetWindowSize(window_, 100, 70);
  EXPECT_TRUE(pf::frameWanted(1));  // same picture, new size: drawn again
  ASSERT_NE(pf::softwareTarget(), nullptr);
  EXPECT_EQ(pf::softwareTarget()->w, 100);
  EXPECT_EQ(pf::softwareTarget()->h, 70);
  pf::presentFrame();
}

// Where the window surface has four bytes a pixel, the frame is composed in
// its very pixels (no copy on each present), in their order, and pictures
// are made in that order; a resize moves the frame to the new pixels.
TEST_F(PresentTest, TheSoftwareFrameIsTheWindowSurfacesOwnPixels) {
  pf::options().renderer = "software";
  ASSERT_TRUE(pf::openPresenter(window_, 64, 48));
  SDL_Surface* ws = SDL_GetWindowSurface(window_);
  ASSERT_NE(ws, nullptr);
  const Uint32 f = ws->format->format;
  // On a little-endian machine both formats keep blue, green, red in the order of BGRA32, so the
  // frame can share the pixels without conversion.
  if (f != SDL_PIXELFORMAT_XRGB8888 && f != SDL_PIXELFORMAT_ARGB8888)
    GTEST_SKIP() << "a window surface of " << SDL_GetPixelFormatName(f);
  for (int size : {0, 1}) {
    SCOPED_TRACE(size);
    if (size == 1) SDL_SetWindowSize(window_, 90, 30);
    ASSERT_TRUE(pf::frameWanted(1 + size));
    // Fetched again on each pass, as a resize makes the earlier surface pointer invalid.
    ws = SDL_GetWindowSurface(window_);
    SDL_Surface* frame = pf::softwareTarget();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixels, ws->pixels);
    EXPECT_EQ(frame->w, ws->w);
    EXPECT_EQ(frame->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_BGRA32));
    EXPECT_EQ(pf::pictureFormat(), frame->format->format);
    SDL_Renderer* r = pf::presentRenderer();
    SDL_SetRenderDrawColor(r, 250, 40, 10, 255);
    SDL_RenderClear(r);
    // SDL may queue drawing commands; without the flush the clear might not have reached the
    // pixels when they are read.
    SDL_RenderFlush(r);
    pf::presentFrame();
    Uint8 red, green, blue;
    // Reads the sixth pixel of the top row through the window's own format. The three colour
    // values differ, so swapped red and blue would show.
    SDL_GetRGB(static_cast<const Uint32*>(ws->pixels)[5], ws->format, &red, &green, &blue);
    EXPECT_EQ(red, 250);
    EXPECT_EQ(green, 40);
    EXPECT_EQ(blue, 10);
  }
  EXPECT_NE(pf::presenterDescription().find("composed in its pixels"), std::string::npos);
  pf::closePresenter();
  // Closing also puts the picture format back, so later pictures are not made in the order of a
  // window that is gone.
  EXPECT_EQ(pf::pictureFormat(), static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
}

TEST_F(PresentTest, WithoutAWindowFramesAreDrawnOnlyForScreenshots) {
  ASSERT_TRUE(pf::openPresenter(nullptr, 32, 16));
  EXPECT_EQ(pf::presentMode(), pf::PresentMode::Headless);
  ASSERT_NE(pf::softwareTarget(), nullptr);
  EXPECT_EQ(pf::softwareTarget()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
  EXPECT_EQ(pf::pictureFormat(), static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
  // Even the first frame is refused here, unlike with a window.
  EXPECT_FALSE(pf::frameWanted(1));
}

}  // namespace
