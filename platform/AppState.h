// What the application's parts share (platform/App*.cpp, nothing else): the
// window or off-screen surface, the pads, the input waiting for its step.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Display.h"
#include "platform/Options.h"

namespace pf::detail {

// The one application of the process, never destroyed (see app()).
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
  int exitStatus = 0;              // what run() returns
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

AppState& app();

// ---- The window and drawing (AppWindow.cpp) ----

// The renderer draw calls go to, and the surface of our own they land on when
// there is one: the web build keeps its own (WebGL, or the 2D canvas's
// pixels); everywhere else the presenter chooses (platform/Present).
SDL_Renderer* drawRenderer();
SDL_Surface* drawTarget();
// Size of the drawing surface in pixels.
void outputSize(int* w, int* h);
FrameFit currentFit();
// Stage units to output pixels.
Affine rootTransform();
// Window points to stage units; *inside tells whether the point is on the
// stage frame rather than on the bars around it.
Point windowToStage(double x, double y, bool* inside = nullptr);
// Reports the window, the stage frame and where it lands, when any changed.
void noteDisplay();
void saveWindowSettings();
#ifdef __EMSCRIPTEN__
// Points the drawing surface at the window's current pixels, again after the
// canvas changed size (SDL then makes a new buffer).
bool attachWindowPixels();
#endif
// Lets go of the drawing surface of our own and its renderer (none on the
// desktop, where the presenter keeps them).
void releaseDrawTarget();
// Headless: a fresh off-screen surface of the new size.
bool makeHeadlessTarget(int w, int h);
// Draws the stage into the output, bars covered.
void renderStage(int* drawCalls);
// Makes the textures asked for by uploadSoon, until one is made and budgetMs have passed.
void warmTextures(double budgetMs);
bool savePixels(const std::string& file);

// ---- Input (AppInput.cpp) ----

// Turns the device events waiting in SDL into input for the next step.
void pollEvents();
// Delivers the input of a step: first what came live, then the script's lines.
void deliverStepInput(std::uint64_t frame);

}  // namespace pf::detail
