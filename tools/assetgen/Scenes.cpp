/*
 * Composes the finished pictures: level backgrounds, their overlays and thumbnails, the menu and
 * the stage selector. makeLevel paints from the bottom up: stone, flagstones, scattered
 * decoration, the track's channel with its two ends, then light over everything. It saves that
 * background before it draws the overlays as separate pictures and lays them on a copy for the
 * thumbnail. Track samples are shifted into background pixels once and shared by the later steps.
 * Seeds derive from level and overlay numbers or are fixed, so a repeated run draws the same
 * shapes.
 */
#include "tools/assetgen/Scenes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <numbers>
#include <string>

#include "tools/assetgen/Paint.h"

namespace ag {
namespace {

// Full scenes and the scratch layers laid over them share this size, so a layer can be painted at
// (0, 0) without scaling.
constexpr int kW = 1136, kH = 640;
// Background pixel (u, v) lies under track point (u - 88, v).
constexpr double kTrackDX = 88;
// The other stroke widths in groove are this value plus or minus a margin, and the pillars in
// trackStart take their distance from it.
constexpr double kGroove = 58;  // channel width: a 50-unit ball with room to roll

// The base stone colour, the moss amount passed to the stone painter, and the colour that washes
// over the lower part of the picture in lighting.
struct Theme {
  Rgb stone;
  double moss;
  Rgb tint;
};

Theme themeFor(int level) {
  static const Theme t[5] = {
      {hex(0x77775f), 0.75, hex(0x3c6b2e)},  // mossy courtyard
      {hex(0x8f7b58), 0.35, hex(0xb07a30)},  // sandstone terrace
      {hex(0x646b72), 0.50, hex(0x4a5f8a)},  // slate in the evening
      {hex(0x8a604b), 0.30, hex(0xa04a30)},  // red clay at dusk
      {hex(0x4d5954), 0.60, hex(0x2d6f62)},  // dark basalt, jade light
  };
  // Five levels share a theme: level 5 gives 4 / 5 = 0, level 6 gives 1, level 13 gives 2. The
  // clamp keeps levels above 25 on the last theme.
  return t[std::clamp((level - 1) / 5, 0, 4)];
}

double minDist(const std::vector<Pt>& pts, double x, double y) {
  // Compares squared distances and takes one root at the end. It measures to the sample points,
  // not to the line between them. An empty list yields about 31623, farther than any point in the
  // picture.
  double best = 1e9;
  for (const Pt& p : pts) best = std::min(best, (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
  return std::sqrt(best);
}

// Joints of large flagstones, lit from the top left.
void flagstones(cairo_t* cr, uint32_t seed) {
  Rng rng(seed);
  // Rows and slabs start a random way outside the picture, so the border cuts through them like a
  // floor that continues. Each row draws its own height and offset, which breaks up the vertical
  // joints.
  double y = -rng.range(0, 60);
  while (y < kH) {
    const double h = rng.range(95, 140);
    double x = -rng.range(0, 120);
    while (x < kW) {
      const double w = rng.range(130, 240);
      // Slab tone.
      cairo_rectangle(cr, x + 2, y + 2, w - 4, h - 4);
      const double tone = rng.range(-0.08, 0.08);
      // The sign of the tone picks warm light or black, and its size is the opacity: -0.05 darkens
      // the slab by 5 percent.
      cairo_set_source_rgba(cr, tone > 0 ? 1 : 0, tone > 0 ? 0.95 : 0, tone > 0 ? 0.8 : 0, std::abs(tone));
      cairo_fill(cr);
      // Joint: dark groove with a lit lower edge.
      cairo_rectangle(cr, x, y, w, h);
      cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.55);
      cairo_set_line_width(cr, 3.2);
      cairo_stroke(cr);
      cairo_move_to(cr, x + 2, y + h - 0.5);
      cairo_line_to(cr, x + w - 1, y + h - 0.5);
      cairo_move_to(cr, x + w - 0.5, y + 2);
      cairo_line_to(cr, x + w - 0.5, y + h - 1);
      cairo_set_source_rgba(cr, 1, 0.95, 0.8, 0.12);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      // A crack now and then.
      if (rng.next() < 0.3) {
        // Slabs are at least 130 by 95, so the range with a margin of 10 on both sides is valid.
        // The crack starts inside but wanders up to 18 by 14 units a step and may cross the joint.
        double cx = x + rng.range(10, w - 10), cy = y + rng.range(10, h - 10);
        cairo_move_to(cr, cx, cy);
        for (int k = 0; k < 4; ++k) {
          cx += rng.range(-18, 18);
          cy += rng.range(-14, 14);
          cairo_line_to(cr, cx, cy);
        }
        cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.35);
        cairo_set_line_width(cr, 1.3);
        cairo_stroke(cr);
      }
      x += w;
    }
    y += h;
  }
}

// An engraved sun disc, the temple's emblem, cut into the floor.
void carvedDisc(cairo_t* cr, double x, double y, double r, double alpha) {
  // Draws the shape twice: a faint light copy shifted down and right, then the dark line on top,
  // which reads as a cut. The shape is passed as a function because stroking consumes the path and
  // Cairo fixes points under the transform in force when they are added.
  auto engrave = [&](auto path) {
    cairo_save(cr);
    cairo_translate(cr, 1.2, 1.2);
    path();
    cairo_set_source_rgba(cr, 1, 0.95, 0.8, 0.18 * alpha);
    cairo_stroke(cr);
    cairo_restore(cr);
    path();
    cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.5 * alpha);
    cairo_stroke(cr);
  };
  // Set once for all the engraved lines; it stays on the context after the call.
  cairo_set_line_width(cr, 2.4);
  engrave([&] { cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi); });
  engrave([&] { cairo_arc(cr, x, y, r * 0.72, 0, 2 * std::numbers::pi); });
  engrave([&] { cairo_arc(cr, x, y, r * 0.3, 0, 2 * std::numbers::pi); });
  for (int k = 0; k < 16; ++k) {
    const double a = k * std::numbers::pi / 8;
    engrave([&] {
      // The rays run from 0.34 r to 0.68 r, which leaves a gap to the circles at 0.3 r and 0.72 r.
      cairo_move_to(cr, x + std::cos(a) * r * 0.34, y + std::sin(a) * r * 0.34);
      cairo_line_to(cr, x + std::cos(a) * r * 0.68, y + std::sin(a) * r * 0.68);
    });
    // The tip of each triangle lies half a step beyond the ray, and its base ends at the next ray.
    // Neighbours therefore share base points and form a closed star between the two outer circles.
    const double b = a + std::numbers::pi / 16;
    engrave([&] {
      cairo_move_to(cr, x + std::cos(a) * r * 0.76, y + std::sin(a) * r * 0.76);
      cairo_line_to(cr, x + std::cos(b) * r * 0.95, y + std::sin(b) * r * 0.95);
      cairo_line_to(cr, x + std::cos(a + std::numbers::pi / 8) * r * 0.76,
                    y + std::sin(a + std::numbers::pi / 8) * r * 0.76);
    });
  }
}

