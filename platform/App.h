// Application services over SDL: the run loop, the window or off-screen
// surface, scaling, input script, screenshots, and device services.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

enum class ScaleMode { ExactFit, NoScale };

// Physical screen resolution in pixels (from --screen, or the display).
int screenWidth();
int screenHeight();

// Exact fit stretches the stage frame to the window in x and y separately;
// no scale draws the stage 1:1 from the top left.
void setScaleMode(ScaleMode m);
ScaleMode scaleMode();

void keepAwake(bool on);  // screen saver off while on
bool keepingAwake();
// Desktop fullscreen (the desktop's own resolution); headless: only remembered.
void setFullscreen(bool on);
bool fullscreen();
void openURL(const std::string& url);  // opens in a new window (SDL_OpenURL)
// Native alert dialog; answer(i) gets the chosen button index, or -1 when
// closed otherwise. Headless: answers from setAlertAnswer (default 1).
void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               std::function<void(int)> answer);
void setAlertAnswer(int index);  // for headless runs and tests
void quit();                     // ends the run loop after this frame
bool quitRequested();

// The shell's frame for a screen: the screen itself in landscape when its
// larger side is 480, 960, 1136, 1024 or 2048, otherwise 960 by 640.
void frameSizeForScreen(int screenW, int screenH, double* frameW, double* frameH);

// Sets up what works without a window (fonts, the seeded generator from
// options, the virtual clock at 0). Tests and tools call this; App::init too.
void initHeadlessServices();

// The process's resident memory in kB (0 where the system does not say).
long residentMemoryKB();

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
