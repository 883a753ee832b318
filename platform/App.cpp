#include "platform/App.h"

#include <SDL.h>
#include <unistd.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/FrameStepper.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Sound.h"
#include "platform/Trace.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In the page the game module is linked into the program; the shell still
// reaches it through its entry point.
namespace pf {
class Node;
}
extern "C" pf::Node* mv_module_root();
#endif

namespace pf {

namespace {

struct AppState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* target = nullptr;  // headless drawing surface
  ScaleMode scale = ScaleMode::ExactFit;
  bool awake = false;
  bool quit = false;
  int alertAnswer = 1;
  bool headlessReady = false;
  int lastDrawCalls = 0;
  bool sdlStarted = false;
#ifdef __EMSCRIPTEN__
  // In the page: drawing by our own blitter straight into the window's pixels
  // (a 2D canvas), instead of WebGL.
  bool canvas2D = false;
  SDL_Surface* windowSurface = nullptr;
  void* windowPixels = nullptr;
#endif
};

AppState& app() {
  static AppState* s = new AppState;
  return *s;
}

// Size of the drawing surface in pixels.
void outputSize(int* w, int* h) {
  AppState& a = app();
  *w = options().screenW;
  *h = options().screenH;
  if (a.renderer) SDL_GetRendererOutputSize(a.renderer, w, h);
}

// Stage units to output pixels.
Affine rootTransform() {
  int ow, oh;
  outputSize(&ow, &oh);
  Stage& s = stage();
#ifdef __EMSCRIPTEN__
  // The canvas fills the browser window, whose size has nothing to do with
  // the frame: the frame always fills it keeping its proportions, centred
  // with black bars (unscaled, the first second after the module's boot
  // would show a cut-off corner of the menu).
  if (s.frameWidth > 0 && s.frameHeight > 0) {
    const double k = std::min(ow / s.frameWidth, oh / s.frameHeight);
    return Affine{k, 0, 0, k, (ow - s.frameWidth * k) / 2, (oh - s.frameHeight * k) / 2};
  }
#endif
  if (app().scale == ScaleMode::ExactFit && s.frameWidth > 0 && s.frameHeight > 0)
    return Affine{ow / s.frameWidth, 0, 0, oh / s.frameHeight, 0, 0};
  // No scale: one stage unit per window point (more pixels on a high-density output).
  double k = 1;
  if (app().window) {
    int ww, wh;
    SDL_GetWindowSize(app().window, &ww, &wh);
    if (ww > 0) k = static_cast<double>(ow) / ww;
  }
  return Affine{k, 0, 0, k, 0, 0};
}

// Window points to stage units.
Point windowToStage(double x, double y) {
  double k = 1;
  if (app().window) {
    int ww, wh, ow, oh;
    SDL_GetWindowSize(app().window, &ww, &wh);
    outputSize(&ow, &oh);
    if (ww > 0) k = static_cast<double>(ow) / ww;
  }
  return rootTransform().inverse().apply({x * k, y * k});
}

#ifdef __EMSCRIPTEN__
// Points the drawing surface at the window's current pixels, again after the
// canvas changed size (SDL then makes a new buffer).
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
  if (a.renderer) {
    noteRendererDestroyed(a.renderer);
    SDL_DestroyRenderer(a.renderer);
    a.renderer = nullptr;
  }
  if (a.target) SDL_FreeSurface(a.target);
  a.windowSurface = ws;
  a.windowPixels = ws->pixels;
  // The window's XBGR8888 has the bytes of RGBA32 (red first); the page sets
  // the fourth byte opaque when it shows them.
  a.target = SDL_CreateRGBSurfaceWithFormatFrom(ws->pixels, ws->w, ws->h, 32, ws->pitch, SDL_PIXELFORMAT_RGBA32);
  a.renderer = a.target ? SDL_CreateSoftwareRenderer(a.target) : nullptr;
  if (!a.renderer) {
    log(std::string("Cannot draw into the window: ") + SDL_GetError());
    return false;
  }
  noteRendererCreated(a.renderer);
  return true;
}
#endif

void applyScript(std::uint64_t frame) {
  // The script is in file order; events of one frame run in that order.
  for (const ScriptEvent& e : options().script)
    if (e.frame == frame) deliverInput(e);
}

}  // namespace

int screenWidth() { return options().screenW; }
int screenHeight() { return options().screenH; }

