/*
 * Turns shapes and noise into pixels and pixels into files. Canvas owns a Cairo surface and its
 * context; code that writes rows directly marks the surface dirty afterwards so Cairo sees the
 * change. Randomness flows from hash32 through hash01 and valueNoise to fbm and the stone colour,
 * so equal seeds give equal pictures. The motifs draw with plain Cairo calls on the caller's
 * context and save and restore its state. The savers flush a surface, encode it and throw on a
 * failed write. The output root and the encoding settings are process-wide and have no lock, so
 * set them before threads start drawing.
 */
#include "tools/assetgen/Paint.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace ag {

// Linear blend: t = 0 gives a and t = 1 gives b. t is not clamped, so values outside that range
// extrapolate.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// A factor above 1 can push a channel past 1; stonePixel clamps before it packs the pixel, and
// Cairo clamps its own colour arguments.
Rgb scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
// Takes 0xRRGGBB and ignores higher bits. For example 0x2a1a08 gives 42/255, 26/255 and 8/255,
// about 0.165, 0.102 and 0.031.
Rgb hex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
void setRgb(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Cairo clears a new image surface, so a fresh canvas is fully transparent and can serve as an
// empty layer.
Canvas::Canvas(int w, int h) : w_(w), h_(h) {
  s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(s_);
}
// Drops just this object's references. A surface still set as the source of another context lives
// on through Cairo's reference count, which lets a scratch layer go out of scope right after it
// was painted.
Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(s_);
}
// The stride counts bytes and may exceed w * 4, so it is added to the byte pointer before the cast
// to pixels. y is not range checked.
uint32_t* Canvas::row(int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s_) + static_cast<size_t>(y) * stride());
}
int Canvas::stride() const { return cairo_image_surface_get_stride(s_); }

namespace {
std::string& outRoot() {
  static std::string root = "./";
  return root;
}
}  // namespace

// Adds the slash that outPath relies on: "out" becomes "out/", so "assets/a.png" lands in
// "out/assets/a.png". An empty root stays empty and leaves ids relative to the working folder.
void setOutRoot(const std::string& root) {
  outRoot() = root;
  if (!outRoot().empty() && outRoot().back() != '/') outRoot() += '/';
}

// Has a side effect on disk: the parent folders exist when the path is returned, because the
// savers open files but create no folders. A failure to create them throws.
std::string outPath(const std::string& id) {
  std::string p = outRoot() + id;
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  return p;
}

// Replaces an existing file. A failed open also sets the stream's fail state, so the test after
// the write catches that case too.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void savePng(cairo_surface_t* s, const std::string& path) {
  // Drawing may still be pending inside Cairo; the flush brings it into the surface's memory
  // before the pixels are read.
  cairo_surface_flush(s);
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
}

namespace {
// Unpacks the surface into tight RGBA rows, encodes into memory and hands the finished bytes to
// writeFile. A failed encode therefore throws before the output file is touched.
void saveWebp(cairo_surface_t* s, const std::string& path, int quality) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Cairo keeps colour premultiplied; WebP takes it straight.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Source rows advance by Cairo's stride, output rows by exactly w * 4 bytes, so padding never
    // reaches the encoder.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* out = rgba.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      // ARGB32 is a native-endian 32-bit word with alpha in the top byte, so shifts find the
      // channels on either byte order.
      const uint32_t p = px[x], a = p >> 24;
      // Divides the alpha out again, rounding to nearest: a = 128 and c = 64 give (16320 + 64) /
      // 128 = 128. Premultiplied colour is at most a, which keeps the result within 255. Alpha 0
      // has no colour to recover and would divide by zero, so it yields 0.
      auto straight = [a](uint32_t c) { return static_cast<uint8_t>(a ? (c * 255 + a / 2) / a : 0); };
      out[x * 4 + 0] = straight((p >> 16) & 255);
      out[x * 4 + 1] = straight((p >> 8) & 255);
      out[x * 4 + 2] = straight(p & 255);
      out[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw std::runtime_error("libwebp: version mismatch");
  config.quality = static_cast<float>(quality);
  // The slowest of libwebp's effort levels, spending time on a smaller file at the same quality
  // setting.
  config.method = 6;
  // Sharper colour at the ball and letter edges than plain RGB to YUV.
  config.use_sharp_yuv = 1;
  // Alpha coded losslessly: ball and button edges stay exactly as drawn.
  config.alpha_compression = 1;
  config.alpha_quality = 100;
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) throw std::runtime_error("libwebp: version mismatch");
  pic.width = w;
  pic.height = h;
  // Keeps the imported pixels as ARGB. Without this the import would convert to YUV at once,
  // before the encoder could apply the sharp conversion chosen in the config.
  pic.use_argb = 1;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  // Encoding is skipped when the import fails; both failures leave their reason in the picture's
  // error code.
  const bool ok = WebPPictureImportRGBA(&pic, rgba.data(), w * 4) && WebPEncode(&config, &pic);
  const int why = pic.error_code;
  // The picture and the writer are released before the throw below, so a failed encode leaks
  // neither. The bytes are copied out first because clearing the writer frees its buffer.
  WebPPictureFree(&pic);
  std::string bytes(reinterpret_cast<const char*>(writer.mem), writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok)
    throw std::runtime_error("cannot encode " + path + " as WebP (libwebp error " + std::to_string(why) +
                             ")");
  writeFile(path, bytes);
}
}  // namespace

