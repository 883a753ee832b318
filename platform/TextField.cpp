/*
 * Draws a block of text, possibly several lines, from a picture that is kept between frames.
 * Setters that change the picture's pixels only mark it stale, and rebuild() renders it again when
 * a measurement, hit test or draw next needs it. Alignment acts twice: on each line within the
 * picture, and on the picture within the box width.
 */
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <sstream>

#include "platform/Display.h"
#include "platform/Log.h"

namespace pf {

TextField::TextField(std::shared_ptr<Font> font, int size, unsigned rgb)
    : font_(std::move(font)), size_(size), color_(rgb) {}

void TextField::setText(const std::string& s) {
  if (s == text_) return;
  text_ = s;
  dirty_ = true;
}

void TextField::setColor(unsigned rgb) {
  if (rgb == color_) return;
  color_ = rgb;
  dirty_ = true;
}

void TextField::setSize(int size) {
  if (size == size_) return;
  size_ = size;
  dirty_ = true;
}

void TextField::setAlign(Align a) { align_ = a; }  // placement only; the picture stays

// Not marked dirty, since the width never wraps text; it only places the finished picture. Zero,
// also the result for negative input, means no box.
void TextField::setWidth(double w) { boxWidth_ = std::max(0.0, w); }

void TextField::setBold(bool b) {
  if (b == bold_) return;
  bold_ = b;
  dirty_ = true;
}

void TextField::rebuild() const {
  if (!dirty_) return;
  // Cleared before the early returns, so a missing font is not tried again until something marks
  // the field dirty.
  dirty_ = false;
  cache_.reset();
  if (text_.empty() || !font_) return;
  TTF_Font* f = font_->atSize(size_);
  if (!f) {
    log("TextField: no font at size " + std::to_string(size_));
    return;
  }
  std::vector<std::string> lines;
  {
    std::string line;
    std::istringstream in(text_);
    while (std::getline(in, line)) lines.push_back(line);
    // getline yields no empty line after a final newline, so "a\n" needs this to take two rows.
    if (!text_.empty() && text_.back() == '\n') lines.push_back("");
  }
  // The style belongs to the TTF_Font, which other users of the font may share, so it is put back
  // after rendering.
  int prevStyle = TTF_GetFontStyle(f);
  TTF_SetFontStyle(f, bold_ ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
  SDL_Color c{static_cast<Uint8>((color_ >> 16) & 0xff), static_cast<Uint8>((color_ >> 8) & 0xff),
              static_cast<Uint8>(color_ & 0xff), 255};
  // Blank or failed lines stay as null entries, so that an index still gives the line's row.
  std::vector<SDL_Surface*> rendered;
  int w = 0;
  for (const std::string& l : lines) {
    SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(f, l.c_str(), c);
    if (!l.empty() && !s) log(std::string("TextField: cannot render text: ") + TTF_GetError());
    if (s) w = std::max(w, s->w);
    rendered.push_back(s);
  }
  TTF_SetFontStyle(f, prevStyle);
  int skip = TTF_FontLineSkip(f);
  int h = skip * static_cast<int>(lines.size());
  if (w > 0 && h > 0) {
    cache_ = Image::blank(w, h);
    for (size_t i = 0; i < rendered.size(); ++i) {
      SDL_Surface* s = rendered[i];
      if (!s || !cache_) continue;
      // In a picture 100 wide, a line of 60 starts at 0, 20 or 40.
      int x = align_ == Align::Left ? 0 : align_ == Align::Center ? (w - s->w) / 2 : w - s->w;
      SDL_Rect dst{x, static_cast<int>(i) * skip, s->w, s->h};
      // Copies colour and alpha unchanged instead of blending them with the blank picture.
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(s, nullptr, cache_->surface(), &dst);
    }
    // Lines are aligned inside the picture, so a change of alignment redraws it.
    lineAlign_ = align_;
  }
  for (SDL_Surface* s : rendered)
    if (s) SDL_FreeSurface(s);
}

double TextField::textWidth() const {
  // setAlign leaves the picture alone, so a changed alignment is noticed here.
  if (lineAlign_ != align_) dirty_ = true;
  rebuild();
  return cache_ ? cache_->width() : 0;
}

double TextField::textHeight() const {
  if (!font_) return 0;
  rebuild();
  if (cache_) return cache_->height();
  // Without a picture, an empty field still measures one line high.
  TTF_Font* f = font_->atSize(size_);
  return f ? TTF_FontLineSkip(f) : 0;
}

namespace {
// Text wider than the box gives a negative offset: 140 centred in 100 starts at -20.
double alignedX(TextField::Align a, double box, double w) {
  if (box <= 0) return 0;
  switch (a) {
    case TextField::Align::Left:
      return 0;
    case TextField::Align::Center:
      return (box - w) / 2;
    case TextField::Align::Right:
      return box - w;
  }
  return 0;
}
}  // namespace

Rect TextField::contentBounds() const {
  // Must come first, as it refreshes cache_.
  double w = textWidth();
  double h = cache_ ? cache_->height() : 0;
  if (boxWidth_ > 0) return {0, 0, boxWidth_, h};
  return {0, 0, w, h};
}

bool TextField::hitContent(Point local) const { return contentBounds().contains(local.x, local.y); }

void TextField::hashContent(FrameHash& h) const {
  h.add(static_cast<const void*>(font_.get()));
  h.addBytes(text_.data(), text_.size());
  // Bit ranges: size from 0, colour from 16, alignment from 48, bold at 56.
  h.add(static_cast<std::uint64_t>(size_) | static_cast<std::uint64_t>(color_) << 16 |
        static_cast<std::uint64_t>(align_) << 48 | static_cast<std::uint64_t>(bold_) << 56);
  h.add(boxWidth_);
}

void TextField::renderContent(RenderContext& ctx, const Affine& t, double alpha) {
  double w = textWidth();
  if (!cache_) return;
  double h = cache_->height();
  Rect src{0, 0, w, h};
  Rect dst{alignedX(align_, boxWidth_, w), 0, w, h};
  drawImageQuad(ctx, *cache_, true, t, src, dst, alpha);
}

}  // namespace pf
