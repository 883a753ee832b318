/*
 * Draws the game's buttons, panels, titles and small play-screen pictures with cairo and saves
 * them as PNG files. The public functions give each picture its own Canvas, paint it from back to
 * front with the helpers here and those of Paint.h, and hand it to save. Button pictures come in
 * numbered states: 1 to 3 are the same button drawn up, lit and pressed, and 4, where a set has
 * it, is a flat shape from roundHit or tabletHit. Icons go through iconPath, which only builds an
 * outline, and drawIcon, which paints it. The functions share nothing here but the constant folder
 * name, which matters because main runs them on several threads at once. Sizes, positions and
 * seeds are fixed numbers, so a change to a canvas size usually means moving the coordinates drawn
 * on it too.
 */
#include "tools/assetgen/Widgets.h"

#include <cstdio>
#include <numbers>
#include <string>

#include "tools/assetgen/Atlas.h"
#include "tools/assetgen/Paint.h"

namespace ag {
namespace {

// Names given to save are relative to this folder and must bring their own extension.
const std::string kImg = "assets/images/x2/";

void save(Canvas& c, const std::string& name) { savePicture(c.surface(), outPath(kImg + name)); }

// Icon shapes, drawn in a box of half-size s around (x, y). Each adds a path
// (or fills directly where it needs more than one colour).
void iconPath(cairo_t* cr, const std::string& icon, double x, double y, double s) {
  // The branches add to the current path and leave the painting to the caller, so the path should
  // be empty on entry. An unknown name adds nothing and gives no error: the button then simply has
  // no icon. Coordinates run from about -0.76 to 0.76 with y pointing down, so negative y is the
  // top.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, s, s);
  if (icon == "play" || icon == "back") {
    cairo_move_to(cr, -0.45, -0.62);
    cairo_line_to(cr, 0.65, 0);
    cairo_line_to(cr, -0.45, 0.62);
    cairo_close_path(cr);
  } else if (icon == "next") {
    // The triangles span x -0.65 to 0 and -0.1 to 0.55, overlapping a little; the bar after them
    // starts at 0.6, just clear of the second tip.
    for (int k = 0; k < 2; ++k) {
      const double o = k * 0.55 - 0.5;
      cairo_move_to(cr, o - 0.15, -0.55);
      cairo_line_to(cr, o + 0.5, 0);
      cairo_line_to(cr, o - 0.15, 0.55);
      cairo_close_path(cr);
    }
    cairo_rectangle(cr, 0.6, -0.55, 0.16, 1.1);
  } else if (icon == "home") {
    cairo_move_to(cr, 0, -0.72);
    cairo_line_to(cr, 0.72, -0.05);
    cairo_line_to(cr, 0.5, -0.05);
    cairo_line_to(cr, 0.5, 0.62);
    cairo_line_to(cr, 0.14, 0.62);
    cairo_line_to(cr, 0.14, 0.2);
    cairo_line_to(cr, -0.14, 0.2);
    cairo_line_to(cr, -0.14, 0.62);
    cairo_line_to(cr, -0.5, 0.62);
    cairo_line_to(cr, -0.5, -0.05);
    cairo_line_to(cr, -0.72, -0.05);
    cairo_close_path(cr);
  } else if (icon == "list") {
    // Cells of 0.36 at a step of 0.46 leave gaps of 0.1, and the grid ends at -0.64 + 0.92 + 0.36
    // = 0.64, so it is centred.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) roundedRect(cr, -0.64 + c * 0.46, -0.64 + r * 0.46, 0.36, 0.36, 0.08);
  } else if (icon == "music" || icon == "mute_music") {
    // Two beamed notes.
    cairo_new_sub_path(cr);
    // The inner save and scale stretch a circle into an oval note head, 0.2375 by 0.19 in
    // half-axes. Restoring before the next shape keeps the stretch from reaching the stems.
    cairo_save(cr);
    cairo_translate(cr, -0.38, 0.42);
    cairo_scale(cr, 1.25, 1);
    cairo_arc(cr, 0, 0, 0.19, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    // cairo_arc draws a line from the current point to its start, so without a new sub-path the
    // two heads would be joined by a stray edge.
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 0.38, 0.28);
    cairo_scale(cr, 1.25, 1);
    cairo_arc(cr, 0, 0, 0.19, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    // Each stem ends 0.01 below the centre of its head, at 0.43 and 0.29, and its top is where the
    // sloping beam begins or ends. Heads, stems and beam all run the same way round, so their
    // overlaps stay filled.
    cairo_rectangle(cr, -0.2, -0.55, 0.11, 0.98);
    cairo_rectangle(cr, 0.56, -0.69, 0.11, 0.98);
    cairo_move_to(cr, -0.2, -0.55);
    cairo_line_to(cr, 0.67, -0.69);
    cairo_line_to(cr, 0.67, -0.45);
    cairo_line_to(cr, -0.2, -0.31);
    cairo_close_path(cr);
  } else if (icon == "snd" || icon == "mute_snd") {
    cairo_move_to(cr, -0.7, -0.22);
    cairo_line_to(cr, -0.4, -0.22);
    cairo_line_to(cr, -0.02, -0.58);
    cairo_line_to(cr, -0.02, 0.58);
    cairo_line_to(cr, -0.4, 0.22);
    cairo_line_to(cr, -0.7, 0.22);
    cairo_close_path(cr);
    if (icon == "snd") {
      // The sound waves are closed bands, not strokes, because the caller fills the path: out
      // along the larger radius, back along the smaller. The radii are 0.3 to 0.4 and 0.6 to 0.7,
      // over 0.8 radians to either side of the x axis.
      for (int k = 0; k < 2; ++k) {
        const double r0 = 0.3 + k * 0.3;
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0.0, 0, r0 + 0.1, -0.8, 0.8);
        cairo_arc_negative(cr, 0.0, 0, r0, 0.8, -0.8);
        cairo_close_path(cr);
      }
    }
  } else if (icon == "replay") {
    // A ring from radius 0.38 to 0.6, running clockwise from -63 to 243 degrees, which leaves a
    // gap of 54 degrees at the top. The arrow head sits at radius 0.49, the middle of the band, so
    // a change to either radius has to move it too.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0.05, 0.6, -std::numbers::pi * 0.35, std::numbers::pi * 1.35);
    cairo_arc_negative(cr, 0, 0.05, 0.38, std::numbers::pi * 1.35, -std::numbers::pi * 0.35);
    cairo_close_path(cr);
    // Arrow head at the upper end of the arc.
    const double a = -std::numbers::pi * 0.35;
    const double hx = std::cos(a) * 0.49, hy = 0.05 + std::sin(a) * 0.49;
    cairo_move_to(cr, hx + 0.32, hy - 0.05);
    cairo_line_to(cr, hx - 0.08, hy - 0.38);
    cairo_line_to(cr, hx - 0.12, hy + 0.22);
    cairo_close_path(cr);
  } else if (icon == "trophy") {
    cairo_move_to(cr, -0.5, -0.62);
    cairo_line_to(cr, 0.5, -0.62);
    cairo_curve_to(cr, 0.5, 0.0, 0.2, 0.15, 0.1, 0.2);
    cairo_line_to(cr, 0.1, 0.38);
    cairo_line_to(cr, 0.35, 0.48);
    cairo_line_to(cr, 0.35, 0.62);
    cairo_line_to(cr, -0.35, 0.62);
    cairo_line_to(cr, -0.35, 0.48);
    cairo_line_to(cr, -0.1, 0.38);
    cairo_line_to(cr, -0.1, 0.2);
    cairo_curve_to(cr, -0.2, 0.15, -0.5, 0.0, -0.5, -0.62);
    cairo_close_path(cr);
    // The inner circle of each handle runs against the outer one, so under the winding rule the
    // two cancel and the handle keeps its hole.
    for (int side = -1; side <= 1; side += 2) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, side * 0.52, -0.32, 0.22, 0, 2 * std::numbers::pi);
      cairo_new_sub_path(cr);
      cairo_arc_negative(cr, side * 0.52, -0.32, 0.12, 2 * std::numbers::pi, 0);
    }
  } else if (icon == "games") {
    // Disc centres lie 0.4 from the middle on the diagonals, about 0.57 apart; with a diameter of
    // 0.52 the discs stay just separate.
    for (int k = 0; k < 4; ++k) {
      const double a = k * std::numbers::pi / 2 + std::numbers::pi / 4;
      cairo_new_sub_path(cr);
      cairo_arc(cr, std::cos(a) * 0.4, std::sin(a) * 0.4, 0.26, 0, 2 * std::numbers::pi);
    }
  } else if (icon == "star") {
    // Ten corners, 36 degrees apart and starting straight up, alternate between radius 0.72 for
    // the points and 0.3 for the notches.
    for (int k = 0; k < 10; ++k) {
      const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5, r = k % 2 ? 0.3 : 0.72;
      if (k == 0)
        cairo_move_to(cr, std::cos(a) * r, std::sin(a) * r);
      else
        cairo_line_to(cr, std::cos(a) * r, std::sin(a) * r);
    }
    cairo_close_path(cr);
  } else if (icon == "scroll") {
    roundedRect(cr, -0.5, -0.62, 1.0, 1.24, 0.12);
    cairo_new_sub_path(cr);
    // The negative height reverses the direction of each bar. The winding rule cuts a bar out as a
    // line of writing only while it runs against the sheet's outline, so the sign matters.
    for (int k = 0; k < 4; ++k) cairo_rectangle(cr, -0.32, -0.4 + k * 0.24, 0.64, -0.08);
  } else if (icon == "arrowLeft") {
    cairo_move_to(cr, -0.7, 0);
    cairo_line_to(cr, -0.05, -0.6);
    cairo_line_to(cr, -0.05, -0.24);
    cairo_line_to(cr, 0.65, -0.24);
    cairo_line_to(cr, 0.65, 0.24);
    cairo_line_to(cr, -0.05, 0.24);
    cairo_line_to(cr, -0.05, 0.6);
    cairo_close_path(cr);
  } else if (icon == "sun") {
    // A disc with eight pointed rays: the day's own challenge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 0.34, 0, 2 * std::numbers::pi);
    // Each ray is 0.4 radians wide at its foot and the rays are about 0.785 apart, so they do not
    // touch each other. Their feet at radius 0.44 also stay clear of the disc, which ends at 0.34.
    for (int k = 0; k < 8; ++k) {
      const double a = k * std::numbers::pi / 4, w = 0.2;
      cairo_move_to(cr, std::cos(a - w) * 0.44, std::sin(a - w) * 0.44);
      cairo_line_to(cr, std::cos(a) * 0.76, std::sin(a) * 0.76);
      cairo_line_to(cr, std::cos(a + w) * 0.44, std::sin(a + w) * 0.44);
      cairo_close_path(cr);
    }
  } else if (icon == "pause") {
    roundedRect(cr, -0.42, -0.55, 0.3, 1.1, 0.06);
    roundedRect(cr, 0.12, -0.55, 0.3, 1.1, 0.06);
  }
  // Restoring undoes the scale but keeps the path, which cairo holds outside the saved state. Line
  // widths set afterwards by the caller are therefore in its own units and not multiplied by s.
  cairo_restore(cr);
}

