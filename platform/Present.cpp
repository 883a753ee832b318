#include "platform/Present.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/ScaledCopy.h"

namespace pf {

namespace {

struct PresentState {
  PresentMode mode = PresentMode::None;
  SDL_Window* window = nullptr;
  SDL_Renderer* gpu = nullptr;  // Gpu, and the presenting renderer of SoftwareTexture
  // Our frame (software, headless): the window surface's own pixels where the
  // frame can be composed in them, else an RGBA32 surface of ours.
  SDL_Surface* target = nullptr;
  SDL_Renderer* targetDraw = nullptr;  // SDL's software renderer on target: shapes and text
  SDL_Texture* stream = nullptr;       // SoftwareTexture
  // The window surface target draws into, and its pixels then (null: a surface of ours).
  SDL_Surface* windowSurface = nullptr;
  void* windowPixels = nullptr;
  bool vsync = false;
  bool redraw = true;
  bool haveSignature = false;
  std::uint64_t signature = 0;
  std::uint64_t presents = 0;
  std::string description;
};

PresentState& ps() {
  static PresentState* s = new PresentState;
  return *s;
}

// What the GL driver calls itself, when the renderer is a GL one with its context current.
std::string glRendererName() {
  if (!SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return {};
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* s = getString(kGlRenderer);
  return s ? reinterpret_cast<const char*>(s) : std::string();
}

// False where no GPU can be reached at all: on Linux a GL driver other than
// a software one needs a DRM node or NVIDIA's device. Probing GL there would
// only load llvmpipe, which stays in the process (tens of megabytes and its
// threads) even after the probe's renderer is gone.
bool gpuDeviceMayExist() {
#if defined(__linux__)
  std::error_code ec;
  if (std::filesystem::exists("/dev/nvidia0", ec)) return true;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
#else
  return true;
#endif
}

bool soundsLikeSoftware(const std::string& s) {
  for (const char* w : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
    if (s.find(w) != std::string::npos) return true;
  return false;
}

void freeTarget() {
  PresentState& p = ps();
  forgetScaledCopies();  // made for this target's size
  destroyRenderer(p.targetDraw);
  if (p.target) {
    SDL_FreeSurface(p.target);  // the window's pixels stay the window's
    p.target = nullptr;
  }
  p.windowSurface = nullptr;
  p.windowPixels = nullptr;
  if (p.stream) {
    SDL_DestroyTexture(p.stream);
    p.stream = nullptr;
  }
}

// The order of the frame composed straight in a window surface's pixels: four
// bytes a pixel, red and blue either way round, alpha (or nothing the screen
// reads) in the fourth byte, as X11 and Windows give them. Zero where the
// frame is drawn in a surface of ours and copied instead.
Uint32 drawableOrder(const SDL_Surface* ws) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  if (!ws || !ws->pixels || SDL_MUSTLOCK(ws) || ws->pitch % 4 != 0) return 0;
  switch (ws->format->format) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_XRGB8888:
      return SDL_PIXELFORMAT_BGRA32;
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_XBGR8888:
      return SDL_PIXELFORMAT_RGBA32;
    default:
      break;
  }
#else
  (void)ws;
#endif
  return 0;
}

// The window surface the frame is shown through, when the window has one.
SDL_Surface* windowSurface() {
  PresentState& p = ps();
  return p.mode == PresentMode::SoftwareSurface ? SDL_GetWindowSurface(p.window) : nullptr;
}

bool makeTarget(int w, int h) {
  PresentState& p = ps();
  freeTarget();
  SDL_Surface* ws = windowSurface();
  if (const Uint32 order = drawableOrder(ws)) {
    // No frame of our own to copy on each present: the window's pixels are the frame.
    p.target = SDL_CreateRGBSurfaceWithFormatFrom(ws->pixels, ws->w, ws->h, 32, ws->pitch, order);
    if (p.target) {
      p.windowSurface = ws;
      p.windowPixels = ws->pixels;
    }
  }
  if (!p.target) p.target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  p.targetDraw = makeSoftwareRenderer(p.target);
  if (!p.targetDraw) {
    log(std::string("Cannot make the drawing surface: ") + SDL_GetError());
    return false;
  }
  // Pictures decoded from now on come in the frame's order, so none is swapped per frame.
  setPictureFormat(p.target->format->format);
  if (p.mode == PresentMode::SoftwareTexture) {
    p.stream = SDL_CreateTexture(p.gpu, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!p.stream) {
      log(std::string("Cannot make the streaming texture: ") + SDL_GetError());
      return false;
    }
  }
  return true;
}

// Whether the target still is what the window shows: its very surface and
// pixels (a resize makes new ones), or a surface of ours of the window's size.
bool targetFitsWindow() {
  PresentState& p = ps();
  if (!p.target) return false;
  SDL_Surface* ws = windowSurface();
  if (drawableOrder(ws) || p.windowSurface)
    return ws == p.windowSurface && ws->pixels == p.windowPixels && ws->w == p.target->w &&
           ws->h == p.target->h;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(p.window, &w, &h);
  return w <= 0 || h <= 0 || (w == p.target->w && h == p.target->h);
}

void destroyGpu() {
  PresentState& p = ps();
  destroyRenderer(p.gpu);
}

// A window surface of another format than ours takes a converted copy of the frame.
bool copyToWindowSurface() {
  PresentState& p = ps();
  SDL_Surface* ws = SDL_GetWindowSurface(p.window);
  if (!ws) return false;
  SDL_SetSurfaceBlendMode(p.target, SDL_BLENDMODE_NONE);
  if (SDL_BlitSurface(p.target, nullptr, ws, nullptr) != 0) return false;
  return SDL_UpdateWindowSurface(p.window) == 0;
}

const char* modeName(PresentMode m) {
  switch (m) {
    case PresentMode::Gpu:
      return "GPU renderer";
    case PresentMode::SoftwareSurface:
      return "game's own drawing, shown through the window surface";
    case PresentMode::SoftwareTexture:
      return "game's own drawing, shown through one streaming texture";
    case PresentMode::Headless:
      return "game's own drawing, off screen";
    case PresentMode::None:
      break;
  }
  return "none";
}

}  // namespace

bool openPresenter(SDL_Window* window, int w, int h) {
  PresentState& p = ps();
  closePresenter();
  p.window = window;
  p.redraw = true;
  p.haveSignature = false;
  if (!window) {
    p.mode = PresentMode::Headless;
    if (!makeTarget(w, h)) return false;
    p.description = modeName(p.mode);
    return true;
  }
  const Options& o = options();
  std::string probed;
  bool software = o.renderer == "software";
  if (!software && o.renderer == "auto" && !gpuDeviceMayExist()) {
    software = true;
    probed = "not probed: no GPU device here";
  }
  if (!software) {
    p.gpu = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!p.gpu) p.gpu = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (p.gpu) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(p.gpu, &info);
      const std::string name = info.name ? info.name : "";
      const std::string gl = name.rfind("opengl", 0) == 0 ? glRendererName() : std::string();
      probed = (name.empty() ? "?" : name) + (gl.empty() ? "" : " on " + gl);
      p.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
      const bool onlySoftware =
          name == "software" || !(info.flags & SDL_RENDERER_ACCELERATED) || soundsLikeSoftware(gl);
      if (onlySoftware && o.renderer == "auto") software = true;
    } else {
      log(std::string("No GPU renderer: ") + SDL_GetError());
      software = true;
    }
  }
  if (!software) {
    p.mode = PresentMode::Gpu;
    noteRendererCreated(p.gpu);
    p.description = std::string(modeName(p.mode)) + " (" + probed + (p.vsync ? ", vsync)" : ", no vsync)");
    log("Drawing: " + p.description);
    return true;
  }
  int pw = w, ph = h;
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  if (o.present != "texture") {
    destroyGpu();
    p.vsync = false;
    // X11's own framebuffer (shared memory), not one more texture through the GL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window)) {
      p.mode = PresentMode::SoftwareSurface;
    } else {
      log(std::string("No window surface (") + SDL_GetError() + "); using a streaming texture");
    }
  }
  if (p.mode != PresentMode::SoftwareSurface) {
    if (!p.gpu) p.gpu = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!p.gpu) p.gpu = SDL_CreateRenderer(window, -1, 0);
    if (!p.gpu) {
      log(std::string("Cannot make a renderer: ") + SDL_GetError());
      return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(p.gpu, &info);
    p.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    noteRendererCreated(p.gpu);
    p.mode = PresentMode::SoftwareTexture;
  }
  if (!makeTarget(pw, ph)) return false;
  p.description = std::string(modeName(p.mode)) + (p.windowSurface ? ", composed in its pixels" : "") +
                  (probed.empty() ? "" : " (the renderer was " + probed + ")") +
                  (p.vsync ? ", vsync" : ", no vsync");
  log("Drawing: " + p.description);
  return true;
}

