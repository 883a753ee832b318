// The ball atlas: six rolling balls of 120 frames, their shadow and dazzle,
// the bursts, the explosion, the vortex, clear-bombs, stars and warning stars.
#include <algorithm>
#include <cstdio>
#include <numbers>
#include <thread>

#include "tools/assetgen/Atlas.h"

namespace ag {

// The index is the colour number used throughout: ballColour and the cases of sdSymbol follow the
// same order, so a change here needs the same change there. The names also become frame names,
// such as red0000 and ex_red0000.
const char* const kColourNames[6] = {"red", "green", "blue", "yellow", "purple", "white"};

// The index must be 0 to 5; it is not checked.
Rgb ballColour(int i) {
  // Spread in lightness as well as hue, so the colours stay apart without
  // full colour vision; the symbols carry the rest.
  static const Rgb c[6] = {hex(0xD7301F), hex(0x2E9E48), hex(0x2A62D8),
                           hex(0xF5C518), hex(0x8B3FC0), hex(0xEDEBE2)};
  return c[i];
}

// Pads the number to four digits, so frameName("star", 3) gives star0003. Even the longest int
// fits in the buffer with its terminator.
std::string frameName(const std::string& name, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", i);
  return name + buf;
}

// Packs in two passes. The first places the frames left to right on shelves, in the order given,
// and so finds the sheet's height; only then can the canvas be made and the second pass paint the
// frames and list them in the XML.
void writeAtlas(const std::vector<Frame>& frames, int width, const std::string& pngId,
                const std::string& xmlId) {
  struct Place {
    int x, y;
  };
  std::vector<Place> at;
  const int pad = 2;
  int x = 0, y = 0, shelf = 0;
  for (const Frame& f : frames) {
    // A frame may end exactly at the sheet's edge. Frames 80 wide starting at x = 0 step by 82, so
    // the 25th ends at 24 * 82 + 80 = 2048 and still fits a 2048 sheet, while the 26th opens a new
    // shelf.
    if (x + f.img->w() > width) {
      x = 0;
      // The finished shelf is as tall as its tallest frame, so frames of different heights can
      // share one without touching the next.
      y += shelf + pad;
      shelf = 0;
    }
    at.push_back({x, y});
    x += f.img->w() + pad;
    shelf = std::max(shelf, f.img->h());
  }
  const int height = y + shelf;
  Canvas sheet(width, height);
  // imagePath holds just the file name. With no slash in pngId, rfind gives npos, and npos + 1
  // wraps to 0, which keeps the whole string.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextureAtlas imagePath=\"" +
                    pngId.substr(pngId.rfind('/') + 1) + "\">\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    // The positions are whole pixels, so the frame's pixels land on the sheet's grid without being
    // resampled.
    cairo_set_source_surface(sheet.cr(), f.img->surface(), at[i].x, at[i].y);
    cairo_paint(sheet.cr());
    xml += "  <SubTexture name=\"" + f.name + "\" x=\"" + std::to_string(at[i].x) + "\" y=\"" +
           std::to_string(at[i].y) + "\" width=\"" + std::to_string(f.img->w()) + "\" height=\"" +
           std::to_string(f.img->h()) + "\"/>\n";
  }
  xml += "</TextureAtlas>\n";
  savePicture(sheet.surface(), outPath(pngId));
  writeFile(outPath(xmlId), xml);
}

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Smooth step from 0 at e0 to 1 at e1, flat at both ends; e0 and e1 must differ. For example
// smooth(0, 0.12, 0.03) has t = 0.25 and gives 0.0625 * 2.5 = 0.156.
double smooth(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Signed distances of the six symbols in a unit box (negative inside).
double sdSymbol(int colour, double u, double v) {
  // Negative v is the top of a symbol. The caller softens edges over a fixed band around zero, so
  // each case needs a slope near 1 there; that is why the cases that are not true distances are
  // scaled.
  switch (colour) {
    case 0: {  // red: a flame-like triangle, point up
      // The largest of three half-plane distances, whose normals are 120 degrees apart, makes the
      // triangle. Subtracting 0.30 sets its inner radius, which puts the tip at v = -0.6.
      const double d = std::max({v, -0.866 * u - 0.5 * v, 0.866 * u - 0.5 * v});
      return d - 0.30;
    }
    case 1: {  // green: a leaf-shaped diamond
      const double d = std::abs(u) / 0.48 + std::abs(v) / 0.78 - 1;
      // The raw slope is about 2.45 (from 1/0.48 and 1/0.78), so 0.4 brings it to about 0.98.
      return d * 0.4;
    }
    case 2: {  // blue: a ring with a dot (a water drop seen from above)
      const double r = std::hypot(u, v);
      // The minimum joins two shapes: a ring from radius 0.42 to 0.68 and a dot of radius 0.16.
      return std::min(std::abs(r - 0.55) - 0.13, r - 0.16);
    }
    case 3: {  // yellow: a five-pointed star
      const double a = std::atan2(u, -v);
      const double r = std::hypot(u, v);
      const double seg = 2 * std::numbers::pi / 5;
      // Folds the angle into one fifth of a turn, centred on a tip. The added 10 pi is exactly 25
      // segments, so it keeps fmod's argument positive without shifting the pattern.
      double aa = std::fmod(a + 10 * std::numbers::pi, seg) - seg / 2;
      const double R = 0.86, ri = 0.40;
      // Distance to the star's edge, measured along the ray.
      const double t = std::abs(aa) / (seg / 2);
      // Runs from 0.86 at a tip (t = 0) to 0.40 at a notch (t = 1).
      const double edge = ri + (R - ri) * (1 - t);
      return (r - edge) * 0.7;
    }
    case 4: {  // purple: a crescent moon
      const double d1 = std::hypot(u, v) - 0.62;
      const double d2 = std::hypot(u - 0.30, v - 0.18) - 0.52;
      // Taking the maximum with -d2 cuts the second, offset disc out of the first, which leaves
      // the crescent.
      return std::max(d1, -d2);
    }
    default: {  // white: a cross
      const double ax = std::abs(u), ay = std::abs(v);
      const double d1 = std::max(ax - 0.17, ay - 0.66);
      const double d2 = std::max(ax - 0.66, ay - 0.17);
      // The minimum joins the upright and the level bar, each 0.17 to either side of its axis and
      // 0.66 long from the centre.
      return std::min(d1, d2);
    }
  }
}

struct Vec3 {
  double x, y, z;
};
// The vector must not be zero, as the length is a divisor.
Vec3 norm(Vec3 v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// One rolling frame. The sprite's +y axis is the direction of travel, so the
// ball turns about its x axis and its front surface moves toward +y.
std::shared_ptr<Canvas> renderBall(int colour, double phi, int size) {
  // The radius scales with the frame: a 54-pixel frame gets a radius of 25, which leaves a margin
  // of 2 pixels on each side.
  const double R = 25.0 * size / 54, cx = size / 2.0, cy = size / 2.0;
  auto c = std::make_shared<Canvas>(size, size);
  const Rgb base = ballColour(colour);
  // Yellow and white are too bright for the pale symbol, so they get a dark one, and veins darker
  // than the base instead of lighter.
  const bool light = colour == 3 || colour == 5;
  const Rgb symbol = light ? hex(0x4a2c0c) : hex(0xFFE9A8);
  // Image y grows downward and z points at the viewer, so this light comes from the upper left in
  // front.
  const Vec3 L = norm({-0.55, -0.45, 0.75});
  // The half vector between the light and the view direction (0, 0, 1). Adding 1 to z is right
  // only because L already has unit length.
  const Vec3 H = norm({L.x, L.y, L.z + 1});
  const double cp = std::cos(phi), sp = std::sin(phi);
  const int ss = 3;
  for (int py = 0; py < size; ++py) {
    uint32_t* row = c->row(py);
    for (int px = 0; px < size; ++px) {
      double ar = 0, ag = 0, ab = 0, cover = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          // Samples sit at 1/6, 1/2 and 5/6 of the pixel and are scaled so that the ball is the
          // unit disc. In a 54-pixel frame the middle sample of pixel 27 gives x = (27.5 - 27) /
          // 25 = 0.02.
          const double x = (px + (sx + 0.5) / ss - cx) / R, y = (py + (sy + 0.5) / ss - cy) / R;
          const double rr = x * x + y * y;
          if (rr > 1) continue;
          const double z = std::sqrt(1 - rr);
          // On a unit sphere the surface point is also its normal. Lighting uses n, which stays
          // with the screen; the pattern uses b, the same point turned back by phi. The body's +z
          // pole therefore shows at y = sin(phi), z = cos(phi), and reaches the +y edge after a
          // quarter turn.
          const Vec3 n{x, y, z};
          // Body coordinates of the surface point.
          const Vec3 b{x, y * cp - z * sp, y * sp + z * cp};
          Rgb alb = base;
          // Marbling veins fixed to the body.
          const double vein = fbm(b.x * 2.2 + b.z * 1.7 + 5, b.y * 2.2 - b.z * 1.3 + 9, 3, 17u + colour);
          alb = scale(alb, 0.9 + 0.22 * vein);
          // Zero wherever the summed term is a whole number; those curves become the thin vein
          // lines, which fade out by 0.12.
          const double veinLine = std::abs(std::sin((b.x * 3 + vein * 4) * std::numbers::pi));
          alb = mix(alb, light ? scale(base, 0.8) : mix(base, {1, 1, 1}, 0.35),
                    (1 - smooth(0.0, 0.12, veinLine)) * 0.35);
          // Four caps around the rolling circle (body +-z and +-y), each with
          // the symbol in a gold ring: one always faces the player.
          {
            const double capR = 0.60;
            const double az = std::abs(b.z), ay = std::abs(b.y);
            double u, v, facing;
            // The nearer axis picks the cap. The switch is never visible: where |b.y| equals
            // |b.z|, the distance from the cap's centre is at least 0.707 / 0.6 = 1.18, beyond the
            // ring's soft edge at 1.09.
            if (az >= ay) {
              u = b.x / capR;
              // The signs here and in the other branch make v run along the sprite's +y for
              // whichever cap faces the viewer, at phi = 0, 90, 180 and 270 degrees. Without them
              // some symbols would roll past upside down.
              v = (b.z > 0 ? b.y : -b.y) / capR;
              facing = az;
            } else {
              u = b.x / capR;
              v = (b.y > 0 ? -b.z : b.z) / capR;
              facing = ay;
            }
            // Skips work without losing paint: when both |b.y| and |b.z| are at most 0.3, |b.x| is
            // at least 0.9, so |u| is at least 1.5, well outside the ring.
            if (facing > 0.3) {
              const double aa = 0.07;
              const double ring = std::abs(std::hypot(u, v) - 0.95) - 0.07;
              // Full at distance 0.95 from the cap's centre, half at 0.88 and 1.02, and gone at
              // 0.81 and 1.09.
              const double ringCov = 1 - smooth(-aa, aa, ring);
              alb = mix(alb, mix(pal::gold, {1, 1, 0.8}, 0.2), ringCov * 0.9);
              // Enlarging the coordinates by 1.15 shrinks the symbol, so it stays inside the ring:
              // the star's tips come to 0.86 / 1.15 = 0.75.
              const double d = sdSymbol(colour, u * 1.15, v * 1.15);
              const double symCov = 1 - smooth(-aa, aa, d);
              alb = mix(alb, symbol, symCov * 0.95);
            }
          }
          const double diff = std::max(0.0, dot(n, L));
          // The high power gives a small, sharp highlight; the sheen below uses the same angle
          // with a low power for a broad, faint one.
          const double specular = std::pow(std::max(0.0, dot(n, H)), 70) * 0.95;
          const double sheen = std::pow(std::max(0.0, dot(n, H)), 8) * 0.14;
          // Weak torch-coloured light from the lower right, opposite the main light, which lifts
          // the shaded side.
          const double bounce = std::max(0.0, dot(n, norm({0.5, 0.65, 0.2}))) * 0.16;
          const double rim = std::pow(1 - z, 2.2);
          Rgb col = scale(alb, 0.30 + 0.78 * diff);
          // Darkens toward the outline, down to about 0.615 of the colour where z = 0. It comes
          // before the bounce and highlights are added, so they are not dimmed.
          col = mix(col, scale(col, 0.45), rim * 0.7);
          col.r += bounce * pal::torch.r * 0.6 + specular + sheen;
          col.g += bounce * pal::torch.g * 0.6 + specular + sheen;
          col.b += bounce * pal::torch.b * 0.6 + specular * 0.95 + sheen;
          // Clamping each sample, not the sum, keeps a hot highlight from outweighing its
          // neighbours. It also keeps every colour sum at or below cover, as premultiplied pixels
          // need colour no greater than alpha.
          ar += clamp01(col.r);
          ag += clamp01(col.g);
          ab += clamp01(col.b);
          cover += 1;
        }
      // The divisor is all nine samples, not just the hits. With 4 hits, alpha is 4/9 and is
      // stored as 113; a channel that is full in all four hits is also stored as 113.
      const double n = ss * ss;
      const double a = cover / n;
      auto q = [](double v) { return static_cast<uint32_t>(clamp01(v) * 255 + 0.5); };
      // Premultiplied: colour sums over all samples already weigh coverage.
      row[px] = (q(a) << 24) | (q(ar / n) << 16) | (q(ag / n) << 8) | q(ab / n);
    }
  }
  // The pixels were written directly, so cairo must be told before it uses the surface again.
  cairo_surface_mark_dirty(c->surface());
  return c;
}

namespace {

std::shared_ptr<Canvas> shadowFrame() {
  auto c = std::make_shared<Canvas>(60, 60);
  cairo_t* cr = c->cr();
  cairo_save(cr);
  cairo_translate(cr, 30, 30);
  // The squash is set before the gradient becomes the source, so it flattens both the gradient and
  // the circle into the same ellipse.
  cairo_scale(cr, 1, 0.8);
  cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 29);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.05, 0.03, 0.0, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 0.6, 0.05, 0.03, 0.0, 0.42);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.05, 0.03, 0.0, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, 0, 0, 29, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so ours can be dropped while it is still
  // the source.
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  return c;
}

