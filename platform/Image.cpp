#include "platform/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Log.h"

namespace pf {

namespace {
// Each live renderer with the generation it was born in.
std::map<SDL_Renderer*, unsigned long long>& liveRenderers() {
  static std::map<SDL_Renderer*, unsigned long long> s;
  return s;
}
unsigned long long nextGeneration = 1;
}  // namespace

void noteRendererCreated(SDL_Renderer* r) {
  if (r) liveRenderers()[r] = nextGeneration++;
}
void noteRendererDestroyed(SDL_Renderer* r) { liveRenderers().erase(r); }
SDL_Renderer* makeSoftwareRenderer(SDL_Surface* s) {
  SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
  noteRendererCreated(r);
  return r;
}
void destroyRenderer(SDL_Renderer*& r) {
  if (!r) return;
  noteRendererDestroyed(r);
  SDL_DestroyRenderer(r);
  r = nullptr;
}
bool rendererAlive(SDL_Renderer* r) { return r && liveRenderers().count(r) > 0; }
unsigned long long rendererGeneration(SDL_Renderer* r) {
  auto it = liveRenderers().find(r);
  return it == liveRenderers().end() ? 0 : it->second;
}

namespace {

unsigned be16(const std::string& b, size_t at) {
  return (static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<unsigned char>(b[at + 1]);
}

unsigned long be32(const std::string& b, size_t at) {
  return (static_cast<unsigned long>(be16(b, at)) << 16) | be16(b, at + 2);
}

unsigned long le(const std::string& b, size_t at, int bytes) {
  unsigned long v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return v;
}

// The size a WebP declares in its first chunk: a plain lossy (VP8), lossless
// (VP8L) or extended one (VP8X, as a lossy picture with alpha is).
bool webpSize(const std::string& b, unsigned long& w, unsigned long& h, std::string& why) {
  if (b.size() >= 30 && b.compare(12, 4, "VP8X") == 0) {
    w = le(b, 24, 3) + 1;
    h = le(b, 27, 3) + 1;
    return true;
  }
  if (b.size() >= 25 && b.compare(12, 4, "VP8L") == 0 && static_cast<unsigned char>(b[20]) == 0x2F) {
    const unsigned long bits = le(b, 21, 4);
    w = (bits & 0x3FFF) + 1;
    h = ((bits >> 14) & 0x3FFF) + 1;
    return true;
  }
  if (b.size() >= 30 && b.compare(12, 4, "VP8 ") == 0 && b.compare(23, 3, "\x9D\x01\x2A", 3) == 0) {
    w = le(b, 26, 2) & 0x3FFF;
    h = le(b, 28, 2) & 0x3FFF;
    return true;
  }
  why = "a WebP without a picture header";
  return false;
}

// The size a PNG, JPEG or WebP declares in its header, read without decoding.
bool declaredSize(const std::string& b, unsigned long& w, unsigned long& h, std::string& why) {
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
    return webpSize(b, w, h, why);
  static const char png[] = "\x89PNG\r\n\x1a\n";
  if (b.size() >= 8 && b.compare(0, 8, png, 8) == 0) {
    // The first chunk is IHDR: width and height, 4 bytes each.
    if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) {
      why = "a PNG without its header chunk";
      return false;
    }
    w = be32(b, 16);
    h = be32(b, 20);
    return true;
  }
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
    // Walk the markers up to the frame header (SOF0 to SOF15 but DHT, JPG and DAC).
    size_t at = 2;
    while (at + 4 <= b.size()) {
      if (static_cast<unsigned char>(b[at]) != 0xFF) break;
      const unsigned marker = static_cast<unsigned char>(b[at + 1]);
      if (marker == 0xFF) {  // fill byte
        ++at;
        continue;
      }
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
        at += 2;
        continue;
      }
      if (marker == 0xDA || marker == 0xD9) break;  // scan data or the end, before any frame
      const unsigned len = be16(b, at + 2);
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        if (at + 9 > b.size() || len < 7) break;
        h = be16(b, at + 5);
        w = be16(b, at + 7);
        return true;
      }
      if (len < 2) break;
      at += 2 + len;
    }
    why = "a JPEG without a frame header";
    return false;
  }
  why = "not a PNG, JPEG or WebP picture";
  return false;
}

}  // namespace

