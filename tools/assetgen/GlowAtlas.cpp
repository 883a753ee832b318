// The glow atlas: the rings that mark a special ball, one kind per effect,
// tinted with the ball's colour. Each grows in over 8 frames and ends steady.
#include "tools/assetgen/Atlas.h"

namespace ag {
namespace {

// Side of the square frame in pixels, which puts the centre m at 42. A "back" ring settles at
// radius 29 and its halo ends 13 further out, exactly at the edge: 29 + 13 = 42.
constexpr int kSize = 84;
constexpr int kFrames = 8;

// The sprite turns with its ball, whose +y axis points along the track
// toward the vortex; "back" arrows therefore point to -y.
// A halo that stays off the ball: clear inside, brightest at the ring.
void halo(cairo_t* cr, double m, double r, Rgb c, double a) {
  // The stops span 21 pixels, from r - 8 to r + 13, so the peak at 0.35 lies 7.35 in, at r - 0.65,
  // almost on the ring line. Cairo extends a radial gradient with its end colours by default, so
  // the disc within r - 8 takes the transparent first stop and stays clear although it is filled.
  cairo_pattern_t* g = cairo_pattern_create_radial(m, m, r - 8, m, m, r + 13);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.35, c.r, c.g, c.b, 0.75 * a);
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, m, m, r + 13, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void ringBase(cairo_t* cr, double m, double r, Rgb c, double a) {
  halo(cr, m, r, mix(c, {1, 1, 1}, 0.25), a);
  cairo_arc(cr, m, m, r, 0, 2 * std::numbers::pi);
  // The wide stroke goes first: the 2.5 wide one then covers its middle and leaves a rim of 1.25
  // on either side. Preserving the path lets both follow the same circle.
  cairo_set_line_width(cr, 5);
  setRgb(cr, scale(c, 0.5), 0.8 * a);
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, 2.5);
  setRgb(cr, mix(c, {1, 1, 1}, 0.55), a);
  cairo_stroke(cr);
}

// Only adds the outline to the current path; the caller strokes and fills it. Cairo transforms
// points as they are added and does not save the path with the state, so the shape stays turned
// after the restore. The tip starts s along +x, so an angle of -pi/2 puts it at (x, y - s).
void arrowHead(cairo_t* cr, double x, double y, double ang, double s) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, ang);
  cairo_move_to(cr, s, 0);
  cairo_line_to(cr, -s * 0.7, -s * 0.8);
  cairo_line_to(cr, -s * 0.35, 0);
  cairo_line_to(cr, -s * 0.7, s * 0.8);
  cairo_close_path(cr);
  cairo_restore(cr);
}

std::shared_ptr<Canvas> backFrame(Rgb c, double t) {
  auto cv = std::make_shared<Canvas>(kSize, kSize);
  cairo_t* cr = cv->cr();
  // As t goes from 0 to 1 the ring closes in from radius 33 to 29 while its opacity rises from
  // 0.35 to 1.
  const double m = kSize / 2.0, a = 0.35 + 0.65 * t, r = 29 + 4 * (1 - t);
  ringBase(cr, m, r, c, a);
  // Chevrons on both sides of the ball, pointing back along the track.
  const Rgb lite = mix(c, {1, 1, 1}, 0.6);
  for (int side = -1; side <= 1; side += 2)
    for (int k = 0; k < 3; ++k) {
      // The rows are 12 apart and slide 2 toward -y: at t = 1 they stand at m + 12, m and m - 12.
      const double y = m + 14 - k * 12 - t * 2;
      const double x = m + side * (r + 1);
      arrowHead(cr, x, y, -std::numbers::pi / 2, 6);
      setRgb(cr, scale(c, 0.35), a);
      cairo_set_line_width(cr, 3);
      cairo_stroke_preserve(cr);
      // Opacity climbs with k, through 2/3 and 5/6 to the whole of a, so the leading chevron is
      // the strongest.
      setRgb(cr, lite, a * (0.5 + 0.5 * (k + 1) / 3.0));
      cairo_fill(cr);
    }
  arrowHead(cr, m, m - r - 2, -std::numbers::pi / 2, 9);
  setRgb(cr, scale(c, 0.35), a);
  cairo_set_line_width(cr, 3);
  cairo_stroke_preserve(cr);
  setRgb(cr, {1, 1, 1}, a);
  cairo_fill(cr);
  return cv;
}

