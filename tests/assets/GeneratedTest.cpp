// What the build's generator wrote: the two atlases' frames, the pictures'
// sizes and hit shapes, the grooves under the tracks, and repeatability.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Assets.h"
#include "level/Map.h"
#include "platform/Image.h"
#include "platform/SpriteSheet.h"

namespace mv {
namespace {

std::shared_ptr<pf::Atlas> loadAtlas(const std::string& stem) {
  auto img = Assets::getBitmapData("assets/spritesheets/" + stem + ".png", true);
  auto xml = Assets::getText("assets/spritesheets/" + stem + ".xml");
  if (!img || !xml) return nullptr;
  return pf::Atlas::create(img, *xml);
}

// Every frame that a name selects is that name followed by a frame number,
// numbered from 0 in atlas order: no other animation leaks in by its prefix.
void expectAnimation(const pf::Atlas& atlas, const std::string& name, size_t minFrames, size_t maxFrames) {
  const auto frames = atlas.framesWithPrefix(name);
  EXPECT_GE(frames.size(), minFrames) << name;
  EXPECT_LE(frames.size(), maxFrames) << name;
  auto numbered = [&](const std::string& n) {
    return n.size() == name.size() + 4 && n.compare(0, name.size(), name) == 0 &&
           std::all_of(n.begin() + static_cast<long>(name.size()), n.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& f = atlas.frames()[static_cast<size_t>(frames[i])];
    if (frames.size() == 1 && f.name == name) continue;
    EXPECT_TRUE(numbered(f.name)) << name << " selects " << f.name;
    char want[24];
    std::snprintf(want, sizeof want, "%04zu", i);
    EXPECT_EQ(f.name.substr(name.size()), want) << f.name;
  }
}

TEST(BallAtlas, HoldsEveryAnimationWithItsFrames) {
  auto atlas = loadAtlas("VidevOroz-hd");
  ASSERT_TRUE(atlas);
  for (const char* c : {"red", "green", "blue", "yellow", "purple", "white"}) {
    expectAnimation(*atlas, c, 120, 120);  // the rolling formula counts 120 frames from 0
    expectAnimation(*atlas, std::string("ex_") + c, 8, 24);
  }
  expectAnimation(*atlas, "ballShadow", 1, 1);
  expectAnimation(*atlas, "dazzlingBall", 1, 1);
  expectAnimation(*atlas, "baoZha", 8, 24);
  expectAnimation(*atlas, "xuanwo", 1, 4);
  expectAnimation(*atlas, "clearBomb", 8, 24);
  expectAnimation(*atlas, "star", 6, 24);
  expectAnimation(*atlas, "warningSt", 6, 24);
  const int w = atlas->image()->width(), h = atlas->image()->height();
  EXPECT_LE(w, 2048);
  EXPECT_LE(h, 2048);
  for (const auto& f : atlas->frames()) {
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width, w) << f.name;
    EXPECT_LE(f.y + f.height, h) << f.name;
  }
  // A ball is 50 units across; its frames leave a small margin.
  const auto& red = atlas->frames()[static_cast<size_t>(atlas->framesWithPrefix("red").front())];
  EXPECT_GE(red.width, 50);
  EXPECT_LE(red.width, 60);
}

TEST(GlowAtlas, HoldsEveryTypeInEveryColour) {
  auto atlas = loadAtlas("ts-hd");
  ASSERT_TRUE(atlas);
  size_t total = 0;
  for (const char* type : {"back", "bomb", "hand"})
    for (const char* c : {"red", "green", "blue", "yellow", "purple", "white"}) {
      const std::string name = std::string(type) + "_" + c;
      expectAnimation(*atlas, name, 4, 16);
      total += atlas->framesWithPrefix(name).size();
    }
  EXPECT_EQ(total, atlas->frames().size());
}

// Alpha of a pixel of an RGBA picture.
int alphaAt(const pf::Image& img, int x, int y) {
  SDL_Surface* s = img.surface();
  return static_cast<const unsigned char*>(s->pixels)[y * s->pitch + x * 4 + 3];
}

TEST(Pictures, SizesAndHitShapes) {
  const struct {
    const char* name;
    int w, h;
  } sizes[] = {{"stage0001.jpg", 1136, 640},     {"stage0025.jpg", 1136, 640}, {"mainMenuBG.jpg", 1136, 640},
               {"stageSelector.jpg", 1136, 640}, {"th0001.png", 268, 180},     {"th0030.png", 268, 180},
               {"windowBG.png", 560, 440}};
  for (const auto& s : sizes) {
    auto img = Assets::getBitmapData(std::string("assets/images/x2/") + s.name, false);
    ASSERT_TRUE(img) << s.name;
    EXPECT_EQ(img->width(), s.w) << s.name;
    EXPECT_EQ(img->height(), s.h) << s.name;
  }
  // Each button's states share one size, and its hit picture is opaque where
  // the button is.
  const struct {
    std::string stem;
    std::string hit;
  } buttons[] = {{"mmBTN_play000", "mmBTN_playHit.png"},
                 {"highScoreBtn000", "highScoreBtn0004.png"},
                 {"pauseButton000", "pauseButtonHit.png"},
                 {"win_btn_back_000", "win_btn_back_0004.png"},
                 {"win_btn_mute_snd_000", "win_btn_mute_snd_0004.png"},
                 {"creditsBtn000", "creditsBtn0004.png"}};
  for (const auto& b : buttons) {
    auto hit = Assets::getBitmapData("assets/images/x2/" + b.hit, false);
    ASSERT_TRUE(hit) << b.hit;
    EXPECT_EQ(alphaAt(*hit, hit->width() / 2, hit->height() / 2), 255) << b.hit;
    EXPECT_EQ(alphaAt(*hit, hit->width() / 4, hit->height() / 2), 255) << b.hit;
    for (int s = 1; s <= 3; ++s) {
      auto img = Assets::getBitmapData("assets/images/x2/" + b.stem + std::to_string(s) + ".png", false);
      ASSERT_TRUE(img) << b.stem << s;
      EXPECT_EQ(img->width(), hit->width()) << b.stem << s;
      EXPECT_EQ(img->height(), hit->height()) << b.stem << s;
    }
  }
}

// The gold inlay that lines both rims of a level's groove. Strict: no floor
// or channel pixel of any level passes; loose: the inlay passes even in the
// darkened corners of a picture.
bool isGold(const pf::Image& img, int x, int y, bool strict = true) {
  SDL_Surface* s = img.surface();
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return false;
  const unsigned char* p = static_cast<const unsigned char*>(s->pixels) + y * s->pitch + x * 4;
  if (strict) return p[0] > 115 && p[1] > 0.6 * p[0] && p[1] <= p[0] && p[2] < 0.42 * p[0];
  return p[0] > 70 && p[1] > 0.55 * p[0] && p[1] <= p[0] && p[2] < 0.5 * p[0];
}

TEST(Backgrounds, TheGrooveLiesUnderTheSampledTrack) {
  for (int level = 1; level <= 25; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    char id[64];
    std::snprintf(id, sizeof id, "assets/images/x2/stage%04d.jpg", level);
    auto bg = Assets::getBitmapData(id, false);
    auto xml = Assets::getText(Map::levelFileId(level));
    ASSERT_TRUE(bg && xml);
    std::string data;
    ASSERT_TRUE(Map::readLevelData(*xml, data));
    const TrackArray track = Map::samplePath(data, 0);
    ASSERT_GT(track.size(), 100u);
    // Where the track is drawn over (overlays) or ends (the pit), or where it
    // enters the picture (the entry pillars), the rim is not plain.
    struct Box {
      double x0, y0, x1, y1;
    };
    std::vector<Box> skip;
    if (const LevelRecord* rec = Map::getLevelMap(level))
      for (const TopImg& t : rec->topImg) {
        auto top = Assets::getBitmapData("assets/images/x2/" + t.img, false);
        if (top) skip.push_back({t.x - 40, t.y - 40, t.x + top->width() + 40, t.y + top->height() + 40});
      }
    const TrackPoint end = track.back();
    bool seenInside = false;
    TrackPoint entry{};
    int checked = 0, rimmed = 0;
    for (size_t i = 0; i < track.size(); i += 5) {
      const double u = track[i].x + 88, v = track[i].y;
      const bool inside = u > 40 && u < 1096 && v > 40 && v < 600;
      if (inside && !seenInside) {
        seenInside = true;
        entry = track[i];
      }
      if (!inside || std::hypot(track[i].x - end.x, track[i].y - end.y) < 80) continue;
      if (std::hypot(track[i].x - entry.x, track[i].y - entry.y) < 90) continue;
      bool covered = false;
      for (const Box& b : skip) covered = covered || (u > b.x0 && u < b.x1 && v > b.y0 && v < b.y1);
      if (covered) continue;
      // The channel itself: no rim within a ball's half width of the centre line.
      bool goldInside = false;
      for (int r = 0; r <= 20; r += 4)
        for (int k = 0; k < 8; ++k) {
          const double a = k * M_PI / 4;
          goldInside = goldInside || isGold(*bg, static_cast<int>(u + r * std::cos(a)),
                                            static_cast<int>(v + r * std::sin(a)));
        }
      EXPECT_FALSE(goldInside) << "rim at track point " << i << " (" << u << ", " << v << ")";
      ++checked;
      // The rim on both sides, across the direction of travel.
      const double nx = -std::sin(track[i].rotation), ny = std::cos(track[i].rotation);
      bool sides[2] = {false, false};
      for (int side = 0; side < 2; ++side)
        for (int d = 25; d <= 40; ++d) {
          const double s = side ? d : -d;
          sides[side] =
              sides[side] || isGold(*bg, static_cast<int>(u + nx * s), static_cast<int>(v + ny * s), false);
        }
      if (sides[0] && sides[1]) ++rimmed;
    }
    EXPECT_GT(checked, 40);
    EXPECT_GE(rimmed, checked * 9 / 10);
  }
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Generator, WritesTheSameBytesAgain) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("mv-assetgen-again-" + std::to_string(::getpid()));
  const std::string cmd = std::string("\"") + MV_ASSETGEN + "\" --out \"" + dir.string() + "\" --maps \"" +
                          MV_MAPS_DIR + "\" --jobs 4 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const auto rel = std::filesystem::relative(e.path(), dir);
    EXPECT_EQ(slurp(e.path()) == slurp(std::filesystem::path(Assets::root()) / rel), true) << rel;
    ++files;
  }
  EXPECT_EQ(files, 199);  // 180 pictures, 2 atlases of 2 files, 15 sounds
  std::filesystem::remove_all(dir);
}

