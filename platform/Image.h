// CPU-side pictures and fonts; textures are made lazily when first drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;
typedef struct _TTF_Font TTF_Font;

namespace pf {

// Renderers in use. The app reports its renderer's birth and end, so that a
// picture outliving the renderer never destroys a texture the renderer took along.
void noteRendererCreated(SDL_Renderer* r);
void noteRendererDestroyed(SDL_Renderer* r);
bool rendererAlive(SDL_Renderer* r);
// A software renderer drawing into s, noted as born; null when SDL makes none.
SDL_Renderer* makeSoftwareRenderer(SDL_Surface* s);
// Notes the renderer's end, destroys it and clears the pointer; null is ignored.
void destroyRenderer(SDL_Renderer*& r);
// A number for each birth of a renderer (0 if r is not alive), so that a
// renderer given the address of a dead one is not taken for it.
unsigned long long rendererGeneration(SDL_Renderer* r);

// The byte order new pictures are made in: RGBA32 (red first) unless the
// window's drawing asks for BGRA32 (blue first, as X11 and Windows keep a
// window's pixels), so that a frame composed in the window's own order needs
// no swap. Both keep alpha in the fourth byte.
void setPictureFormat(std::uint32_t format);
std::uint32_t pictureFormat();

// A picture held as a 32-bit surface, RGBA32 or BGRA32. Works without a video
// device; the texture for a renderer is created on first draw and kept.
class Image {
 public:
  // Largest picture decoded: the biggest shipped one (an atlas) is 2048x1642.
  static constexpr unsigned long maxSide = 8192;
  static constexpr unsigned long maxPixels = 40000000;
  // Decodes PNG/JPEG/WebP bytes; null (and *error set) on failure, and on a picture
  // whose header declares more than the caps (checked before decoding).
  static std::shared_ptr<Image> fromBytes(const std::string& bytes, std::string* error = nullptr);
  // The same read from a file as it decodes, so that the file's bytes and the
  // pixels are never held at once (an atlas's are megabytes): its start is
  // read for the header first. Null, and *error set, where fromBytes would
  // give null; a file whose header lies beyond its start is read whole.
  static std::shared_ptr<Image> fromFile(const std::string& path, std::string* error = nullptr);
  // Takes ownership of a surface (converted to pictureFormat() if needed).
  static std::shared_ptr<Image> fromSurface(SDL_Surface* surface);
  // A transparent picture of the given size.
  static std::shared_ptr<Image> blank(int w, int h);

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  int width() const;
  int height() const;
  // The pixels; a picture whose pixels were let go (releasePixels) decodes
  // them again first, so that nothing is ever drawn from a blank.
  SDL_Surface* surface() const;

  // How to decode this picture again: with one set, releasePixels may let
  // go of its pixels while nobody shows it. The picture keeps its size.
  void setReload(std::function<std::shared_ptr<Image>()> reload) { reload_ = std::move(reload); }
  // Frees the pixels (and the texture) of a picture that can be decoded
  // again; false if it cannot, or holds none.
  bool releasePixels();
  // False while the pixels are let go.
  bool resident() const { return surface_ != nullptr; }
  // Puts the pixels in target's byte order where that is the other of RGBA32
  // and BGRA32 (red and blue swapped in place, once): the software drawing
  // reads a picture in the order of the surface it draws into.
  void followFormat(const SDL_Surface* target);
  // A picture of its own with the same pixels.
  std::shared_ptr<Image> copy() const;
  // A copy scaled by a factor (smooth), e.g. for a smaller image set.
  std::shared_ptr<Image> scaled(double factor) const;
  // Texture for the renderer, made on first use; smoothing picks the scale mode.
  SDL_Texture* texture(SDL_Renderer* r, bool smooth);
  // Call after changing the surface's pixels so the texture is re-uploaded.
  void markDirty();
  // Counts the markDirty calls: a changed number is changed pixels.
  unsigned long long version() const { return version_; }
  // A number of this picture's own, never reused by another picture.
  unsigned long long serial() const { return serial_; }
  // True if every pixel is fully opaque (worked out once, again after markDirty):
  // such a picture at full alpha is copied instead of blended.
  bool opaque() const;

 private:
  explicit Image(SDL_Surface* s);
  mutable SDL_Surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;  // kept while the pixels are let go
  std::function<std::shared_ptr<Image>()> reload_;
  // Destroys the texture unless its renderer took it along.
  void dropTexture();
  SDL_Texture* texture_ = nullptr;
  SDL_Renderer* textureOwner_ = nullptr;
  unsigned long long textureGeneration_ = 0;
  bool dirty_ = false;
  unsigned long long version_ = 0;
  mutable signed char opaque_ = -1;  // -1 not known yet
  static unsigned long long newSerial();
  unsigned long long serial_ = newSerial();
};

// A TrueType font held as bytes; opened per point size on demand.
class Font {
 public:
  static std::shared_ptr<Font> fromBytes(std::string bytes, std::string* error = nullptr);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();
  // The SDL_ttf font at a size (cached); null if it cannot be opened.
  TTF_Font* atSize(int size);

 private:
  explicit Font(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
  std::map<int, TTF_Font*> sizes_;
};

}  // namespace pf
