// The asset catalogue. The table of ids is fixed; the files themselves live in
// the data folder under their ids, written there by the build's generator.
#include "core/Assets.h"

#include <cstdio>
#include <future>
#include <map>
#include <string_view>

#include "platform/App.h"
#include "platform/Aside.h"
#include "platform/FileRead.h"
#include "platform/Log.h"

namespace mv {
namespace {

struct Catalogue {
  std::vector<std::string> order;
  std::map<std::string, std::string> kinds;
  std::map<std::string, std::shared_ptr<pf::Image>> cache;
  // Pictures handed out by getSharedBitmapData, while someone holds them.
  std::map<std::string, std::weak_ptr<pf::Image>> shared;
  // Pictures being read and decoded on other threads (prefetchImages).
  struct Prefetched {
    bool readable = false;  // false: the file may not be read (why says so)
    std::string why;
    std::shared_ptr<pf::Image> image;
    std::string error;
  };
  std::map<std::string, std::future<Prefetched>> pending;
  // The font, read and opened once: every text field shares it, and it keeps
  // one opened face per size.
  std::map<std::string, std::shared_ptr<pf::Font>> fonts;
  std::string root;
  bool rootSet = false;

  void add(const std::string& id, const char* kind) {
    if (kinds.emplace(id, kind).second) order.push_back(id);
  }
};

std::string fourDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

void registerAll(Catalogue& c) {
  const std::string img = "assets/images/x2/";
  auto image = [&](const std::string& name) { c.add(img + name, "image"); };
  // Four-state button pictures: stem0001.png .. stem0004.png.
  auto states = [&](const std::string& stem, int count) {
    for (int s = 1; s <= count; ++s) image(stem + fourDigits(s) + ".png");
  };

  for (int n = 1; n <= 25; ++n) image("stage" + fourDigits(n) + ".jpg");
  for (int n = 1; n <= 30; ++n) image("th" + fourDigits(n) + ".png");
  // Overlay pictures per level, as many as the level table lists.
  static const int overlays[][2] = {{2, 1},  {5, 1},  {6, 3},  {8, 2},  {10, 1}, {11, 2}, {12, 2},
                                    {13, 3}, {14, 2}, {15, 3}, {16, 2}, {17, 3}, {18, 3}, {19, 2},
                                    {20, 1}, {21, 2}, {22, 1}, {23, 2}, {24, 2}, {25, 1}};
  for (const auto& o : overlays)
    for (int k = 1; k <= o[1]; ++k) image("top-" + std::to_string(o[0]) + "-" + std::to_string(k) + ".png");

  image("mainMenuBG.jpg");
  states("mmBTN_play", 3);
  image("mmBTN_playHit.png");
  states("highScoreBtn", 4);
  states("moreGamesBtn", 4);
  states("dailyBtn", 4);

  image("stageSelector.jpg");
  image("suo.png");

  states("pauseButton", 3);
  image("pauseButtonHit.png");
  image("shooter.png");
  image("bar.png");
  image("barFill.png");
  image("haiXin.png");

  image("windowBG.png");
  image("tile_GP.png");
  image("tile_LF.png");
  image("tile_SC.png");
  image("win_info.png");
  for (const char* b : {"back", "home", "list", "music", "mute_music", "mute_snd", "next", "replay", "snd"})
    for (int s = 1; s <= 4; ++s) image(std::string("win_btn_") + b + "_000" + std::to_string(s) + ".png");

  // Held in the set although no screen shows them.
  image("back.png");
  image("luck.png");
  image("shooter_shadow.png");
  image("tile_AC.png");
  image("thanks.png");
  states("thanksBackBtn", 4);
  states("creditsBtn", 4);
  states("reviewMeBtn", 4);
  image("logo.png");

  c.add("assets/spritesheets/VidevOroz-hd.png", "image");
  c.add("assets/spritesheets/ts-hd.png", "image");
  c.add("assets/spritesheets/VidevOroz-hd.xml", "text");
  c.add("assets/spritesheets/ts-hd.xml", "text");
  for (int n = 1; n <= 25; ++n) c.add("assets/maps/level-" + std::to_string(n) + ".xml", "text");

  for (const char* s : {"bgm", "shoot", "hit", "match", "ex", "back", "slow", "roll", "rollDingDing",
                        "waterBack", "combo1", "combo2", "combo3", "change", "menu"}) {
    const std::string name = s;
    // "menu" is the menus' own piece beside the play music "bgm".
    c.add("snd/sounds/" + name + ".mp3",
          name == "bgm" || name == "roll" || name == "menu" ? "music" : "sound");
  }

  c.add("assets/fonts/Ovrelda.ttf", "font");
}

Catalogue& cat() {
  static Catalogue c = [] {
    Catalogue fresh;
    registerAll(fresh);
    return fresh;
  }();
  return c;
}

void logMiss(const char* kind, const std::string& id, const std::string& why = "") {
  std::string line = std::string("Assets: no ") + kind + " \"" + id + "\"";
  if (!why.empty()) line += " (" + why + ")";
  pf::log(line);
}

// What the file of an id is to the bounded reader, by the folder it lives in.
pf::FileKind fileKindOf(const std::string& id) {
  auto under = [&](const char* folder) { return id.rfind(folder, 0) == 0; };
  if (under("assets/maps/")) return pf::FileKind::Level;
  if (under("assets/spritesheets/")) return pf::FileKind::Atlas;
  if (under("snd/")) return pf::FileKind::Sound;
  if (under("assets/fonts/")) return pf::FileKind::Font;
  return pf::FileKind::Picture;
}

// The file of an id under a root folder, or nullopt with *why set. The root
// is passed in, so a reader on another thread holds its own copy while the
// game's thread may set another root.
std::optional<std::string> readFile(const std::string& root, const std::string& id, std::string* why) {
  std::string bytes;
  if (pf::readFile(root + id, fileKindOf(id), &bytes, why) != pf::ReadStatus::Ok) return std::nullopt;
  return bytes;
}

// Whether id is registered under one of the accepted kinds; else a logged miss.
bool accepts(const std::string& id, const char* askedKind, std::initializer_list<const char*> accepted) {
  const std::string kind = Assets::kindOf(id);
  bool ok = false;
  for (const char* k : accepted) ok = ok || kind == k;
  if (!ok) logMiss(askedKind, id);
  return ok;
}

// The bytes of an id registered under one of the accepted kinds, or a logged miss.
std::optional<std::string> lookup(const std::string& id, const char* askedKind,
                                  std::initializer_list<const char*> accepted) {
  if (!accepts(id, askedKind, accepted)) return std::nullopt;
  std::string why;
  auto bytes = readFile(Assets::root(), id, &why);
  if (!bytes) logMiss(askedKind, id, why);
  return bytes;
}

}  // namespace

namespace {
void forgetDecoded(Catalogue& c) { c.shared.clear(); }
}  // namespace

namespace {

// Starts decoding id on lane for the next lookup to take.
void startDecode(Catalogue& c, const std::string& id, pf::AsideLane& lane) {
  const std::string folder = Assets::root();  // each reader gets its own copy
  c.pending[id] = lane.run([id, folder] {
    Catalogue::Prefetched p;
    // Decoded as the file is read: its bytes and the pixels are never held at once.
    if (pf::checkFile(folder + id, fileKindOf(id), &p.why) == pf::ReadStatus::Ok) {
      p.readable = true;
      p.image = pf::Image::fromFile(folder + id, &p.error);
    }
    return p;
  });
}

// Every picture drawn under node (a button's states too), with how many of
// its holders are there.
void collectPictures(const pf::Node& node,
                     std::map<pf::Image*, std::pair<std::shared_ptr<pf::Image>, long>>& out) {
  if (const auto* bm = dynamic_cast<const pf::Bitmap*>(&node); bm && bm->image) {
    auto& entry = out[bm->image.get()];
    entry.first = bm->image;
    ++entry.second;
  }
  if (const auto* b = dynamic_cast<const pf::Button*>(&node)) {
    for (const pf::NodePtr& state : {b->upState, b->overState, b->downState, b->hitState})
      if (state) collectPictures(*state, out);
  }
  for (const pf::NodePtr& child : node.children())
    if (child) collectPictures(*child, out);
}

}  // namespace

void Assets::releasePictures(const pf::Node& node) {
  std::map<pf::Image*, std::pair<std::shared_ptr<pf::Image>, long>> pictures;
  collectPictures(node, pictures);
  for (auto& [raw, entry] : pictures) {
    // Held elsewhere as well (another screen shows it, or a cache keeps
    // it): its pixels stay. The one more count is the list's own.
    if (entry.first.use_count() != entry.second + 1) continue;
    entry.first->releasePixels();
  }
  // A decode started for the screen's showing but never taken (a panel not
  // opened, a page not turned to) goes too, instead of waiting in the queue
  // for a look that may never come.
  Catalogue& c = cat();
  for (const auto& [id, held] : c.shared) {
    const std::shared_ptr<pf::Image> image = held.lock();
    if (image && !image->resident() && pictures.count(image.get())) c.pending.erase(id);
  }
}

void Assets::prefetchReleased(const pf::Node& node) {
  std::map<pf::Image*, std::pair<std::shared_ptr<pf::Image>, long>> pictures;
  collectPictures(node, pictures);
  Catalogue& c = cat();
  pf::AsideLane* lanes[] = {&pf::pictureLane(), &pf::spareLane()};
  size_t turn = 0;
  for (const auto& [id, held] : c.shared) {
    const std::shared_ptr<pf::Image> image = held.lock();
    if (!image || image->resident() || !pictures.count(image.get()) || c.pending.count(id)) continue;
    // Both lanes in turn: a screen's pictures are back in half the time.
    startDecode(c, id, *lanes[turn++ % 2]);
  }
}

void Assets::prefetchImages(const std::vector<std::string>& ids) { prefetchImages(ids, pf::pictureLane()); }

void Assets::prefetchImages(const std::vector<std::string>& ids, pf::AsideLane& lane) {
  Catalogue& c = cat();
  for (const std::string& id : ids) {
    if (kindOf(id) != "image" || c.cache.count(id) || c.pending.count(id)) continue;
    // Still held by a screen: the next lookup shares it, and a decode would wait unused.
    if (auto held = c.shared.find(id); held != c.shared.end() && !held->second.expired()) continue;
    startDecode(c, id, lane);
  }
}

std::shared_ptr<pf::Image> Assets::getBitmapData(const std::string& id, bool useCache) {
  Catalogue& c = cat();
  const bool isImage = kindOf(id) == "image";
  if (useCache && isImage) {
    auto it = c.cache.find(id);
    if (it != c.cache.end()) return it->second;
  }
  std::shared_ptr<pf::Image> image;
  std::string error;
  if (auto it = c.pending.find(id); isImage && it != c.pending.end()) {
    pf::awaitAside(it->second);
    Catalogue::Prefetched p = it->second.get();
    c.pending.erase(it);
    if (!p.readable) {
      logMiss("image", id, p.why);
      return nullptr;
    }
    image = std::move(p.image);
    error = std::move(p.error);
  } else {
    auto bytes = lookup(id, "image", {"image"});
    if (!bytes) return nullptr;
    image = pf::Image::fromBytes(*bytes, &error);
  }
  if (!image) {
    logMiss("image", id, error.empty() ? "cannot decode" : error);
    return nullptr;
  }
  if (useCache) c.cache[id] = image;
  return image;
}

std::shared_ptr<pf::Image> Assets::getSharedBitmapData(const std::string& id) {
  Catalogue& c = cat();
  if (auto it = c.cache.find(id); it != c.cache.end()) return it->second;
  if (auto it = c.shared.find(id); it != c.shared.end()) {
    if (auto image = it->second.lock()) return image;
  }
  auto image = getBitmapData(id, false);
  if (image) {
    c.shared[id] = image;
    // A screen that hides may let go of its pixels; they come back from the file.
    image->setReload([id] { return Assets::getBitmapData(id, false); });
  }
  return image;
}

std::shared_ptr<pf::Sound> Assets::getSound(const std::string& id, bool streamed) {
  std::string error;
  std::shared_ptr<pf::Sound> sound;
  if (streamed) {
    // A streamed piece reads its file as it plays: here the file passes the
    // reader's checks and only its start is kept, to tell that it is a sound.
    if (!accepts(id, "sound", {"sound", "music"})) return nullptr;
    std::string head, why;
    const auto keepHead = [&head](std::string_view piece) {
      if (head.size() < 64) head.append(piece.substr(0, 64 - head.size()));
    };
    if (pf::readFileInPieces(root() + id, fileKindOf(id), keepHead, &why) != pf::ReadStatus::Ok) {
      logMiss("sound", id, why);
      return nullptr;
    }
    sound = pf::Sound::streamFromFile(root() + id, head, &error);
  } else {
    auto bytes = lookup(id, "sound", {"sound", "music"});
    if (!bytes) return nullptr;
    sound = pf::Sound::fromBytes(*bytes, &error);
  }
  if (!sound) logMiss("sound", id, error.empty() ? "cannot decode" : error);
  return sound;
}

std::shared_ptr<pf::Font> Assets::getFont(const std::string& id) {
  Catalogue& c = cat();
  if (auto it = c.fonts.find(id); it != c.fonts.end()) return it->second;
  auto bytes = lookup(id, "font", {"font"});
  if (!bytes) return nullptr;
  std::string error;
  auto font = pf::Font::fromBytes(std::move(*bytes), &error);
  if (!font) logMiss("font", id, error.empty() ? "cannot open" : error);
  // A font that is not there is not looked for again either: one log line a run.
  c.fonts[id] = font;
  return font;
}

std::optional<std::string> Assets::getBytes(const std::string& id) {
  return lookup(id, "bytes", {"image", "text", "sound", "music", "font"});
}

std::optional<std::string> Assets::getText(const std::string& id) {
  return lookup(id, "text", {"image", "text", "sound", "music", "font"});
}

std::optional<std::string> Assets::getText(const std::string& id, std::string* why) {
  if (kindOf(id).empty()) {
    if (why) *why = "\"" + id + "\" is not in the catalogue";
    return std::nullopt;
  }
  std::string reason;
  auto bytes = readFile(root(), id, &reason);
  if (!bytes && why) *why = reason;
  return bytes;
}

std::string Assets::kindOf(const std::string& id) {
  const Catalogue& c = cat();
  auto it = c.kinds.find(id);
  return it == c.kinds.end() ? std::string() : it->second;
}

const std::vector<std::string>& Assets::ids() { return cat().order; }

void Assets::setRoot(const std::string& dir) {
  Catalogue& c = cat();
  c.root = dir;
  if (!c.root.empty() && c.root.back() != '/') c.root += '/';
  c.rootSet = true;
  c.cache.clear();  // pictures of another folder are not these ids' pictures
  c.pending.clear();
  c.fonts.clear();
  forgetDecoded(c);
}

const std::string& Assets::root() {
  Catalogue& c = cat();
  if (!c.rootSet) {
    c.root = pf::dataPath();
    c.rootSet = true;
  }
  return c.root;
}

void Assets::clearCache() {
  cat().cache.clear();
  forgetDecoded(cat());
}

}  // namespace mv