// An icon in cream-gold with a dark cut edge; muted icons get a red bar.
void drawIcon(cairo_t* cr, const std::string& icon, double x, double y, double s, double bright) {
  // Paints three layers: a soft shadow shifted right and down, a dark outline, and a vertical gold
  // gradient. The path is built twice because the first fill uses it up. A bright of 0 gives the
  // normal colours; 1 lifts them for a lit button.
  cairo_save(cr);
  // Icons with overlapping parts or holes depend on this rule; with even-odd, the overlaps of the
  // beamed notes would turn into gaps.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  iconPath(cr, icon, x + s * 0.05, y + s * 0.09, s);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  iconPath(cr, icon, x, y, s);
  cairo_set_source_rgba(cr, 0.18, 0.1, 0.03, 1);
  cairo_set_line_width(cr, s * 0.14);
  // The path is kept so that the fill can cover the inner half of the stroke. Only 0.07 s of dark
  // edge stays visible: about 1.4 pixels on a 92 pixel button, where s is 20.5.
  cairo_stroke_preserve(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y - s, 0, y + s);
  const Rgb top = mix(hex(0xfff1c0), {1, 1, 1}, bright * 0.5);
  const Rgb bot = mix(pal::gold, hex(0xfff1c0), bright * 0.3);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bot.r, bot.g, bot.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // The context holds its own reference to a source pattern, so this gives up only the one made
  // here.
  cairo_pattern_destroy(g);
  if (icon == "mute_music" || icon == "mute_snd") {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x - s * 0.7, y - s * 0.7);
    cairo_line_to(cr, x + s * 0.7, y + s * 0.7);
    cairo_set_source_rgb(cr, 0.2, 0.02, 0.0);
    // The wide dark stroke lies under a narrower red one and leaves a rim of 0.065 s on each side.
    cairo_set_line_width(cr, s * 0.3);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.92, 0.22, 0.12);
    cairo_set_line_width(cr, s * 0.17);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// State: 1 up, 2 over (torch-lit), 3 down (pressed in).