void setScaleMode(ScaleMode m) { app().scale = m; }
ScaleMode scaleMode() { return app().scale; }

void keepAwake(bool on) {
  app().awake = on;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

bool keepingAwake() { return app().awake; }

void openURL(const std::string& url) {
  trace("openURL", {{"url", jsonString(url)}});
  if (options().headless || !app().window) {
    log("Open URL " + url);
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) log("Cannot open URL " + url + ": " + SDL_GetError());
}

void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               std::function<void(int)> answer) {
  int choice = -1;
#ifdef __EMSCRIPTEN__
  // The browser's own dialog: OK is the first button, Cancel the second.
  if (!options().headless && buttons.size() == 2) {
    const std::string text = title + "\n\n" + message;
    choice = EM_ASM_INT({ return window.confirm(UTF8ToString($0)) ? 0 : 1; }, text.c_str());
    log("Alert \"" + title + "\": " + message + " -> " + std::to_string(choice));
    trace("alert", {{"title", jsonString(title)}, {"answer", jsonInt(choice)}});
    if (answer) answer(choice);
    return;
  }
#endif
  if (options().headless || !app().window) {
    choice = app().alertAnswer;
    log("Alert \"" + title + "\": " + message + " -> " + std::to_string(choice));
  } else {
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) data.push_back({0, static_cast<int>(i), buttons[i].c_str()});
    SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION,    app().window, title.c_str(), message.c_str(),
                           static_cast<int>(data.size()), data.data(),  nullptr};
    if (SDL_ShowMessageBox(&box, &choice) != 0) {
      log(std::string("Cannot show the alert: ") + SDL_GetError());
      choice = -1;
    }
  }
  trace("alert", {{"title", jsonString(title)}, {"answer", jsonInt(choice)}});
  if (answer) answer(choice);
}

void setAlertAnswer(int index) { app().alertAnswer = index; }

void quit() { app().quit = true; }
bool quitRequested() { return app().quit; }

void frameSizeForScreen(int screenW, int screenH, double* frameW, double* frameH) {
  int big = std::max(screenW, screenH), small = std::min(screenW, screenH);
  if (big == 480 || big == 960 || big == 1136 || big == 1024 || big == 2048) {
    *frameW = big;
    *frameH = small;
  } else {
    *frameW = 960;
    *frameH = 640;
  }
}

void initHeadlessServices() {
  AppState& a = app();
  if (!TTF_WasInit() && TTF_Init() != 0) log(std::string("SDL_ttf does not start: ") + TTF_GetError());
  const Options& o = options();
  if (!a.headlessReady) {
    if (!o.logFile.empty()) setLogFile(o.logFile);
    if (!o.traceFile.empty()) setTraceFile(o.traceFile);
  }
  if (o.seed) {
    seedRandom(*o.seed);
  } else {
    std::random_device rd;
    std::uint64_t s = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seedRandom(s);
    log("Random seed " + std::to_string(s));
  }
  a.headlessReady = true;
  double fw, fh;
  frameSizeForScreen(o.screenW, o.screenH, &fw, &fh);
  stage().frameWidth = fw;
  stage().frameHeight = fh;
  clock().reset();
}

