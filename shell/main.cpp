// marble-vortex: the shell program that hosts the game module.
#include "platform/App.h"
#include "platform/Display.h"
#include "platform/ErrorWindow.h"
#include "platform/Options.h"
#include "shell/InterstitialClip.h"
#include "shell/ShellMain.h"
#ifdef _WIN32
// A GUI program starts at WinMain: SDL's supplies it and hands main the
// arguments in UTF-8.
#include <SDL_main.h>

#include "platform/win/AppWin.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  pf::win::attachParentConsole();
#endif
  int exitCode = 0;
  if (!pf::parseOptions(argc, argv, &exitCode)) return exitCode;
  pf::App app;
  if (!app.init("Marble Vortex")) return 1;
  auto shellMain = std::make_shared<shell::ShellMain>();
  auto interstitial = std::make_shared<shell::InterstitialClip>();
  pf::stage().addChild(shellMain);
  pf::stage().addChild(interstitial);
  shellMain->start();
  if (!shellMain->moduleLoaded()) {
    // Without its module the shell has nothing to show: the player is told in
    // a window of the system's own rather than left before a black one, and a
    // headless run ends with a failure its caller can see.
    if (!pf::options().headless) pf::showErrorWindow("Marble Vortex cannot start", shellMain->failure());
    return 1;
  }
  interstitial->start();
  return app.run();
}