void roundButton(Canvas& c, const std::string& icon, int state, uint32_t seed) {
  // The canvas must be square, since centre and radius come from the width alone. At 92 pixels m
  // is 46 and r is 41; the raised shadow then reaches 46 + 5 + 41 = 92, exactly the bottom edge,
  // so a larger radius or offset would be cut off.
  cairo_t* cr = c.cr();
  const double m = c.w() / 2.0, r = m - 5;
  const double press = state == 3 ? 2 : 0;
  // Pressing moves the shadow up by 2 while the translate below moves the button down by 2. The
  // distance between them shrinks from 5 to 1, which makes the button look pushed in.
  cairo_arc(cr, m + 2, m + 5 - press, r, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 0, 0, 0, state == 3 ? 0.3 : 0.45);
  cairo_fill(cr);
  if (state == 2) glow(cr, m, m, r + 5, pal::torch, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 0, press);
  cairo_arc(cr, m, m, r, 0, 2 * std::numbers::pi);
  const Rgb base = state == 2   ? mix(pal::stone, pal::stoneLight, 0.45)
                   : state == 3 ? scale(pal::stone, 0.75)
                                : pal::stone;
  fillStone(cr, c.w(), c.h(), seed, base, 0.2, 0.7);
  // The bevel is light at the upper left, clear in the middle and dark at the lower right. Its
  // stroke, 6 wide at radius r - 3, covers the rim from r - 6 out to r and no further.
  cairo_pattern_t* lg = cairo_pattern_create_linear(m - r, m - r, m + r, m + r);
  cairo_pattern_add_color_stop_rgba(lg, 0, 1, 0.95, 0.8, state == 3 ? 0.1 : 0.45);
  cairo_pattern_add_color_stop_rgba(lg, 0.5, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(lg, 1, 0, 0, 0, 0.55);
  cairo_arc(cr, m, m, r - 3, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, lg);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  cairo_pattern_destroy(lg);
  // Gold ring and a recessed face.
  cairo_arc(cr, m, m, r * 0.8, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 0.08, 0.06, 0.04, state == 3 ? 0.5 : 0.35);
  cairo_fill(cr);
  // A square frame whose corner radius is half its side is a circle, so this draws the gold ring.
  goldFrame(cr, m - r * 0.8, m - r * 0.8, r * 1.6, r * 1.6, r * 0.8, 3);
  // Studs sit at 0.9 r, midway between the gold ring and the rim, turned by 22.5 degrees so that
  // none lies straight above, below or beside the icon.
  for (int k = 0; k < 8; ++k) {
    const double a = k * std::numbers::pi / 4 + std::numbers::pi / 8;
    cairo_arc(cr, m + std::cos(a) * r * 0.9, m + std::sin(a) * r * 0.9, 2.2, 0, 2 * std::numbers::pi);
    setRgb(cr, k % 2 ? pal::gold : pal::jade);
    cairo_fill(cr);
  }
  drawIcon(cr, icon, m, m, r * 0.5, state == 2 ? 1 : 0);
  // Drawn last, so the shade darkens the icon and ring along with the stone.
  if (state == 3) {
    cairo_arc(cr, m, m, r, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// A plain disc one pixel larger in radius than the button's face, without shadow or icon.
void roundHit(Canvas& c) {
  const double m = c.w() / 2.0;
  cairo_arc(c.cr(), m, m, m - 4, 0, 2 * std::numbers::pi);
  cairo_set_source_rgb(c.cr(), 0.4, 0.4, 0.35);
  cairo_fill(c.cr());
}

// A wide carved tablet with an icon and a label.
void tabletButton(Canvas& c, const std::string& label, const std::string& icon, int state, uint32_t seed) {
  cairo_t* cr = c.cr();
  const double w = c.w(), h = c.h();
  const double press = state == 3 ? 3 : 0;
  if (state == 2) glow(cr, w / 2, h / 2, w * 0.55, pal::torch, 0.45);
  cairo_save(cr);
  cairo_translate(cr, 0, press);
  const Rgb base = state == 2   ? mix(pal::stone, pal::stoneLight, 0.4)
                   : state == 3 ? scale(pal::stone, 0.72)
                                : pal::stone;
  // The raised slab is 2 pixels shorter than the pressed one: 98 against 100 on a canvas 116 high.
  // The shade drawn at the end for state 3 uses the same h - 16, so the two must change together.
  stoneSlab(cr, 8, 6, w - 16, h - 16 - (state == 3 ? 0 : 2), 22, seed, base, 0.25, c.w(), c.h());
  goldFrame(cr, 16, 13, w - 32, h - 32, 15, 3.5);
  // Jade studs at the ends.
  gem(cr, 30, h / 2 - 2, 5, pal::jade);
  gem(cr, w - 30, h / 2 - 2, 5, pal::jade);
  const double iconX = icon.empty() ? 0 : 78;
  if (!icon.empty()) drawIcon(cr, icon, iconX, h / 2 - 2, h * 0.2, state == 2 ? 1 : 0);
  // With an icon, the label is centred between the icon's right side and a margin of 40. On a 300
  // by 116 tablet that is (78 + 25.5 + 260) / 2, about 182; without an icon it is the middle, 150.
  const double textX = icon.empty() ? w / 2 : (iconX + h * 0.22 + w - 40) / 2;
  useFont(cr, 10);
  double size = h * 0.36;
  // Shrink long labels to fit.
  useFont(cr, size);
  double tw, th;
  textSize(cr, label, &tw, &th);
  const double room = icon.empty() ? w - 90 : w - 40 - iconX - h * 0.22 - 12;
  // Width is taken to grow in step with font size, so one scaling is enough. With an icon the room
  // is about 144 pixels; a label measuring 200 would go from size 41.8 to about 30. Short labels
  // are never enlarged.
  if (tw > room) size *= room / tw;
  carvedText(cr, label, textX, h / 2 - 2, size, state == 2 ? hex(0xffe08a) : pal::gold);
  if (state == 3) {
    roundedRect(cr, 8, 6, w - 16, h - 16, 22);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// Starts at the same corner as the raised slab and is 4 pixels taller, so it covers the slab at
// rest.
void tabletHit(Canvas& c) {
  roundedRect(c.cr(), 8, 6, c.w() - 16, c.h() - 14, 22);
  cairo_set_source_rgb(c.cr(), 0.4, 0.4, 0.35);
  cairo_fill(c.cr());
}

void tabletSet(const std::string& stem, const std::string& label, const std::string& icon, bool withHit,
               uint32_t seed) {
  // Names are the stem plus four digits, such as dailyBtn0001.png. All states get the same seed,
  // so the stone does not change its grain as the button is lit or pressed.
  for (int s = 1; s <= (withHit ? 4 : 3); ++s) {
    Canvas c(300, 116);
    if (s == 4)
      tabletHit(c);
    else
      tabletButton(c, label, icon, s, seed);
    char name[64];
    // The buffer holds a stem of up to 55 characters besides the digits and extension; a longer
    // one would be cut short without an error and lose part of its ending.
    std::snprintf(name, sizeof name, "%s%04d.png", stem.c_str(), s);
    save(c, name);
  }
}

// A title: carved gold letters on a dark ribbon of stone.
void title(const std::string& name, const std::string& text) {
  Canvas c(440, 84);
  cairo_t* cr = c.cr();
  roundedRect(cr, 20, 14, 400, 56, 28);
  cairo_set_source_rgba(cr, 0.07, 0.05, 0.03, 0.55);
  cairo_fill(cr);
  // Both side lines go into one path and are stroked together. The gems drawn next, of radius 4 at
  // x 12 and 428, cover their outer ends at 8 and 432.
  cairo_move_to(cr, 40, 42);
  cairo_line_to(cr, 8, 42);
  cairo_move_to(cr, 400, 42);
  cairo_line_to(cr, 432, 42);
  setRgb(cr, pal::gold, 0.8);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  gem(cr, 12, 42, 4, pal::jade);
  gem(cr, 428, 42, 4, pal::jade);
  double size = 44;
  useFont(cr, size);
  double tw, th;
  textSize(cr, text, &tw, &th);
  // Keeps the text inside the 400 pixel ribbon with 25 to spare on each side: text measuring 500
  // drops from size 44 to 30.8.
  if (tw > 350) size *= 350 / tw;
  carvedText(cr, text, 220, 42, size);
  save(c, name);
}

}  // namespace

void makeMenuButtons() {
  // No fourth picture is asked for here, because this button's flat shape is saved under a name of
  // its own just below.
  tabletSet("mmBTN_play", "PLAY", "play", false, 11);
  {
    Canvas hit(300, 116);
    tabletHit(hit);
    save(hit, "mmBTN_playHit.png");
  }
  tabletSet("highScoreBtn", "SCORES", "trophy", true, 12);
  tabletSet("moreGamesBtn", "MORE GAMES", "games", true, 13);
  tabletSet("dailyBtn", "DAILY", "sun", true, 17);
}

void makeWindow() {
  // The window: a carved stone panel, 560 x 440, with a title band at the top.
  const int W = 560, H = 440;
  Canvas c(W, H);
  cairo_t* cr = c.cr();
  stoneSlab(cr, 6, 6, W - 12, H - 16, 34, 2024, pal::stone, 0.15, W, H);
  goldFrame(cr, 20, 20, W - 40, H - 44, 24, 4);
  // Recessed inner panel, darker so labels and numbers read well.
  roundedRect(cr, 34, 112, W - 68, H - 150, 16);
  cairo_set_source_rgba(cr, 0.05, 0.04, 0.03, 0.55);
  // The path is kept so that the thin light rim follows exactly the edge of the dark panel.
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 0.9, 0.7, 0.18);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // Carved band under the title.
  for (int k = 0; k < 13; ++k) {
    // Diamonds 14 wide at a step of 34 run from x 72 to 494. They end at y 108, 4 pixels above the
    // recessed panel, so moving either means checking the other.
    const double x = 72 + k * 34.0;
    cairo_move_to(cr, x, 102);
    cairo_line_to(cr, x + 7, 96);
    cairo_line_to(cr, x + 14, 102);
    cairo_line_to(cr, x + 7, 108);
    cairo_close_path(cr);
    setRgb(cr, pal::gold, 0.45);
    cairo_fill(cr);
  }
  // The gems sit 2 pixels inside the corners of the gold frame, which spans 20 to 540 across and
  // 20 to 416 down.
  for (double x : {22.0, W - 22.0})
    for (double y : {22.0, H - 26.0}) gem(cr, x, y, 9, pal::jade);
  vine(cr, 44, 8, 70, 501, 0.8);
  vine(cr, W - 46, 8, 56, 502, 0.8);
  save(c, "windowBG.png");

  title("tile_GP.png", "GAME PAUSED");
  title("tile_LF.png", "GAME OVER");
  title("tile_SC.png", "STAGE COMPLETE");

  // Result labels: two columns of four rows 40 apart, and the best-score row.
  // Left labels start at x 16, right ones at x 276; each leaves room to the
  // right for its number (left column numbers end near x 242, right near 502).
  Canvas info(520, 205);
  cairo_t* ic = info.cr();
  // The third left row stays empty: the game has no coins to count. The par
  // time says what it is in plain words.
  const char* left[4] = {"MAX COMBO", "MAX CHAIN", "", "TOTAL SCORE"};
  const char* right[4] = {"TARGET TIME", "YOUR TIME", "BONUS", "SCORE"};
  const Rgb label = hex(0xf3d9a0);
  for (int r = 0; r < 4; ++r) {
    // Rows fall at y 20, 60, 100 and 140, with the best-score row apart at 185.
    const double y = 20 + 40 * r;
    // Labels a little small, so that a long number still fits beside them.
    if (*left[r]) leftText(ic, left[r], 16, y, 15, label);
    leftText(ic, right[r], 276, y, 15, label);
    for (double x0 : {16.0, 276.0}) {
      // Skips the underline of a left row without a label; x0 below 100 means the left column. The
      // right column always gets its line.
      if (x0 < 100 && !*left[r]) continue;
      cairo_move_to(ic, x0, y + 16);
      cairo_line_to(ic, x0 + 228, y + 16);
    }
    cairo_set_source_rgba(ic, pal::gold.r, pal::gold.g, pal::gold.b, 0.35);
    cairo_set_line_width(ic, 1);
    cairo_stroke(ic);
  }
  gem(ic, 140, 185, 5, pal::jade);
  leftText(ic, "BEST SCORE", 160, 185, 19, hex(0xffe48a));
  save(info, "win_info.png");
}

void makeWindowButtons() {
  const char* names[9] = {"back", "home", "list", "music", "mute_music", "mute_snd", "next", "replay", "snd"};
  // The seed follows the position in the list, so inserting a name in the middle would change the
  // stone of all buttons after it. The array size and this bound must grow together.
  for (int i = 0; i < 9; ++i) {
    for (int s = 1; s <= 4; ++s) {
      Canvas c(92, 92);
      if (s == 4)
        roundHit(c);
      else
        roundButton(c, names[i], s, 60u + static_cast<uint32_t>(i));
      save(c, std::string("win_btn_") + names[i] + "_000" + std::to_string(s) + ".png");
    }
  }
}

void makePlayScreenParts() {
  // Pause button, top right of the play screen.
  for (int s = 1; s <= 3; ++s) {
    Canvas c(84, 84);
    roundButton(c, "pause", s, 70);
    save(c, "pauseButton000" + std::to_string(s) + ".png");
  }
  {
    Canvas c(84, 84);
    roundHit(c);
    save(c, "pauseButtonHit.png");
  }
  // Padlock.
  {
    Canvas c(84, 100);
    cairo_t* cr = c.cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr);
    // From pi to 2 pi the arc passes over the top, because y points down. The legs end at y 50,
    // below the body's top edge at 46, so the body painted afterwards hides their round ends.
    cairo_arc(cr, 42, 40, 22, std::numbers::pi, 2 * std::numbers::pi);
    cairo_line_to(cr, 64, 50);
    cairo_move_to(cr, 20, 50);
    cairo_line_to(cr, 20, 40);
    cairo_set_source_rgb(cr, 0.15, 0.1, 0.05);
    cairo_set_line_width(cr, 14);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.72, 0.7, 0.62);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    roundedRect(cr, 10, 46, 64, 48, 10);
    cairo_set_source_rgb(cr, 0.15, 0.1, 0.05);
    cairo_set_line_width(cr, 3);
    // The fill that follows covers the inner half of this stroke and leaves 1.5 pixels of dark
    // outline.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 46, 0, 94);
    cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.88, 0.5);
    cairo_pattern_add_color_stop_rgb(g, 0.5, pal::gold.r, pal::gold.g, pal::gold.b);
    cairo_pattern_add_color_stop_rgb(g, 1, pal::goldDark.r, pal::goldDark.g, pal::goldDark.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_arc(cr, 42, 66, 7, 0, 2 * std::numbers::pi);
    cairo_move_to(cr, 39, 68);
    cairo_line_to(cr, 37, 84);
    cairo_line_to(cr, 47, 84);
    cairo_line_to(cr, 45, 68);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.2, 0.12, 0.04);
    cairo_fill(cr);
    save(c, "suo.png");
  }
  // Shooter: a carved stone idol's head whose mouth points along +x.
  {
    Canvas c(112, 112);
    cairo_t* cr = c.cr();
    const double m = 56;
    // A carved stone idol shaped like a drop whose point aims along +x.
    auto body = [&](double ox, double oy) {
      // Starts a fresh path on every call, since a fill or stroke has used up the last one. The
      // arc leaves its right side open and two curves close it to a point at m + 53, or x 109.
      // Shifted by 3 for the shadow, the point reaches 112, the full width of the canvas.
      cairo_new_path(cr);
      cairo_arc(cr, m + ox, m + oy, 38, std::numbers::pi * 0.22, std::numbers::pi * 1.78);
      cairo_curve_to(cr, m + ox + 40, m + oy - 32, m + ox + 50, m + oy - 8, m + ox + 53, m + oy);
      cairo_curve_to(cr, m + ox + 50, m + oy + 8, m + ox + 40, m + oy + 32,
                     m + ox + 38 * std::cos(std::numbers::pi * 0.22),
                     m + oy + 38 * std::sin(std::numbers::pi * 0.22));
      cairo_close_path(cr);
    };
    body(3, 5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    body(0, 0);
    fillStone(cr, 112, 112, 82, mix(pal::stone, pal::stoneLight, 0.2), 0.25, 0.8);
    body(0, 0);
    cairo_pattern_t* lg = cairo_pattern_create_radial(m - 14, m - 16, 4, m, m, 56);
    cairo_pattern_add_color_stop_rgba(lg, 0, 1, 0.95, 0.8, 0.4);
    cairo_pattern_add_color_stop_rgba(lg, 0.55, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(lg, 1, 0, 0, 0, 0.55);
    cairo_set_source(cr, lg);
    cairo_fill(cr);
    cairo_pattern_destroy(lg);
    body(0, 0);
    setRgb(cr, pal::goldDark);
    // The narrower gold stroke on top leaves just under a pixel of dark gold on either side.
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
    body(0, 0);
    setRgb(cr, pal::gold);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    // Gold chevrons along the point.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The second chevron starts 8 pixels further out and is 3 less in half-height, so the pair
    // narrows with the point.
    for (int k = 0; k < 2; ++k) {
      const double x = m + 36 + k * 8;
      cairo_move_to(cr, x, m - 11 + k * 3);
      cairo_line_to(cr, x + 7, m);
      cairo_line_to(cr, x, m + 11 - k * 3);
      setRgb(cr, hex(0x2a1a08));
      cairo_set_line_width(cr, 4.5);
      cairo_stroke_preserve(cr);
      setRgb(cr, pal::gold);
      cairo_set_line_width(cr, 2.5);
      cairo_stroke(cr);
    }
    // Seat of the ready ball, ringed in gold with studs.
    cairo_arc(cr, m, m, 28, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, 0.05, 0.04, 0.03, 0.8);
    cairo_fill(cr);
    goldFrame(cr, m - 29, m - 29, 58, 58, 29, 2.5);
    // Ten studs span 252 degrees in nine steps of 28, from 54 to 306 degrees, which leaves the
    // side towards the mouth free. Radius 34 puts them between the ring at 29 and the stone's edge
    // at 38.
    for (int k = 0; k < 10; ++k) {
      const double a = std::numbers::pi * 0.3 + k * std::numbers::pi * 1.4 / 9;
      cairo_arc(cr, m + std::cos(a) * 34, m + std::sin(a) * 34, 1.9, 0, 2 * std::numbers::pi);
      setRgb(cr, pal::gold);
      cairo_fill(cr);
    }
    gem(cr, m + 33, m - 19, 3.6, pal::jade);
    gem(cr, m + 33, m + 19, 3.6, pal::jade);
    save(c, "shooter.png");
  }
  // Progress bar frame, flush with the screen's left edge; the trough's
  // centre line is y 23, where the marker rolls.
  {
    Canvas c(228, 46);
    cairo_t* cr = c.cr();
    cairo_move_to(cr, 0, 3);
    cairo_line_to(cr, 205, 3);
    cairo_arc(cr, 205, 23, 20, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_line_to(cr, 0, 43);
    cairo_close_path(cr);
    fillStone(cr, 228, 46, 90, pal::stone, 0.5, 0.8);
    // This outline is left open, so no line is drawn down the left side, where the bar meets the
    // screen's edge.
    cairo_move_to(cr, 0, 3.5);
    cairo_line_to(cr, 205, 3.5);
    cairo_arc(cr, 205, 23, 19.5, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_line_to(cr, 0, 42.5);
    cairo_set_source_rgba(cr, 0.06, 0.04, 0.02, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 13);
    cairo_line_to(cr, 206, 13);
    cairo_arc(cr, 206, 23, 10, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_line_to(cr, 0, 33);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.07, 0.06, 0.05);
    cairo_fill_preserve(cr);
    setRgb(cr, pal::gold);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    save(c, "bar.png");
  }
  {
    // The fill: glowing jade inside the trough, bright at its leading end.
    Canvas c(228, 46);
    cairo_t* cr = c.cr();
    // Uses the same canvas size and centre line as the frame, so the two pictures line up when
    // laid at the same place. The fill runs from y 15 to 31, 2 pixels inside the trough's 13 to
    // 33; a change to the trough must be repeated here.
    cairo_move_to(cr, 0, 15);
    cairo_line_to(cr, 206, 15);
    cairo_arc(cr, 206, 23, 8, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_line_to(cr, 0, 31);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 15, 0, 31);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.6, 1.0, 0.8);
    cairo_pattern_add_color_stop_rgb(g, 0.45, 0.2, 0.75, 0.55);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.06, 0.35, 0.28);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    glow(cr, 206, 23, 14, hex(0xc0ffe0), 0.6);
    save(c, "barFill.png");
  }
  {
    // Marker: a golden sun coin; its rays show it turning as it rolls.
    Canvas c(34, 34);
    cairo_t* cr = c.cr();
    const double m = 17;
    for (int k = 0; k < 8; ++k) {
      // Saving and restoring for each ray keeps the rotations from adding up; moving to the centre
      // first makes each ray turn about the coin's middle. Tips reach 16 of the 17 pixels
      // available.
      cairo_save(cr);
      cairo_translate(cr, m, m);
      cairo_rotate(cr, k * std::numbers::pi / 4);
      cairo_move_to(cr, 10, -3);
      cairo_line_to(cr, 16, 0);
      cairo_line_to(cr, 10, 3);
      cairo_close_path(cr);
      setRgb(cr, k % 2 ? pal::goldDark : pal::gold);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    gem(cr, m, m, 8, pal::jade);
    cairo_move_to(cr, m, m - 7);
    cairo_line_to(cr, m, m + 7);
    cairo_set_source_rgba(cr, 0.05, 0.2, 0.15, 0.7);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    save(c, "haiXin.png");
  }
}

// Runs as a task of its own so that main can leave it out for the browser's set. A picture that a
// screen starts to use has to move to one of the other functions, or the browser will lack it.
void makeSparePictures() {
  title("tile_AC.png", "ALL CLEAR");
  {
    // The shooter's shadow.
    Canvas c(112, 112);
    cairo_t* cr = c.cr();
    const double m = 56;
    cairo_arc(cr, m, m, 50, 0, 2 * std::numbers::pi);
    // Full strength holds out to radius 10 and then fades towards 54. The disc stops at 50, where
    // only about 0.05 of opacity is left, so no hard edge shows.
    cairo_pattern_t* g = cairo_pattern_create_radial(m, m, 10, m, m, 54);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    save(c, "shooter_shadow.png");
  }
  {
    Canvas c(104, 104);
    roundButton(c, "arrowLeft", 1, 95);
    save(c, "back.png");
  }
  {
    // A lucky charm: a jade medallion with a star.
    Canvas c(120, 120);
    cairo_t* cr = c.cr();
    glow(cr, 60, 60, 58, pal::gold, 0.5);
    gem(cr, 60, 60, 38, pal::jade);
    drawIcon(cr, "star", 60, 60, 26, 1);
    save(c, "luck.png");
  }
  {
    Canvas c(560, 440);
    cairo_t* cr = c.cr();
    stoneSlab(cr, 6, 6, 548, 424, 34, 3030, pal::stone, 0.55, 560, 440);
    goldFrame(cr, 20, 20, 520, 396, 24, 4);
    carvedText(cr, "THANK YOU", 280, 120, 56);
    carvedText(cr, "FOR PLAYING", 280, 190, 40);
    plainText(cr, "Made with stone, moss and marbles.", 280, 270, 20, hex(0xf3d9a0));
    // Six gems 50 apart run from x 155 to 405, centred on 280 like the text.
    for (int k = 0; k < 6; ++k) gem(cr, 155 + k * 50, 330, 7, ballColour(k));
    save(c, "thanks.png");
  }
  tabletSet("thanksBackBtn", "BACK", "arrowLeft", true, 14);
  tabletSet("creditsBtn", "CREDITS", "scroll", true, 15);
  tabletSet("reviewMeBtn", "RATE US", "star", true, 16);
  {
    Canvas c(512, 256);
    cairo_t* cr = c.cr();
    glow(cr, 256, 128, 250, hex(0xffc060), 0.3);
    // The gems lie 60 degrees apart on a flat ellipse, 100 by 30 in half-axes, and come before the
    // lettering so that the words lie on top.
    for (int k = 0; k < 6; ++k) {
      const double a = k * std::numbers::pi / 3;
      gem(cr, 256 + std::cos(a) * 100, 70 + std::sin(a) * 30, 9, ballColour(k));
    }
    carvedText(cr, "MARBLE", 256, 120, 70);
    carvedText(cr, "VORTEX", 256, 196, 70);
    save(c, "logo.png");
  }
}

}  // namespace ag