std::shared_ptr<Canvas> dazzleFrame() {
  auto c = std::make_shared<Canvas>(72, 72);
  cairo_t* cr = c->cr();
  const double m = 36;
  cairo_pattern_t* g = cairo_pattern_create_radial(m, m, 0, m, m, 36);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.95, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 0.55, 1, 0.93, 0.6, 0.8);
  cairo_pattern_add_color_stop_rgba(g, 0.75, 1, 0.8, 0.35, 0.35);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.8, 0.35, 0);
  cairo_set_source(cr, g);
  // Beyond the last stop a gradient keeps that stop's colour, here with alpha 0, so painting the
  // whole canvas leaves the corners clear.
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // Four soft rays.
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  // Each lens shape runs through the centre to both sides, so four of them at 45-degree steps give
  // eight points.
  for (int k = 0; k < 4; ++k) {
    cairo_save(cr);
    cairo_translate(cr, m, m);
    cairo_rotate(cr, k * std::numbers::pi / 4 + std::numbers::pi / 8);
    cairo_move_to(cr, -35, 0);
    cairo_curve_to(cr, -5, -3, 5, -3, 35, 0);
    cairo_curve_to(cr, 5, 3, -5, 3, -35, 0);
    cairo_set_source_rgba(cr, 1, 1, 0.9, 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return c;
}

// A sparkle: four long points and four short, centred.
void sparkle(cairo_t* cr, double x, double y, double r, double rot, Rgb colour, double alpha) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, rot);
  glow(cr, 0, 0, r * 0.9, colour, alpha * 0.7);
  // The spikes must cover the glow rather than add to it, whatever operator is current; the outer
  // restore gives the caller's operator back.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (int k = 0; k < 8; ++k) {
    // Even k gives a long point and odd k a short one, so the shape repeats every 90 degrees.
    // starFrames relies on this for its loop.
    const double len = (k % 2 ? 0.45 : 1.0) * r;
    const double w = r * 0.13;
    cairo_save(cr);
    cairo_rotate(cr, k * std::numbers::pi / 4);
    cairo_move_to(cr, 0, -w);
    cairo_line_to(cr, len, 0);
    cairo_line_to(cr, 0, w);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, std::min(1.0, colour.r + 0.35), std::min(1.0, colour.g + 0.35),
                          std::min(1.0, colour.b + 0.35), alpha);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_arc(cr, 0, 0, r * 0.18, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 1, 1, 1, alpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

std::vector<Frame> burstFrames(int colour) {
  const int n = 14, S = 80;
  std::vector<Frame> out;
  const Rgb c = ballColour(colour);
  const Rgb bright = mix(c, {1, 1, 1}, 0.45);
  for (int i = 0; i < n; ++i) {
    // t reaches exactly 1 in the last frame, where fade is 0 and every layer has faded out.
    const double t = static_cast<double>(i) / (n - 1);
    auto cv = std::make_shared<Canvas>(S, S);
    cairo_t* cr = cv->cr();
    const double m = S / 2.0;
    const double fade = 1 - t;
    // Flash core.
    if (t < 0.5) glow(cr, m, m, 24 + 20 * t, bright, (0.5 - t) * 1.6);
    // Expanding ring with a soft glow of the ball's colour.
    cairo_pattern_t* rg = cairo_pattern_create_radial(m, m, 8 + 18 * t, m, m, 22 + 18 * t);
    // Clear at both ends, so the band has no hard edge. Its peak lies at radius 16.4 + 18 * t and
    // follows the ring stroked below at 16 + 20 * t.
    cairo_pattern_add_color_stop_rgba(rg, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(rg, 0.6, c.r, c.g, c.b, 0.7 * fade);
    cairo_pattern_add_color_stop_rgba(rg, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, rg);
    cairo_paint(cr);
    cairo_pattern_destroy(rg);
    cairo_arc(cr, m, m, 16 + 20 * t, 0, 2 * std::numbers::pi);
    cairo_set_line_width(cr, 9 * fade + 1.5);
    setRgb(cr, bright, 0.95 * fade);
    cairo_stroke(cr);
    // Shards flying out.
    Rng rng(900 + colour);
    // The generator restarts from the same seed in every frame, so shard k keeps its angle and
    // reach and flies in a straight line. Keep the number and order of draws the same for all
    // frames, or the shards will jump about.
    for (int k = 0; k < 9; ++k) {
      const double a = k * 2 * std::numbers::pi / 9 + rng.range(-0.2, 0.2);
      const double d = 10 + 28 * std::sqrt(t) * rng.range(0.8, 1.1);
      const double sz = 8 * std::sqrt(fade) + 1;
      cairo_save(cr);
      cairo_translate(cr, m + std::cos(a) * d, m + std::sin(a) * d);
      cairo_rotate(cr, a + t * 4);
      cairo_move_to(cr, -sz, 0);
      cairo_line_to(cr, 0, -sz * 0.6);
      cairo_line_to(cr, sz, 0);
      cairo_line_to(cr, 0, sz * 0.6);
      cairo_close_path(cr);
      // Shards 0, 3 and 6 are gold; the other six have the ball's colour.
      setRgb(cr, k % 3 ? c : pal::gold, fade);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    for (int k = 0; k < 4; ++k) {
      const double a = k * std::numbers::pi / 2 + 0.6;
      sparkle(cr, m + std::cos(a) * (6 + 26 * t), m + std::sin(a) * (6 + 26 * t), 7 * fade + 1, t,
              {1, 1, 0.9}, fade);
    }
    out.push_back({frameName(std::string("ex_") + kColourNames[colour], i), cv});
  }
  return out;
}

std::vector<Frame> explosionFrames() {
  const int n = 12, S = 104;
  std::vector<Frame> out;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    auto cv = std::make_shared<Canvas>(S, S);
    cairo_t* cr = cv->cr();
    const double m = S / 2.0, fade = 1 - t;
    // Smoke puffs.
    Rng rng(4242);
    // As with the burst shards, the fixed seed keeps each puff on its own path from frame to
    // frame.
    for (int k = 0; k < 10; ++k) {
      const double a = k * 2 * std::numbers::pi / 10 + rng.range(-0.3, 0.3);
      const double d = 14 + 30 * t * rng.range(0.8, 1.2);
      const double r = 10 + 12 * t;
      cairo_arc(cr, m + std::cos(a) * d, m + std::sin(a) * d, r, 0, 2 * std::numbers::pi);
      // The smoke fades in over the first quarter, so the first frame shows none, then thins out
      // with fade.
      cairo_set_source_rgba(cr, 0.22, 0.17, 0.12, 0.55 * fade * std::min(1.0, t * 4));
      cairo_fill(cr);
    }
    // Fireball.
    const double fr = 14 + 34 * std::sqrt(t);
    cairo_pattern_t* g = cairo_pattern_create_radial(m, m, 0, m, m, fr);
    // Full strength up to t = 0.75, then a straight fall to 0 at t = 1; the two parts meet at (1 -
    // 0.75) * 4 = 1.
    const double a = t < 0.75 ? 1.0 : (1 - t) * 4;
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.85, a * (1 - t * 0.7));
    cairo_pattern_add_color_stop_rgba(g, 0.35, 1, 0.82, 0.25, a * 0.95);
    cairo_pattern_add_color_stop_rgba(g, 0.7, 0.95, 0.35, 0.08, a * 0.7);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.6, 0.1, 0.02, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, m, m, fr, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Sparks.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 12; ++k) {
      const double ang = k * 2 * std::numbers::pi / 12 + 0.2;
      // The spark moves outward while it shortens: from 10 to 22 at the start, and from 50 to 52
      // at the end, just reaching the edge of the 104-pixel frame.
      const double d0 = 10 + 40 * t, d1 = d0 + 10 * fade + 2;
      cairo_move_to(cr, m + std::cos(ang) * d0, m + std::sin(ang) * d0);
      cairo_line_to(cr, m + std::cos(ang) * d1, m + std::sin(ang) * d1);
      cairo_set_source_rgba(cr, 1, 0.85, 0.4, fade);
      cairo_set_line_width(cr, 2.5 * fade + 0.5);
      cairo_stroke(cr);
    }
    out.push_back({frameName("baoZha", i), cv});
  }
  return out;
}

}  // namespace

