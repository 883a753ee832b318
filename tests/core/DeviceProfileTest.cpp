/*
 * Checks how a screen size picks a device profile, and how pictures and atlases load under it. The
 * profile lives in static fields of DeviceProfile that outlast a test, so the tests here choose a
 * profile or run init before they look anything up. Lookups go by a bare file name, and the
 * current profile decides the size of the picture that comes back.
 */
#include <gtest/gtest.h>

#include "core/DeviceProfile.h"
#include "platform/Aside.h"
#include "platform/Options.h"

namespace {

// The screen size w by h is the input; the other fields are what DeviceProfile must hold after the
// call.
struct DeviceCase {
  int w, h;
  const char* device;
  double gameWidth, gameHeight, fixX;
  const char* prefix;
};

class DeviceTable : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTable, LargerSideSelectsTheRow) {
  const auto& c = GetParam();
  // The static field still holds the previous case's device, so a call that forgot to write it
  // could pass by luck when neighbouring rows expect the same one.
  mv::DeviceProfile::device = "unset";
  EXPECT_EQ(mv::DeviceProfile::getDeviceType(c.w, c.h), c.device);
  EXPECT_EQ(mv::DeviceProfile::device, c.device);
  EXPECT_EQ(mv::DeviceProfile::gameWidth, c.gameWidth);
  EXPECT_EQ(mv::DeviceProfile::gameHeight, c.gameHeight);
  EXPECT_EQ(mv::DeviceProfile::fixX, c.fixX);
  EXPECT_EQ(mv::DeviceProfile::imagePrefix(), c.prefix);
}

