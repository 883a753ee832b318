#include "platform/App.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "platform/Alert.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/ExitHooks.h"
#include "platform/FrameStepper.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/ModuleDigest.h"
#include "platform/Options.h"
#include "platform/Present.h"
#include "platform/ScriptCursor.h"
#include "platform/Settings.h"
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

// The installed data folder relative to the installed program (set by the
// build from the install layout).
#ifndef MV_DATA_FROM_PROGRAM
#define MV_DATA_FROM_PROGRAM "../../share/marble-vortex/"
#endif

namespace pf {

namespace {

struct AppState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* target = nullptr;  // headless drawing surface
  ScaleMode scale = ScaleMode::ShowAll;
  bool fullscreen = false;
  // Live device events, turned into script events, for the next step.
  std::vector<ScriptEvent> pending;
  std::string lastDisplay;  // the last "display" report, so only changes are traced
  std::vector<SDL_GameController*> pads;
  SDL_Joystick* virtualPad = nullptr;  // drives the pad script lines
  bool virtualPadFailed = false;
  struct PadRelease {
    std::uint64_t frame;
    SDL_GameControllerButton button;
  };
  std::vector<PadRelease> padReleases;  // taps: released a step after the press
  std::uint64_t frame = 0;              // the step being run
  bool awake = false;
  bool quit = false;
  std::optional<int> alertAnswer;  // answers at once (tests)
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

// The renderer draw calls go to, and the surface of our own they land on when
// there is one: the web build keeps its own (WebGL, or the 2D canvas's
// pixels); everywhere else the presenter chooses (platform/Present).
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

// Size of the drawing surface in pixels.
void outputSize(int* w, int* h) {
  *w = options().screenW;
  *h = options().screenH;
  if (SDL_Renderer* r = drawRenderer()) SDL_GetRendererOutputSize(r, w, h);
}

// Output pixels per window point (above 1 on a high-density output).
double pixelsPerPoint() {
  if (!app().window) return 1;
  int ww, wh, ow, oh;
  SDL_GetWindowSize(app().window, &ww, &wh);
  outputSize(&ow, &oh);
  return ww > 0 ? static_cast<double>(ow) / ww : 1;
}

FrameFit currentFit() {
  int ow, oh;
  outputSize(&ow, &oh);
  return fitFrame(app().scale, ow, oh, stage().frameWidth, stage().frameHeight, pixelsPerPoint());
}

// Stage units to output pixels.
Affine rootTransform() {
  FrameFit f = currentFit();
  return Affine{f.scaleX, 0, 0, f.scaleY, f.offsetX, f.offsetY};
}

// Window points to stage units; *inside tells whether the point is on the
// stage frame rather than on the bars around it.
Point windowToStage(double x, double y, bool* inside = nullptr) {
  const double k = pixelsPerPoint();
  Point p = rootTransform().inverse().apply({x * k, y * k});
  if (inside) *inside = p.x >= 0 && p.y >= 0 && p.x < stage().frameWidth && p.y < stage().frameHeight;
  return p;
}

// Reports the window, the stage frame and where it lands, when any changed.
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

// ---- Pads ----

void openPad(int index) {
  AppState& a = app();
  if (!SDL_IsGameController(index)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (SDL_GameControllerFromInstanceID(id)) return;  // already open
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) {
    log(std::string("Cannot open the game controller: ") + SDL_GetError());
    return;
  }
  a.pads.push_back(pad);
  const char* name = SDL_GameControllerName(pad);
  log(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void closePad(SDL_JoystickID id) {
  AppState& a = app();
  SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
  if (!pad) return;
  std::erase(a.pads, pad);
  if (a.virtualPad && SDL_GameControllerGetJoystick(pad) == a.virtualPad) a.virtualPad = nullptr;
  SDL_GameControllerClose(pad);
  log("Game controller disconnected");
}

// A pad's own event as a script event (buttons and the left stick only).
bool padEvent(const SDL_Event& e, ScriptEvent* out) {
  if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
    const char* name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
    if (!name) return false;
    out->kind = ScriptEvent::Kind::Pad;
    out->name = name;
    out->value = e.type == SDL_CONTROLLERBUTTONDOWN ? PadDown : PadUp;
    return true;
  }
  if (e.type == SDL_CONTROLLERAXISMOTION) {
    if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) return false;
    out->kind = ScriptEvent::Kind::PadAxis;
    out->name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
    out->value = std::clamp(e.caxis.value / 32767.0, -1.0, 1.0);
    return true;
  }
  return false;
}

// The pad that script lines drive: SDL's virtual joystick, so no hardware is needed.
SDL_Joystick* virtualPad() {
  AppState& a = app();
  if (a.virtualPad || a.virtualPadFailed) return a.virtualPad;
  SDL_VirtualJoystickDesc d;
  SDL_zero(d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "Marble Vortex script pad";
  const int index = SDL_JoystickAttachVirtualEx(&d);
  SDL_GameController* pad = index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
  if (!pad) {
    log(std::string("No virtual game controller (") + SDL_GetError() + "): pad lines act directly");
    a.virtualPadFailed = true;
    return nullptr;
  }
  a.pads.push_back(pad);
  a.virtualPad = SDL_GameControllerGetJoystick(pad);
  // The attach reports itself as a new device; it is open already.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED);
  return a.virtualPad;
}

// Lets SDL turn the virtual pad's new state into its events and delivers
// them at once, as the step they belong to.
void deliverVirtualPadEvents(std::uint64_t frame) {
  SDL_GameControllerUpdate();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED) > 0) {
    ScriptEvent se;
    if (!padEvent(e, &se)) continue;
    se.frame = frame;
    deliverInput(se);
  }
}

void scriptPad(const ScriptEvent& e, std::uint64_t frame) {
  AppState& a = app();
  SDL_Joystick* j = virtualPad();
  if (!j) {
    deliverInput(e);
    return;
  }
  if (e.kind == ScriptEvent::Kind::PadAxis) {
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(e.name.c_str());
    SDL_JoystickSetVirtualAxis(j, axis,
                               static_cast<Sint16>(std::lround(std::clamp(e.value, -1.0, 1.0) * 32767)));
  } else {
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(e.name.c_str());
    SDL_JoystickSetVirtualButton(j, b, e.value == PadUp ? 0 : 1);
    if (e.value == PadTap) a.padReleases.push_back({frame + 1, b});
  }
  deliverVirtualPadEvents(frame);
}

void releaseTappedPadButtons(std::uint64_t frame) {
  AppState& a = app();
  if (!a.virtualPad || a.padReleases.empty()) return;
  bool any = false;
  for (const auto& r : a.padReleases)
    if (r.frame <= frame) {
      SDL_JoystickSetVirtualButton(a.virtualPad, r.button, 0);
      any = true;
    }
  std::erase_if(a.padReleases, [&](const AppState::PadRelease& r) { return r.frame <= frame; });
  if (any) deliverVirtualPadEvents(frame);
}

void applyScript(std::uint64_t frame) {
  releaseTappedPadButtons(frame);
  // Events of one frame run in file order.
  static ScriptCursor cursor;
  for (const ScriptEvent* event : cursor.at(options().script, frame)) {
    const ScriptEvent& e = *event;
    if (e.kind == ScriptEvent::Kind::Pad || e.kind == ScriptEvent::Kind::PadAxis)
      scriptPad(e, frame);
    else
      deliverInput(e);
  }
}

// The live events of the last frame, in the order they came.
void deliverPending(std::uint64_t frame) {
  std::vector<ScriptEvent> events;
  events.swap(app().pending);
  for (ScriptEvent& e : events) {
    e.frame = frame;
    deliverInput(e);
  }
}

void queue(ScriptEvent e) {
  auto& q = app().pending;
  // A mouse or a stick sends a stream of small moves; within one step only
  // the latest position counts.
  if (!q.empty() && q.back().kind == e.kind) {
    if (e.kind == ScriptEvent::Kind::Move) {
      q.back() = std::move(e);
      return;
    }
    if (e.kind == ScriptEvent::Kind::PadAxis && q.back().name == e.name) {
      q.back().value = e.value;
      return;
    }
  }
  q.push_back(std::move(e));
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
  a.target =
      SDL_CreateRGBSurfaceWithFormatFrom(ws->pixels, ws->w, ws->h, 32, ws->pitch, SDL_PIXELFORMAT_RGBA32);
  a.renderer = a.target ? SDL_CreateSoftwareRenderer(a.target) : nullptr;
  if (!a.renderer) {
    log(std::string("Cannot draw into the window: ") + SDL_GetError());
    return false;
  }
  noteRendererCreated(a.renderer);
  return true;
}
#endif

// Headless: a fresh off-screen surface of the new size.
bool makeHeadlessTarget(int w, int h) {
#ifndef __EMSCRIPTEN__
  if (!openPresenter(nullptr, w, h)) {
    log(std::string("Cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  return true;
#else
  AppState& a = app();
  if (a.renderer) {
    noteRendererDestroyed(a.renderer);
    SDL_DestroyRenderer(a.renderer);
    a.renderer = nullptr;
  }
  if (a.target) SDL_FreeSurface(a.target);
  a.target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  a.renderer = a.target ? SDL_CreateSoftwareRenderer(a.target) : nullptr;
  if (!a.renderer) {
    log(std::string("Cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  noteRendererCreated(a.renderer);
  return true;
#endif
}

}  // namespace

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
  saveWindowSettings();
}

bool fullscreen() { return app().fullscreen; }

void windowSize(int* w, int* h) {
  AppState& a = app();
  *w = options().screenW;
  *h = options().screenH;
  if (a.window)
    SDL_GetWindowSize(a.window, w, h);
  else if (SDL_Surface* t = drawTarget()) {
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
  if (SDL_Surface* t = drawTarget(); t && t->w == w && t->h == h) return;
  makeHeadlessTarget(w, h);
}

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
bool quitRequested() { return app().quit; }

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
  // A build folder keeps the data beside the program; an installed game keeps
  // it in the shared data folder, found from the program's real location so
  // that neither the working folder nor a link to the program matters.
  static const std::string found = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string beside = basePath() + "data/";
    if (fs::is_directory(beside, ec)) return beside;
    const std::string installed = (fs::path(basePath()) / MV_DATA_FROM_PROGRAM).lexically_normal().string();
    if (fs::is_directory(installed, ec)) return installed.back() == '/' ? installed : installed + "/";
    log("No data folder: neither " + beside + " nor " + installed + " exists (see --data)");
    return beside;
  }();
  return found;
}

namespace {

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#else
constexpr unsigned kMachine = EM_NONE;  // not checked
#endif

// Checks a module file before the loader maps it: the loader trusts the
// program headers, and a segment reaching past the end of a truncated file
// faults (SIGBUS) on first touch instead of failing with an error.
bool checkModuleFile(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string head;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    why = std::string("cannot stat it: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    ok = false;
  }
  const auto size = static_cast<std::uint64_t>(ok ? st.st_size : 0);
  // The ELF header and the program headers; 64 KB holds them in any module.
  if (ok) {
    head.resize(static_cast<size_t>(std::min<std::uint64_t>(size, 65536)));
    size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    head.resize(got);
  }
  ::close(fd);
  if (!ok) return false;

  using Ehdr = ElfW(Ehdr);
  using Phdr = ElfW(Phdr);
  Ehdr eh{};
  if (head.size() < SELFMAG || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) {
    why = "it is not an ELF file";
    return false;
  }
  if (head.size() < sizeof eh) {
    why = "it is truncated (" + std::to_string(size) + " bytes, shorter than an ELF header)";
    return false;
  }
  std::memcpy(&eh, head.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || eh.e_type != ET_DYN ||
      eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 ||
      (kMachine != EM_NONE && eh.e_machine != kMachine)) {
    why = "it is not a shared object for this program";
    return false;
  }
  const std::uint64_t phEnd =
      static_cast<std::uint64_t>(eh.e_phoff) + std::uint64_t{eh.e_phnum} * sizeof(Phdr);
  if (phEnd > size || phEnd > head.size()) {
    why = "it is truncated (" + std::to_string(size) + " bytes; its program headers end at " +
          std::to_string(phEnd) + ")";
    return false;
  }
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Phdr ph{};
    std::memcpy(&ph, head.data() + eh.e_phoff + i * sizeof(Phdr), sizeof ph);
    if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC) continue;
    const std::uint64_t end = static_cast<std::uint64_t>(ph.p_offset) + ph.p_filesz;
    if (end < ph.p_offset || end > size) {
      why = "it is truncated (" + std::to_string(size) + " bytes; a segment reaches to " +
            std::to_string(end) + ")";
      return false;
    }
  }
  if (eh.e_shnum != 0) {
    const std::uint64_t shEnd =
        static_cast<std::uint64_t>(eh.e_shoff) + std::uint64_t{eh.e_shnum} * eh.e_shentsize;
    if (shEnd > size) {
      why = "it is truncated (" + std::to_string(size) + " bytes; its section headers end at " +
            std::to_string(shEnd) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

void* loadModule(const std::string& path, std::string* error) {
#ifdef __EMSCRIPTEN__
  (void)path;
  (void)error;
  return reinterpret_cast<void*>(&mv_module_root);
#endif
  std::string why;
  if (!checkModuleFile(path, why) || !checkModuleDigest(path, &why)) {
    if (error) *error = why;
    return nullptr;
  }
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
  closePresenter();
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
    makeHeadlessTarget(o.screenW, o.screenH);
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
    if (a.canvas2D && !attachWindowPixels()) return false;
#else
    SDL_SetWindowMinimumSize(a.window, MinWindowWidth, MinWindowHeight);
    // The GPU renderer with vsync, or the game's own drawing where the only renderer is a software one.
    openPresenter(a.window, w, h);
#endif
  }
  if (!drawRenderer()) {
    log(std::string("Cannot make a renderer: ") + SDL_GetError());
    return false;
  }
  openAudio();  // logs by itself when there is no device; sounds then play silently
  return true;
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

void renderStage(int* drawCalls) {
  SDL_Renderer* r = drawRenderer();
  if (!r) return;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  RenderContext ctx;
  ctx.renderer = r;
  // On a surface of our own (headless, a window with only a software
  // renderer, the web's 2D canvas) pictures go straight into it.
  ctx.softwareTarget = drawTarget();
  stage().render(ctx, rootTransform(), 1.0);
  coverBars();
  // Whatever SDL still holds lands on the surface before it is read.
  if (ctx.softwareTarget) SDL_RenderFlush(r);
  *drawCalls = ctx.drawCalls;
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

ScriptEvent event(ScriptEvent::Kind kind) {
  ScriptEvent e;
  e.kind = kind;
  return e;
}

ScriptEvent pointerEvent(ScriptEvent::Kind kind, double x, double y) {
  ScriptEvent e = event(kind);
  Point p = windowToStage(x, y);
  e.x = p.x;
  e.y = p.y;
  return e;
}

// A live device event becomes a script event, delivered at the next step.
void handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // The close button and Alt+F4: save and quit at once.
      saveWindowSettings();
      quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue(event(ScriptEvent::Kind::Deactivate));
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) queue(event(ScriptEvent::Kind::Activate));
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        ScriptEvent r = event(ScriptEvent::Kind::Resize);
        r.x = e.window.data1;
        r.y = e.window.data2;
        queue(r);
      }
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      queue(event(ScriptEvent::Kind::Deactivate));
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      queue(event(ScriptEvent::Kind::Activate));
      break;
    case SDL_MOUSEBUTTONDOWN: {
      bool inside = false;
      windowToStage(e.button.x, e.button.y, &inside);
      if (!inside) break;  // a press on the bars reaches nothing
      if (e.button.button == SDL_BUTTON_LEFT)
        queue(pointerEvent(ScriptEvent::Kind::Press, e.button.x, e.button.y));
      if (e.button.button == SDL_BUTTON_RIGHT)
        queue(pointerEvent(ScriptEvent::Kind::RightPress, e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT)
        queue(pointerEvent(ScriptEvent::Kind::Release, e.button.x, e.button.y));
      if (e.button.button == SDL_BUTTON_RIGHT)
        queue(pointerEvent(ScriptEvent::Kind::RightRelease, e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      queue(pointerEvent(ScriptEvent::Kind::Move, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) break;
      ScriptEvent w = event(ScriptEvent::Kind::Wheel);
      w.value = y;
      queue(w);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const SDL_Keycode sym = e.key.keysym.sym;
      const bool down = e.type == SDL_KEYDOWN;
      if (sym == SDLK_AC_BACK) {
        if (down) queue(event(ScriptEvent::Kind::KeyBack));
        break;
      }
      ScriptEvent k = event(down ? ScriptEvent::Kind::Key : ScriptEvent::Kind::KeyUp);
      // Alt+Enter is the other fullscreen key; it goes as F11, never as Return.
      const bool altEnter = (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT);
      k.name = altEnter ? "F11" : SDL_GetKeyName(sym);
      if (k.name.empty() || SDL_GetKeyFromName(k.name.c_str()) == SDLK_UNKNOWN) break;
      queue(k);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Headless runs hear only the script's virtual pad, never a real one.
      if (!options().headless) openPad(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      closePad(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
      ScriptEvent p;
      if (padEvent(e, &p)) queue(p);
      break;
    }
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
    a.frame = loop->frame;
    deliverPending(loop->frame);
    applyScript(loop->frame);
    noteDisplay();
    if (!alertShowing()) stepFrame();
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
    runEndHooks();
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
    a.frame = frame;
    // Input first, as a player's input reaches the step it belongs to.
    deliverPending(frame);
    applyScript(frame);
    noteDisplay();
    // While the alert is up the game stands still, as behind a native dialog.
    if (!alertShowing()) stepFrame();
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
    while (SDL_PollEvent(&e)) {
      presenterSawEvent(e);
      handleEvent(e);
    }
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
    // frames they save as screenshots. A window gets a frame only after a
    // step, and only when something visible changed or it asked for one.
    if (a.window && frameWanted(stage().visibleSignature(rootTransform()))) {
      renderStage(&a.lastDrawCalls);
      presentFrame();
    }
  }
  saveWindowSettings();
  runEndHooks();
  trace("exit", {{"frames", jsonInt(static_cast<std::int64_t>(frame))}});
  flushTrace();
  if (a.window) log("Presented " + std::to_string(framesPresented()) + " frames");
  log("Exit after frame " + std::to_string(frame));
  return 0;
}

bool App::saveScreenshot(const std::string& file) {
  renderStage(&app().lastDrawCalls);
  return savePixels(file);
}

int App::lastDrawCalls() const { return app().lastDrawCalls; }

}  // namespace pf