// The carved channel the chain rolls in.
void groove(Canvas& bg, const Track& track, uint32_t seed, const Theme& th) {
  // Strokes the same track again and again with shrinking widths, so each stroke leaves a band of
  // the one before on both sides. The widths 78, 75, 67 and 64, then the channel at 58, show 1.5
  // of dark edge, 4 of stone, 1.5 of dark gold and 3 of bright gold per side. Reordering them
  // would hide the narrower bands.
  cairo_t* cr = bg.cr();
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Soft shadow of the raised rim.
  {
    // The shadow gets its own layer because the blur works on a whole canvas and would otherwise
    // smear the floor as well.
    Canvas sh(kW, kH);
    cairo_t* s = sh.cr();
    cairo_set_line_cap(s, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(s, CAIRO_LINE_JOIN_ROUND);
    traceTrack(s, track, kTrackDX + 3, 6);
    cairo_set_source_rgba(s, 0, 0, 0, 0.55);
    cairo_set_line_width(s, kGroove + 22);
    cairo_stroke(s);
    blurAlpha(sh, 6);
    cairo_set_source_surface(cr, sh.surface(), 0, 0);
    cairo_paint(cr);
  }
  // Rim of worn, lighter stone with a dark outer edge.
  Canvas rimTex(kW, kH);
  paintStoneTexture(rimTex, seed + 5, mix(th.stone, pal::stoneLight, 0.55), th.moss * 0.5, 1.3);
  // Stroking consumes the path, so the track is traced again for every band.
  traceTrack(cr, track, kTrackDX, 0);
  cairo_set_source_rgba(cr, 0.06, 0.05, 0.03, 0.9);
  cairo_set_line_width(cr, kGroove + 20);
  cairo_stroke(cr);
  traceTrack(cr, track, kTrackDX, 0);
  // The texture is used as the stroke's source and stays aligned with the canvas, so the stone
  // runs on through bends and crossings.
  cairo_set_source_surface(cr, rimTex.surface(), 0, 0);
  cairo_set_line_width(cr, kGroove + 17);
  cairo_stroke(cr);
  // Gold inlay line along the rim.
  traceTrack(cr, track, kTrackDX, 0);
  cairo_set_source_rgba(cr, pal::goldDark.r, pal::goldDark.g, pal::goldDark.b, 0.9);
  cairo_set_line_width(cr, kGroove + 9);
  cairo_stroke(cr);
  traceTrack(cr, track, kTrackDX, 0);
  cairo_set_source_rgb(cr, 1.0, 0.80, 0.33);
  cairo_set_line_width(cr, kGroove + 6);
  cairo_stroke(cr);
  // The channel floor on its own layer: dark walls (the upper-left one throws
  // a wider shadow), a thin lit lip on the lower right, a dished floor.
  Canvas ch(kW, kH);
  cairo_t* c = ch.cr();
  cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  traceTrack(c, track, kTrackDX, 0);
  cairo_set_source_rgb(c, 0.05, 0.04, 0.03);
  cairo_set_line_width(c, kGroove);
  cairo_stroke(c);
  // From here on the layer takes paint only where the dark channel already is. The shifted strokes
  // below would otherwise spill over the gold rim at the lower right.
  cairo_set_operator(c, CAIRO_OPERATOR_ATOP);
  traceTrack(c, track, kTrackDX + 2, 2);
  cairo_set_source_rgba(c, 1, 0.9, 0.7, 0.45);
  cairo_set_line_width(c, kGroove - 1);
  cairo_stroke(c);
  Canvas floorTex(kW, kH);
  paintStoneTexture(floorTex, seed + 9, scale(th.stone, 0.7), th.moss * 0.25, 1.8);
  // The shift makes the walls uneven. Where the track runs from lower left to upper right, the
  // floor stands about 8 units off the upper left edge and about 1 off the lower right one.
  traceTrack(c, track, kTrackDX + 2.5, 2.5);
  cairo_set_source_surface(c, floorTex.surface(), 0, 0);
  cairo_set_line_width(c, kGroove - 9);
  cairo_stroke(c);
  // Three overlapping faint strokes brighten the floor in steps: the middle gets all of them,
  // about 17 percent in total, and the outer parts fewer. This makes the floor look hollow.
  const double widths[] = {kGroove * 0.66, kGroove * 0.45, kGroove * 0.25};
  for (double wd : widths) {
    traceTrack(c, track, kTrackDX + 2.5, 2.5);
    cairo_set_source_rgba(c, 1, 0.92, 0.75, 0.06);
    cairo_set_line_width(c, wd);
    cairo_stroke(c);
  }
  // Soft darkening along both walls (blurred copy of the wall band).
  {
    Canvas ao(kW, kH);
    cairo_t* a = ao.cr();
    cairo_set_line_cap(a, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(a, CAIRO_LINE_JOIN_ROUND);
    traceTrack(a, track, kTrackDX, 0);
    cairo_set_source_rgba(a, 0, 0, 0, 0.5);
    cairo_set_line_width(a, kGroove + 6);
    cairo_stroke(a);
    traceTrack(a, track, kTrackDX, 0);
    // Erases the middle of the band: 64 wide less 44 leaves 10 units along either side. It needs a
    // separate layer, as clearing on the channel itself would remove the floor.
    cairo_set_operator(a, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(a, kGroove - 14);
    cairo_stroke(a);
    blurAlpha(ao, 4);
    cairo_set_source_surface(c, ao.surface(), 0, 0);
    // The channel layer still paints atop its own pixels, so the blurred band darkens the walls
    // and its outer part is cut off.
    cairo_paint(c);
  }
  cairo_set_source_surface(cr, ch.surface(), 0, 0);
  cairo_paint(cr);
}

// The dark swirling pit at the track's end.
void vortexPit(cairo_t* cr, double x, double y, uint32_t seed, const Theme& th) {
  // Needs the groove to be drawn already: the collar's radius of 52 covers the rounded end of the
  // rim, which reaches 39 from the track's last point.
  cairo_save(cr);
  cairo_arc(cr, x + 4, y + 7, 54, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_fill(cr);
  cairo_arc(cr, x, y, 52, 0, 2 * std::numbers::pi);
  // The fill consumes the circle, so the bevel below builds its own.
  fillStone(cr, kW, kH, seed + 21, mix(th.stone, pal::stoneLight, 0.5), 0.2);
  // Bevel of the collar.
  cairo_pattern_t* lg = cairo_pattern_create_linear(x - 50, y - 50, x + 50, y + 50);
  cairo_pattern_add_color_stop_rgba(lg, 0, 1, 0.95, 0.8, 0.35);
  cairo_pattern_add_color_stop_rgba(lg, 0.5, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(lg, 1, 0, 0, 0, 0.5);
  cairo_arc(cr, x, y, 49.5, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, lg);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  cairo_pattern_destroy(lg);
  // Carved marks on the collar.
  for (int k = 0; k < 16; ++k) {
    const double a = k * std::numbers::pi / 8;
    cairo_move_to(cr, x + std::cos(a) * 43.5, y + std::sin(a) * 43.5);
    cairo_line_to(cr, x + std::cos(a) * 49, y + std::sin(a) * 49);
    cairo_set_source_rgba(cr, 0.06, 0.04, 0.02, 0.6);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  // Gold ring and the pit.
  cairo_arc(cr, x, y, 41.5, 0, 2 * std::numbers::pi);
  setRgb(cr, pal::goldDark);
  cairo_set_line_width(cr, 5);
  // The path is kept for the narrower gold stroke. The dark one spans radius 39 to 44, so the pit
  // of radius 39 meets the ring without a gap.
  cairo_stroke_preserve(cr);
  setRgb(cr, pal::gold);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, 39);
  cairo_pattern_add_color_stop_rgb(g, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgb(g, 0.6, 0.02, 0.05, 0.06);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.08, 0.20, 0.17);
  cairo_arc(cr, x, y, 39, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Swirl lines going down.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int arm = 0; arm < 5; ++arm) {
    const double a0 = arm * 2 * std::numbers::pi / 5;
    cairo_new_path(cr);
    for (int s = 0; s <= 30; ++s) {
      const double t = s / 30.0;
      // Each arm starts 3 units from the centre, turned by 3 radians, and unwinds to its base
      // angle at radius 37. That stays within the pit's 39.
      const double r = 3 + 34 * t, a = a0 + (1 - t) * 3.0;
      if (s == 0)
        cairo_move_to(cr, x + std::cos(a) * r, y + std::sin(a) * r);
      else
        cairo_line_to(cr, x + std::cos(a) * r, y + std::sin(a) * r);
    }
    cairo_set_source_rgba(cr, 0.3, 0.75, 0.62, 0.35);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Where the chain enters: a pair of carved pillars astride the channel, or a
// small well when the track starts inside the picture.
void trackStart(cairo_t* cr, const std::vector<Pt>& pts, uint32_t seed, const Theme& th) {
  size_t i0 = 0;
  while (i0 < pts.size() && (pts[i0].x < 0 || pts[i0].x > kW || pts[i0].y < 0 || pts[i0].y > kH)) ++i0;
  // No sample lies in the picture, or there are none, so there is no entrance to mark.
  if (i0 >= pts.size()) return;
  // The well needs the first sample itself to be visible and more than 40 units from each border,
  // since its shadow reaches about that far. A track that starts outside or close to the border
  // gets pillars.
  const bool inside = i0 == 0 && pts[0].x > 40 && pts[0].x < kW - 40 && pts[0].y > 40 && pts[0].y < kH - 40;
  if (inside) {
    const double x = pts[0].x, y = pts[0].y;
    cairo_arc(cr, x + 3, y + 5, 44, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_fill(cr);
    cairo_arc(cr, x, y, 42, 0, 2 * std::numbers::pi);
    fillStone(cr, kW, kH, seed + 33, mix(th.stone, pal::stoneLight, 0.5), 0.2);
    cairo_arc(cr, x, y, 33, 0, 2 * std::numbers::pi);
    setRgb(cr, pal::gold);
    cairo_set_line_width(cr, 3);
    // The 3-unit line spans radius 31.5 to 34.5. The dark fill of the same circle then covers its
    // inner half, leaving 1.5 units of gold.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, 32);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.02, 0.02, 0.02);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.2, 0.16, 0.1);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    return;
  }
  // A little way in from the edge.
  const size_t i = std::min(pts.size() - 1, i0 + 6);
  // With samples 6 apart, i lies about 36 units in and j about 12 further, far enough apart for a
  // steady direction. Both stop at the last sample on a short track.
  const size_t j = std::min(pts.size() - 1, i + 2);
  double dx = pts[j].x - pts[i].x, dy = pts[j].y - pts[i].y;
  const double l = std::hypot(dx, dy);
  // Happens when both indices have reached the last sample; there is no direction then, and the
  // division below would be by zero.
  if (l < 1e-6) return;
  dx /= l;
  dy /= l;
  // The direction turned by a right angle points across the channel; side picks which way.
  const double nx = -dy, ny = dx;
  for (int side = -1; side <= 1; side += 2) {
    // The centres stand 29 + 22 = 51 from the track. With a half width of 17 the inner faces are
    // 34 away, so they overlap the rim but leave the channel's 29 free.
    const double px = pts[i].x + nx * side * (kGroove / 2 + 22),
                 py = pts[i].y + ny * side * (kGroove / 2 + 22);
    cairo_save(cr);
    cairo_translate(cr, px, py);
    cairo_rotate(cr, std::atan2(dy, dx));
    cairo_rectangle(cr, -17 + 3, -17 + 5, 34, 34);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, px, py);
    cairo_rotate(cr, std::atan2(dy, dx));
    // Squares painted from large to small, each leaving a frame of the one below: dark edge,
    // stone, gold, jade.
    cairo_rectangle(cr, -17, -17, 34, 34);
    cairo_set_source_rgb(cr, 0.35, 0.33, 0.28);
    cairo_fill(cr);
    cairo_rectangle(cr, -13, -13, 26, 26);
    setRgb(cr, mix(th.stone, pal::stoneLight, 0.6));
    cairo_fill(cr);
    cairo_rectangle(cr, -7, -7, 14, 14);
    setRgb(cr, pal::gold);
    cairo_fill(cr);
    cairo_rectangle(cr, -4, -4, 8, 8);
    setRgb(cr, pal::jade);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

// Runs before the groove, so whatever still reaches into the channel's place gets painted over.
// Without a track the distance tests are skipped and the whole floor is decorated.
void decorate(Canvas& bg, const std::vector<Pt>& all, uint32_t seed) {
  cairo_t* cr = bg.cr();
  std::vector<Pt> pts;  // every fourth point is close enough for spacing tests
  // The samples come 6 units apart, so the kept ones are about 24 apart.
  for (size_t i = 0; i < all.size(); i += 4) pts.push_back(all[i]);
  Rng rng(seed);
  // Emblems where the floor is open.
  std::vector<Pt> discs;
  for (int tries = 0; tries < 60 && discs.size() < 2; ++tries) {
    const double x = rng.range(150, kW - 150), y = rng.range(130, kH - 130);
    const double r = rng.range(60, 90);
    bool apart = true;
    // Radii stay at or below 90, so two discs with centres more than 200 apart cannot touch.
    for (const Pt& d : discs) apart = apart && std::hypot(d.x - x, d.y - y) > 200;
    // A disc of radius 80 needs its centre more than 135 from the samples. The rim reaches 39 from
    // the track, so roughly 16 units of plain floor remain between them.
    if (apart && (pts.empty() || minDist(pts, x, y) > r + 55)) {
      carvedDisc(cr, x, y, r, 0.9);
      discs.push_back({x, y});
    }
  }
  // Moss tufts and fallen leaves away from the channel.
  for (int k = 0; k < 70; ++k) {
    const double x = rng.range(0, kW), y = rng.range(0, kH);
    // Skipping happens before the size and angle are drawn, so a rejected spot uses fewer random
    // numbers. A changed track therefore also rearranges the leaves and ferns that follow.
    if (!pts.empty() && minDist(pts, x, y) < 60) continue;
    const double r = rng.range(3, 9);
    leaf(cr, x, y, r * 2.2, rng.range(0, 2 * std::numbers::pi),
         mix(hex(0x6b7a2a), hex(0x9a6a2a), rng.next()));
  }
  // Ferns in the corners and along the edges.
  const double spots[][3] = {{0, 0, 0.8},      {kW, 0, 2.4},        {0, kH, -0.8},
                             {kW, kH, -2.4},   {kW / 2.0, 0, 1.57}, {kW / 2.0, kH, -1.57},
                             {0, kH / 2.0, 0}, {kW, kH / 2.0, 3.14}};
  // Each row holds a place and the direction into the picture. With y pointing down, 0.8 from the
  // top left corner aims to the lower right and -1.57 from the bottom edge aims up.
  for (const auto& s : spots) {
    for (int k = 0; k < 3; ++k) {
      const double x = s[0] + rng.range(-60, 60), y = s[1] + rng.range(-40, 40);
      if (!pts.empty() && minDist(pts, x, y) < 75) continue;
      // Spots with the same x reuse the same frond seeds; their size, position and angle come from
      // the running generator and tell them apart.
      fern(cr, x, y, rng.range(40, 70), s[2] + rng.range(-0.4, 0.4),
           seed + k * 13 + static_cast<uint32_t>(s[0]));
    }
  }
}

// Paints over the whole picture, so it belongs after all the drawing that should share the evening
// light. Later strokes would keep their raw colours.
void lighting(cairo_t* cr, uint32_t seed, const Theme& th) {
  Rng rng(seed);
  // Dusk: cool at the top, warm torch light low on one side.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kH);
  cairo_pattern_add_color_stop_rgba(g, 0, pal::duskTop.r, pal::duskTop.g, pal::duskTop.b, 0.22);
  cairo_pattern_add_color_stop_rgba(g, 1, th.tint.r, th.tint.g, th.tint.b, 0.12);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  glow(cr, rng.next() < 0.5 ? 80 : kW - 80, rng.range(100, kH - 100), 420, pal::torch, 0.16);
  glow(cr, kW / 2.0, kH / 2.0, 520, hex(0xffd9a0), 0.08);
  // The vignette is clear up to 200 units from the centre and darkest at 720. A corner lies about
  // 652 away, so it is darkened by about 54 percent.
  cairo_pattern_t* v = cairo_pattern_create_radial(kW / 2.0, kH / 2.0, 200, kW / 2.0, kH / 2.0, 720);
  cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(v, 1, 0.02, 0.01, 0.03, 0.62);
  cairo_set_source(cr, v);
  cairo_paint(cr);
  cairo_pattern_destroy(v);
}

// --- overlays -------------------------------------------------------------

// A noisy blob filling most of a w x h box.
void blobPath(cairo_t* cr, double cx, double cy, double rx, double ry, uint32_t seed, double rough) {
  const int n = 48;
  for (int i = 0; i <= n; ++i) {
    const double a = i * 2 * std::numbers::pi / n;
    // The noise is read along a circle, so the outline meets itself where the angle wraps. Rough
    // 0.35 varies the radius between 0.825 and 1.175 of its base. Equal arguments give an equal
    // outline, which callers use to rebuild the path for each layer.
    const double k = 1 + rough * (fbm(std::cos(a) * 1.5 + 3, std::sin(a) * 1.5 + 7, 3, seed) - 0.5);
    const double x = cx + std::cos(a) * rx * k, y = cy + std::sin(a) * ry * k;
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

void shadeBlob(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // The light's centre is moved to the upper left, matching the other bevels. The fill consumes
  // the caller's path.
  cairo_pattern_t* g =
      cairo_pattern_create_radial(cx - rx * 0.35, cy - ry * 0.4, 0, cx, cy, std::max(rx, ry) * 1.2);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.95, 0.8, 0.3);
  cairo_pattern_add_color_stop_rgba(g, 0.5, 0, 0, 0, 0.0);
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.55);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void drawRock(Canvas& c, uint32_t seed, const Theme& th) {
  cairo_t* cr = c.cr();
  const double w = c.w(), h = c.h();
  Rng rng(seed);
  const int n = 3;
  for (int k = 0; k < n; ++k) {
    // Three boulders at 0.3, 0.5 and 0.7 of the width, each with a small jitter. Later ones
    // overlap earlier ones, shadow included.
    const double cx = w * (0.3 + 0.4 * k / (n - 1.0)) + rng.range(-8, 8);
    const double cy = h * 0.5 + rng.range(-h * 0.08, h * 0.08);
    const double rx = w * rng.range(0.26, 0.36), ry = h * rng.range(0.34, 0.44);
    blobPath(cr, cx + 4, cy + 7, rx, ry, seed + k, 0.35);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    // The same seed as the shadow, so shadow, stone, shading and outline follow one contour. Each
    // fill or stroke consumes the path, hence the repeats.
    blobPath(cr, cx, cy, rx, ry, seed + k, 0.35);
    fillStone(cr, c.w(), c.h(), seed + 50 + k, mix(th.stone, pal::stoneLight, 0.25), th.moss + 0.2);
    blobPath(cr, cx, cy, rx, ry, seed + k, 0.35);
    shadeBlob(cr, cx, cy, rx, ry);
    blobPath(cr, cx, cy, rx, ry, seed + k, 0.35);
    cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.7);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  for (int k = 0; k < 5; ++k)
    fern(cr, rng.range(w * 0.1, w * 0.9), h * rng.range(0.7, 0.9), h * 0.22,
         -std::numbers::pi / 2 + rng.range(-0.6, 0.6), seed + 90 + k);
}

void drawFoliage(Canvas& c, uint32_t seed) {
  cairo_t* cr = c.cr();
  const double w = c.w(), h = c.h();
  Rng rng(seed);
  // Dark undergrowth first, then layers of lighter leaves.
  blobPath(cr, w / 2, h / 2, w * 0.42, h * 0.40, seed, 0.5);
  cairo_set_source_rgba(cr, 0.05, 0.12, 0.04, 0.95);
  cairo_fill(cr);
  // Leaves stay inside the picture: a cut edge would show as a straight line.
  const double len = std::min(w, h) * 0.22;
  for (int layer = 0; layer < 3; ++layer) {
    // Grows with the area so the cover stays equally dense: 150 by 100 gives 10 + 10 = 20 leaves
    // per layer. The constant keeps small pictures from looking bare.
    const int count = static_cast<int>(w * h / 1500) + 10;
    for (int k = 0; k < count; ++k) {
      const double a = rng.range(0, 2 * std::numbers::pi);
      // The square root spreads the leaves evenly over the disc; a plain random radius would crowd
      // the middle. Upper layers shrink from 0.26 to 0.20 and 0.14, so the dark lower leaves stay
      // visible around them.
      const double rr = std::sqrt(rng.next()) * (0.26 - layer * 0.06);
      const double x = w / 2 + std::cos(a) * w * rr, y = h / 2 + std::sin(a) * h * rr;
      Rgb col = mix(scale(pal::leaf, 0.6 + layer * 0.25), hex(0x7aa83a), rng.next() * 0.35 * layer);
      // Points roughly away from the centre, up to half a radian off, so the clump opens outward.
      leaf(cr, x, y, len * rng.range(0.6, 1.0), a + rng.range(-0.5, 0.5), col);
    }
  }
  // A few flowers catch the torchlight.
  for (int k = 0; k < 4; ++k) {
    const double x = w * rng.range(0.25, 0.75), y = h * rng.range(0.25, 0.75);
    for (int p = 0; p < 5; ++p) leaf(cr, x, y, 7, p * 2 * std::numbers::pi / 5, hex(0xe0603a));
    cairo_arc(cr, x, y, 2.5, 0, 2 * std::numbers::pi);
    setRgb(cr, pal::gold);
    cairo_fill(cr);
  }
}

// The track's direction under an overlay, from its points in the picture's
// own coordinates; false if the track does not pass under it.
bool directionUnder(const std::vector<Pt>& local, double w, double h, double* dx, double* dy) {
  // Adds up the track's steps inside the picture, so longer steps count for more. The outputs are
  // left unset when it returns false.
  double sx = 0, sy = 0;
  for (size_t i = 1; i < local.size(); ++i) {
    const Pt& p = local[i];
    if (p.x < 0 || p.y < 0 || p.x > w || p.y > h) continue;
    // Without folding, two lanes running in opposite directions would cancel out: (6, 0) and (-6,
    // 0) both count as (6, 0) here.
    double ex = p.x - local[i - 1].x, ey = p.y - local[i - 1].y;
    // Direction without sign: fold onto one half-plane.
    if (ex < 0 || (ex == 0 && ey < 0)) ex = -ex, ey = -ey;
    sx += ex;
    sy += ey;
  }
  const double l = std::hypot(sx, sy);
  if (l < 1e-6) return false;
  *dx = sx / l;
  *dy = sy / l;
  return true;
}

void drawBridge(Canvas& c, uint32_t seed, const Theme& th, const std::vector<Pt>& local) {
  cairo_t* cr = c.cr();
  const double w = c.w(), h = c.h();
  // The walkway crosses the channel: its parapets run across the track.
  double tx, ty;
  // A mostly vertical track gets a walkway running left to right. If no track passes below, the
  // longer side decides, and tx and ty are not read.
  const bool across = directionUnder(local, w, h, &tx, &ty) ? std::abs(ty) > std::abs(tx) : w >= h;
  // The margin leaves room for the slab's shadow, which reaches 2 units right and 5 down.
  const double m = 6;
  // Deck.
  stoneSlab(cr, m, m, w - 2 * m, h - 2 * m, 10, seed, mix(th.stone, pal::stoneLight, 0.3), th.moss * 0.6,
            c.w(), c.h());
  // Deck joints across the span.
  const int n = static_cast<int>((across ? w : h) / 34);
  // The joints start at 1 and stop before n, so they fall between the ends: a length of 200 gives
  // n = 5 and four joints. Shorter than 68 there are none.
  for (int k = 1; k < n; ++k) {
    const double t = k / static_cast<double>(n);
    if (across) {
      // The joints begin 14 units in, and the parapets drawn next are 16 thick, so these cover the
      // line ends.
      cairo_move_to(cr, m + (w - 2 * m) * t, m + 14);
      cairo_line_to(cr, m + (w - 2 * m) * t, h - m - 14);
    } else {
      cairo_move_to(cr, m + 14, m + (h - 2 * m) * t);
      cairo_line_to(cr, w - m - 14, m + (h - 2 * m) * t);
    }
    cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.45);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  // Parapets along both long edges, with gold studs.
  for (int side = 0; side < 2; ++side) {
    double x, y, pw, ph;
    if (across) {
      x = m;
      y = side ? h - m - 16 : m;
      pw = w - 2 * m;
      ph = 16;
    } else {
      x = side ? w - m - 16 : m;
      y = m;
      pw = 16;
      ph = h - 2 * m;
    }
    stoneSlab(cr, x, y, pw, ph, 5, seed + 7 + side, mix(th.stone, pal::stoneLight, 0.5), 0.3, c.w(), c.h());
    // A parapet 188 long gives 4 gaps and therefore 5 studs, spread over 168 units and so 42
    // apart.
    const int studs = static_cast<int>((across ? pw : ph) / 40);
    for (int k = 0; k <= studs; ++k) {
      // A parapet shorter than 40 has no gap to divide by and gets one stud in its middle.
      const double t = studs ? k / static_cast<double>(studs) : 0.5;
      const double sx = across ? x + 10 + (pw - 20) * t : x + pw / 2;
      const double sy = across ? y + ph / 2 : y + 10 + (ph - 20) * t;
      cairo_arc(cr, sx, sy, 3.2, 0, 2 * std::numbers::pi);
      setRgb(cr, pal::gold);
      cairo_fill(cr);
    }
  }
  // Vines draped over the edge.
  Rng rng(seed);
  for (int k = 0; k < 3; ++k) {
    if (across)
      vine(cr, rng.range(w * 0.15, w * 0.85), m, h * 0.6, seed + k, 0.8);
    else
      vine(cr, rng.range(w * 0.2, w * 0.8), rng.range(h * 0.05, h * 0.4), h * 0.3, seed + k, 0.8);
  }
}

void drawTunnel(Canvas& c, uint32_t seed, const Theme& th, const std::vector<Pt>& local, Pt origin) {
  cairo_t* cr = c.cr();
  const double w = c.w(), h = c.h();
  // A mound of rock over the channel.
  blobPath(cr, w / 2 + 3, h / 2 + 5, w * 0.47, h * 0.46, seed, 0.22);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  // The outline is rebuilt with the shadow's seed, so mound and shadow have the same shape.
  blobPath(cr, w / 2, h / 2, w * 0.47, h * 0.46, seed, 0.22);
  fillStone(cr, c.w(), c.h(), seed + 3, scale(th.stone, 0.9), th.moss + 0.25);
  blobPath(cr, w / 2, h / 2, w * 0.47, h * 0.46, seed, 0.22);
  shadeBlob(cr, w / 2, h / 2, w * 0.47, h * 0.46);
  // The mouth: where the track comes out from under the mound, facing along it.
  auto inBlob = [&](const Pt& p) {
    // The test ellipse is smaller than the mound. Roughness 0.22 can pull the outline in to 0.89
    // of 0.47 w, about 0.418 w, which is still outside 0.40 w. The mouth therefore sits on stone.
    const double ex = (p.x - w / 2) / (w * 0.40), ey = (p.y - h / 2) / (h * 0.39);
    return ex * ex + ey * ey <= 1;
  };
  bool found = false;
  // Kept when the track does not leave the ellipse: an opening below the middle, facing down. Its
  // direction already has length 1, so the division below holds.
  Pt mouth{w / 2, h * 0.62};
  double dx = 0, dy = 1;
  // The first place, along the direction of travel, where the track comes
  // out from under the mound: the chain rolls out of the tunnel there.
  for (size_t i = 1; i < local.size(); ++i) {
    // Wants a step from inside to outside. Sample order is the direction of travel, so an entry
    // into the mound does not match.
    if (!inBlob(local[i - 1]) || inBlob(local[i])) continue;
    mouth = local[i - 1];
    dx = local[i].x - local[i - 1].x;
    dy = local[i].y - local[i - 1].y;
    found = true;
    break;
  }
  (void)origin;
  // The two samples lie on different sides of the ellipse, so they differ and the length is above
  // zero.
  const double l = std::hypot(dx, dy);
  dx /= l;
  dy /= l;
  const double ang = std::atan2(dy, dx);
  const double r = 31;  // the opening: a ball and its rim pass through
  cairo_save(cr);
  cairo_translate(cr, mouth.x, mouth.y);
  // From here +x points along the track out of the mound, so the arch is drawn once for every
  // direction.
  cairo_rotate(cr, ang);
  // Arch ring of carved blocks, open toward +x (out of the tunnel).
  for (int k = 0; k < 7; ++k) {
    // Seven blocks share the half circle behind the mouth. The 0.05 radians left out of each make
    // a joint about 1.6 units wide at the inner edge.
    const double a0 = std::numbers::pi / 2 + k * std::numbers::pi / 7, a1 = a0 + std::numbers::pi / 7 - 0.05;
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, r + 13, a0, a1);
    // Runs along the outer arc and back along the inner one, so closing the path gives one curved
    // block.
    cairo_arc_negative(cr, 0, 0, r, a1, a0);
    cairo_close_path(cr);
    setRgb(cr, mix(th.stone, pal::stoneLight, 0.6));
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.8);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  // The dark inside.
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
  // Closing joins the arc's ends with a straight line through the centre, the flat front of the
  // opening.
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, -r, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.12, 0.1, 0.07);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.0, 0.0, 0.0);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // At 38 from the centre, in the middle of the ring between 31 and 44, it serves as the keystone.
  gem(cr, -r - 7, 0, 4.5, pal::jade);
  cairo_restore(cr);
  (void)found;
  // Moss and leaves on top, away from the mouth.
  Rng rng(seed);
  for (int k = 0; k < 6; ++k) {
    const double fx = rng.range(w * 0.15, w * 0.85), fy = rng.range(h * 0.15, h * 0.85);
    // Ferns within 53 units of the mouth are dropped, since they are drawn last and would cover
    // the arch.
    if (std::hypot(fx - mouth.x, fy - mouth.y) < r + 22) continue;
    fern(cr, fx, fy, std::min(w, h) * 0.18, rng.range(0, 2 * std::numbers::pi), seed + 40 + k);
  }
}

// A copy of a picture as its PNG file holds it (colour stored straight, then
// premultiplied again), read back from memory.
cairo_surface_t* asFromPng(cairo_surface_t* s) {
  // The string has to live until the read is finished, as the reader holds a reference to it. That
  // is the case here, because the surface is complete before the function returns. The caller owns
  // the surface and must destroy it.
  const std::string png = pngBytes(s);
  struct Reader {
    const std::string& bytes;
    size_t at = 0;
  } reader{png};
  auto read = [](void* in, unsigned char* data, unsigned int n) {
    auto* r = static_cast<Reader*>(in);
    // Refuses to read past the end. Cairo then returns a surface in an error state instead of a
    // picture.
    if (r->bytes.size() - r->at < n) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->at, n);
    r->at += n;
    return CAIRO_STATUS_SUCCESS;
  };
  return cairo_image_surface_create_from_png_stream(read, &reader);
}

// Anchor edges of an overlay that sits against the picture's border get
// leaves growing from that border, so the clump reads as jungle spilling in.
// Returns the overlay as its PNG holds it, for the thumbnail: the browser's
// set keeps it as WebP, which cairo does not read back.
cairo_surface_t* makeOverlay(const OverlaySpec& o, const Theme& th, const std::vector<Pt>& pts) {
  // The design size is rounded to whole pixels and kept at 8 or more, so a missing or tiny size
  // still gives a canvas that can be drawn on.
  const int w = std::max(8, static_cast<int>(std::lround(o.w)));
  const int h = std::max(8, static_cast<int>(std::lround(o.h)));
  Canvas c(w, h);
  // Level 3 with k = 2 gives 302. The seeds stay distinct as long as k is below 100.
  const uint32_t seed = static_cast<uint32_t>(o.level * 100 + o.k);
  std::vector<Pt> local;
  // Moves the track into the overlay's own pixels, which is what the bridge and the tunnel compare
  // with their width and height.
  for (const Pt& p : pts) local.push_back({p.x - o.x, p.y - o.y});
  // The kind picks the painter; a kind that matches none of the three names is drawn as foliage.
  if (o.kind == "bridge")
    drawBridge(c, seed, th, local);
  else if (o.kind == "tunnel")
    drawTunnel(c, seed, th, local, {o.x, o.y});
  else if (o.kind == "rock")
    drawRock(c, seed, th);
  else
    drawFoliage(c, seed);
  char name[64];
  std::snprintf(name, sizeof name, "assets/images/x2/top-%d-%d.png", o.level, o.k);
  savePicture(c.surface(), outPath(name));
  return asFromPng(c.surface());
}

void thumbnail(Canvas& bg, int level) {
  const int TW = 268, TH = 180, R = 18;
  Canvas t(TW, TH);
  cairo_t* cr = t.cr();
  roundedRect(cr, 0, 0, TW, TH, R);
  // The state is saved so the clip and the scaling can be undone: the frame below is drawn in
  // thumbnail pixels. The clip leaves the corners transparent.
  cairo_save(cr);
  cairo_clip(cr);
  // The play field (background pixels 88..1048) fills the picture.
  const double s = static_cast<double>(TH) / kH;
  cairo_translate(cr, (TW - 960 * s) / 2, 0);
  cairo_scale(cr, s, s);
  cairo_set_source_surface(cr, bg.surface(), -kTrackDX, 0);
  // The picture shrinks to less than a third, where a plain nearest pick would drop thin lines.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  // Frame: carved stone edge with gold trim.
  roundedRect(cr, 3, 3, TW - 6, TH - 6, R - 2);
  cairo_set_source_rgba(cr, 0.25, 0.22, 0.16, 1);
  // Centred 3 units in with a width of 6, the stroke reaches exactly to the picture's edge.
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  goldFrame(cr, 5.5, 5.5, TW - 11, TH - 11, R - 4, 2.5);
  // Level number on a stone badge.
  cairo_arc(cr, 30, 30, 20, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 0.12, 0.1, 0.07, 0.85);
  cairo_fill_preserve(cr);
  setRgb(cr, pal::gold);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  carvedText(cr, std::to_string(level), 30, 30, 20);
  char name[64];
  std::snprintf(name, sizeof name, "assets/images/x2/th%04d.png", level);
  savePicture(t.surface(), outPath(name));
}

}  // namespace

void makeLevel(int level, const std::string& mapsDir, const std::vector<OverlaySpec>& overlays) {
  const Theme th = themeFor(level);
  // Levels lie 7919 apart while the steps below add small offsets, so no two levels or steps work
  // from the same stream.
  const uint32_t seed = static_cast<uint32_t>(level) * 7919u;
  Canvas bg(kW, kH);
  paintStoneTexture(bg, seed, th.stone, th.moss, 1.0);
  flagstones(bg.cr(), seed + 1);
  Track track;
  std::string why;
  std::vector<Pt> pts;
  // An unreadable track is reported but does not stop the run; the level still gets a floor, its
  // light and a thumbnail.
  if (readTrack(mapsDir, level, track, &why)) {
    // The shift happens once here, so pts is in background pixels: a track x of 100 becomes 188.
    // groove works from the track itself and applies the same shift when tracing.
    for (const Pt& p : sampleTrack(track, 6)) pts.push_back({p.x + kTrackDX, p.y});
  } else {
    std::cerr << "mv-assetgen: level " << level << ": " << why << "; background drawn without its track\n";
  }
  decorate(bg, pts, seed + 2);
  if (!track.empty()) {
    // The order matters: the entrance and the pit are laid over the channel's two ends and hide
    // its round caps.
    groove(bg, track, seed + 3, th);
    trackStart(bg.cr(), pts, seed + 4, th);
    vortexPit(bg.cr(), pts.back().x, pts.back().y, seed + 5, th);
  }
  lighting(bg.cr(), seed + 6, th);
  char name[64];
  std::snprintf(name, sizeof name, "assets/images/x2/stage%04d.jpg", level);
  // Saved before the overlays are drawn, so the background file does not contain them. The quality
  // may be lowered by the encoding's cap.
  saveJpg(bg.surface(), outPath(name), 90);
  // The thumbnail shows the overlays in place too.
  Canvas withTops(kW, kH);
  // Works on a copy, so the overlays go on top of the finished, lit background without changing
  // it.
  cairo_set_source_surface(withTops.cr(), bg.surface(), 0, 0);
  cairo_paint(withTops.cr());
  for (const OverlaySpec& o : overlays) {
    if (o.level != level) continue;
    // Writes the overlay's file as well as returning its picture, so this loop produces the files
    // even though its result goes into the thumbnail. Later entries in the list lie on top.
    cairo_surface_t* s = makeOverlay(o, th, pts);
    cairo_set_source_surface(withTops.cr(), s, o.x, o.y);
    cairo_paint(withTops.cr());
    // The surface belongs to this loop. Cairo's source pattern keeps its own reference, so
    // destroying it here is fine.
    cairo_surface_destroy(s);
  }
  thumbnail(withTops, level);
}

// Uses the same size, frame and file name pattern as thumbnail, so n must differ from the levels
// drawn there, or one picture overwrites the other.
void makeComingSoonThumb(int n) {
  const int TW = 268, TH = 180, R = 18;
  Canvas t(TW, TH);
  cairo_t* cr = t.cr();
  roundedRect(cr, 0, 0, TW, TH, R);
  fillStone(cr, TW, TH, 5000u + static_cast<uint32_t>(n), scale(pal::stone, 0.8), 0.6, 0.6);
  cairo_save(cr);
  // fillStone consumed the first rounded rectangle, so it is built again as the clip. The clip
  // holds back the vines, which start above the picture.
  roundedRect(cr, 0, 0, TW, TH, R);
  cairo_clip(cr);
  cairo_pattern_t* v = cairo_pattern_create_radial(TW / 2.0, TH / 2.0, 40, TW / 2.0, TH / 2.0, 170);
  cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.6);
  cairo_set_source(cr, v);
  cairo_paint(cr);
  cairo_pattern_destroy(v);
  carvedDisc(cr, TW / 2.0, TH / 2.0, 70, 0.6);
  vine(cr, 30, -5, 110, 600u + static_cast<uint32_t>(n), 0.8);
  vine(cr, TW - 40, -5, 80, 700u + static_cast<uint32_t>(n), 0.8);
  // Lifts the clip before the lettering and the frame, which are drawn over the vines and the
  // vignette.
  cairo_restore(cr);
  carvedText(cr, "COMING", TW / 2.0, TH / 2.0 - 18, 30);
  carvedText(cr, "SOON", TW / 2.0, TH / 2.0 + 22, 30);
  roundedRect(cr, 3, 3, TW - 6, TH - 6, R - 2);
  cairo_set_source_rgba(cr, 0.25, 0.22, 0.16, 1);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  goldFrame(cr, 5.5, 5.5, TW - 11, TH - 11, R - 4, 2.5);
  char name[64];
  std::snprintf(name, sizeof name, "assets/images/x2/th%04d.png", n);
  savePicture(t.surface(), outPath(name));
}

namespace {

void jungleSilhouette(cairo_t* cr, double baseY, double height, Rgb c, uint32_t seed) {
  // Starts and ends at the bottom corners, so the closed shape fills everything below the ridge.
  cairo_move_to(cr, 0, kH);
  // The width is a multiple of 4, so the last point falls exactly on the right edge.
  for (int x = 0; x <= kW; x += 4) {
    const double n = fbm(x * 0.006, 0.5, 4, seed);
    const double bumps = std::abs(std::sin(x * 0.021 + n * 5)) * 0.35;
    // Noise and bumps add up to at most 1.15 of the height. With a base of 384 and a height of 120
    // the ridge stays below y = 246.
    cairo_line_to(cr, x, baseY - height * (n * 0.8 + bumps));
  }
  cairo_line_to(cr, kW, kH);
  cairo_close_path(cr);
  setRgb(cr, c);
  cairo_fill(cr);
}

void duskSky(Canvas& c) {
  cairo_t* cr = c.cr();
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kH);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.10, 0.06, 0.20);
  cairo_pattern_add_color_stop_rgb(g, 0.35, 0.35, 0.16, 0.34);
  cairo_pattern_add_color_stop_rgb(g, 0.6, 0.85, 0.42, 0.26);
  // The same colour at 0.75 and 1 keeps the sky even below the horizon.
  cairo_pattern_add_color_stop_rgb(g, 0.75, 0.98, 0.70, 0.38);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.98, 0.70, 0.38);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  Rng rng(77);
  for (int k = 0; k < 90; ++k) {
    const double x = rng.range(0, kW), y = rng.range(0, kH * 0.35);
    cairo_arc(cr, x, y, rng.range(0.5, 1.4), 0, 2 * std::numbers::pi);
    // Stars fade toward the lower end of their band at y = 224; one at 112 has half its drawn
    // opacity.
    cairo_set_source_rgba(cr, 1, 0.95, 0.85, rng.range(0.3, 0.8) * (1 - y / (kH * 0.35)));
    cairo_fill(cr);
  }
  glow(cr, kW * 0.5, kH * 0.62, 380, hex(0xffb060), 0.35);
}

// A stepped temple with a glowing doorway, centred at x, base at y.
void temple(cairo_t* cr, double x, double y, double scaleF, double haze) {
  const int steps = 6;
  const double baseW = 620 * scaleF, stepH = 38 * scaleF;
  for (int s = 0; s < steps; ++s) {
    // Each step is 13 percent of the base width narrower, from 620 down to 217 at scale 1.
    const double w = baseW * (1 - s * 0.13);
    const double top = y - (s + 1) * stepH;
    // One unit taller than the step, so rounding leaves no gap to the step below.
    cairo_rectangle(cr, x - w / 2, top, w, stepH + 1);
    fillStone(cr, kW, kH, 300u + static_cast<uint32_t>(s), mix(pal::stone, hex(0x6a4a5a), haze),
              0.5 - haze * 0.3, 1.5);
    cairo_rectangle(cr, x - w / 2, top, w, 4 * scaleF);
    cairo_set_source_rgba(cr, 1, 0.8, 0.55, 0.35 * (1 - haze));
    cairo_fill(cr);
    cairo_rectangle(cr, x - w / 2, top + stepH - 5 * scaleF, w, 5 * scaleF);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
  }
  // Stair up the middle.
  const double sw = 90 * scaleF;
  cairo_rectangle(cr, x - sw / 2, y - steps * stepH, sw, steps * stepH);
  cairo_set_source_rgba(cr, 0.1, 0.07, 0.08, 0.25);
  cairo_fill(cr);
  for (int k = 0; k < steps * 4; ++k) {
    const double yy = y - k * stepH / 4;
    cairo_move_to(cr, x - sw / 2, yy);
    cairo_line_to(cr, x + sw / 2, yy);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // Shrine with the vortex door.
  const double top = y - steps * stepH;
  const double shW = 170 * scaleF, shH = 110 * scaleF;
  cairo_rectangle(cr, x - shW / 2, top - shH, shW, shH);
  fillStone(cr, kW, kH, 333, mix(pal::stone, hex(0x6a4a5a), haze), 0.4, 1.5);
  cairo_rectangle(cr, x - shW / 2 - 12 * scaleF, top - shH - 16 * scaleF, shW + 24 * scaleF, 18 * scaleF);
  fillStone(cr, kW, kH, 334, mix(pal::stoneLight, hex(0x6a4a5a), haze), 0.3, 1.5);
  const double dw = 70 * scaleF, dh = 80 * scaleF;
  cairo_move_to(cr, x - dw / 2, top);
  // The sides rise to where the half circle starts: 80 high less a radius of 35 gives 45, and the
  // arch adds the rest.
  cairo_line_to(cr, x - dw / 2, top - dh + dw / 2);
  cairo_arc(cr, x, top - dh + dw / 2, dw / 2, std::numbers::pi, 2 * std::numbers::pi);
  cairo_line_to(cr, x + dw / 2, top);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(x, top - dh * 0.45, 0, x, top - dh * 0.45, dw);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.75, 1.0, 0.85);
  cairo_pattern_add_color_stop_rgb(g, 0.4, 0.2, 0.7, 0.55);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.04, 0.15, 0.12);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Comes last so the light spills over the shrine around the door.
  glow(cr, x, top - dh * 0.45, 160 * scaleF, pal::jade, 0.35);
}

void torch(cairo_t* cr, double x, double y) {
  // y is the rim of the bowl: the post hangs 60 below it and the flame rises 42 above.
  cairo_rectangle(cr, x - 5, y, 10, 60);
  cairo_set_source_rgb(cr, 0.25, 0.16, 0.08);
  cairo_fill(cr);
  cairo_move_to(cr, x - 14, y);
  cairo_line_to(cr, x + 14, y);
  cairo_line_to(cr, x + 8, y + 14);
  cairo_line_to(cr, x - 8, y + 14);
  cairo_close_path(cr);
  setRgb(cr, pal::goldDark);
  cairo_fill(cr);
  // Drawn after the post and bowl, which it lights, but before the flame, whose colours it would
  // wash out.
  glow(cr, x, y - 16, 150, pal::torch, 0.45);
  cairo_move_to(cr, x - 11, y);
  cairo_curve_to(cr, x - 14, y - 18, x - 2, y - 26, x, y - 42);
  cairo_curve_to(cr, x + 4, y - 26, x + 14, y - 18, x + 11, y);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y - 42, 0, y);
  cairo_pattern_add_color_stop_rgb(g, 0, 1, 0.9, 0.4);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.95, 0.35, 0.05);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_move_to(cr, x - 5, y);
  cairo_curve_to(cr, x - 6, y - 10, x - 1, y - 14, x, y - 24);
  cairo_curve_to(cr, x + 2, y - 14, x + 6, y - 10, x + 5, y);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1, 1, 0.8);
  cairo_fill(cr);
}

