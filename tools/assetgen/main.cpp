// mv-assetgen --out DIR --maps DIR: writes every generated picture, atlas and
// sound of the game into the data folder DIR (--web: the browser's smaller set, without the pictures no
// screen shows). Deterministic: fixed seeds,
// no time stamps, so two runs give the same bytes. mv-assetgen --icons DIR --icon-name NAME: writes only the
// application icon, in every size, into the icon theme folder DIR. mv-assetgen --ico FILE: writes only the
// Windows icon file FILE.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/assetgen/Atlas.h"
#include "tools/assetgen/Audio.h"
#include "tools/assetgen/Icons.h"
#include "tools/assetgen/Levels.h"
#include "tools/assetgen/Paint.h"
#include "tools/assetgen/Scenes.h"
#include "tools/assetgen/Widgets.h"

namespace {
// The page's WebP quality: chosen by eye against the PNGs, on the ball atlas at
// four times its size (its red and gold rings show blocking first); lower
// settings blur the symbols and rings at that zoom.
constexpr int kWebpQuality = 90;
}  // namespace

int main(int argc, char** argv) {
  std::string out = "data", maps = "assets/maps", icons, iconName = "marble-vortex", ico;
  int jobs = static_cast<int>(std::thread::hardware_concurrency());
  bool web = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--maps") && i + 1 < argc) {
      maps = argv[++i];
    } else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) {
      jobs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--icons") && i + 1 < argc) {
      icons = argv[++i];
    } else if (!std::strcmp(argv[i], "--icon-name") && i + 1 < argc) {
      iconName = argv[++i];
    } else if (!std::strcmp(argv[i], "--ico") && i + 1 < argc) {
      ico = argv[++i];
    } else if (!std::strcmp(argv[i], "--web")) {
      // The browser's set: the music at about 64 kbit/s, pictures at JPEG quality 75,
      // those with transparency as WebP.
      ag::encoding() = ag::Encoding{0.0f, 75, kWebpQuality};
      web = true;
    } else {
      std::fprintf(stderr,
                   "usage: mv-assetgen --out DIR --maps DIR [--jobs N] [--web]\n"
                   "       mv-assetgen --icons DIR [--icon-name NAME]\n"
                   "       mv-assetgen --ico FILE\n");
      return 2;
    }
  }
  if (!ico.empty()) {
    try {
      ag::makeIco(ico);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mv-assetgen: ico: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (!icons.empty()) {
    try {
      ag::makeIcons(icons, iconName);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mv-assetgen: icons: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  jobs = std::clamp(jobs, 1, 8);
  const auto start = std::chrono::steady_clock::now();
  ag::setOutRoot(out);
  const auto overlays = ag::readOverlays(maps);

  // Heaviest first, so the threads finish together.
  std::vector<std::pair<std::string, std::function<void()>>> tasks;
  tasks.push_back({"bgm", [] { ag::makeSound("bgm"); }});
  tasks.push_back({"ball atlas", [] { ag::makeBallAtlas(); }});
  for (int level = 1; level <= 25; ++level)
    tasks.push_back({"level " + std::to_string(level),
                     [level, &maps, &overlays] { ag::makeLevel(level, maps, overlays); }});
  tasks.push_back({"glow atlas", [] { ag::makeGlowAtlas(); }});
  tasks.push_back({"main menu", [] { ag::makeMenuBackground(); }});
  tasks.push_back({"stage selector", [] { ag::makeSelectorBackground(); }});
  for (const auto& s : ag::soundNames())
    if (s != "bgm") tasks.push_back({s, [s] { ag::makeSound(s); }});
  tasks.push_back({"coming soon", [] {
                     for (int n = 26; n <= 30; ++n) ag::makeComingSoonThumb(n);
                   }});
  tasks.push_back({"menu buttons", [] { ag::makeMenuButtons(); }});
  tasks.push_back({"window", [] { ag::makeWindow(); }});
  tasks.push_back({"window buttons", [] { ag::makeWindowButtons(); }});
  tasks.push_back({"play screen", [] { ag::makePlayScreenParts(); }});
  // The page leaves out what no screen shows: a smaller download.
  if (!web) tasks.push_back({"spare pictures", [] { ag::makeSparePictures(); }});

  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex logMutex;
  std::vector<std::thread> pool;
  for (int t = 0; t < jobs; ++t)
    pool.emplace_back([&] {
      for (size_t i = next++; i < tasks.size(); i = next++) {
        try {
          tasks[i].second();
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> lock(logMutex);
          std::fprintf(stderr, "mv-assetgen: %s: %s\n", tasks[i].first.c_str(), e.what());
          ++failures;
        }
      }
    });
  for (auto& t : pool) t.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("mv-assetgen: %zu tasks in %.1f s%s\n", tasks.size(), secs, failures ? " (with failures)" : "");
  return failures ? 1 : 0;
}
