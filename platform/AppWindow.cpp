// The window or off-screen surface: its size, the scale mode and where the
// stage frame lands in it, fullscreen, and drawing the stage into it.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/AppState.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Present.h"
#include "platform/Settings.h"
#include "platform/Trace.h"

namespace pf {

namespace detail {

SDL_Renderer* drawRenderer() {
#ifdef __EMSCRIPTEN__
  return app().renderer;
#else
  return presentRenderer();
#endif
}

SDL_Surface* drawTarget() {
#ifdef __EMSCRIPTEN__
  AppState& a = app();
  return !a.window || a.canvas2D ? a.target : nullptr;
#else
  return softwareTarget();
#endif
}

void outputSize(int* w, int* h) {
  *w = options().screenW;
  *h = options().screenH;
  if (SDL_Renderer* r = drawRenderer()) SDL_GetRendererOutputSize(r, w, h);
}

namespace {

// Output pixels per window point (above 1 on a high-density output).
double pixelsPerPoint() {
  if (!app().window) return 1;
  int ww, wh, ow, oh;
  SDL_GetWindowSize(app().window, &ww, &wh);
  outputSize(&ow, &oh);
  return ww > 0 ? static_cast<double>(ow) / ww : 1;
}

}  // namespace

FrameFit currentFit() {
  int ow, oh;
  outputSize(&ow, &oh);
  return fitFrame(app().scale, ow, oh, stage().frameWidth, stage().frameHeight, pixelsPerPoint());
}

Affine rootTransform() {
  FrameFit f = currentFit();
  return Affine{f.scaleX, 0, 0, f.scaleY, f.offsetX, f.offsetY};
}

Point windowToStage(double x, double y, bool* inside) {
  const double k = pixelsPerPoint();
  Point p = rootTransform().inverse().apply({x * k, y * k});
  if (inside) *inside = p.x >= 0 && p.y >= 0 && p.x < stage().frameWidth && p.y < stage().frameHeight;
  return p;
}

void noteDisplay() {
  AppState& a = app();
  int ww, wh;
  windowSize(&ww, &wh);
  FrameFit f = currentFit();
  std::vector<std::pair<std::string, JsonRaw>> fields = {{"width", jsonInt(ww)},
                                                         {"height", jsonInt(wh)},
                                                         {"gameWidth", jsonNumber(stage().frameWidth)},
                                                         {"gameHeight", jsonNumber(stage().frameHeight)},
                                                         {"scaleX", jsonNumber(f.scaleX)},
                                                         {"scaleY", jsonNumber(f.scaleY)},
                                                         {"offsetX", jsonNumber(f.offsetX)},
                                                         {"offsetY", jsonNumber(f.offsetY)},
                                                         {"mode", jsonString(scaleModeName(a.scale))},
                                                         {"fullscreen", jsonBool(a.fullscreen)}};
  std::string key;
  for (auto& [k, v] : fields) key += v.text + ",";
  if (key == a.lastDisplay) return;
  a.lastDisplay = key;
  trace("display", fields);
}

void saveWindowSettings() {
  AppState& a = app();
  if (!a.window) return;
  Settings& st = settings();
  if (!a.fullscreen && !(SDL_GetWindowFlags(a.window) & SDL_WINDOW_MAXIMIZED)) {
    int w, h;
    SDL_GetWindowSize(a.window, &w, &h);
    st.setInt("window.width", w);
    st.setInt("window.height", h);
  }
  st.setBool("window.fullscreen", a.fullscreen);
  st.save();
}

void releaseDrawTarget() {
  AppState& a = app();
  destroyRenderer(a.renderer);
  if (a.target) {
    SDL_FreeSurface(a.target);
    a.target = nullptr;
  }
}

#ifdef __EMSCRIPTEN__
namespace {

// Draws into a new surface of our own, with a software renderer; false
// (logged with the failure's words) when none can draw into it.
bool drawInto(SDL_Surface* surface, const char* failure) {
  AppState& a = app();
  releaseDrawTarget();
  a.target = surface;
  a.renderer = makeSoftwareRenderer(surface);
  if (!a.renderer) log(failure + std::string(SDL_GetError()));
  return a.renderer != nullptr;
}

}  // namespace

bool attachWindowPixels() {
  AppState& a = app();
  SDL_Surface* ws = SDL_GetWindowSurface(a.window);
  if (!ws) {
    log(std::string("No window surface: ") + SDL_GetError());
    return false;
  }
  if (ws == a.windowSurface && ws->pixels == a.windowPixels && a.target && a.target->w == ws->w &&
      a.target->h == ws->h)
    return true;
  a.windowSurface = ws;
  a.windowPixels = ws->pixels;
  // The window's XBGR8888 has the bytes of RGBA32 (red first); the page sets
  // the fourth byte opaque when it shows them.
  return drawInto(
      SDL_CreateRGBSurfaceWithFormatFrom(ws->pixels, ws->w, ws->h, 32, ws->pitch, SDL_PIXELFORMAT_RGBA32),
      "Cannot draw into the window: ");
}
#endif

bool makeHeadlessTarget(int w, int h) {
#ifndef __EMSCRIPTEN__
  if (!openPresenter(nullptr, w, h)) {
    log(std::string("Cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  return true;
#else
  return drawInto(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32),
                  "Cannot make a renderer: ");
#endif
}

namespace {

// Whatever the stage draws beyond its frame (the stage selector's next page,
// a shot leaving the field) would float in the bars around the picture: they
// are painted over, dark.
void coverBars() {
  AppState& a = app();
  SDL_Renderer* r = drawRenderer();
  if (a.scale != ScaleMode::ShowAll || !r) return;
  int ow, oh;
  outputSize(&ow, &oh);
  const FrameFit f = currentFit();
  const int left = static_cast<int>(f.offsetX), top = static_cast<int>(f.offsetY);
  const int right = static_cast<int>(std::ceil(f.offsetX + stage().frameWidth * f.scaleX));
  const int bottom = static_cast<int>(std::ceil(f.offsetY + stage().frameHeight * f.scaleY));
  SDL_Rect bars[4] = {{0, 0, ow, top},
                      {0, bottom, ow, oh - bottom},
                      {0, top, left, bottom - top},
                      {right, top, ow - right, bottom - top}};
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(r, &bar);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

}  // namespace

void renderStage(int* drawCalls) {
  SDL_Renderer* r = drawRenderer();
  if (!r) return;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  RenderContext ctx;
  ctx.renderer = r;
  // On a surface of our own (headless, a window with only a software
  // renderer, the web's 2D canvas) pictures go straight into it, and the
  // clear waits for the first drawing: the background usually covers it all.
  ctx.softwareTarget = drawTarget();
  ctx.clearPending = true;
  if (!ctx.softwareTarget) clearIfPending(ctx);
  stage().render(ctx, rootTransform(), 1.0);
  clearIfPending(ctx);  // if nothing was drawn
  coverBars();
  // Whatever SDL still holds lands on the surface before it is read.
  if (ctx.softwareTarget) SDL_RenderFlush(r);
  *drawCalls = ctx.drawCalls;
}

namespace {
std::deque<std::weak_ptr<Image>>& texturesWanted() {
  static std::deque<std::weak_ptr<Image>> q;
  return q;
}
}  // namespace

void warmTextures(double budgetMs) {
  auto& wanted = texturesWanted();
  SDL_Renderer* r = drawRenderer();
  // On a surface of our own pictures are drawn from their pixels: no textures.
  if (!r || drawTarget()) {
    wanted.clear();
    return;
  }
  const Uint64 start = SDL_GetPerformanceCounter();
  while (!wanted.empty()) {
    std::shared_ptr<Image> image = wanted.front().lock();
    wanted.pop_front();
    if (!image) continue;
    image->texture(r, true);
    if ((SDL_GetPerformanceCounter() - start) * 1000.0 / SDL_GetPerformanceFrequency() >= budgetMs) return;
  }
}

bool savePixels(const std::string& file) {
  SDL_Renderer* r = drawRenderer();
  if (!r) return false;
  int w, h;
  outputSize(&w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
  if (ok) {
    // The picture is opaque; a stray alpha from the software renderer would show as holes.
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[y * s->pitch + x * 4 + 3] = 255;
    ok = IMG_SavePNG(s, file.c_str()) == 0;
  }
  if (!ok) log("Cannot save the screenshot " + file + ": " + SDL_GetError());
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace detail

using detail::app;
using detail::AppState;

void uploadSoon(const std::shared_ptr<Image>& image) {
  if (image) detail::texturesWanted().push_back(image);
}

int screenWidth() { return options().screenW; }
int screenHeight() { return options().screenH; }

void setScaleMode(ScaleMode m) { app().scale = m; }
ScaleMode scaleMode() { return app().scale; }

const char* scaleModeName(ScaleMode m) {
  switch (m) {
    case ScaleMode::ExactFit:
      return "exactFit";
    case ScaleMode::ShowAll:
      return "showAll";
    case ScaleMode::NoScale:
      return "noScale";
  }
  return "?";
}

FrameFit fitFrame(ScaleMode m, double outW, double outH, double frameW, double frameH,
                  double pixelsPerPoint) {
  FrameFit f;
  if (frameW <= 0 || frameH <= 0 || outW <= 0 || outH <= 0 || m == ScaleMode::NoScale) {
    f.scaleX = f.scaleY = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
    return f;
  }
  if (m == ScaleMode::ExactFit) {
    f.scaleX = outW / frameW;
    f.scaleY = outH / frameH;
    return f;
  }
  const double k = std::min(outW / frameW, outH / frameH);
  f.scaleX = f.scaleY = k;
  // Whole pixels, so the picture's edge is crisp against the bars.
  f.offsetX = std::floor((outW - frameW * k) / 2 + 1e-6);
  f.offsetY = std::floor((outH - frameH * k) / 2 + 1e-6);
  return f;
}

void setFullscreen(bool on) {
  AppState& a = app();
  if (a.fullscreen == on) return;
  a.fullscreen = on;
  log(on ? "Fullscreen on" : "Fullscreen off");
  if (!a.window) return;
  if (SDL_SetWindowFullscreen(a.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    log(std::string("Cannot change fullscreen: ") + SDL_GetError());
  detail::saveWindowSettings();
}

bool fullscreen() { return app().fullscreen; }

void windowSize(int* w, int* h) {
  AppState& a = app();
  *w = options().screenW;
  *h = options().screenH;
  if (a.window)
    SDL_GetWindowSize(a.window, w, h);
  else if (SDL_Surface* t = detail::drawTarget()) {
    *w = t->w;
    *h = t->h;
  }
}

void resizeWindow(int w, int h) {
  AppState& a = app();
  // A real window belongs to the player: its resizes arrive as events and are
  // only reported (a replay does not push it around).
  if (a.window || !a.sdlStarted) return;
  w = std::clamp(w, MinWindowWidth, 16384);
  h = std::clamp(h, MinWindowHeight, 16384);
  if (SDL_Surface* t = detail::drawTarget(); t && t->w == w && t->h == h) return;
  detail::makeHeadlessTarget(w, h);
}

void frameSizeForScreen(int screenW, int screenH, double* frameW, double* frameH) {
  // The game space of the device profile for the screen, so the whole of it
  // is always in the frame (a 960x540 screen still gets the 960x640 space).
  struct Frame {
    int largerSide;
    double w, h;
  };
  constexpr Frame devices[] = {
      {480, 480, 320}, {960, 960, 640}, {1136, 1136, 640}, {1024, 1024, 768}, {2048, 2048, 1536}};
  const int big = std::max(screenW, screenH), small = std::min(screenW, screenH);
  for (const Frame& f : devices)
    if (f.largerSide == big) {
      *frameW = f.w;
      *frameH = f.h;
      return;
    }
  // A desktop window of any other size: the frame closest in shape, so the
  // picture fills as much of the window as it can.
  constexpr Frame shapes[] = {{0, 1136, 640}, {0, 1024, 768}, {0, 960, 640}};
  const double aspect = small > 0 ? static_cast<double>(big) / small : 1.5;
  const Frame* best = &shapes[0];
  for (const Frame& f : shapes)
    if (std::abs(f.w / f.h - aspect) < std::abs(best->w / best->h - aspect)) best = &f;
  *frameW = best->w;
  *frameH = best->h;
}

}  // namespace pf