namespace {

// Whether bytes (a whole file or its start) declare a picture within the
// caps; a small file may declare a huge one, refused before a byte is decoded.
bool withinCaps(const std::string& bytes, std::string* error) {
  if (bytes.empty()) {
    if (error) *error = "no image data";
    return false;
  }
  unsigned long w = 0, h = 0;
  std::string why;
  if (!declaredSize(bytes, w, h, why)) {
    if (error) *error = "cannot decode the image: " + why;
    return false;
  }
  if (w == 0 || h == 0 || w > Image::maxSide || h > Image::maxSide || w * h > Image::maxPixels) {
    if (error)
      *error = "the image declares " + std::to_string(w) + "x" + std::to_string(h) +
               " pixels, over the cap of " + std::to_string(Image::maxSide) + " on a side and " +
               std::to_string(Image::maxPixels) + " pixels";
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<Image> Image::fromFile(const std::string& path, std::string* error) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    if (error) *error = std::string("cannot open the image: ") + SDL_GetError();
    return nullptr;
  }
  // Enough for the header of every picture the game ships.
  std::string head(64 * 1024, '\0');
  head.resize(SDL_RWread(rw, head.data(), 1, head.size()));
  if (!withinCaps(head, nullptr)) {
    // Maybe a header further in: the whole file tells (and says why not).
    std::string whole = head;
    char piece[16 * 1024];
    for (size_t got; (got = SDL_RWread(rw, piece, 1, sizeof piece)) > 0;) whole.append(piece, got);
    SDL_RWclose(rw);
    return fromBytes(whole, error);
  }
  SDL_RWseek(rw, 0, RW_SEEK_SET);
  SDL_Surface* s = IMG_Load_RW(rw, 1);
  if (!s) {
    if (error) *error = std::string("cannot decode the image: ") + IMG_GetError();
    return nullptr;
  }
  return fromSurface(s);
}

std::shared_ptr<Image> Image::fromBytes(const std::string& bytes, std::string* error) {
  if (!withinCaps(bytes, error)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) {
    if (error) *error = std::string("cannot decode the image: ") + IMG_GetError();
    return nullptr;
  }
  return fromSurface(s);
}

namespace {

// Decoders run on the lanes beside the game's thread, which read this.
std::atomic<std::uint32_t> newPictureFormat{SDL_PIXELFORMAT_RGBA32};

bool isByteOrder(Uint32 f) { return f == SDL_PIXELFORMAT_RGBA32 || f == SDL_PIXELFORMAT_BGRA32; }

// Red and blue trade places, four pixels a step; alpha and green stay.
void swapRedBlue(Uint32* px, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i ga = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), rb = _mm_set1_epi32(0xFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    const __m128i r = _mm_or_si128(
        _mm_and_si128(v, ga),
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, rb), 16), _mm_and_si128(_mm_srli_epi32(v, 16), rb)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), r);
  }
#endif
  for (; i < n; ++i) {
    const Uint32 v = px[i];
    px[i] = (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF);
  }
}

// RGBA32 and BGRA32 differ only in where red and blue sit: the pixels are
// swapped where they are and handed to a surface of the other order, with
// no second copy of a picture that may be an atlas of 13 MB. Null (s left
// as it was) if s does not own its pixels alone.
SDL_Surface* reordered(SDL_Surface* s, Uint32 to) {
  if ((s->flags & (SDL_PREALLOC | SDL_RLEACCEL | SDL_DONTFREE)) || s->refcount != 1 || !s->pixels ||
      s->pitch % 4 != 0)
    return nullptr;
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(s->pixels, s->w, s->h, 32, s->pitch, to);
  if (!d) return nullptr;
  for (int y = 0; y < s->h; ++y)
    swapRedBlue(
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch),
        s->w);
  // The new surface frees the pixels, the way the old one allocated them.
  d->flags = (d->flags & ~static_cast<Uint32>(SDL_PREALLOC)) | (s->flags & SDL_SIMD_ALIGNED);
  s->flags |= SDL_PREALLOC;
  SDL_FreeSurface(s);
  return d;
}

// s in the format to: s itself, or its pixels in a surface of that format
// (s then freed); null, with s untouched, if it cannot be converted.
SDL_Surface* inFormat(SDL_Surface* s, Uint32 to) {
  if (s->format->format == to) return s;
  if (isByteOrder(s->format->format) && isByteOrder(to))
    if (SDL_Surface* d = reordered(s, to)) return d;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, to, 0);
  if (!c) return nullptr;
  SDL_FreeSurface(s);
  return c;
}

}  // namespace

void setPictureFormat(std::uint32_t format) {
  newPictureFormat = isByteOrder(format) ? format : static_cast<std::uint32_t>(SDL_PIXELFORMAT_RGBA32);
}
std::uint32_t pictureFormat() { return newPictureFormat; }

std::shared_ptr<Image> Image::fromSurface(SDL_Surface* surface) {
  if (!surface) return nullptr;
  SDL_Surface* c = inFormat(surface, pictureFormat());
  if (!c) {
    log(std::string("Image: cannot convert a surface: ") + SDL_GetError());
    SDL_FreeSurface(surface);
    return nullptr;
  }
  SDL_SetSurfaceBlendMode(c, SDL_BLENDMODE_BLEND);
  return std::shared_ptr<Image>(new Image(c));
}

std::shared_ptr<Image> Image::blank(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, pictureFormat());
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, 0);
  return fromSurface(s);
}

Image::Image(SDL_Surface* s) : surface_(s), width_(s ? s->w : 0), height_(s ? s->h : 0) {}

void Image::dropTexture() {
  // A texture whose renderer has died went with it.
  if (texture_ && rendererGeneration(textureOwner_) == textureGeneration_ && textureGeneration_ != 0)
    SDL_DestroyTexture(texture_);
  texture_ = nullptr;
}

