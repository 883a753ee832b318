// The application's life: starting SDL and the window, the services that
// work without one, device services (alerts, links, the screen saver) and
// shutting down. The window, the input and the frame loop have files of their
// own (AppWindow, AppInput, AppFrame; AppSystem for folders and modules).
#include "platform/App.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/Alert.h"
#include "platform/AppState.h"
#include "platform/Aside.h"
#include "platform/Clock.h"
#include "platform/FileRead.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Present.h"
#include "platform/Settings.h"
#include "platform/Sound.h"
#include "platform/Trace.h"

namespace pf {

namespace detail {

AppState& app() {
  static AppState* s = new AppState;
  return *s;
}

}  // namespace detail

using detail::app;
using detail::AppState;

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
  auto report = [title, answer = std::move(answer)](int choice) {
    log("Alert \"" + title + "\" -> " + std::to_string(choice));
    trace("alert", {{"title", jsonString(title)}, {"answer", jsonInt(choice)}});
    if (answer) answer(choice);
  };
  if (app().alertAnswer) {
    report(*app().alertAnswer);
    return;
  }
  // Drawn by the game itself rather than the system's message box: that one
  // takes the focus from the window (pausing the level) and knows no keys.
  log("Alert \"" + title + "\": " + message);
  openAlert(title, message, buttons, report);
}

void setAlertAnswer(int index) { app().alertAnswer = index; }

void quit() { app().quit = true; }
void quit(int status) {
  app().quit = true;
  app().exitStatus = status;
}
bool quitRequested() { return app().quit; }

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

// ---- App ----

App::App() = default;

App::~App() {
  AppState& a = app();
  flushTrace();
  closePresenter();
  detail::releaseDrawTarget();
  if (a.window) {
    SDL_DestroyWindow(a.window);
    a.window = nullptr;
  }
#ifdef _WIN32
  // Windows ends a process by cutting off its other threads wherever they
  // are and then running the libraries' clean-up, which can wait for ever on
  // a lock a cut-off thread held (the sound device's in its mixing, the
  // heap's in a decode): so the sound thread and the lanes end first. Linux
  // needs no such wait (closing the sound device waits out its period).
  closeAudio();
  stopAsideLanes();
#endif
}

namespace {

// The game's icon as the asset generator drew it for the desktop: beside the
// installed data, or in the build folder's dist/ beside bin/.
void setWindowIcon(SDL_Window* window) {
  const std::string icon = "icons/hicolor/64x64/apps/org.marblevortex.MarbleVortex.png";
  for (const std::string& path : {dataPath() + "../" + icon, dataPath() + "../../dist/" + icon}) {
    std::string bytes, why;
    if (const ReadStatus st = readFile(path, FileKind::Picture, &bytes, &why); st != ReadStatus::Ok) {
      if (st == ReadStatus::Refused) log("Window icon: " + why);
      continue;
    }
    if (SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1)) {
      SDL_SetWindowIcon(window, s);
      SDL_FreeSurface(s);
      return;
    }
  }
  log("No window icon beside the data folder " + dataPath());
}

}  // namespace

bool App::init(const std::string& title) {
  settleAllocator();
  AppState& a = app();
  Options& o = options();
  // Pads work headless too: script lines drive a virtual one.
  const Uint32 common = SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER;
  if (o.headless) {
    // No display at all: drawing goes into a surface, sound to the dummy driver.
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(common) != 0 && SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      log(std::string("SDL does not start: ") + SDL_GetError());
      return false;
    }
  } else if (SDL_Init(SDL_INIT_VIDEO | common) != 0 &&
             SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    log(std::string("SDL does not start: ") + SDL_GetError());
    return false;
  }
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) log("No game controller support; playing without pads");
  a.sdlStarted = true;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);

  bool startFullscreen = o.fullscreen;
#ifdef __EMSCRIPTEN__
  // The page is the window: its size comes from the browser, and full screen
  // needs the player's tap.
  const bool remembered = false;
#else
  const bool remembered = !o.headless;
#endif
  if (remembered) {
    // The last window, unless the command line names one.
    Settings& st = settings();
    const int w = st.getInt("window.width", 0), h = st.getInt("window.height", 0);
    if (!o.screenGiven && w >= MinWindowWidth && h >= MinWindowHeight && w <= 16384 && h <= 16384) {
      o.screenW = w;
      o.screenH = h;
    }
    startFullscreen = startFullscreen || st.getBool("window.fullscreen", false);
  }
  initHeadlessServices();

  if (o.headless) {
    detail::makeHeadlessTarget(o.screenW, o.screenH);
    a.fullscreen = startFullscreen;
  } else {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
#ifdef __EMSCRIPTEN__
    // A phone's canvas may be smaller than a desktop's smallest window.
    int w = o.screenW, h = o.screenH;
#else
    int w = std::max(o.screenW, MinWindowWidth), h = std::max(o.screenH, MinWindowHeight);
#endif
    SDL_Rect usable;
    if (!o.screenGiven && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      // A remembered window from a larger desktop still fits on this one.
      w = std::clamp(w, MinWindowWidth, std::max(MinWindowWidth, usable.w));
      h = std::clamp(h, MinWindowHeight, std::max(MinWindowHeight, usable.h));
    }
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (startFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#ifdef __EMSCRIPTEN__
    // WebGL at device pixels, or (MV_RENDERER=2d, or without WebGL) our own
    // blitter into a 2D canvas at CSS pixels.
    const char* renderer = SDL_getenv("MV_RENDERER");
    a.canvas2D = renderer && std::string(renderer) == "2d";
    if (a.canvas2D) flags &= ~SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    a.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!a.window) {
      log(std::string("Cannot open the window: ") + SDL_GetError());
      return false;
    }
    a.fullscreen = startFullscreen;
#ifdef __EMSCRIPTEN__
    if (!a.canvas2D) {
      a.renderer = SDL_CreateRenderer(a.window, -1, SDL_RENDERER_ACCELERATED);
      if (a.renderer) {
        noteRendererCreated(a.renderer);
      } else {
        log(std::string("No WebGL (") + SDL_GetError() + "), drawing into a 2D canvas");
        // The 2D canvas has CSS pixels: a window of its own without high density.
        SDL_DestroyWindow(a.window);
        a.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    flags & ~SDL_WINDOW_ALLOW_HIGHDPI);
        a.canvas2D = a.window != nullptr;
      }
    }
    if (a.canvas2D && !detail::attachWindowPixels()) return false;
#else
    SDL_SetWindowMinimumSize(a.window, MinWindowWidth, MinWindowHeight);
    // The GPU renderer with vsync, or the game's own drawing where the only renderer is a software one.
    openPresenter(a.window, w, h);
    // An OpenGL renderer makes the window anew, and the new one has lost the smallest size.
    SDL_SetWindowMinimumSize(a.window, MinWindowWidth, MinWindowHeight);
    setWindowIcon(a.window);
#endif
  }
  if (!detail::drawRenderer()) {
    log(std::string("Cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  openAudio();  // logs by itself when there is no device; sounds then play silently
  return true;
}

bool App::saveScreenshot(const std::string& file) {
  detail::renderStage(&app().lastDrawCalls);
  return detail::savePixels(file);
}

int App::lastDrawCalls() const { return app().lastDrawCalls; }

}  // namespace pf