void savePicture(cairo_surface_t* s, const std::string& path) {
  if (encoding().webpQuality > 0)
    saveWebp(s, path, encoding().webpQuality);
  else
    savePng(s, path);
}

std::string pngBytes(cairo_surface_t* s) {
  std::string png;
  // Cairo delivers the PNG in chunks, in file order, and passes the string back as the closure
  // pointer. The lambda must stay free of captures to convert to the C callback type.
  auto write = [](void* out, const unsigned char* data, unsigned int n) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_flush(s);
  if (cairo_surface_write_to_png_stream(s, write, &png) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot encode a picture as PNG");
  return png;
}

Encoding& encoding() {
  // One shared object, created on first use. Changes made through the reference affect every later
  // save, not files already written.
  static Encoding e;
  return e;
}

void saveJpg(cairo_surface_t* s, const std::string& path, int quality) {
  // The cap can only lower the request: 90 under a cap of 80 saves at 80, while the default cap of
  // 100 leaves 90 alone.
  quality = std::min(quality, encoding().jpegQualityCap);
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error handler must be in place before the compressor is created, since creation can
  // already report errors. The standard handler ends the process on a fatal error instead of
  // returning.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space set above, and they overwrite quality settings,
  // so the quality call has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Computes Huffman tables for this picture, which shrinks the file without changing a pixel.
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> line(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const uint32_t* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      // Alpha is dropped and the premultiplied colour used as it is, so a translucent pixel comes
      // out as if laid over black.
      line[x * 3 + 0] = (px[x] >> 16) & 255;
      line[x * 3 + 1] = (px[x] >> 8) & 255;
      line[x * 3 + 2] = px[x] & 255;
    }
    JSAMPROW rowp = line.data();
    jpeg_write_scanlines(&cinfo, &rowp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

// A one-to-one mixing of 32-bit values: the xor-shifts and the odd multipliers are each
// reversible, so distinct inputs stay distinct. Zero maps to zero.
uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Mixes y with the seed first and then x, so swapping the coordinates gives another value.
// Negative coordinates wrap through the unsigned cast. The low 24 bits divided by 2^24 give a
// result in [0,1).
double hash01(int x, int y, uint32_t seed) {
  uint32_t h =
      hash32(static_cast<uint32_t>(x) * 0x9E3779B1u ^ hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77u));
  return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

double valueNoise(double x, double y, uint32_t seed) {
  // Floor, not truncation, keeps cells continuous across zero: x = -0.25 lies in cell -1 at 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  double tx = x - fx, ty = y - fy;
  // Smoothstep flattens the slope at the lattice lines, so cell borders do not show as creases;
  // 0.25 becomes 0.15625. At a lattice point the result is that corner's hash.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

// Sums octaves of halving weight and divides by the total weight, so the result stays in [0,1);
// three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. At least one octave is required, or the division
// is 0/0.
double fbm(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * valueNoise(x, y, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    // A factor slightly off 2 keeps the lattices of successive octaves from lining up, which would
    // show as a grid.
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

// Steps a linear congruential state and hashes it for output. Each draw moves the sequence, so
// inserting one shifts every later value from the same generator.
double Rng::next() {
  s_ = s_ * 1664525u + 1013904223u;
  return (hash32(s_) & 0xFFFFFF) / static_cast<double>(0x1000000);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is cut to half the shorter side, or opposite corners would overlap: a bar 16 high
  // asked for 10 gets 8.
  r = std::min({r, w / 2, h / 2});
  // Starts a subpath without a current point; otherwise Cairo would draw a line from the old point
  // to the first corner. Earlier path content is kept.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

namespace {
// One font face per thread: FreeType faces are not shared between threads.
struct ThreadFont {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cface = nullptr;
  ThreadFont() {
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, MV_FONT_FILE, 0, &face))
      throw std::runtime_error("cannot open the font " MV_FONT_FILE);
    // Cairo refers to the FreeType face without owning it, so the face has to outlive this object.
    cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  ~ThreadFont() {
    // The face stays alive for the thread's cairo caches; the process ends soon after.
  }
};
cairo_font_face_t* threadFace() {
  // Built on a thread's first text call, which is also when a missing font file throws.
  thread_local ThreadFont tf;
  return tf.cface;
}
}  // namespace

void useFont(cairo_t* cr, double size) {
  cairo_set_font_face(cr, threadFace());
  cairo_set_font_size(cr, size);
  // With hinting off, outlines and metrics scale evenly with size instead of snapping to the pixel
  // grid, and grey antialiasing avoids coloured fringes.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
}

void textSize(cairo_t* cr, const std::string& text, double* w, double* h) {
  cairo_text_extents_t e;
  // The width is the advance, including side space, while the height is the ink of this particular
  // text. The font must already be set on the context.
  cairo_text_extents(cr, text.c_str(), &e);
  *w = e.x_advance;
  *h = e.height;
}

namespace {
// Moves to the baseline start that centres the text's ink on (cx, cy).
void centredTextPath(cairo_t* cr, const std::string& text, double cx, double cy) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The bearings run from the pen position to the ink's top left corner, so they are subtracted.
  // With width 40, bearing 2 and cx 100 the pen starts at 78 and the ink spans 80 to 120.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_text_path(cr, text.c_str());
}
}  // namespace

void carvedText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb top,
                Rgb bottom) {
  // Layers the letters from the back: shadow, dark outline, gradient face, inner edge. Offsets and
  // line widths are fractions of the size, so a badge number and a title look alike.
  cairo_save(cr);
  useFont(cr, size);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Drop shadow.
  cairo_new_path(cr);
  centredTextPath(cr, text, cx + size * 0.04, cy + size * 0.07);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_set_line_width(cr, size * 0.16);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  // Dark cut edge.
  centredTextPath(cr, text, cx, cy);
  setRgb(cr, hex(0x2a1a08));
  cairo_set_line_width(cr, size * 0.13);
  // The stroke is centred on the outline, so half of it lies inside the letters. The path is
  // preserved for the gold fill, which covers that inner half.
  cairo_stroke_preserve(cr);
  // Gold face.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, cy - size * 0.5, 0, cy + size * 0.5);
  Rgb hi = mix(top, {1, 1, 0.9}, 0.45);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 0.45, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  // Bevel light on the upper edges.
  cairo_save(cr);
  // Turns the preserved letter outline into a clip. The outline is then stroked again, shifted
  // down and right in translucent brown, and the part that falls inside the letters shades their
  // upper left edges.
  cairo_clip(cr);
  cairo_new_path(cr);
  centredTextPath(cr, text, cx + size * 0.025, cy + size * 0.035);
  cairo_set_source_rgba(cr, 0.35, 0.2, 0.02, 0.55);
  cairo_set_line_width(cr, size * 0.05);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_restore(cr);
}

void plainText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb colour,
               double alpha) {
  cairo_save(cr);
  useFont(cr, size);
  // The path is not part of the state that cairo_save keeps, so one left by the caller would be
  // filled along with the text.
  cairo_new_path(cr);
  centredTextPath(cr, text, cx, cy);
  setRgb(cr, colour, alpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

void leftText(cairo_t* cr, const std::string& text, double x, double cy, double size, Rgb colour) {
  cairo_save(cr);
  useFont(cr, size);
  cairo_text_extents_t e;
  // Centring on each text's own ink would make labels with descenders sit higher than their
  // neighbours.
  cairo_text_extents(cr, "MAXCOB", &e);  // cap height, the same for every label
  cairo_new_path(cr);
  cairo_move_to(cr, x, cy - e.height / 2 - e.y_bearing);
  cairo_text_path(cr, text.c_str());
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, 0.08, 0.05, 0.02, 0.85);
  cairo_set_line_width(cr, size * 0.16);
  cairo_stroke_preserve(cr);
  setRgb(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

namespace {
// Colour of mossy stone at a point of noise space.
uint32_t stonePixel(double x, double y, uint32_t seed, Rgb base, double moss, double shade) {
  // Three noise layers at different scales: broad mottling with cells about 29 units wide, fine
  // grain of 2 units, and moss patches about 83 units across. The seed offsets keep them
  // independent.
  const double n = fbm(x * 0.035, y * 0.035, 5, seed);
  const double fine = valueNoise(x * 0.5, y * 0.5, seed + 7);
  const double m = fbm(x * 0.012 + 9, y * 0.012 + 3, 4, seed + 31);
  // The brightness factor runs from about 0.74 to 1.24, so the base colour is roughly the middle
  // tone.
  Rgb c = scale(base, 0.78 + 0.42 * n + 0.08 * (fine - 0.5));
  // Speckles and pits.
  const double sp = hash01(static_cast<int>(x), static_cast<int>(y), seed + 77);
  if (sp > 0.985) c = scale(c, 0.8);
  // More moss both lowers the threshold and strengthens the cover. With moss 0.5 the threshold is
  // 0.47, so m = 0.57 gives 0.5 * 0.5 = 0.25. Zero moss gives none.
  const double mossT = std::clamp((m - (0.62 - 0.3 * moss)) * 5.0, 0.0, 1.0) * moss;
  c = mix(c, mix(pal::mossDark, pal::moss, fine), mossT * 0.85);
  c = scale(c, shade);
  auto to8 = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
  // Alpha is full, so straight and premultiplied colour are the same and the word can be stored
  // directly.
  return 0xFF000000u | (to8(c.r) << 16) | (to8(c.g) << 8) | to8(c.b);
}
}  // namespace

// Overwrites the whole canvas, so it has to come before other drawing. A larger grain walks faster
// through the noise and makes the mottling smaller.
void paintStoneTexture(Canvas& c, uint32_t seed, Rgb base, double moss, double grain) {
  cairo_surface_flush(c.surface());
  for (int y = 0; y < c.h(); ++y) {
    uint32_t* row = c.row(y);
    for (int x = 0; x < c.w(); ++x) row[x] = stonePixel(x * grain, y * grain, seed, base, moss, 1);
  }
  cairo_surface_mark_dirty(c.surface());
}

// Builds a texture just for the path's bounding box, clipped to w x h, and fills the path with it.
// The extents are used as canvas pixels, so the context should carry no scaling or shift. A larger
// scaleF enlarges the mottling.
void fillStone(cairo_t* cr, int w, int h, uint32_t seed, Rgb base, double moss, double scaleF) {
  double x1, y1, x2, y2;
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  // Rounds outward so partly covered edge pixels get stone too: 10.4 to 50.2 becomes 10 to 51, a
  // texture 41 wide.
  x1 = std::floor(std::max(0.0, x1));
  y1 = std::floor(std::max(0.0, y1));
  x2 = std::ceil(std::min<double>(w, x2));
  y2 = std::ceil(std::min<double>(h, y2));
  if (x2 <= x1 || y2 <= y1) {
    // Nothing visible to fill, but the path is still consumed, as callers expect from a fill.
    cairo_new_path(cr);
    return;
  }
  const int tw = static_cast<int>(x2 - x1), th = static_cast<int>(y2 - y1);
  Canvas tex(tw, th);
  // The noise is sampled at canvas positions rather than texture positions, so moving a shape
  // reveals another part of the same stone.
  for (int y = 0; y < th; ++y) {
    uint32_t* row = tex.row(y);
    for (int x = 0; x < tw; ++x)
      row[x] = stonePixel((x + x1) / scaleF, (y + y1) / scaleF, seed, base, moss, 1);
  }
  cairo_surface_mark_dirty(tex.surface());
  cairo_save(cr);
  cairo_set_source_surface(cr, tex.surface(), x1, y1);
  cairo_fill(cr);
  cairo_restore(cr);
}

void stoneSlab(cairo_t* cr, double x, double y, double w, double h, double r, uint32_t seed, Rgb base,
               double moss, int canvasW, int canvasH) {
  // Shadow under the slab.
  cairo_save(cr);
  roundedRect(cr, x + 2, y + 5, w, h, r);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h, r);
  fillStone(cr, canvasW, canvasH, seed, base, moss);
  // Bevel: light from the top left, dark at the bottom right.
  const double bw = std::max(2.0, std::min(w, h) * 0.06);
  cairo_pattern_t* lg = cairo_pattern_create_linear(x, y, x + w * 0.3, y + h);
  cairo_pattern_add_color_stop_rgba(lg, 0, 1, 0.95, 0.8, 0.55);
  // Two clear stops share the middle, so the warm light fades out in its own hue and the dark
  // fades in from black without mixing.
  cairo_pattern_add_color_stop_rgba(lg, 0.5, 1, 0.95, 0.8, 0.0);
  cairo_pattern_add_color_stop_rgba(lg, 0.5, 0, 0, 0, 0.0);
  cairo_pattern_add_color_stop_rgba(lg, 1, 0, 0, 0, 0.6);
  // Inset by half the line width, which keeps the whole bevel stroke inside the slab.
  roundedRect(cr, x + bw / 2, y + bw / 2, w - bw, h - bw, std::max(0.0, r - bw / 2));
  cairo_set_line_width(cr, bw);
  cairo_set_source(cr, lg);
  cairo_stroke(cr);
  cairo_pattern_destroy(lg);
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
  cairo_set_source_rgba(cr, 0.08, 0.07, 0.05, 0.8);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void goldFrame(cairo_t* cr, double x, double y, double w, double h, double r, double width) {
  cairo_save(cr);
  roundedRect(cr, x, y, w, h, r);
  // Two units wider than the gold stroke, so a dark line of 1 unit stays visible on either side of
  // it.
  cairo_set_line_width(cr, width + 2);
  cairo_set_source_rgba(cr, 0.15, 0.08, 0.02, 0.8);
  cairo_stroke_preserve(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(x, y, x + w * 0.4, y + h);
  cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.92, 0.6);
  cairo_pattern_add_color_stop_rgb(g, 0.35, pal::gold.r, pal::gold.g, pal::gold.b);
  cairo_pattern_add_color_stop_rgb(g, 0.7, pal::goldDark.r, pal::goldDark.g, pal::goldDark.b);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.9, 0.66, 0.28);
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
}

void leaf(cairo_t* cr, double x, double y, double len, double a, Rgb colour) {
  cairo_save(cr);
  // The leaf is drawn in its own frame, base at the origin and tip on +x, so the gradient turns
  // with it.
  cairo_translate(cr, x, y);
  cairo_rotate(cr, a);
  // This is the offset of the curve's control points; the curve reaches about 0.71 of it. A leaf
  // of length 20 is thus about 5.4 wide on each side.
  const double wd = len * 0.38;
  cairo_move_to(cr, 0, 0);
  cairo_curve_to(cr, len * 0.25, -wd, len * 0.7, -wd * 0.9, len, 0);
  cairo_curve_to(cr, len * 0.7, wd * 0.9, len * 0.25, wd, 0, 0);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, -wd, 0, wd);
  Rgb lite = mix(colour, {0.8, 0.9, 0.5}, 0.3);
  Rgb dark = scale(colour, 0.55);
  cairo_pattern_add_color_stop_rgb(g, 0, lite.r, lite.g, lite.b);
  cairo_pattern_add_color_stop_rgb(g, 1, dark.r, dark.g, dark.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 0.05, 0.12, 0.03, 0.6);
  cairo_set_line_width(cr, std::max(0.6, len * 0.03));
  cairo_stroke(cr);
  // Midrib.
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, len * 0.92, 0);
  cairo_set_source_rgba(cr, 0.75, 0.85, 0.45, 0.45);
  cairo_set_line_width(cr, std::max(0.5, len * 0.025));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void vine(cairo_t* cr, double x, double y, double len, uint32_t seed, double leafSize) {
  Rng rng(seed);
  cairo_save(cr);
  // Segments of about 14 units, but at least four so a short vine still bends; a length of 110
  // gives 7.
  const int steps = std::max(4, static_cast<int>(len / 14));
  std::vector<std::pair<double, double>> pts;
  double px = x, py = y;
  const double phase = rng.range(0, 6.28), amp = rng.range(6, 14);
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    // The sway is multiplied by t, so the vine stays fixed at its anchor and swings wider toward
    // the tip.
    pts.push_back({px + std::sin(phase + t * 5) * amp * t, py + t * len});
  }
  cairo_move_to(cr, pts[0].first, pts[0].second);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].first, pts[i].second);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, 0.05, 0.1, 0.03, 0.7);
  cairo_set_line_width(cr, 4.5 * leafSize);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.2, 0.32, 0.1);
  cairo_set_line_width(cr, 2.6 * leafSize);
  cairo_stroke(cr);
  // Starts at 1 to keep the anchor bare. Leaves alternate sides, turned 0.6 to 1.2 radians away
  // from straight down.
  for (size_t i = 1; i < pts.size(); ++i) {
    const double side = (i % 2) ? 1 : -1;
    const double a = std::numbers::pi / 2 + side * rng.range(0.6, 1.2);
    Rgb c = mix(pal::leaf, pal::moss, rng.next());
    leaf(cr, pts[i].first, pts[i].second, rng.range(12, 20) * leafSize, a, c);
  }
  cairo_restore(cr);
}

