#include "platform/ScaledCopy.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/Image.h"
#include "platform/SoftwareBlit.h"

namespace pf {

namespace {

// Smaller pictures cost little to resample; a copy of them would not pay.
constexpr long kMinPixels = 256 * 256;

// What a copy was made for: the picture as it was, the very quad, the target's size.
struct Key {
  unsigned long long serial = 0, version = 0;
  float x0 = 0, y0 = 0, x1 = 0, y3 = 0, sx = 0, sy = 0, sw = 0, sh = 0;
  int tw = 0, th = 0;
  unsigned format = 0;
  bool smooth = false;
  bool operator==(const Key&) const = default;
};

struct Kept {
  Key key;
  // The target's size: what the quad drew into one cleared to opaque black.
  SDL_Surface* pixels = nullptr;
  std::vector<int> first, last;  // per row: the covered columns, first to last (first > last: none)
  unsigned long long used = 0;
  void drop() {
    if (pixels) SDL_FreeSurface(pixels);
    pixels = nullptr;
  }
};

// Two: a screen may show two such pictures. A copy is made only for a quad
// drawn twice running, so a picture sliding across is drawn as before.
struct Copies {
  std::array<Kept, 2> kept;
  Key lastSeen;
  unsigned long long clock = 0;
};

Copies& copies() {
  static Copies* c = new Copies;
  return *c;
}

}  // namespace

bool drawScaledCopy(SDL_Surface* dst, const Image& image, const SoftQuad& q, bool smooth, bool clear) {
  const SDL_Surface* src = image.surface();
  if (!dst || !src || q.alpha != 255 || q.hull || !image.opaque()) return false;
  if (q.y1 != q.y0 || q.x3 != q.x0) return false;  // turned or sheared
  const float w = q.x1 - q.x0, h = q.y3 - q.y0;
  if (!(w > 0) || !(h > 0) || (w == q.sw && h == q.sh)) return false;
  if (static_cast<long>(src->w) * src->h < kMinPixels) return false;

  const Key key{image.serial(), image.version(),     q.x0,  q.y0, q.x1, q.y3, q.sx, q.sy, q.sw, q.sh, dst->w,
                dst->h,         dst->format->format, smooth};
  Copies& c = copies();
  Kept* k = nullptr;
  for (Kept& e : c.kept)
    if (e.pixels && e.key == key) k = &e;
  if (!k) {
    const bool again = c.lastSeen == key;
    c.lastSeen = key;
    if (!again) return false;
    // The one used least lately makes room.
    k = &*std::min_element(c.kept.begin(), c.kept.end(),
                           [](const Kept& a, const Kept& b) { return a.used < b.used; });
    k->drop();
    k->pixels = SDL_CreateRGBSurfaceWithFormat(0, dst->w, dst->h, 32, dst->format->format);
    if (!k->pixels) return false;
    SDL_FillRect(k->pixels, nullptr, 0);
    if (!softwareBlit(k->pixels, src, q, smooth, false)) {
      k->drop();
      return false;
    }
    // The picture is opaque: a covered pixel is one with alpha.
    const int cw = k->pixels->w, ch = k->pixels->h;
    k->first.assign(static_cast<size_t>(ch), cw);
    k->last.assign(static_cast<size_t>(ch), -1);
    const Uint32 amask = k->pixels->format->Amask;
    for (int y = 0; y < ch; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(k->pixels->pixels) +
                                                        static_cast<ptrdiff_t>(y) * k->pixels->pitch);
      int a = 0, b = cw - 1;
      while (a < cw && !(row[a] & amask)) ++a;
      while (b >= a && !(row[b] & amask)) --b;
      k->first[static_cast<size_t>(y)] = a;
      k->last[static_cast<size_t>(y)] = b;
    }
    // What the target's clear would leave around the picture, for a copy that does the clear.
    const Uint32 black = SDL_MapRGBA(k->pixels->format, 0, 0, 0, 255);
    for (int y = 0; y < ch; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(k->pixels->pixels) +
                                            static_cast<ptrdiff_t>(y) * k->pixels->pitch);
      const int a = k->first[static_cast<size_t>(y)], b = k->last[static_cast<size_t>(y)];
      std::fill(row, row + std::min(a, cw), black);
      std::fill(row + std::max(a, b + 1), row + cw, black);
    }
    k->key = key;
  }
  k->used = ++c.clock;

  const auto* from = static_cast<const Uint8*>(k->pixels->pixels);
  auto* to = static_cast<Uint8*>(dst->pixels);
  if (clear && k->pixels->pitch == dst->pitch) {
    std::memcpy(to, from, static_cast<size_t>(dst->h) * static_cast<size_t>(dst->pitch));
  } else {
    for (int y = 0; y < dst->h; ++y) {
      const int a = clear ? 0 : k->first[static_cast<size_t>(y)];
      const int b = clear ? dst->w - 1 : k->last[static_cast<size_t>(y)];
      if (a > b) continue;
      std::memcpy(to + static_cast<ptrdiff_t>(y) * dst->pitch + a * 4,
                  from + static_cast<ptrdiff_t>(y) * k->pixels->pitch + a * 4,
                  static_cast<size_t>(b - a + 1) * 4);
    }
  }
  return true;
}

void forgetScaledCopies() {
  for (Kept& k : copies().kept) {
    k.drop();
    k.used = 0;
  }
  copies().lastSeen = Key{};
}

}  // namespace pf
