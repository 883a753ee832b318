#include "platform/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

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
bool rendererAlive(SDL_Renderer* r) { return r && liveRenderers().count(r) > 0; }
unsigned long long rendererGeneration(SDL_Renderer* r) {
  auto it = liveRenderers().find(r);
  return it == liveRenderers().end() ? 0 : it->second;
}

std::shared_ptr<Image> Image::fromBytes(const std::string& bytes, std::string* error) {
  if (bytes.empty()) {
    if (error) *error = "no image data";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) {
    if (error) *error = std::string("cannot decode the image: ") + IMG_GetError();
    return nullptr;
  }
  return fromSurface(s);
}

std::shared_ptr<Image> Image::fromSurface(SDL_Surface* surface) {
  if (!surface) return nullptr;
  if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!c) {
      log(std::string("Image: cannot convert a surface: ") + SDL_GetError());
      return nullptr;
    }
    surface = c;
  }
  SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
  return std::shared_ptr<Image>(new Image(surface));
}

std::shared_ptr<Image> Image::blank(int w, int h) {
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, 0);
  return fromSurface(s);
}

Image::~Image() {
  // A texture whose renderer has died went with it.
  if (texture_ && rendererGeneration(textureOwner_) == textureGeneration_ && textureGeneration_ != 0)
    SDL_DestroyTexture(texture_);
  if (surface_) SDL_FreeSurface(surface_);
}

int Image::width() const { return surface_ ? surface_->w : 0; }
int Image::height() const { return surface_ ? surface_->h : 0; }

std::shared_ptr<Image> Image::copy() const {
  if (!surface_) return nullptr;
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_RGBA32);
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
  if (!surface_ || !(factor > 0)) return nullptr;
  int w = std::max(1, static_cast<int>(std::lround(surface_->w * factor)));
  int h = std::max(1, static_cast<int>(std::lround(surface_->h * factor)));
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!d) return nullptr;
  if (SDL_SoftStretchLinear(surface_, nullptr, d, nullptr) != 0) {
    // Linear stretch refuses some sizes; nearest still gives a usable picture.
    SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(surface_, nullptr, d, nullptr);
    SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_BLEND);
  }
  return fromSurface(d);
}

SDL_Texture* Image::texture(SDL_Renderer* r, bool smooth) {
  if (!r || !surface_) return nullptr;
  const unsigned long long generation = rendererGeneration(r);
  // Another renderer, or a new one at a dead one's address: the old texture is of no use.
  if (texture_ && (textureOwner_ != r || textureGeneration_ != generation)) {
    const unsigned long long ownerNow = rendererGeneration(textureOwner_);
    if (ownerNow != 0 && ownerNow == textureGeneration_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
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
    bool all = surface_ != nullptr;
    const Uint32 amask = all ? surface_->format->Amask : 0;
    for (int y = 0; all && y < surface_->h; ++y) {
      const auto* row = static_cast<const Uint32*>(surface_->pixels) + static_cast<size_t>(y) * (surface_->pitch / 4);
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
