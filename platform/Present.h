// Where frames are drawn and how they reach the screen. A window gets the GPU
// renderer where there is a real one; where the only renderer is a software
// one (llvmpipe, softpipe, SDL's own), the frame is drawn by the game's span
// blitter straight into the window surface's pixels, in their byte order (X11
// shows them through shared memory; a surface of another format gets a copy),
// or into a surface of ours uploaded into one streaming texture. Headless
// runs draw into an RGBA32 surface of ours. Which renderer is used never
// changes what a logic step does.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;
union SDL_Event;

namespace pf {

enum class PresentMode {
  None,
  Gpu,              // the window's accelerated renderer, vsync asked for
  SoftwareSurface,  // our frame composed in (or copied into) the window surface
  SoftwareTexture,  // our frame uploaded into one streaming texture
  Headless,         // our frame, never shown
};

// Makes the drawing for a window of options().renderer / options().present
// (or a w x h surface when window is null) and logs the choice. False when
// nothing can be drawn at all.
bool openPresenter(SDL_Window* window, int w, int h);
void closePresenter();

PresentMode presentMode();
// The choice as logged, e.g. "software (opengl on llvmpipe ...), window surface".
const std::string& presenterDescription();
// The renderer draw calls go to: the GPU one, or SDL's software renderer on our surface.
SDL_Renderer* presentRenderer();
// The frame the software drawing goes into (RGBA32, or BGRA32 in a window
// that keeps its pixels so), or null with a GPU renderer.
SDL_Surface* softwareTarget();

// A window event that asks for the frame to be shown again (expose, resize,
// focus, restore); the app passes every event through here.
void presenterSawEvent(const SDL_Event& e);
// Asks for the next frame to be drawn whatever its signature (e.g. after a screenshot).
void requestRedraw();
// True if a frame with this signature of what is visible needs drawing: it
// changed, or the window asked for a redraw. Never while minimised or hidden.
// Makes the target match the window's size before it answers yes.
bool frameWanted(std::uint64_t signature);
// Shows the frame just drawn.
void presentFrame();
std::uint64_t framesPresented();

}  // namespace pf