// Fills the square from the origin of the caller's current transform to (size, size) and restores
// the context afterwards.
void paintVortex(cairo_t* cr, double size) {
  // Drawn in the atlas frame's own units, scaled to the size asked for.
  const int S = 124;
  const double m = S / 2.0;
  cairo_save(cr);
  cairo_scale(cr, size / S, size / S);
  // Dark pit with a soft edge.
  cairo_pattern_t* g = cairo_pattern_create_radial(m, m, 0, m, m, m);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.0, 0.0, 0.02, 1);
  cairo_pattern_add_color_stop_rgba(g, 0.3, 0.04, 0.08, 0.10, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 0.75, 0.06, 0.22, 0.20, 0.55);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.06, 0.22, 0.20, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // Spiral arms, jade to violet, thinning toward the centre.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int arm = 0; arm < 6; ++arm) {
    const double a0 = arm * 2 * std::numbers::pi / 6;
    const int steps = 60;
    // Each arm is stroked in 60 short pieces because colour, alpha and width change along it, and
    // one stroke can have only one line width.
    for (int s = 0; s < steps; ++s) {
      const double t0 = static_cast<double>(s) / steps, t1 = static_cast<double>(s + 1) / steps;
      auto pt = [&](double t, double* x, double* y) {
        const double r = 6 + (m - 10) * t;
        // The inner end is turned 3.4 radians ahead of the outer end, which winds the arm; the
        // radius meanwhile goes from 6 to 58, inside the half-size of 62.
        const double a = a0 + (1 - t) * 3.4;
        *x = m + std::cos(a) * r;
        *y = m + std::sin(a) * r;
      };
      double x0, y0, x1, y1;
      pt(t0, &x0, &y0);
      pt(t1, &x1, &y1);
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
      const Rgb col = mix(hex(0x7b4fd0), pal::jade, t0);
      const double alpha = std::sin(t0 * std::numbers::pi) * 0.9;
      setRgb(cr, mix(col, {0.9, 1, 0.9}, 0.25 * std::sin(t0 * std::numbers::pi)), alpha);
      // Thickest in the middle, 1.5 + 7 * 0.5 * 0.5 * 2 = 5, and close to 1.5 at both ends, where
      // the alpha is also near zero.
      cairo_set_line_width(cr, 1.5 + 7 * t0 * (1 - t0) * 2);
      cairo_stroke(cr);
    }
  }
  // A faint golden glint ring.
  cairo_arc(cr, m, m, m * 0.62, 0.3, 1.9);
  cairo_set_source_rgba(cr, 1, 0.85, 0.5, 0.35);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

