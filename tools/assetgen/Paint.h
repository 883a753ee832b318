// Drawing toolkit of the asset generator: surfaces, colours, noise, text and
// the few motifs (carved stone, moss, leaves, gold trim) that every picture
// of the temple look shares.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ag {

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb mix(Rgb a, Rgb b, double t);
Rgb scale(Rgb a, double k);
Rgb hex(uint32_t v);
void setRgb(cairo_t* cr, Rgb c, double alpha = 1);

// The palette: dusk over a jungle temple.
namespace pal {
inline const Rgb stone{0.46, 0.45, 0.38};
inline const Rgb stoneLight{0.66, 0.63, 0.52};
inline const Rgb stoneDark{0.20, 0.20, 0.17};
inline const Rgb moss{0.27, 0.40, 0.17};
inline const Rgb mossDark{0.13, 0.22, 0.09};
inline const Rgb leaf{0.22, 0.50, 0.20};
inline const Rgb gold{0.95, 0.74, 0.30};
inline const Rgb goldDark{0.55, 0.36, 0.10};
inline const Rgb jade{0.22, 0.68, 0.55};
inline const Rgb torch{1.00, 0.60, 0.22};
inline const Rgb duskTop{0.16, 0.10, 0.26};
inline const Rgb duskLow{0.86, 0.45, 0.26};
}  // namespace pal

// An ARGB32 Cairo surface with its context.
class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return s_; }
  int w() const { return w_; }
  int h() const { return h_; }
  // Premultiplied pixel row access (cairo's native layout).
  uint32_t* row(int y);
  int stride() const;

 private:
  int w_, h_;
  cairo_surface_t* s_;
  cairo_t* cr_;
};

// Output files under the data folder.
void savePng(cairo_surface_t* s, const std::string& path);
// A surface's PNG file in memory.
std::string pngBytes(cairo_surface_t* s);
// A picture of the data set: PNG, or lossy WebP under the same name when the
// set asks for it (the decoder tells the two apart by their bytes).
void savePicture(cairo_surface_t* s, const std::string& path);
void saveJpg(cairo_surface_t* s, const std::string& path, int quality = 90);
void writeFile(const std::string& path, const std::string& bytes);
std::string outPath(const std::string& id);  // root + id, folders made
void setOutRoot(const std::string& root);
// How hard the files are compressed: the browser's set (--web) trades a
// little quality for a smaller download, from the same generated sources.
struct Encoding {
  float musicQuality = 0.5f;  // Vorbis VBR quality of the two music pieces (effects keep 0.5)
  int jpegQualityCap = 100;   // no picture is saved above this JPEG quality
  int webpQuality = 0;        // above 0: pictures with transparency as lossy WebP, their alpha kept exact
};
Encoding& encoding();

// Deterministic noise: hash, value noise in [0,1], fractal sums.
uint32_t hash32(uint32_t x);
double hash01(int x, int y, uint32_t seed);
double valueNoise(double x, double y, uint32_t seed);
double fbm(double x, double y, int octaves, uint32_t seed);
// A small seeded generator for scattering motifs.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
  double next();  // [0,1)
  double range(double a, double b) { return a + (b - a) * next(); }

 private:
  uint32_t s_;
};

// Shapes.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Text in the DejaVu Sans bold face, loaded from its file so the result does
// not depend on the machine's font configuration.
void useFont(cairo_t* cr, double size);
// Width and height of a text at the current font.
void textSize(cairo_t* cr, const std::string& text, double* w, double* h);
// Gold letters cut into stone: dark outline, bevel light and a warm gradient.
void carvedText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb top = pal::gold,
                Rgb bottom = pal::goldDark);
// Plain text centred on a point.
void plainText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb colour,
               double alpha = 1);
// Text whose left edge is at x, vertical centre at cy.
void leftText(cairo_t* cr, const std::string& text, double x, double cy, double size, Rgb colour);

// Procedural stone: fills the current path with mottled, mossy stone lit
// from the top left. The path is consumed.
void fillStone(cairo_t* cr, int w, int h, uint32_t seed, Rgb base, double moss, double scale = 1);
// A pixel-level stone texture the size of a canvas (for full backgrounds).
void paintStoneTexture(Canvas& c, uint32_t seed, Rgb base, double moss, double grain);
// Bevelled slab: a rounded rectangle of stone with light and dark edges.
void stoneSlab(cairo_t* cr, double x, double y, double w, double h, double r, uint32_t seed, Rgb base,
               double moss, int canvasW, int canvasH);
// Gold trim line following the current rounded rectangle.
void goldFrame(cairo_t* cr, double x, double y, double w, double h, double r, double width);
// One leaf from base (x, y) pointing at angle a.
void leaf(cairo_t* cr, double x, double y, double len, double a, Rgb colour);
// A hanging vine from (x, y) down by len, with leaves.
void vine(cairo_t* cr, double x, double y, double len, uint32_t seed, double leafSize = 1);
// A fern/frond cluster around a point.
void fern(cairo_t* cr, double x, double y, double size, double a, uint32_t seed);
// Warm radial glow (torch light) added over what is there.
void glow(cairo_t* cr, double x, double y, double r, Rgb c, double alpha);
// Jade gem with a highlight.
void gem(cairo_t* cr, double x, double y, double r, Rgb c);
// A shadow blur of an alpha mask: darkens below drawn shapes (box blur).
void blurAlpha(Canvas& c, int radius);

}  // namespace ag