Image::~Image() {
  dropTexture();
  if (surface_) SDL_FreeSurface(surface_);
}

SDL_Surface* Image::surface() const {
  if (!surface_ && reload_) {
    // The same picture decoded again: its pixels, size and serial as before.
    const std::shared_ptr<Image> again = reload_();
    if (again && again->surface_ && again->width_ == width_ && again->height_ == height_) {
      surface_ = again->surface_;
      again->surface_ = nullptr;
    } else {
      log("Image: a released picture does not decode again as it was");
    }
  }
  return surface_;
}

bool Image::releasePixels() {
  if (!reload_ || !surface_) return false;
  dropTexture();
  SDL_FreeSurface(surface_);
  surface_ = nullptr;
  return true;
}

unsigned long long Image::newSerial() {
  static unsigned long long next = 0;
  return ++next;
}

int Image::width() const { return width_; }
int Image::height() const { return height_; }

std::shared_ptr<Image> Image::copy() const {
  if (!surface()) return nullptr;
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, surface_->format->format);
  if (!d) return nullptr;
  const size_t row = static_cast<size_t>(surface_->w) * 4;
  for (int y = 0; y < surface_->h; ++y)
    std::memcpy(static_cast<Uint8*>(d->pixels) + static_cast<size_t>(y) * d->pitch,
                static_cast<const Uint8*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch, row);
  auto image = fromSurface(d);
  if (image) image->opaque_ = opaque_;
  return image;
}

std::shared_ptr<Image> Image::scaled(double factor) const {
  if (!surface() || !(factor > 0)) return nullptr;
  int w = std::max(1, static_cast<int>(std::lround(surface_->w * factor)));
  int h = std::max(1, static_cast<int>(std::lround(surface_->h * factor)));
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surface_->format->format);
  if (!d) return nullptr;
  if (SDL_SoftStretchLinear(surface_, nullptr, d, nullptr) != 0) {
    // Linear stretch refuses some sizes; nearest still gives a usable picture.
    SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(surface_, nullptr, d, nullptr);
    SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_BLEND);
  }
  return fromSurface(d);
}

void Image::followFormat(const SDL_Surface* target) {
  if (!target || !surface_ || surface_->format->format == target->format->format) return;
  if (!isByteOrder(target->format->format) || !isByteOrder(surface_->format->format)) return;
  SDL_Surface* s = inFormat(surface_, target->format->format);
  if (!s) return;
  surface_ = s;
  SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_BLEND);
  // A texture made from the old order would take the new bytes wrongly on its next update.
  dropTexture();
  ++version_;
}

SDL_Texture* Image::texture(SDL_Renderer* r, bool smooth) {
  if (!r || !surface()) return nullptr;
  const unsigned long long generation = rendererGeneration(r);
  // Another renderer, or a new one at a dead one's address: the old texture is of no use.
  if (texture_ && (textureOwner_ != r || textureGeneration_ != generation)) dropTexture();
  if (!texture_) {
    texture_ = SDL_CreateTextureFromSurface(r, surface_);
    if (!texture_) {
      log(std::string("Image: cannot make a texture: ") + SDL_GetError());
      return nullptr;
    }
    textureOwner_ = r;
    textureGeneration_ = generation;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    dirty_ = false;
  } else if (dirty_) {
    SDL_UpdateTexture(texture_, nullptr, surface_->pixels, surface_->pitch);
    dirty_ = false;
  }
  SDL_SetTextureScaleMode(texture_, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return texture_;
}

void Image::markDirty() {
  dirty_ = true;
  ++version_;
  opaque_ = -1;
}

bool Image::opaque() const {
  if (opaque_ < 0) {
    bool all = surface() != nullptr;
    const Uint32 amask = all ? surface_->format->Amask : 0;
    for (int y = 0; all && y < surface_->h; ++y) {
      const auto* row =
          static_cast<const Uint32*>(surface_->pixels) + static_cast<size_t>(y) * (surface_->pitch / 4);
      Uint32 a = amask;
      for (int x = 0; x < surface_->w; ++x) a &= row[x];
      all = a == amask;
    }
    opaque_ = all ? 1 : 0;
  }
  return opaque_ == 1;
}

// ---- Font ----

std::shared_ptr<Font> Font::fromBytes(std::string bytes, std::string* error) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    if (error) *error = std::string("SDL_ttf does not start: ") + TTF_GetError();
    return nullptr;
  }
  auto f = std::shared_ptr<Font>(new Font(std::move(bytes)));
  // Opening one size checks that the bytes are a font at all.
  if (!f->atSize(12)) {
    if (error) *error = std::string("cannot read the font: ") + TTF_GetError();
    return nullptr;
  }
  return f;
}

Font::~Font() {
  if (!TTF_WasInit()) return;
  for (auto& [size, font] : sizes_)
    if (font) TTF_CloseFont(font);
}

TTF_Font* Font::atSize(int size) {
  size = std::clamp(size, 1, 1000);
  auto it = sizes_.find(size);
  if (it != sizes_.end()) return it->second;
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size()));
  TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
  sizes_[size] = f;
  return f;
}

}  // namespace pf