namespace {

std::shared_ptr<Canvas> vortexFrame() {
  auto cv = std::make_shared<Canvas>(124, 124);
  // The size equals paintVortex's own unit square, so it is drawn at scale 1; keep it in step with
  // the canvas size.
  paintVortex(cv->cr(), 124);
  return cv;
}

std::vector<Frame> clearBombFrames() {
  const int n = 12, S = 96;
  std::vector<Frame> out;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    auto cv = std::make_shared<Canvas>(S, S);
    cairo_t* cr = cv->cr();
    const double m = S / 2.0, fade = 1 - t * t;
    glow(cr, m, m, 20 + 26 * t, pal::gold, 0.9 * fade);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 16; ++k) {
      const double a = k * 2 * std::numbers::pi / 16;
      // Rays alternate in length. At t = 0 they start at 6 and end at 25 or 17; by t = 1 all have
      // shrunk to 3 units, from 36 to 39.
      const double d0 = 6 + 30 * t, d1 = d0 + (k % 2 ? 8 : 16) * (1 - t) + 3;
      cairo_move_to(cr, m + std::cos(a) * d0, m + std::sin(a) * d0);
      cairo_line_to(cr, m + std::cos(a) * d1, m + std::sin(a) * d1);
      cairo_set_source_rgba(cr, 1, 0.95, 0.6, fade);
      cairo_set_line_width(cr, 3 * (1 - t) + 1);
      cairo_stroke(cr);
    }
    cairo_arc(cr, m, m, 10 + 34 * t, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, pal::jade.r + 0.3, pal::jade.g + 0.2, pal::jade.b + 0.2, 0.8 * (1 - t));
    cairo_set_line_width(cr, 4 * (1 - t) + 0.5);
    cairo_stroke(cr);
    // The limit keeps the alpha 1 - t * 2 positive; the sparkle shows in frames 0 to 4.
    if (t < 0.4) sparkle(cr, m, m, 22 * (1 - t), t * 2, {1, 1, 0.85}, 1 - t * 2);
    out.push_back({frameName("clearBomb", i), cv});
  }
  return out;
}