// The page's set: each picture with transparency is a WebP under the
// desktop's name, of the same size, with the same alpha to the bit and colour
// within what lossy coding leaves; the spare pictures stay out.
TEST(Generator, ThePagesPicturesMatchTheDesktopsInWebp) {
  const auto dir = std::filesystem::temp_directory_path() / ("mv-assetgen-web-" + std::to_string(::getpid()));
  const std::string cmd = std::string("\"") + MV_ASSETGEN + "\" --out \"" + dir.string() + "\" --maps \"" +
                          MV_MAPS_DIR + "\" --web --jobs 4 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int files = 0, pictures = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const auto rel = std::filesystem::relative(e.path(), dir);
    const auto desktopFile = std::filesystem::path(Assets::root()) / rel;
    ASSERT_TRUE(std::filesystem::exists(desktopFile)) << rel;
    if (rel.extension() != ".png") continue;
    ++pictures;
    const std::string bytes = slurp(e.path());
    ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0) << rel;
    ASSERT_EQ(bytes.compare(8, 4, "WEBP"), 0) << rel;
    std::string error;
    auto page = pf::Image::fromBytes(bytes, &error);
    auto desktop = pf::Image::fromBytes(slurp(desktopFile), &error);
    ASSERT_TRUE(page && desktop) << rel << ": " << error;
    ASSERT_EQ(page->width(), desktop->width()) << rel;
    ASSERT_EQ(page->height(), desktop->height()) << rel;
    // Alpha to the bit; colour as it shows (weighed by alpha) in blocks of 8
    // by 8, where the coding's own error averages out but a part missing, a
    // straight/premultiplied or a channel mix-up stands out.
    const SDL_Surface* a = page->surface();
    const SDL_Surface* b = desktop->surface();
    auto pixel = [](const SDL_Surface* s, int x, int y) {
      return static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    };
    auto shown = [&](const SDL_Surface* s, int x, int y, int c) {
      return pixel(s, x, y)[c] * pixel(s, x, y)[3] / 255.0;
    };
    long alphaOff = 0;
    double worstBlock = 0;
    for (int by = 0; by < a->h; by += 8)
      for (int bx = 0; bx < a->w; bx += 8)
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          int n = 0;
          for (int y = by; y < std::min(by + 8, a->h); ++y)
            for (int x = bx; x < std::min(bx + 8, a->w); ++x, ++n) {
              sum += shown(a, x, y, c) - shown(b, x, y, c);
              if (c == 0) alphaOff += pixel(a, x, y)[3] != pixel(b, x, y)[3];
            }
          worstBlock = std::max(worstBlock, std::abs(sum) / n);
        }
    EXPECT_EQ(alphaOff, 0) << rel;
    EXPECT_LT(worstBlock, 16.0) << rel;  // 9.5 at most now; those faults give 45 and more
  }
  // The desktop's 199 less the 18 spare pictures.
  EXPECT_EQ(files, 181);
  EXPECT_EQ(pictures, 137);
  std::filesystem::remove_all(dir);
}

