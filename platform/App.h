// Application services over SDL: the run loop, the window or off-screen
// surface, scaling, input script, screenshots, and device services.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Image;

enum class ScaleMode { ExactFit, ShowAll, NoScale };

// The reported screen resolution in pixels: --screen, else the remembered
// window size, else 1136x640. Settled at start; a resize does not change it.
int screenWidth();
int screenHeight();

// Exact fit stretches the stage frame to the window in x and y separately;
// show all scales it by one factor for both axes, as large as fits, and
// centres it (the rest of the window stays dark); no scale draws the stage
// 1:1 from the top left.
void setScaleMode(ScaleMode m);
ScaleMode scaleMode();
const char* scaleModeName(ScaleMode m);  // "exactFit", "showAll", "noScale"

// Where the stage frame lands in an output of outW x outH pixels.
// pixelsPerPoint is the output's density (no scale draws one unit per point).
struct FrameFit {
  double scaleX = 1, scaleY = 1;
  double offsetX = 0, offsetY = 0;
};
FrameFit fitFrame(ScaleMode m, double outW, double outH, double frameW, double frameH,
                  double pixelsPerPoint = 1);

// Desktop fullscreen (the desktop's own resolution). Headless: only the flag.
// Remembered in the settings file for the next run.
void setFullscreen(bool on);
bool fullscreen();
// A resize event (a script's, a replay's or the window's own): headless, the
// off-screen surface takes that size (at least the smallest window); a real
// window is the player's and stays as it is.
void resizeWindow(int w, int h);
// The window's size in window units (headless: the surface's).
void windowSize(int* w, int* h);
// The smallest window.
inline constexpr int MinWindowWidth = 480, MinWindowHeight = 320;

void keepAwake(bool on);  // screen saver off while on
bool keepingAwake();
// Desktop fullscreen (the desktop's own resolution); headless: only remembered.
void setFullscreen(bool on);
bool fullscreen();
void openURL(const std::string& url);  // opens in a new window (SDL_OpenURL)
// Alert dialog, drawn over everything; answer(i) gets the chosen button
// index, or -1 when closed otherwise (the device's back key). The last button
// is highlighted at first; Left/Right (and Tab) move the highlight, Return or
// Space chooses it, Escape chooses the last button, the pointer clicks one.
// While it is up the game stands still. After setAlertAnswer it answers at
// once with that index (tests).
void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               std::function<void(int)> answer);
void setAlertAnswer(int index);  // for headless runs and tests
void quit();                     // ends the run loop after this frame
void quit(int status);           // the same; the program exits with status (a failed run)
bool quitRequested();

// The shell's frame for a screen: the game space of the device whose larger
// side it shares (480x320, 960x640, 1136x640, 1024x768, 2048x1536);
// otherwise the one nearest in aspect ratio of 1136x640 (16:9), 1024x768
// (4:3) and 960x640 (3:2).
void frameSizeForScreen(int screenW, int screenH, double* frameW, double* frameH);

// Sets up what works without a window (fonts, the seeded generator from
// options, the virtual clock at 0). Tests and tools call this; App::init too.
void initHeadlessServices();

// The process's resident memory in kB (0 where the system does not say).
long residentMemoryKB();

// Makes the picture's texture in the frame loop's spare time, ahead of its
// first draw (where it would be made otherwise), where the stage draws
// through textures; a picture gone by then is skipped.
void uploadSoon(const std::shared_ptr<Image>& image);

// Directory of the running executable, with a trailing slash.
std::string basePath();
// The asset folder: --data DIR, else basePath() + "data/" (a build folder),
// else the installed shared data folder relative to the program.
std::string dataPath();

// Loads a code module (shared library) from a path; null and *error if not.
void* loadModule(const std::string& path, std::string* error);
void* moduleSymbol(void* module, const std::string& name);

// The run loop. init opens SDL (headless: no window, drawing into an
// off-screen surface; audio: the dummy driver); run steps 60 Hz frames until
// quit or --frames, applying --script input and taking --screenshot files.
class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  bool init(const std::string& title);
  int run();
  // Draws the stage now and saves it as PNG (for screenshots).
  bool saveScreenshot(const std::string& file);
  int lastDrawCalls() const;
};

}  // namespace pf
