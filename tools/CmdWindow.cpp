// window-png: the play screen's window in one of its modes, drawn over a
// level's background, with results of a given size; for checking how the
// window lays out long numbers on every screen profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DeviceProfile.h"
#include "platform/App.h"
#include "platform/Display.h"
#include "platform/Options.h"
#include "tools/ToolCommand.h"
#include "ui/ResultWindow.h"
#include "utils/Tools.h"

namespace mv::tool {
namespace {

// Exit codes follow one scheme: 2 for a bad command line, 1 when the app cannot start or the
// picture cannot be saved, 0 once the file name has been printed.
int runWindow(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "window-png: needs MODE (paused, gameOver, stageComplete) and FILE.png\n");
    return 2;
  }
  const std::string mode = argv[1], file = argv[2];
  int w = 1136, h = 640;
  long long total = 1012400, score = 41240, best = 1012400;
  // Options are read as name and value pairs, so i moves by two and argv[i + 1] is always in
  // range.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    // A size must yield both numbers, as 1136x640 does; anything else falls through the tests
    // below and is reported as an unknown option.
    if (k == "--screen" && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) continue;
    if (k == "--total")
      total = std::atoll(argv[i + 1]);
    else if (k == "--score")
      score = std::atoll(argv[i + 1]);
    else if (k == "--best")
      best = std::atoll(argv[i + 1]);
    else {
      std::fprintf(stderr, "window-png: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  pf::options().headless = true;
  pf::options().screenW = w;
  pf::options().screenH = h;
  pf::App app;
  if (!app.init("window-png")) return 1;
  // The stage size and the window's centre are read from DeviceProfile after this call, so it has
  // to stay ahead of them.
  DeviceProfile::getDeviceType(w, h);
  pf::stage().frameWidth = DeviceProfile::gameWidth;
  pf::stage().frameHeight = DeviceProfile::gameHeight;
  pf::stage().addChild(Tools::createScreenBackground("stage0001.jpg"));
  auto win = std::make_shared<ResultWindow>();
  win->x = DeviceProfile::gameWidth / 2;
  win->y = DeviceProfile::gameHeight / 2;
  ResultWindow::Results r;
  r.maxCombo = 3;
  r.maxChain = 12;
  r.coins = 0;
  r.totalScore = static_cast<int>(total);
  r.aceTime = "01:10";
  r.yourTime = "02:37";
  r.bonus = 2610;
  r.score = static_cast<int>(score);
  r.bestScore = static_cast<int>(best);
  win->showScore(r);
  win->showGameOverScore(static_cast<int>(score), static_cast<int>(best));
  win->show(mode);
  pf::stage().addChild(win);
  if (!app.saveScreenshot(file)) return 1;
  std::printf("%s\n", file.c_str());
  return 0;
}

// Constructing this static object adds the command to the list before main searches it. The list
// is a local static inside commands(), so it exists whichever file's statics are built first.
const Registrar reg{{"window-png",
                     "MODE FILE.png [--screen WxH] [--total N] [--score N] [--best N]  the window in a mode "
                     "(paused, gameOver, stageComplete) with results of that size",
                     &runWindow}};

}  // namespace
}  // namespace mv::tool