// A larger side that matches a profile decides alone: 1024x600 gives iPad2 although its shape,
// 1.71, is nearer to iPhone5's 1.78. Other sizes go by shape in either orientation: 1280x800 is
// 1.6, nearer to 960x640 (1.5) than to 1136x640, while 800x480 is 1.67 and falls to iPhone5. A 0x0
// screen has no shape and still gets a usable 960x640.
INSTANTIATE_TEST_SUITE_P(DeviceProfile, DeviceTable,
                         ::testing::Values(DeviceCase{480, 320, "iPhone3", 480, 320, 0, "x1/"},
                                           DeviceCase{320, 480, "iPhone3", 480, 320, 0, "x1/"},
                                           DeviceCase{960, 640, "iPhone4", 960, 640, 0, "x2/"},
                                           DeviceCase{640, 960, "iPhone4", 960, 640, 0, "x2/"},
                                           DeviceCase{1136, 640, "iPhone5", 1136, 640, 88, "x2/"},
                                           DeviceCase{640, 1136, "iPhone5", 1136, 640, 88, "x2/"},
                                           DeviceCase{1024, 768, "iPad2", 1024, 768, 32, "x2/"},
                                           DeviceCase{1024, 600, "iPad2", 1024, 768, 32, "x2/"},
                                           DeviceCase{2048, 1536, "iPad3", 2048, 1536, 0, "x2/"},
                                           DeviceCase{1536, 2048, "iPad3", 2048, 1536, 0, "x2/"},
                                           // Other screens: the profile closest in shape.
                                           DeviceCase{800, 480, "iPhone5", 1136, 640, 88, "x2/"},
                                           DeviceCase{1920, 1080, "iPhone5", 1136, 640, 88, "x2/"},
                                           DeviceCase{1280, 720, "iPhone5", 1136, 640, 88, "x2/"},
                                           DeviceCase{800, 600, "iPad2", 1024, 768, 32, "x2/"},
                                           DeviceCase{1440, 960, "iPhone4", 960, 640, 0, "x2/"},
                                           DeviceCase{1280, 800, "iPhone4", 960, 640, 0, "x2/"},
                                           DeviceCase{600, 1000, "iPhone5", 1136, 640, 88, "x2/"},
                                           DeviceCase{0, 0, "unknow", 960, 640, 0, "x2/"}),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in these names and
                           // needs each one unique, so a size may appear only once in the table.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// The menu draws nothing from the atlases: where they decode aside, init
// leaves them to the play screen's ensureAtlases.
TEST(DeviceProfile, InitTakesTheScreenFromOptionsAndTheAtlasesLoadWhenWanted) {
  // This is a copy, put back right after init so that the false screen size does not reach later
  // tests.
  auto saved = pf::options();
  pf::options().screenW = 600;  // portrait report of a 1024x600 screen
  pf::options().screenH = 1024;
  // Values init would not leave behind, and empty atlas pointers, keep the results of an earlier
  // test from passing for this one's.
  mv::DeviceProfile::fixX = -1;
  mv::DeviceProfile::tilesheet_balls.reset();
  mv::DeviceProfile::tilesheet_shine.reset();
  mv::DeviceProfile::init();
  pf::options() = saved;
  EXPECT_EQ(mv::DeviceProfile::tilesheet_balls != nullptr, !pf::asideHasThreads());
  // Both atlases must be in place when this returns, whether init loaded them or left them; the
  // frame checks below use them at once.
  mv::DeviceProfile::ensureAtlases();

  EXPECT_EQ(mv::DeviceProfile::device, "iPad2");
  EXPECT_EQ(mv::DeviceProfile::gameWidth, 1024);
  EXPECT_EQ(mv::DeviceProfile::gameHeight, 768);
  EXPECT_EQ(mv::DeviceProfile::fixX, 32);
  ASSERT_TRUE(mv::DeviceProfile::tilesheet_balls);
  ASSERT_TRUE(mv::DeviceProfile::tilesheet_shine);
  // Names are matched as prefixes, and each must find at least one frame.
  for (const char* name : {"red", "white", "ex_blue", "baoZha", "ballShadow", "dazzlingBall", "xuanwo",
                           "clearBomb", "star", "warningSt"})
    EXPECT_FALSE(mv::DeviceProfile::tilesheet_balls->framesWithPrefix(name).empty()) << name;
  for (const char* name : {"back_red", "bomb_green", "hand_white"})
    EXPECT_FALSE(mv::DeviceProfile::tilesheet_shine->framesWithPrefix(name).empty()) << name;
}

TEST(DeviceProfile, LookupsShareAPictureWhileItIsHeldAndMissesYieldNothing) {
  // The profile is chosen first because the lookups depend on it, and an earlier test may have
  // left another one.
  mv::DeviceProfile::getDeviceType(1136, 640);
  auto a = mv::DeviceProfile::getBitmapData("mainMenuBG.jpg");
  auto b = mv::DeviceProfile::getBitmapData("mainMenuBG.jpg");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());  // one decode, no copy
  // The width is noted before both holders let go, so the newly decoded picture can be compared
  // with it.
  const int width = a->width();
  a.reset();
  b.reset();
  // Nobody holds it any more: it went, and the next lookup decodes the file again.
  auto c = mv::DeviceProfile::getBitmapData("mainMenuBG.jpg");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width(), width);
  EXPECT_FALSE(mv::DeviceProfile::getBitmapData("no-such-picture.png"));
}

TEST(DeviceProfile, SmallScreenHalvesTheDoubleSizeSet) {
  mv::DeviceProfile::getDeviceType(960, 640);
  // This picture stays held while the profile changes, so sharing by file name alone would hand
  // the full-size one to the second lookup and fail the width check.
  auto big = mv::DeviceProfile::getBitmapData("mainMenuBG.jpg");
  mv::DeviceProfile::getDeviceType(480, 320);
  auto small = mv::DeviceProfile::getBitmapData("mainMenuBG.jpg");
  ASSERT_TRUE(big);
  ASSERT_TRUE(small);
  // The tolerance of one pixel leaves room for rounding when a side is odd.
  EXPECT_NEAR(small->width(), big->width() / 2.0, 1);
  EXPECT_NEAR(small->height(), big->height() / 2.0, 1);
  // A missing file must also yield null under the small profile, where there is no picture to
  // halve.
  EXPECT_FALSE(mv::DeviceProfile::getBitmapData("no-such-picture.png"));
}

}  // namespace