std::vector<Frame> starFrames() {
  const int n = 8, S = 44;
  std::vector<Frame> out;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;  // looping: the last frame leads back to the first
    auto cv = std::make_shared<Canvas>(S, S);
    // Swings from 1 at the start to 0.5 half way and back, so size and brightness join up where
    // the loop restarts.
    const double pulse = 0.75 + 0.25 * std::cos(t * 2 * std::numbers::pi);
    // One loop turns the star by 90 degrees, which is the sparkle's own symmetry, so the restart
    // shows no jump.
    sparkle(cv->cr(), S / 2.0, S / 2.0, 19 * pulse, t * std::numbers::pi / 2, hex(0xFFD77A),
            0.75 + 0.25 * pulse);
    out.push_back({frameName("star", i), cv});
  }
  return out;
}

std::vector<Frame> warningFrames() {
  const int n = 10, S = 44;
  std::vector<Frame> out;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    auto cv = std::make_shared<Canvas>(S, S);
    // Grows to full size during the first 0.3 of the run, then holds that size while it fades to 0
    // in the last frame. Frame 2 (t = 0.22) is at 0.74 of its growth; frame 3 (t = 0.33) has
    // already begun to fade.
    const double grow = t < 0.3 ? t / 0.3 : 1.0;
    const double fade = t < 0.3 ? 1.0 : 1 - (t - 0.3) / 0.7;
    cairo_t* cr = cv->cr();
    glow(cr, S / 2.0, S / 2.0, 20 * grow + 2, hex(0xFF2A10), 0.8 * fade);
    sparkle(cr, S / 2.0, S / 2.0, (10 + 9 * grow), t * 1.2, hex(0xFF4A2A), fade);
    out.push_back({frameName("warningSt", i), cv});
  }
  return out;
}

}  // namespace