void frameLeaves(cairo_t* cr, uint32_t seed) {
  Rng rng(seed);
  // Vines hang at the sides, clear of the title in the middle.
  for (int k = 0; k < 8; ++k) {
    // The first four fall within 200 units of the left border, the others mirror them at the
    // right. They start above the picture, so no loose upper ends show.
    const double x = k < 4 ? rng.range(20, 200) : rng.range(kW - 200, kW - 20);
    vine(cr, x, -10, rng.range(120, 300), seed + k, 1.3);
  }
  const double corners[][3] = {
      {-10, kH + 10, -0.7}, {kW + 10, kH + 10, -2.4}, {-10, -10, 0.7}, {kW + 10, -10, 2.4}};
  // The ferns grow from just outside each corner toward the middle, so their bases stay mostly
  // hidden.
  for (const auto& c : corners)
    for (int k = 0; k < 4; ++k)
      fern(cr, c[0] + rng.range(-20, 20), c[1] + rng.range(-20, 20), rng.range(110, 170),
           c[2] + rng.range(-0.5, 0.5), seed + 50 + k);
}

}  // namespace

void makeMenuBackground() {
  Canvas bg(kW, kH);
  cairo_t* cr = bg.cr();
  duskSky(bg);
  // Works from far to near: sky, distant trees, temple, near trees, plaza. The near ridge has its
  // base at y = 608, below the plaza's top at about 550, so just its upper part stays visible.
  jungleSilhouette(cr, kH * 0.60, 120, hex(0x3a2440), 11);
  temple(cr, kW / 2.0, kH * 0.86, 1.0, 0.0);
  jungleSilhouette(cr, kH * 0.95, 90, hex(0x14200f), 12);
  // Plaza in front of the temple.
  cairo_rectangle(cr, 0, kH * 0.86, kW, kH * 0.14);
  fillStone(cr, kW, kH, 400, scale(pal::stone, 0.8), 0.6, 1.0);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, kH * 0.86, 0, kH);
  cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.1);
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.6);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, kH * 0.86, kW, kH * 0.14);
  // Darkens the plaza toward the bottom edge, on a second rectangle because the stone fill used up
  // the first.
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  torch(cr, kW / 2.0 - 360, kH * 0.72);
  torch(cr, kW / 2.0 + 360, kH * 0.72);
  frameLeaves(cr, 21);
  // Title.
  glow(cr, kW / 2.0, 96, 330, hex(0xffc060), 0.25);
  carvedText(cr, "MARBLE VORTEX", kW / 2.0, 96, 86);
  plainText(cr, "~ THE LOST TEMPLE ~", kW / 2.0, 160, 22, hex(0xffe3a0), 0.85);
  saveJpg(bg.surface(), outPath("assets/images/x2/mainMenuBG.jpg"), 90);
}