void closePresenter() {
  PresentState& p = ps();
  freeTarget();
  destroyGpu();
  p.mode = PresentMode::None;
  p.window = nullptr;
  setPictureFormat(SDL_PIXELFORMAT_RGBA32);
}

PresentMode presentMode() { return ps().mode; }
const std::string& presenterDescription() { return ps().description; }

SDL_Renderer* presentRenderer() {
  PresentState& p = ps();
  return p.mode == PresentMode::Gpu ? p.gpu : p.targetDraw;
}

SDL_Surface* softwareTarget() { return ps().mode == PresentMode::Gpu ? nullptr : ps().target; }

void presenterSawEvent(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      ps().redraw = true;
      break;
    default:
      break;
  }
}

void requestRedraw() { ps().redraw = true; }

bool frameWanted(std::uint64_t signature) {
  PresentState& p = ps();
  if (!p.window) return false;
  // A minimised or hidden window shows nothing: nothing is drawn until it is back.
  if (SDL_GetWindowFlags(p.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return false;
  if ((p.mode == PresentMode::SoftwareSurface || p.mode == PresentMode::SoftwareTexture) &&
      !targetFitsWindow()) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(p.window, &w, &h);
    p.redraw = true;
    // Pixels a resize took away are never drawn into.
    if (w <= 0 || h <= 0) freeTarget();
    if (w <= 0 || h <= 0 || !makeTarget(w, h)) return false;
  }
  if (!p.redraw && p.haveSignature && signature == p.signature) return false;
  p.redraw = false;
  p.haveSignature = true;
  p.signature = signature;
  return true;
}

void presentFrame() {
  PresentState& p = ps();
  switch (p.mode) {
    case PresentMode::Gpu:
      SDL_RenderPresent(p.gpu);
      break;
    case PresentMode::SoftwareSurface:
      if (p.windowSurface ? SDL_UpdateWindowSurface(p.window) != 0 : !copyToWindowSurface()) {
        // The surface goes with a resize; the next frame takes the new one.
        p.redraw = true;
        return;
      }
      break;
    case PresentMode::SoftwareTexture:
      SDL_UpdateTexture(p.stream, nullptr, p.target->pixels, p.target->pitch);
      SDL_RenderCopy(p.gpu, p.stream, nullptr, nullptr);
      SDL_RenderPresent(p.gpu);
      break;
    case PresentMode::Headless:
    case PresentMode::None:
      return;
  }
  ++p.presents;
}

std::uint64_t framesPresented() { return ps().presents; }

}  // namespace pf