void fern(cairo_t* cr, double x, double y, double size, double a, uint32_t seed) {
  Rng rng(seed);
  const int n = 5 + static_cast<int>(rng.next() * 4);
  for (int i = 0; i < n; ++i) {
    // Centres the fan on a: five leaves spread from -0.84 to 0.84 radians around it, plus a small
    // jitter.
    const double ang = a + (i - (n - 1) / 2.0) * 0.42 + rng.range(-0.15, 0.15);
    const double l = size * rng.range(0.7, 1.1);
    Rgb c = mix(pal::leaf, hex(0x5d8a2a), rng.next() * 0.6);
    leaf(cr, x, y, l, ang, c);
  }
}

void glow(cairo_t* cr, double x, double y, double r, Rgb c, double alpha) {
  cairo_save(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(g, 0.4, c.r, c.g, c.b, alpha * 0.45);
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  // Adding brightens what lies below, so call this after the things to be lit. The gradient
  // reaches zero at r, which hides the circle's edge.
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
}

void gem(cairo_t* cr, double x, double y, double r, Rgb c) {
  cairo_save(cr);
  cairo_arc(cr, x, y, r * 1.25, 0, 2 * std::numbers::pi);
  cairo_set_source_rgb(cr, pal::goldDark.r, pal::goldDark.g, pal::goldDark.b);
  cairo_fill(cr);
  cairo_arc(cr, x, y, r * 1.12, 0, 2 * std::numbers::pi);
  setRgb(cr, pal::gold);
  cairo_fill(cr);
  // The inner circle reaches 0.595 r from the centre at most, so it lies within the outer one and
  // the gradient covers the whole stone.
  cairo_pattern_t* g = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.35, r * 0.1, x, y, r);
  Rgb hi = mix(c, {1, 1, 1}, 0.6);
  Rgb lo = scale(c, 0.45);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 0.5, c.r, c.g, c.b);
  cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_arc(cr, x - r * 0.35, y - r * 0.4, r * 0.22, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Box blur by a running sum, rows first and then columns, so the cost does not grow with the
// radius. Equal treatment of the four channels keeps premultiplied colour within alpha.
void blurAlpha(Canvas& c, int radius) {
  cairo_surface_flush(c.surface());
  const int w = c.w(), h = c.h();
  std::vector<uint32_t> tmp(static_cast<size_t>(w) * h);
  auto pass = [&](bool horizontal) {
    for (int line = 0; line < (horizontal ? h : w); ++line) {
      const int n = horizontal ? w : h;
      double acc[4] = {0, 0, 0, 0};
      auto px = [&](int i) -> uint32_t& { return horizontal ? c.row(line)[i] : c.row(i)[line]; };
      // The results overwrite the pixels that the window still has to subtract later, so the sums
      // read from a copy.
      std::vector<uint32_t> src(n);
      for (int i = 0; i < n; ++i) src[i] = px(i);
      auto add = [&](int i, double s) {
        // Pixels beyond the edge count as transparent while the divisor stays the full window, so
        // shapes fade toward the border.
        if (i < 0 || i >= n) return;
        for (int k = 0; k < 4; ++k) acc[k] += s * ((src[i] >> (8 * k)) & 255);
      };
      for (int i = -radius; i <= radius; ++i) add(i, 1);
      const double norm = 1.0 / (2 * radius + 1);
      for (int i = 0; i < n; ++i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
          v |= static_cast<uint32_t>(std::clamp(acc[k] * norm, 0.0, 255.0)) << (8 * k);
        px(i) = v;
        // Slides the window to i + 1 after the pixel is written. With radius 1, a single 90
        // between zeros becomes three pixels of about 30.
        add(i + radius + 1, 1);
        add(i - radius, -1);
      }
    }
  };
  pass(true);
  pass(false);
  cairo_surface_mark_dirty(c.surface());
  (void)tmp;
}

}  // namespace ag