std::shared_ptr<Canvas> bombFrame(Rgb c, double t) {
  auto cv = std::make_shared<Canvas>(kSize, kSize);
  cairo_t* cr = cv->cr();
  const double m = kSize / 2.0, a = 0.35 + 0.65 * t, r = 28 + 3 * (1 - t);
  halo(cr, m, r + 2, hex(0xFF7A1A), 0.8 * a);
  halo(cr, m, r - 2, c, 0.6 * a);
  // Flame tongues around the ball, orange cores tipped with the ball's colour.
  for (int k = 0; k < 12; ++k) {
    // The tongues stand 30 degrees apart, and the whole wreath turns 0.3 radians, about 17
    // degrees, while t runs from 0 to 1.
    const double ang = k * 2 * std::numbers::pi / 12 + t * 0.3;
    const double len = (k % 2 ? 9 : 13) * (0.6 + 0.4 * t);
    cairo_save(cr);
    cairo_translate(cr, m, m);
    cairo_rotate(cr, ang);
    cairo_move_to(cr, r - 3, -5);
    cairo_curve_to(cr, r + len * 0.5, -4, r + len * 0.8, -1, r + len, 0);
    cairo_curve_to(cr, r + len * 0.8, 1, r + len * 0.5, 4, r - 3, 5);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(r - 3, 0, r + len, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.9, 0.4, a);
    cairo_pattern_add_color_stop_rgba(g, 0.55, 1, 0.45, 0.08, a);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, a * 0.8);
    // This has to happen while the rotation is in force: Cairo ties a pattern to the
    // transformation current at this call, which makes the gradient run outward along this tongue.
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
  }
  // Drawn after the tongues, so that the ring covers most of their roots at r - 3.
  cairo_arc(cr, m, m, r, 0, 2 * std::numbers::pi);
  cairo_set_line_width(cr, 4);
  setRgb(cr, hex(0xFFB040), a);
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, 1.5);
  setRgb(cr, mix(c, {1, 1, 1}, 0.5), a);
  cairo_stroke(cr);
  return cv;
}

std::shared_ptr<Canvas> handFrame(Rgb c, double t) {
  auto cv = std::make_shared<Canvas>(kSize, kSize);
  cairo_t* cr = cv->cr();
  const double m = kSize / 2.0, a = 0.35 + 0.65 * t, r = 30 + 3 * (1 - t);
  ringBase(cr, m, r, c, a);
  // A clock face: twelve ticks and one hand, swept round as it grows in.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int k = 0; k < 12; ++k) {
    const double ang = k * 2 * std::numbers::pi / 12;
    const double r0 = r + 2, r1 = r + (k % 3 == 0 ? 9 : 6);
    cairo_move_to(cr, m + std::cos(ang) * r0, m + std::sin(ang) * r0);
    cairo_line_to(cr, m + std::cos(ang) * r1, m + std::sin(ang) * r1);
    setRgb(cr, scale(c, 0.35), a);
    cairo_set_line_width(cr, k % 3 == 0 ? 5 : 3.5);
    cairo_stroke_preserve(cr);
    setRgb(cr, mix(c, {1, 1, 1}, 0.7), a);
    cairo_set_line_width(cr, k % 3 == 0 ? 3 : 1.8);
    cairo_stroke(cr);
  }
  // The hand starts straight up and turns clockwise through 270 degrees, since y grows downward,
  // to point at -x when t = 1.
  const double hand = -std::numbers::pi / 2 + t * 1.5 * std::numbers::pi;
  for (int pass = 0; pass < 2; ++pass) {
    cairo_move_to(cr, m + std::cos(hand) * (r - 4), m + std::sin(hand) * (r - 4));
    cairo_line_to(cr, m + std::cos(hand) * (r + 12), m + std::sin(hand) * (r + 12));
    if (pass == 0) {
      setRgb(cr, scale(c, 0.3), a);
      cairo_set_line_width(cr, 6);
    } else {
      setRgb(cr, {1, 1, 0.95}, a);
      cairo_set_line_width(cr, 3);
    }
    cairo_stroke(cr);
  }
  return cv;
}

}  // namespace

void makeGlowAtlas() {
  std::vector<Frame> frames;
  // The order must match the choice by ty below, or frames would be stored under another effect's
  // name.
  const char* types[3] = {"back", "bomb", "hand"};
  for (int ty = 0; ty < 3; ++ty)
    for (int c = 0; c < 6; ++c) {
      const Rgb col = ballColour(c);
      for (int f = 0; f < kFrames; ++f) {
        // Dividing by kFrames - 1 makes the last frame land on exactly 1, the steady state.
        const double t = static_cast<double>(f) / (kFrames - 1);
        // Eases out, fast at first: frame 1 has t = 1/7 but e = 0.27, and frame 4 is already at
        // 0.82.
        const double e = 1 - (1 - t) * (1 - t);
        auto img = ty == 0 ? backFrame(col, e) : ty == 1 ? bombFrame(col, e) : handFrame(col, e);
        frames.push_back({frameName(std::string(types[ty]) + "_" + kColourNames[c], f), img});
      }
    }
  writeAtlas(frames, 1024, "assets/spritesheets/ts-hd.png", "assets/spritesheets/ts-hd.xml");
}

}  // namespace ag
