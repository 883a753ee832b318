// The catalogue: its ids and kinds, the image cache, and misses.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/Assets.h"
#include "platform/Display.h"
#include "platform/Log.h"

namespace mv {
namespace {

TEST(Catalogue, HoldsTheIdsOfEveryKind) {
  std::map<std::string, int> perKind;
  std::set<std::string> unique;
  for (const auto& id : Assets::ids()) {
    ++perKind[Assets::kindOf(id)];
    unique.insert(id);
  }
  EXPECT_EQ(Assets::ids().size(), 225u);
  EXPECT_EQ(unique.size(), 225u);
  EXPECT_EQ(perKind["image"], 182);
  EXPECT_EQ(perKind["text"], 27);
  EXPECT_EQ(perKind["sound"], 12);
  EXPECT_EQ(perKind["music"], 3);  // bgm, roll and the menus' piece
  EXPECT_EQ(perKind["font"], 1);
  EXPECT_EQ(perKind.size(), 5u);
}

TEST(Catalogue, NamesFollowTheRules) {
  const struct {
    const char* id;
    const char* kind;
  } cases[] = {
      {"assets/images/x2/stage0001.jpg", "image"},
      {"assets/images/x2/stage0025.jpg", "image"},
      {"assets/images/x2/th0030.png", "image"},
      {"assets/images/x2/top-6-3.png", "image"},
      {"assets/images/x2/top-25-1.png", "image"},
      {"assets/images/x2/win_btn_mute_snd_0004.png", "image"},
      {"assets/images/x2/highScoreBtn0004.png", "image"},
      {"assets/images/x2/reviewMeBtn0004.png", "image"},
      {"assets/images/x2/logo.png", "image"},
      {"assets/spritesheets/ts-hd.png", "image"},
      {"assets/spritesheets/VidevOroz-hd.xml", "text"},
      {"assets/maps/level-1.xml", "text"},
      {"assets/maps/level-25.xml", "text"},
      {"snd/sounds/bgm.mp3", "music"},
      {"snd/sounds/roll.mp3", "music"},
      {"snd/sounds/rollDingDing.mp3", "sound"},
      {"assets/fonts/Ovrelda.ttf", "font"},
      // Not in the catalogue: other sets, other numbering, levels past the table.
      {"assets/images/x1/stage0001.jpg", ""},
      {"assets/images/x2/stage001.jpg", ""},
      {"assets/images/x2/stage0026.jpg", ""},
      {"assets/images/x2/top-7-1.png", ""},
      {"assets/images/x2/top-6-4.png", ""},
      {"assets/maps/level-01.xml", ""},
      {"assets/maps/level-26.xml", ""},
      {"snd/sounds/bgm.ogg", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Assets::kindOf(c.id), c.kind) << c.id;
}

TEST(Catalogue, CachedLookupsShareOneImageUncachedOnesDoNot) {
  Assets::clearCache();
  const std::string id = "assets/images/x2/suo.png";
  auto fresh1 = Assets::getBitmapData(id, false);
  auto fresh2 = Assets::getBitmapData(id, false);
  ASSERT_TRUE(fresh1 && fresh2);
  EXPECT_NE(fresh1.get(), fresh2.get());
  // The uncached calls left nothing in the cache for the cached ones to find.
  auto cached1 = Assets::getBitmapData(id, true);
  auto cached2 = Assets::getBitmapData(id);
  ASSERT_TRUE(cached1);
  EXPECT_EQ(cached1.get(), cached2.get());
  EXPECT_NE(cached1.get(), fresh1.get());
  EXPECT_NE(cached1.get(), fresh2.get());
  // And an uncached call neither returns nor replaces the cached image.
  auto fresh3 = Assets::getBitmapData(id, false);
  EXPECT_NE(fresh3.get(), cached1.get());
  EXPECT_EQ(Assets::getBitmapData(id, true).get(), cached1.get());
}

TEST(Catalogue, LookupOfTheWrongKindMissesWithOneLogLine) {
  const std::string text = "assets/spritesheets/ts-hd.xml";
  pf::clearLogHistory();
  EXPECT_EQ(Assets::getBitmapData(text), nullptr);
  EXPECT_NE(pf::logHistory().find("image"), std::string::npos);
  EXPECT_NE(pf::logHistory().find("\"" + text + "\""), std::string::npos);
  // The id exists: its bytes and its text are there.
  auto bytes = Assets::getBytes(text);
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("<SubTexture"), std::string::npos);
  EXPECT_EQ(Assets::getText(text), bytes);

  const struct {
    const char* id;
    const char* askedKind;
    int which;  // 0 image, 1 sound, 2 font
  } misses[] = {
      {"assets/images/x1/stage0001.jpg", "image", 0},  // the small set is not shipped
      {"assets/images/x2/nothing.png", "image", 0},
      {"assets/images/x2/shooter.png", "sound", 1},
      {"snd/sounds/bgm.mp3", "font", 2},
      {"assets/fonts/Ovrelda.ttf", "image", 0},
  };
  for (const auto& m : misses) {
    pf::clearLogHistory();
    bool missed = m.which == 0   ? Assets::getBitmapData(m.id, false) == nullptr
                  : m.which == 1 ? Assets::getSound(m.id) == nullptr
                                 : Assets::getFont(m.id) == nullptr;
    EXPECT_TRUE(missed) << m.id;
    const std::string& log = pf::logHistory();
    EXPECT_NE(log.find(m.askedKind), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\"") + m.id + "\""), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
  EXPECT_FALSE(Assets::getBytes("no/such/id"));
  EXPECT_FALSE(Assets::getText("no/such/id"));
}

TEST(Catalogue, SoundsOfBothKindsAndTheFontLoad) {
  EXPECT_NE(Assets::getSound("snd/sounds/roll.mp3"), nullptr);  // music kind through getSound
  EXPECT_NE(Assets::getSound("snd/sounds/bgm.mp3"), nullptr);
  EXPECT_NE(Assets::getSound("snd/sounds/hit.mp3"), nullptr);
  auto a = Assets::getSound("snd/sounds/hit.mp3"), b = Assets::getSound("snd/sounds/hit.mp3");
  EXPECT_NE(a.get(), b.get());  // a new sound object each time
  EXPECT_NE(Assets::getFont("assets/fonts/Ovrelda.ttf"), nullptr);
}

// A data folder with holes: a registered id whose file is missing or broken
// is a logged miss, never a crash.
class BrokenFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Assets::root();
    dir_ = std::filesystem::temp_directory_path() / ("mv-assets-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "assets/images/x2");
    std::filesystem::create_directories(dir_ / "snd/sounds");
    std::ofstream(dir_ / "assets/images/x2/suo.png") << "not a picture";
    std::ofstream(dir_ / "snd/sounds/hit.mp3") << "not a sound";
    Assets::setRoot(dir_.string());
  }
  void TearDown() override {
    Assets::setRoot(saved_);
    std::filesystem::remove_all(dir_);
  }
  std::string saved_;
  std::filesystem::path dir_;
};

TEST_F(BrokenFolder, MissingAndBrokenFilesAreLoggedMisses) {
  const struct {
    const char* id;
    int which;  // 0 image, 1 sound, 2 font, 3 text
  } cases[] = {
      {"assets/images/x2/stage0001.jpg", 0},  // missing
      {"assets/images/x2/suo.png", 0},        // not a picture
      {"snd/sounds/hit.mp3", 1},              // not a sound
      {"snd/sounds/bgm.mp3", 1},              // missing
      {"assets/fonts/Ovrelda.ttf", 2},        // missing
      {"assets/maps/level-1.xml", 3},         // missing
  };
  for (const auto& c : cases) {
    pf::clearLogHistory();
    bool missed = c.which == 0   ? Assets::getBitmapData(c.id) == nullptr
                  : c.which == 1 ? Assets::getSound(c.id) == nullptr
                  : c.which == 2 ? Assets::getFont(c.id) == nullptr
                                 : !Assets::getText(c.id).has_value();
    EXPECT_TRUE(missed) << c.id;
    EXPECT_NE(pf::logHistory().find(std::string("\"") + c.id + "\""), std::string::npos) << c.id;
  }
  // A file that is there is read as it stands, even if it is no picture.
  EXPECT_EQ(Assets::getBytes("assets/images/x2/suo.png"), std::optional<std::string>("not a picture"));

  // Decoded aside, the same pictures miss with the same one log line.
  for (const char* id : {"assets/images/x2/stage0001.jpg", "assets/images/x2/suo.png"}) {
    Assets::prefetchImages({id});
    pf::clearLogHistory();
    EXPECT_EQ(Assets::getBitmapData(id), nullptr) << id;
    const std::string& log = pf::logHistory();
    EXPECT_NE(log.find(std::string("\"") + id + "\""), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

bool samePixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<const char*>(a->pixels) + y * a->pitch,
                    static_cast<const char*>(b->pixels) + y * b->pitch, static_cast<size_t>(a->w) * 4) != 0)
      return false;
  return true;
}

TEST(Catalogue, APictureDecodedAsideIsThePictureDecodedHere) {
  const std::string id = "assets/images/x2/shooter.png";
  auto plain = Assets::getBitmapData(id, false);
  ASSERT_TRUE(plain);
  Assets::prefetchImages({id, "assets/images/x2/shooter.png", "no/such/picture.png"});
  auto aside = Assets::getBitmapData(id, true);
  ASSERT_TRUE(aside);
  ASSERT_EQ(aside->width(), plain->width());
  ASSERT_EQ(aside->height(), plain->height());
  ASSERT_TRUE(samePixels(aside->surface(), plain->surface()));
  // Once cached, a second prefetch of it is not started at all.
  Assets::prefetchImages({id});
  EXPECT_EQ(Assets::getBitmapData(id, true), aside);
}

// A hidden screen lets go of the pixels only it shows; whatever draws them
// next gets the same picture back, decoded aside beforehand or in place.
TEST(Catalogue, AHiddenScreenLetsGoOfItsOwnPicturesAndGetsThemBack) {
  const std::string own = "assets/images/x2/bar.png", alsoElsewhere = "assets/images/x2/barFill.png";
  auto reference = Assets::getBitmapData(own, false);
  ASSERT_TRUE(reference);
  pf::Node screen;
  auto a = std::make_shared<pf::Bitmap>(Assets::getSharedBitmapData(own));
  auto b = std::make_shared<pf::Bitmap>(a->image);  // two nodes, one decode
  auto up = std::make_shared<pf::Bitmap>(Assets::getSharedBitmapData(alsoElsewhere));
  screen.addChild(a);
  screen.addChild(b);
  // A button's state pictures count as drawn under the screen.
  screen.addChild(std::make_shared<pf::Button>(up, nullptr, nullptr, nullptr));
  pf::Bitmap otherScreen(Assets::getSharedBitmapData(alsoElsewhere));
  ASSERT_TRUE(a->image && up->image);
  const int w = a->image->width(), h = a->image->height();

  for (const bool aside : {true, false}) {
    SCOPED_TRACE(aside ? "decoded aside first" : "decoded when drawn");
    Assets::releasePictures(screen);
    EXPECT_FALSE(a->image->resident());
    EXPECT_TRUE(up->image->resident()) << "another screen still shows it";
    // Laid out as before while it holds no pixels.
    EXPECT_EQ(a->image->width(), w);
    EXPECT_EQ(a->image->height(), h);
    EXPECT_EQ(a->contentBounds().w, w);
    if (aside) Assets::prefetchReleased(screen);
    EXPECT_TRUE(samePixels(a->image->surface(), reference->surface()));
    EXPECT_TRUE(a->image->resident());
    EXPECT_EQ(b->image, a->image);
  }
  // A picture made outside the catalogue cannot come back: it keeps its pixels.
  pf::Node own2;
  auto blank = std::make_shared<pf::Bitmap>(pf::Image::blank(4, 4));
  own2.addChild(blank);
  Assets::releasePictures(own2);
  EXPECT_TRUE(blank->image->resident());
}

}  // namespace
}  // namespace mv
