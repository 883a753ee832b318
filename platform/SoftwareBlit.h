// The software rasteriser: picture quads drawn straight into an RGBA32 (or
// BGRA32) surface, span by span. Used wherever the target is our own surface (headless,
// or a window whose only renderer is a software one).
#pragma once

#include <span>
#include <vector>

struct SDL_Surface;

namespace pf {

// Where a picture region has any alpha: an octagon in texel coordinates
// bounding every texel with alpha > 0 (limits on u, v, u+v and u-v). The
// software drawing skips pixels outside it, such as the corners of a ball.
struct TexelHull {
  float uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  float pMin = 0, pMax = 0;  // u + v
  float mMin = 0, mMax = 0;  // u - v
  bool empty() const { return !(uMin < uMax) || !(vMin < vMax); }
};
// The hull of the region x, y, w, h of an RGBA32 or BGRA32 surface (empty if all clear).
TexelHull opaqueHull(const SDL_Surface* s, int x, int y, int w, int h);

// Where a picture region is opaque all through: a disk in texel coordinates
// whose every point samples only texels of alpha 255, bilinearly or at the
// nearest texel, so that a quad drawn there at full alpha leaves its own
// pixels alone, whatever lay under them (the middle of a ball).
struct OpaqueCore {
  float u = 0, v = 0;  // centre
  float r = 0;         // radius
  bool empty() const { return !(r > 0); }
};
// The largest such disk about the middle of the opaque region x, y, w, h of
// an RGBA32 surface (empty if there is none).
OpaqueCore opaqueCore(const SDL_Surface* s, int x, int y, int w, int h);

// A picture rectangle mapped onto a parallelogram of the target, in target
// pixels: where its left-top, right-top and left-bottom corners land.
struct SoftQuad {
  float x0 = 0, y0 = 0;                  // left-top
  float x1 = 0, y1 = 0;                  // right-top
  float x3 = 0, y3 = 0;                  // left-bottom
  float sx = 0, sy = 0, sw = 0, sh = 0;  // source rectangle in texels
  unsigned alpha = 255;                  // modulation, 0..255
  const TexelHull* hull = nullptr;       // optional: where the source has alpha
  const OpaqueCore* core = nullptr;      // optional: where the source is opaque all through
};

// The target pixels a quad will set to its own whatever lies under them:
// those whose centre samples its core, when it is drawn at full alpha. Runs
// of columns [xa, xb] a row (xa > xb: none).
struct CoverRun {
  int xa, xb;
};
struct Cover {
  int rowA = 0, rowB = -1;     // the rows with runs
  int colA = 0, colB = -1;     // the columns they span
  std::vector<CoverRun> runs;  // rows rowA..rowB
  bool empty() const { return rowA > rowB; }
  const CoverRun& at(int y) const { return runs[static_cast<size_t>(y - rowA)]; }
};
// Sets out to what q, drawn from src into dst, will cover (nothing unless q
// has full alpha, a core and a rectangle the core lies well inside).
void coverOf(const SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, Cover& out);

// Whether the span form in use draws pixels dearly enough that leaving the
// covered ones out pays for working the covers out: not with AVX2, whose
// eight-pixel steps cost about what the covers' row-by-row work does.
bool coversPay();

// The covers of quads drawn one after another, found by where they lie.
class LaterCovers {
 public:
  // Starts over for n quads drawn in order on a target h rows high.
  void reset(size_t n, int h);
  // Quad i's cover, to be filled (empty until then).
  Cover& cover(size_t i) { return covers_[i]; }
  // Files every filled cover by the bands of rows it meets.
  void index();
  // Appends to out the covers of quads after quad i that meet q's corners'
  // box, each once.
  void after(size_t i, const SoftQuad& q, std::vector<const Cover*>& out) const;

 private:
  static constexpr int kBand = 32;  // rows a band
  std::vector<Cover> covers_;
  std::vector<std::vector<int>> bands_;  // per band, the covers meeting it, in drawing order
  size_t used_ = 0;
};

// Whether q, unturned, covers every pixel of dst: a copy of an opaque picture
// there leaves nothing of what was under it.
bool coversTarget(const SDL_Surface* dst, const SoftQuad& q);

// Draws q from src into dst, both RGBA32 or both BGRA32, as SDL's BLEND mode
// does (or a plain copy when blend is false): pixels whose centre lies inside
// the quad, the source sampled bilinearly (smooth) or at the nearest texel,
// clamped to the source rectangle. False (nothing drawn) if the surfaces are
// not both in one of those orders.
bool softwareBlit(SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, bool smooth, bool blend);
// The same, leaving out the pixels of later: the covers of quads drawn after
// this one, which will set those pixels whatever this one leaves there.
bool softwareBlit(SDL_Surface* dst, const SDL_Surface* src, const SoftQuad& q, bool smooth, bool blend,
                  std::span<const Cover* const> later);
// Pixels the blitter has drawn in this process, blended and copied, and
// those it left out under a later cover: the benchmarks weigh a frame
// against a plain blend of as many pixels.
struct BlitPixels {
  unsigned long long blended = 0, copied = 0, covered = 0;
};
BlitPixels softwareBlitPixels();
// The span code's forms: the same pixels from each, more of them a step.
enum class BlitPath {
  Scalar,  // a pixel at a time, for any build
  Sse2,    // four pixels a step (x86-64's baseline, and wasm SIMD in the page)
  Avx2,    // eight pixels a step, where the CPU has AVX2
};
// Whether this build and CPU can draw with a path.
bool blitPathAvailable(BlitPath path);
// What softwareBlit uses unless told otherwise: AVX2 where the build and the
// CPU have it, else SSE2 where the build has it.
BlitPath defaultBlitPath();
// The path softwareBlit uses now.
BlitPath blitPath();
// Draws with path from now on (the default one if it is not available); for
// the tests and benchmarks that weigh the paths against each other.
void setBlitPath(BlitPath path);
// True when drawing from src into target (null when there is none) can take the software path.
bool useSoftwarePath(const SDL_Surface* target, const SDL_Surface* src);

}  // namespace pf
