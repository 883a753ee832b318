#include "tools/assetgen/Icons.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "tools/assetgen/Atlas.h"
#include "tools/assetgen/Paint.h"

namespace ag {

namespace {

// Everything is laid out on a 512 unit square and drawn at each size itself,
// so the small icons stay sharp instead of being shrunk from the large one.
constexpr double kUnits = 512;

// A chain ball of the icon: centre and diameter in units, colour index.
struct IconBall {
  double x, y, d;
  int colour;
};

// The chain runs in from the lower left and curls into the vortex, the balls
// shrinking as they sink. Red, yellow, blue, green, purple: the most distinct.
const IconBall kChain[] = {
    {94, 272, 136, 0}, {175, 364, 120, 3}, {282, 372, 104, 2}, {354, 314, 88, 1}, {367, 237, 74, 4},
};

void paintIcon(Canvas& c) {
  cairo_t* cr = c.cr();
  const double k = c.w() / kUnits;
  cairo_save(cr);
  cairo_scale(cr, k, k);

  // The stone tablet, inset a little as icon themes expect.
  const double x0 = 20, w = kUnits - 40, r = 92;
  roundedRect(cr, x0 + 4, x0 + 12, w, w, r);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  roundedRect(cr, x0, x0, w, w, r);
  // In units, like the rest: the same stone at every size, shrunk by Cairo.
  fillStone(cr, kUnits, kUnits, 4242u, mix(pal::stone, pal::stoneDark, 0.35), 0.35);
  // Dusk light from the top left, shade toward the pit.
  cairo_pattern_t* shade = cairo_pattern_create_radial(250, 230, 40, 256, 256, 300);
  cairo_pattern_add_color_stop_rgba(shade, 0, 0.02, 0.06, 0.06, 0.75);
  cairo_pattern_add_color_stop_rgba(shade, 0.55, 0.02, 0.05, 0.05, 0.35);
  cairo_pattern_add_color_stop_rgba(shade, 1, 0.05, 0.03, 0.0, 0.0);
  roundedRect(cr, x0, x0, w, w, r);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  goldFrame(cr, x0 + 14, x0 + 14, w - 28, w - 28, r - 12, 12);

  // The vortex, with a jade glow around its mouth.
  glow(cr, 262, 236, 200, pal::jade, 0.35);
  cairo_save(cr);
  cairo_translate(cr, 262 - 170, 236 - 170);
  paintVortex(cr, 340);
  cairo_restore(cr);
  cairo_restore(cr);

  // The balls are rendered at their own pixel size; each has a soft shadow.
  for (const IconBall& b : kChain) {
    const double cx = b.x * k, cy = b.y * k, rad = b.d * k / 2;
    cairo_save(cr);
    cairo_translate(cr, cx + rad * 0.12, cy + rad * 0.22);
    cairo_scale(cr, 1, 0.8);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, rad * 1.12);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.05, 0.03, 0.0, 0.65);
    cairo_pattern_add_color_stop_rgba(g, 0.7, 0.05, 0.03, 0.0, 0.4);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.05, 0.03, 0.0, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, 0, 0, rad * 1.12, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
  }
  for (const IconBall& b : kChain) {
    // The atlas ball fills 50 of its 54 pixels.
    const int size = std::max(8, static_cast<int>(std::lround(b.d * k * 54 / 50)));
    auto ball = renderBall(b.colour, 0, size);
    cairo_set_source_surface(cr, ball->surface(), std::round(b.x * k - size / 2.0),
                             std::round(b.y * k - size / 2.0));
    cairo_paint(cr);
  }
}

}  // namespace

const std::vector<int>& iconSizes() {
  static const std::vector<int> sizes = {64, 128, 256, 512};
  return sizes;
}

void makeIcons(const std::string& dir, const std::string& name) {
  for (int size : iconSizes()) {
    Canvas c(size, size);
    paintIcon(c);
    const std::string folder =
        dir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::filesystem::create_directories(folder);
    savePng(c.surface(), folder + "/" + name + ".png");
  }
}

const std::vector<int>& icoSizes() {
  // The sizes Windows asks for: title bar and taskbar (16-32), the desktop
  // and Explorer (48, 256).
  static const std::vector<int> sizes = {16, 24, 32, 48, 64, 256};
  return sizes;
}

void makeIco(const std::string& path) {
  // An .ico is a directory of images; since Windows Vista each may be a whole
  // PNG file, which keeps the alpha exactly as Cairo drew it.
  std::vector<std::string> pngs;
  for (int size : icoSizes()) {
    Canvas c(size, size);
    paintIcon(c);
    pngs.push_back(pngBytes(c.surface()));
  }
  std::string file;
  const auto u16 = [&](unsigned v) {
    file += static_cast<char>(v & 0xFF);
    file += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u16(0);  // reserved
  u16(1);  // an icon (2 would be a cursor)
  u16(static_cast<unsigned>(pngs.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
  for (size_t i = 0; i < pngs.size(); ++i) {
    const int size = icoSizes()[i];
    // A width or height of 256 is written as 0.
    file += static_cast<char>(size >= 256 ? 0 : size);
    file += static_cast<char>(size >= 256 ? 0 : size);
    file += '\0';  // no palette
    file += '\0';  // reserved
    u16(1);        // colour planes
    u16(32);       // bits per pixel
    u32(static_cast<std::uint32_t>(pngs[i].size()));
    u32(offset);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const std::string& png : pngs) file += png;
  std::ofstream out(path, std::ios::binary);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace ag
