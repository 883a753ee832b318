// The frame loop. Both loops, the desktop's own and the page's (where the
// browser calls once per animation frame), run the same step: the input that
// reached it, the game's 60 Hz logic, and the screenshots due at it.
#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/Alert.h"
#include "platform/App.h"
#include "platform/AppState.h"
#include "platform/Aside.h"
#include "platform/Clock.h"
#include "platform/ExitHooks.h"
#include "platform/FrameStepper.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Present.h"
#include "platform/Trace.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pf {

using detail::app;
using detail::AppState;

namespace {

// One logic step, numbered from 1.
void runStep() {
  AppState& a = app();
  const Options& o = options();
  const std::uint64_t frame = ++a.frame;
  detail::deliverStepInput(frame);
  detail::noteDisplay();
  // While the alert is up the game stands still, as behind a native dialog.
  if (!alertShowing()) stepFrame();
  bool shot = false;
  for (const Screenshot& s : o.screenshots) {
    if (s.frame != frame) continue;
    if (!shot) detail::renderStage(&a.lastDrawCalls);
    shot = true;
    if (detail::savePixels(s.file)) log("Screenshot of frame " + std::to_string(frame) + ": " + s.file);
  }
  if (o.frames && frame >= *o.frames) a.quit = true;
}

// The steps that the wall time since the last call has made due; how many ran.
int runDueSteps(FrameStepper& stepper, double elapsedSeconds) {
  const int steps = stepper.advance(elapsedSeconds);
  for (int i = 0; i < steps && !app().quit; ++i) runStep();
  return steps;
}

// How long a frame spends on queued work after its step and drawing: with the
// frame's own few milliseconds it stays well under a 16.7 ms frame and far
// under the 50 ms a browser counts as a long task.
constexpr double kFrameJobsMs = 6;

#ifdef __EMSCRIPTEN__
// The browser owns the loop: one pass per animation frame, and the fixed
// stepper turns the frames' wall time into exactly 60 logic steps a second.
struct BrowserLoop {
  FrameStepper stepper;
  double lastMs = 0;
};

void browserFrame(void* arg) {
  auto* loop = static_cast<BrowserLoop*>(arg);
  AppState& a = app();
  detail::pollEvents();
  const double now = emscripten_get_now();
  const int steps = runDueSteps(loop->stepper, (now - loop->lastMs) / 1000.0);
  loop->lastMs = now;
  // A frame without a step would draw the same picture again.
  if (steps > 0) {
    if (a.canvas2D && !detail::attachWindowPixels()) return;
    detail::renderStage(&a.lastDrawCalls);
    if (a.canvas2D)
      SDL_UpdateWindowSurface(a.window);
    else
      SDL_RenderPresent(a.renderer);
  }
  // What is left of the frame decodes pictures queued for soon (a level's,
  // asked for as it is chosen: the level starts a few steps later, in a
  // frame of its own) and uploads textures wanted soon.
  runAsideJobs(kFrameJobsMs);
  detail::warmTextures(kFrameJobsMs);
  if (a.quit) {
    // A page cannot close itself: the game stops and says so.
    runEndHooks();
    trace("exit", {{"frames", jsonInt(static_cast<std::int64_t>(a.frame))}});
    log("Exit after frame " + std::to_string(a.frame));
    emscripten_cancel_main_loop();
    EM_ASM({
      if (Module.mvStopped) Module.mvStopped();
    });
  }
}
#endif

}  // namespace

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
  auto last = std::chrono::steady_clock::now();

  while (!a.quit) {
    detail::pollEvents();
    if (a.quit) break;
    if (paced) {
      auto now = std::chrono::steady_clock::now();
      const int steps = runDueSteps(stepper, std::chrono::duration<double>(now - last).count());
      last = now;
      if (steps == 0) {
        // Sleep until the next step is due rather than polling.
        SDL_Delay(static_cast<Uint32>(std::max(1.0, stepper.untilNextStep() * 1000.0)));
        continue;
      }
    } else {
      runStep();
    }
    // Without a window nobody sees a frame: headless runs draw only the
    // frames they save as screenshots. A window gets a frame only after a
    // step, and only when something visible changed or it asked for one.
    if (a.window && frameWanted(stage().visibleSignature(detail::rootTransform()))) {
      detail::renderStage(&a.lastDrawCalls);
      presentFrame();
    }
    if (a.window) detail::warmTextures(kFrameJobsMs);
  }
  detail::saveWindowSettings();
  runEndHooks();
  trace("exit", {{"frames", jsonInt(static_cast<std::int64_t>(a.frame))}});
  flushTrace();
  if (a.window) log("Presented " + std::to_string(framesPresented()) + " frames");
  log("Exit after frame " + std::to_string(a.frame));
  return a.exitStatus;
}

}  // namespace pf