long residentMemoryKB() {
  // Linux: the second field of /proc/self/statm is the resident set in pages.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

std::string basePath() {
  static std::string path = [] {
    char* p = SDL_GetBasePath();
    if (!p) {
      log(std::string("Cannot find the program's folder: ") + SDL_GetError());
      return std::string("./");
    }
    std::string s = p;
    SDL_free(p);
    if (s.empty() || s.back() != '/') s += '/';
    return s;
  }();
  return path;
}

std::string dataPath() {
  const std::string& d = options().dataDir;
  if (!d.empty()) return d.back() == '/' ? d : d + "/";
  return basePath() + "data/";
}

void* loadModule(const std::string& path, std::string* error) {
#ifdef __EMSCRIPTEN__
  (void)path;
  (void)error;
  return reinterpret_cast<void*>(&mv_module_root);
#endif
  void* m = SDL_LoadObject(path.c_str());
  if (!m && error) *error = SDL_GetError();
  return m;
}

void* moduleSymbol(void* module, const std::string& name) {
  if (!module) return nullptr;
#ifdef __EMSCRIPTEN__
  return name == "mv_module_root" ? module : nullptr;
#endif
  return SDL_LoadFunction(module, name.c_str());
}

// ---- App ----

App::App() = default;

App::~App() {
  AppState& a = app();
  flushTrace();
  if (a.renderer) {
    noteRendererDestroyed(a.renderer);
    SDL_DestroyRenderer(a.renderer);
    a.renderer = nullptr;
  }
  if (a.target) {
    SDL_FreeSurface(a.target);
    a.target = nullptr;
  }
  if (a.window) {
    SDL_DestroyWindow(a.window);
    a.window = nullptr;
  }
}

bool App::init(const std::string& title) {
  AppState& a = app();
  const Options& o = options();
  if (o.headless) {
    // No display at all: drawing goes into a surface, sound to the dummy driver.
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      log(std::string("SDL does not start: ") + SDL_GetError());
      return false;
    }
  } else if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    log(std::string("SDL does not start: ") + SDL_GetError());
    return false;
  }
  a.sdlStarted = true;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  initHeadlessServices();

  if (o.headless) {
    a.target = SDL_CreateRGBSurfaceWithFormat(0, o.screenW, o.screenH, 32, SDL_PIXELFORMAT_RGBA32);
    a.renderer = a.target ? SDL_CreateSoftwareRenderer(a.target) : nullptr;
  } else {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas to the browser window; SDL follows it.
    flags |= SDL_WINDOW_RESIZABLE;
    // WebGL at device pixels, or (MV_RENDERER=2d, or without WebGL) our own
    // blitter into a 2D canvas at CSS pixels.
    const char* renderer = SDL_getenv("MV_RENDERER");
    a.canvas2D = renderer && std::string(renderer) == "2d";
    if (a.canvas2D) flags &= ~SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    a.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.screenW,
                                o.screenH, flags);
    if (!a.window) {
      log(std::string("Cannot open the window: ") + SDL_GetError());
      return false;
    }
#ifdef __EMSCRIPTEN__
    if (!a.canvas2D) {
      a.renderer = SDL_CreateRenderer(a.window, -1, SDL_RENDERER_ACCELERATED);
      if (!a.renderer) {
        log(std::string("No WebGL (") + SDL_GetError() + "), drawing into a 2D canvas");
        // The 2D canvas has CSS pixels: a window of its own without high density.
        SDL_DestroyWindow(a.window);
        a.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.screenW,
                                    o.screenH, flags & ~SDL_WINDOW_ALLOW_HIGHDPI);
        a.canvas2D = a.window != nullptr;
      }
    }
    if (a.canvas2D && !attachWindowPixels()) return false;
#else
    a.renderer = SDL_CreateRenderer(a.window, -1, SDL_RENDERER_ACCELERATED);
