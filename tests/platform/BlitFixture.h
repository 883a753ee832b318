// What the blitter's tests draw with: an RGBA32 surface of their own, and
// the quad of a source rectangle turned and scaled about its centre.
#pragma once

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "platform/SoftwareBlit.h"

namespace mv::test {

struct Surface {
  SDL_Surface* s;
  Surface(int w, int h) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)) {}
  ~Surface() { SDL_FreeSurface(s); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Uint32* row(int y) const {
    return static_cast<Uint32*>(s->pixels) + static_cast<ptrdiff_t>(y) * (s->pitch / 4);
  }
  Uint32& at(int x, int y) const { return row(y)[x]; }
  void fill(Uint32 p) const {
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) at(x, y) = p;
  }
  bool same(const Surface& o) const {
    for (int y = 0; y < s->h; ++y)
      if (std::memcmp(row(y), o.row(y), static_cast<size_t>(s->w) * 4) != 0) return false;
    return true;
  }
};

// The w x h texels at sx, sy, scaled, turned by turn degrees and centred on
// x, y of the target, at full alpha.
inline pf::SoftQuad turnedQuad(double x, double y, double sx, double sy, double w, double h, double scale,
                               double turn) {
  const double r = turn * 3.14159265358979 / 180, cs = std::cos(r) * scale, sn = std::sin(r) * scale;
  const double hw = w / 2, hh = h / 2;
  pf::SoftQuad q;
  q.x0 = static_cast<float>(x - hw * cs + hh * sn);
  q.y0 = static_cast<float>(y - hw * sn - hh * cs);
  q.x1 = static_cast<float>(x + hw * cs + hh * sn);
  q.y1 = static_cast<float>(y + hw * sn - hh * cs);
  q.x3 = static_cast<float>(x - hw * cs - hh * sn);
  q.y3 = static_cast<float>(y - hw * sn + hh * cs);
  q.sx = static_cast<float>(sx);
  q.sy = static_cast<float>(sy);
  q.sw = static_cast<float>(w);
  q.sh = static_cast<float>(h);
  return q;
}

}  // namespace mv::test