// Gathers all frames in a fixed order, which decides their places on the sheet, then has
// writeAtlas pack them.
void makeBallAtlas() {
  std::vector<Frame> frames;
  // Render the six colours in parallel; the order of frames stays fixed.
  std::vector<std::vector<Frame>> perColour(6);
  {
    // Each thread appends only to its own inner vector, and the outer one already has its six
    // entries and is not resized, so no lock is needed.
    std::vector<std::thread> th;
    for (int c = 0; c < 6; ++c)
      th.emplace_back([c, &perColour] {
        // 120 steps of 3 degrees make one full turn. Dividing by 120 rather than 119 means frame
        // 119 leads back to frame 0 without repeating it.
        for (int f = 0; f < 120; ++f)
          perColour[c].push_back(
              {frameName(kColourNames[c], f), renderBall(c, 2 * std::numbers::pi * f / 120.0)});
      });
    // All threads must end before perColour is read, and a thread still joinable when destroyed
    // would end the program.
    for (auto& t : th) t.join();
  }
  for (auto& v : perColour)
    for (auto& f : v) frames.push_back(f);
  frames.push_back({"ballShadow", shadowFrame()});
  frames.push_back({"dazzlingBall", dazzleFrame()});
  for (int c = 0; c < 6; ++c)
    for (auto& f : burstFrames(c)) frames.push_back(f);
  for (auto& f : explosionFrames()) frames.push_back(f);
  frames.push_back({frameName("xuanwo", 0), vortexFrame()});
  for (auto& f : clearBombFrames()) frames.push_back(f);
  for (auto& f : starFrames()) frames.push_back(f);
  for (auto& f : warningFrames()) frames.push_back(f);
  writeAtlas(frames, 2048, "assets/spritesheets/VidevOroz-hd.png", "assets/spritesheets/VidevOroz-hd.xml");
}

}  // namespace ag
