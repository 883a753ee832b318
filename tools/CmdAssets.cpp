// marble-vortex-tool assets: checks that every catalogue id loads.
// marble-vortex-tool contact-sheet FILE.png [--tracks DIR]: every picture and
// every atlas animation (first, middle, last frame) on one sheet; with
// --tracks, each level background with its sampled track drawn over it as
// the iPhone4, iPhone5 and iPad2 play screens place it.
#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Assets.h"
#include "level/Map.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/SpriteSheet.h"
#include "tools/ToolCommand.h"

namespace mv::tool {
namespace {

// Goes through every catalogue id and loads each through the getter that matches its kind. One
// failure does not stop the pass: it gets a FAILED line, and the exit code becomes 1 at the end,
// so a script can rely on the code alone.
int runAssets(int, char**) {
  std::map<std::string, int> ok, total;
  int failed = 0;
  for (const std::string& id : Assets::ids()) {
    const std::string kind = Assets::kindOf(id);
    // Stays false for a kind that none of the branches below handles, so a new kind of asset is
    // reported as FAILED until it gets a branch here.
    bool loads = false;
    if (kind == "image")
      loads = Assets::getBitmapData(id, false) != nullptr;
    else if (kind == "text")
      loads = Assets::getText(id).has_value();
    else if (kind == "sound" || kind == "music")
      loads = Assets::getSound(id) != nullptr;
    else if (kind == "font")
      loads = Assets::getFont(id) != nullptr;
    std::printf("%-6s %-5s %s\n", loads ? "ok" : "FAILED", kind.c_str(), id.c_str());
    ++total[kind];
    if (loads)
      ++ok[kind];
    else
      ++failed;
  }
  // Indexing the map creates a zero entry for a kind that never occurred, so the summary prints 0
  // for it. The totals count every id of a kind, loaded or not.
  std::printf("%d images, %d texts, %d sounds, %d music, %d font\n", total["image"], total["text"],
              total["sound"], total["music"], total["font"]);
  if (failed) std::printf("%d of %zu ids do not load\n", failed, Assets::ids().size());
  return failed ? 1 : 0;
}

// A Cairo copy (premultiplied ARGB) of an RGBA picture.
cairo_surface_t* toCairo(const pf::Image& img, int x = 0, int y = 0, int w = -1, int h = -1) {
  // Borrowed from img, which must outlive this call; the surface returned is a separate copy that
  // the caller must destroy. A negative w or h means the full width or height of the picture.
  SDL_Surface* s = img.surface();
  if (w < 0) w = s->w;
  if (h < 0) h = s->h;
  // Cairo clears a new image surface to zero, so pixels skipped below because they fall outside
  // the source stay transparent. The minimum of 1 gives an empty rectangle a 1 by 1 surface, which
  // keeps the divisions by width and height in drawSheet valid.
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
  // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(out);
  unsigned char* dst = cairo_image_surface_get_data(out);
  const int ds = cairo_image_surface_get_stride(out);
  SDL_LockSurface(s);
  for (int j = 0; j < h; ++j) {
    if (y + j < 0 || y + j >= s->h) continue;
    const auto* src = static_cast<const unsigned char*>(s->pixels) + static_cast<size_t>(y + j) * s->pitch;
    // ARGB32 is a 32-bit word in native byte order, so pixels are written as whole words and not
    // byte by byte. Rows are stepped by each surface's own stride, which may include padding.
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(j) * ds);
    for (int i = 0; i < w; ++i) {
      if (x + i < 0 || x + i >= s->w) continue;
      const unsigned char* p = src + (x + i) * 4;  // RGBA32: bytes R, G, B, A
      const uint32_t a = p[3];
      // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127) / 255
      // = 100. A full 255 gives exactly the alpha, so no channel exceeds it, as premultiplied data
      // requires.
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[i] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
  }
  SDL_UnlockSurface(s);
  cairo_surface_mark_dirty(out);
  return out;
}

struct Cell {
  std::string label;
  cairo_surface_t* pic;  // owned
};

void drawSheet(const std::vector<Cell>& cells, const std::string& file) {
  const int cw = 210, ch = 170, cols = 12, pad = 8;
  // Rounds up so a partly filled last row still gets its space: 25 cells give (25 + 11) / 12 = 3
  // rows.
  const int rows = static_cast<int>((cells.size() + cols - 1) / cols);
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * cw, rows * ch);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.36, 0.36, 0.38);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  for (size_t i = 0; i < cells.size(); ++i) {
    const int cx = static_cast<int>(i % cols) * cw, cy = static_cast<int>(i / cols) * ch;
    // Checked backing shows transparency.
    for (int ty = 0; ty < (ch - 24) / 10; ++ty)
      for (int tx = 0; tx < (cw - 2 * pad) / 10; ++tx) {
        cairo_rectangle(cr, cx + pad + tx * 10, cy + pad + ty * 10, 10, 10);
        const double g = (tx + ty) % 2 ? 0.46 : 0.52;
        cairo_set_source_rgb(cr, g, g, g);
        cairo_fill(cr);
      }
    // The room for a picture is 194 by 138; the 24 taken off the height leaves a strip for the
    // label.
    const double bw = cw - 2 * pad, bh = ch - 24 - pad;
    const double pw = cairo_image_surface_get_width(cells[i].pic),
                 ph = cairo_image_surface_get_height(cells[i].pic);
    // The 1.0 keeps small pictures at their own size; larger ones shrink evenly. A 1136 by 640
    // background gets min(1, 0.171, 0.216) = 0.171 and fills the width.
    const double k = std::min({1.0, bw / pw, bh / ph});
    // Save and restore confine the shift and scale to this picture; otherwise they would add up
    // from cell to cell and distort the labels.
    cairo_save(cr);
    cairo_translate(cr, cx + pad + (bw - pw * k) / 2, cy + pad + (bh - ph * k) / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, cells[i].pic, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, cx + pad, cy + ch - 8);
    cairo_show_text(cr, cells[i].label.c_str());
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(sheet, file.c_str());
  cairo_surface_destroy(sheet);
}

// Animation names of an atlas: frame names without their trailing number.
std::vector<std::string> animations(const pf::Atlas& atlas) {
  std::vector<std::string> names;
  for (const auto& f : atlas.frames()) {
    std::string n = f.name;
    while (!n.empty() && std::isdigit(static_cast<unsigned char>(n.back()))) n.pop_back();
    // A name made only of digits would be stripped to nothing, so it is kept whole.
    if (n.empty()) n = f.name;
    // Keeps the first appearance only, so the animations follow the atlas's frame order.
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  return names;
}

struct Device {
  const char* name;
  // trackOffset is passed to Map::samplePath, so it takes effect before layerScale multiplies the
  // points.
  double gameW, gameH, trackOffset, layerScale;
  double r, g, b;
};
// The play screen's geometry per device: backgrounds fitted to the height and
// centred, the ball layer scaled by layerScale, the track shifted by its offset.
const Device kDevices[] = {{"iPhone4", 960, 640, 0, 1, 1, 0.2, 0.2},
                           {"iPhone5", 1136, 640, 88, 1, 0.2, 1, 0.3},
                           {"iPad2", 1024, 768, -54, 1.2, 0.3, 0.6, 1}};

// Writes one picture per level with all three device tracks on it. A level that cannot be read is
// counted and skipped, and the rest are still drawn.
int writeTracks(const std::string& dir) {
  int bad = 0;
  for (int level = 1; level <= 25; ++level) {
    char id[64];
    std::snprintf(id, sizeof id, "assets/images/x2/stage%04d.jpg", level);
    auto bg = Assets::getBitmapData(id, false);
    auto xml = Assets::getText(Map::levelFileId(level));
    std::string data, err;
    // readLevelData runs only when both assets were found, so err is empty in the message when one
    // of them is missing.
    if (!bg || !xml || !Map::readLevelData(*xml, data, &err)) {
      std::fprintf(stderr, "level %d: no background or level file %s\n", level, err.c_str());
      ++bad;
      continue;
    }
    cairo_surface_t* pic = toCairo(*bg);
    cairo_t* cr = cairo_create(pic);
    const double bgScale = 1;  // every device fits the 640-high picture to its height, so work in its pixels
    for (const Device& d : kDevices) {
      const TrackArray pts = Map::samplePath(data, d.trackOffset);
      const double s = d.gameH / 640.0;
      // Half the difference between screen and scaled background width, negative when the picture
      // overhangs: iPhone4 gives (960 - 1136) / 2 = -88, iPhone5 gives 0, and iPad2, with s = 1.2,
      // gives -169.6.
      const double bgX = (d.gameW - 1136 * s) / 2;
      cairo_set_source_rgba(cr, d.r, d.g, d.b, 0.9);
      cairo_set_line_width(cr, 1.2);
      for (size_t i = 0; i < pts.size(); ++i) {
        // Screen point of the track point, then the background pixel under it.
        const double u = (d.layerScale * pts[i].x - bgX) / s * bgScale, v = d.layerScale * pts[i].y / s;
        if (i == 0)
          cairo_move_to(cr, u, v);
        else
          cairo_line_to(cr, u, v);
      }
      // Stroking also clears the path, so the next device starts a fresh line in its own colour.
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    const std::string out = dir + "/track-" + std::to_string(level) + ".png";
    cairo_surface_write_to_png(pic, out.c_str());
    cairo_surface_destroy(pic);
  }
  return bad ? 1 : 0;
}

int runContactSheet(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: marble-vortex-tool contact-sheet FILE.png [--tracks DIR]\n");
    return 2;
  }
  std::string tracksDir;
  // The increment inside the body steps over the directory. A --tracks without a value and unknown
  // words are ignored, and the last --tracks wins.
  for (int i = 2; i < argc; ++i)
    if (!std::strcmp(argv[i], "--tracks") && i + 1 < argc) tracksDir = argv[++i];
  std::vector<Cell> cells;
  int missing = 0;
  for (const std::string& id : Assets::ids()) {
    // Sprite sheets are left out here because their frames are cut out one by one below.
    if (Assets::kindOf(id) != "image" || id.find("spritesheets/") != std::string::npos) continue;
    auto img = Assets::getBitmapData(id, false);
    if (!img) {
      ++missing;
      continue;
    }
    // An id without a slash is kept whole, since npos + 1 wraps to 0. The cell now owns the Cairo
    // copy.
    cells.push_back({id.substr(id.rfind('/') + 1), toCairo(*img)});
  }
  const char* atlases[2][2] = {
      {"assets/spritesheets/VidevOroz-hd.png", "assets/spritesheets/VidevOroz-hd.xml"},
      {"assets/spritesheets/ts-hd.png", "assets/spritesheets/ts-hd.xml"}};
  for (const auto& a : atlases) {
    auto img = Assets::getBitmapData(a[0], true);
    auto xml = Assets::getText(a[1]);
    std::string err;
    auto atlas = img && xml ? pf::Atlas::create(img, *xml, &err) : nullptr;
    if (!atlas) {
      std::fprintf(stderr, "contact-sheet: cannot read the atlas %s %s\n", a[0], err.c_str());
      ++missing;
      continue;
    }
    for (const std::string& anim : animations(*atlas)) {
      const auto frames = atlas->framesWithPrefix(anim);
      // These are indexes into atlas->frames(). Ten frames pick 0, 5 and 9 of the list, two pick
      // first and last, and one picks only the first, so no frame is shown twice.
      std::vector<int> pick = {frames.front()};
      if (frames.size() > 2) pick.push_back(frames[frames.size() / 2]);
      if (frames.size() > 1) pick.push_back(frames.back());
      for (size_t k = 0; k < pick.size(); ++k) {
        const pf::AtlasFrame& f = atlas->frames()[static_cast<size_t>(pick[k])];
        const char* which = k == 0 ? "first" : (k + 1 == pick.size() ? "last" : "middle");
        // The number in brackets is the length of the animation, not the position of the frame.
        cells.push_back({anim + " " + which + " (" + std::to_string(frames.size()) + ")",
                         toCairo(*img, f.x, f.y, f.width, f.height)});
      }
    }
  }
  drawSheet(cells, argv[1]);
  // Only after drawSheet, which reads these surfaces; Cell has no destructor to release them.
  for (auto& c : cells) cairo_surface_destroy(c.pic);
  std::printf("%s: %zu pictures and frames%s\n", argv[1], cells.size(), missing ? " (some missing)" : "");
  int rc = missing ? 1 : 0;
  // The tracks are drawn even when pictures were missing, and a failure in either part makes the
  // exit code 1.
  if (!tracksDir.empty()) rc |= writeTracks(tracksDir);
  return rc;
}

// These file-scope objects hand the commands over during static initialisation; nothing else here
// refers to runAssets or runContactSheet.
Registrar assetsCmd({"assets", "lists every asset id with its kind and whether it loads", runAssets});
Registrar sheetCmd({"contact-sheet",
                    "FILE.png [--tracks DIR]: every picture and atlas animation on one sheet",
                    runContactSheet});

}  // namespace
}  // namespace mv::tool
