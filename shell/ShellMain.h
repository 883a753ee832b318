// The shell's main object: loads the game module beside the program, keeps
// the display scaled to the window, keeps the device awake and asks before quitting.
#pragma once

#include <memory>
#include <string>

#include "platform/Display.h"
#include "platform/Timer.h"

namespace shell {

class ShellMain : public pf::Node {
 public:
  // The module file: the program's folder, the module's name, ".so".
  static std::string modulePath();

  // Runs the start-up once the object is on the stage.
  void start();
  bool moduleLoaded() const { return loaded_; }
  // Why the module did not load (empty once it has).
  const std::string& failure() const { return failure_; }

  void onKeyDown(pf::Event& e);
  // The exit dialog's answer: the index of the chosen button.
  static void onExitAnswer(int answer);

 private:
  void onLoaded(pf::Node* root);
  void onLoadError(const std::string& path, const std::string& reason);

  bool loaded_ = false;
  std::string failure_;
  std::unique_ptr<pf::Timer> scaleTimer_;
};

}  // namespace shell