void makeSelectorBackground() {
  Canvas bg(kW, kH);
  cairo_t* cr = bg.cr();
  paintStoneTexture(bg, 900, scale(pal::stone, 0.85), 0.55, 1.0);
  // Wall of large blocks.
  Rng rng(901);
  // Eight rows of 86 reach 688 and so cover the height of 640.
  for (int row = 0; row < 8; ++row) {
    const double y = row * 86.0;
    // Odd rows start 70 units further left, so the joints do not continue straight from row to
    // row.
    double x = (row % 2) ? -70 : 0;
    while (x < kW) {
      const double w = rng.range(150, 210);
      cairo_rectangle(cr, x, y, w, 86);
      cairo_set_source_rgba(cr, 0.05, 0.04, 0.02, 0.5);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
      x += w;
    }
  }
  // Recessed panel behind the thumbnails.
  roundedRect(cr, 110, 128, kW - 220, 436, 26);
  cairo_set_source_rgba(cr, 0.05, 0.04, 0.03, 0.55);
  cairo_fill(cr);
  goldFrame(cr, 110, 128, kW - 220, 436, 26, 4);
  torch(cr, 56, 300);
  torch(cr, kW - 56, 300);
  frameLeaves(cr, 31);
  // Drawn after the torches and leaves so it dims the edges as a whole. The title's glow and
  // letters follow and keep their full brightness.
  cairo_pattern_t* v = cairo_pattern_create_radial(kW / 2.0, kH / 2.0, 250, kW / 2.0, kH / 2.0, 720);
  cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(v, 1, 0.02, 0.01, 0.03, 0.6);
  cairo_set_source(cr, v);
  cairo_paint(cr);
  cairo_pattern_destroy(v);
  glow(cr, kW / 2.0, 64, 260, hex(0xffc060), 0.2);
  carvedText(cr, "CHOOSE A STAGE", kW / 2.0, 64, 54);
  saveJpg(bg.surface(), outPath("assets/images/x2/stageSelector.jpg"), 90);
}

}  // namespace ag