#endif
    if (!a.renderer) a.renderer = SDL_CreateRenderer(a.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!a.renderer) {
    log(std::string("Cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  noteRendererCreated(a.renderer);
  openAudio();  // logs by itself when there is no device; sounds then play silently
  return true;
}

namespace {

void renderStage(int* drawCalls) {
  AppState& a = app();
  if (!a.renderer) return;
  SDL_SetRenderDrawColor(a.renderer, 0, 0, 0, 255);
  SDL_RenderClear(a.renderer);
  SDL_SetRenderDrawBlendMode(a.renderer, SDL_BLENDMODE_BLEND);
  RenderContext ctx;
  ctx.renderer = a.renderer;
  // Headless, the software renderer draws into our own surface: pictures go straight into it.
  if (!a.window) ctx.softwareTarget = a.target;
#ifdef __EMSCRIPTEN__
  if (a.canvas2D) ctx.softwareTarget = a.target;
#endif
  stage().render(ctx, rootTransform(), 1.0);
  // Whatever SDL still holds lands on the surface before it is read.
  if (ctx.softwareTarget) SDL_RenderFlush(a.renderer);
  *drawCalls = ctx.drawCalls;
}

bool savePixels(const std::string& file) {
  AppState& a = app();
  if (!a.renderer) return false;
  int w, h;
  outputSize(&w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  bool ok = SDL_RenderReadPixels(a.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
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

void handleEvent(const SDL_Event& e) {
  Stage& s = stage();
  switch (e.type) {
    case SDL_QUIT:
      quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.deactivate();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) s.activate();
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      s.deactivate();
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      s.activate();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        Point p = windowToStage(e.button.x, e.button.y);
        s.pointerPress(p.x, p.y);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) {
        Point p = windowToStage(e.button.x, e.button.y);
        s.pointerRelease(p.x, p.y);
      }
      break;
    case SDL_MOUSEMOTION: {
      Point p = windowToStage(e.motion.x, e.motion.y);
      s.pointerMove(p.x, p.y);
      break;
    }
    case SDL_KEYDOWN:
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)
        s.key(KeyBack);
      else
        s.key(e.key.keysym.sym);
      break;
    default:
      break;
  }
}

}  // namespace

#ifdef __EMSCRIPTEN__
namespace {

// The browser owns the loop: one pass per animation frame, and the fixed
// stepper turns the frames' wall time into exactly 60 logic steps a second.
struct BrowserLoop {
  FrameStepper stepper;
  std::uint64_t frame = 0;
  double lastMs = 0;
};

void browserFrame(void* arg) {
  auto* loop = static_cast<BrowserLoop*>(arg);
  AppState& a = app();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(e);
  const double now = emscripten_get_now();
  const int steps = loop->stepper.advance((now - loop->lastMs) / 1000.0);
  loop->lastMs = now;
  for (int i = 0; i < steps && !a.quit; ++i) {
    ++loop->frame;
    applyScript(loop->frame);
    stepFrame();
  }
  // A frame without a step would draw the same picture again.
  if (steps > 0) {
    if (a.canvas2D && !attachWindowPixels()) return;
    renderStage(&a.lastDrawCalls);
    if (a.canvas2D)
      SDL_UpdateWindowSurface(a.window);
    else
      SDL_RenderPresent(a.renderer);
  }
  if (a.quit) {
    // A page cannot close itself: the game stops and says so.
    trace("exit", {{"frames", jsonInt(static_cast<std::int64_t>(loop->frame))}});
    log("Exit after frame " + std::to_string(loop->frame));
    emscripten_cancel_main_loop();
    EM_ASM({
      if (Module.mvStopped) Module.mvStopped();
    });
  }
}

}  // namespace
#endif

int App::run() {
#ifdef __EMSCRIPTEN__
  static BrowserLoop* loop = new BrowserLoop;
  loop->lastMs = emscripten_get_now();
  // Half a step in hand puts the steps midway between display refreshes, so
  // a frame that comes a little early or late still gets exactly one step.
  loop->stepper.advance(FrameStepper::StepSeconds / 2);
  // Never returns: the browser calls browserFrame on each animation frame.
  emscripten_set_main_loop_arg(browserFrame, loop, 0, 1);
  return 0;
#endif
  AppState& a = app();
  const Options& o = options();
  const bool paced = !o.fast && !o.headless;
  FrameStepper stepper;
  std::uint64_t frame = 0;
  auto last = std::chrono::steady_clock::now();

  auto stepOne = [&]() {
    ++frame;
    applyScript(frame);
    stepFrame();
    bool shot = false;
    for (const Screenshot& s : o.screenshots) {
      if (s.frame != frame) continue;
      if (!shot) renderStage(&a.lastDrawCalls);
      shot = true;
      if (savePixels(s.file)) log("Screenshot of frame " + std::to_string(frame) + ": " + s.file);
    }
    if ((o.frames && frame >= *o.frames) || a.quit) a.quit = true;
  };

  while (!a.quit) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    if (a.quit) break;
    if (paced) {
      auto now = std::chrono::steady_clock::now();
      int steps = stepper.advance(std::chrono::duration<double>(now - last).count());
      last = now;
      for (int i = 0; i < steps && !a.quit; ++i) stepOne();
      if (steps == 0) {
        // Sleep until the next step is due rather than polling.
        SDL_Delay(static_cast<Uint32>(std::max(1.0, stepper.untilNextStep() * 1000.0)));
        continue;
      }
    } else {
      stepOne();
    }
    // Without a window nobody sees a frame: headless runs draw only the
    // frames they save as screenshots.
    if (a.window) {
      renderStage(&a.lastDrawCalls);
      SDL_RenderPresent(a.renderer);
    }
  }
  trace("exit", {{"frames", jsonInt(static_cast<std::int64_t>(frame))}});
  flushTrace();
  log("Exit after frame " + std::to_string(frame));
  return 0;
}

bool App::saveScreenshot(const std::string& file) {
  renderStage(&app().lastDrawCalls);
  return savePixels(file);
}

int App::lastDrawCalls() const { return app().lastDrawCalls; }

}  // namespace pf
