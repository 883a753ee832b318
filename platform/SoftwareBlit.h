// The software rasteriser: picture quads drawn straight into an RGBA32 (or
// BGRA32) surface, span by span. Used wherever the target is our own surface (headless,
// or a window whose only renderer is a software one).
#pragma once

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

// A picture rectangle mapped onto a parallelogram of the target, in target
// pixels: where its left-top, right-top and left-bottom corners land.
struct SoftQuad {
  float x0 = 0, y0 = 0;                  // left-top
  float x1 = 0, y1 = 0;                  // right-top
  float x3 = 0, y3 = 0;                  // left-bottom
  float sx = 0, sy = 0, sw = 0, sh = 0;  // source rectangle in texels
  unsigned alpha = 255;                  // modulation, 0..255
  const TexelHull* hull = nullptr;       // optional: where the source has alpha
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
// Pixels the blitter has drawn in this process, blended and copied: the
// benchmarks weigh a frame against a plain blend of as many pixels.
struct BlitPixels {
  unsigned long long blended = 0, copied = 0;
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