// The Windows icon: a directory of PNG images, one a size. Windows reads the
// directory's numbers as they stand, so an offset or a size that is off by a
// byte, or a 256 not written as 0, shows as a blank icon rather than an error.
TEST(Generator, WindowsIconHoldsEverySizeAsAWholePng) {
  const auto file =
      std::filesystem::temp_directory_path() / ("mv-assetgen-" + std::to_string(::getpid()) + ".ico");
  const std::string cmd =
      std::string("\"") + MV_ASSETGEN + "\" --ico \"" + file.string() + "\" > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string ico = slurp(file);
  std::filesystem::remove(file);
  const auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(ico[at]) | static_cast<unsigned char>(ico[at + 1])
                                                                           << 8);
  };
  const auto u32 = [&](size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
  const auto be32 = [&](size_t at) {
    std::uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(ico[at + i]);
    return v;
  };
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(u16(0), 0u);
  EXPECT_EQ(u16(2), 1u);  // an icon, not a cursor
  const unsigned count = u16(4);
  ASSERT_GE(count, 4u);
  ASSERT_GE(ico.size(), 6 + 16 * size_t{count});

  std::vector<int> sizes;
  size_t next = 6 + 16 * size_t{count};  // the images follow the directory, in its order, without gaps
  for (unsigned i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * size_t{i};
    const int w = static_cast<unsigned char>(ico[e]) == 0 ? 256 : static_cast<unsigned char>(ico[e]);
    const int h = static_cast<unsigned char>(ico[e + 1]) == 0 ? 256 : static_cast<unsigned char>(ico[e + 1]);
    EXPECT_EQ(w, h);
    EXPECT_EQ(u16(e + 4), 1u);   // planes
    EXPECT_EQ(u16(e + 6), 32u);  // bits per pixel
    const std::uint32_t bytes = u32(e + 8), offset = u32(e + 12);
    EXPECT_EQ(offset, next) << "image " << i;
    ASSERT_LE(size_t{offset} + bytes, ico.size()) << "image " << i;
    next = size_t{offset} + bytes;
    // The PNG's own header says the same size as the directory.
    ASSERT_GE(bytes, 24u);
    EXPECT_EQ(ico.compare(offset, 8, "\x89PNG\r\n\x1a\n"), 0) << "image " << i;
    EXPECT_EQ(static_cast<int>(be32(offset + 16)), w) << "image " << i;
    EXPECT_EQ(static_cast<int>(be32(offset + 20)), h) << "image " << i;
    sizes.push_back(w);

    // Decoded, it is the icon: see-through in the corner outside the
    // rounded tablet, solid in the middle.
    SDL_Surface* raw = IMG_Load_RW(SDL_RWFromConstMem(ico.data() + offset, static_cast<int>(bytes)), 1);
    ASSERT_TRUE(raw) << "image " << i << ": " << IMG_GetError();
    SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_TRUE(img);
    const auto alpha = [&](int x, int y) {
      return static_cast<const std::uint8_t*>(img->pixels)[y * img->pitch + x * 4 + 3];
    };
    EXPECT_EQ(alpha(0, 0), 0) << "image " << i;
    EXPECT_EQ(alpha(w / 2, h / 2), 255) << "image " << i;
    SDL_FreeSurface(img);
  }
  EXPECT_EQ(next, ico.size()) << "bytes after the last image";
  // The small sizes of the title bar and the large one of Explorer.
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 16), 1);
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 32), 1);
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 256), 1);
}

}  // namespace
}  // namespace mv
