#include "shell/ShellMain.h"

#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Trace.h"

#ifndef MV_MODULE_NAME
#error "MV_MODULE_NAME names the game module's file; the build sets it"
#endif

namespace shell {

namespace {
// The module's boot switches scaling off; these ticks put the fit back.
constexpr double ScaleResetMs = 1000;
constexpr int ScaleResetTicks = 8;
}  // namespace

std::string ShellMain::modulePath() {
  // Beside the program, never the working directory.
#ifdef _WIN32
  return pf::basePath() + MV_MODULE_NAME + ".dll";
#else
  return pf::basePath() + MV_MODULE_NAME + ".so";
#endif
}

void ShellMain::start() {
  // The frame fills the window, keeping its proportions: on a desktop window
  // of any shape, exact fit would stretch round balls into ovals.
  pf::setScaleMode(pf::ScaleMode::ShowAll);
  pf::keepAwake(true);

  // Listening before the module runs, as the load would finish only later on
  // a device: the shell hears the back key before anything the game adds.
  pf::stage().on(pf::ev::KeyDown, [this](pf::Event& e) { onKeyDown(e); });

  std::string path = modulePath();
  std::string error;
  void* module = pf::loadModule(path, &error);
  if (!module) {
    onLoadError(path, error);
  } else {
    using RootFn = pf::Node* (*)();
    auto rootFn = reinterpret_cast<RootFn>(pf::moduleSymbol(module, "mv_module_root"));
    pf::Node* root = rootFn ? rootFn() : nullptr;
    if (!rootFn)
      onLoadError(path, "it has no mv_module_root");
    else if (!root)
      onLoadError(path, "it gave no display root");
    else
      onLoaded(root);
  }
}

void ShellMain::onLoaded(pf::Node* root) {
  auto keep = root->weak_from_this().lock();
  if (!keep) {
    onLoadError(modulePath(), "its display root is not shared");
    return;
  }
  loaded_ = true;
  // Above the shell's own content.
  pf::stage().addChild(keep);
  pf::trace("moduleLoaded", {{"path", pf::jsonString(modulePath())}});
  // At once as well, so the picture is scaled from the first frame.
  pf::setScaleMode(pf::ScaleMode::ShowAll);
  scaleTimer_ = std::make_unique<pf::Timer>(ScaleResetMs, ScaleResetTicks);
  scaleTimer_->onTick([] { pf::setScaleMode(pf::ScaleMode::ShowAll); });
  scaleTimer_->start();
}

void ShellMain::onLoadError(const std::string& path, const std::string& reason) {
  pf::log("Failed to load the game module " + path + ": " + reason);
  pf::trace("moduleFailed", {{"path", pf::jsonString(path)}, {"reason", pf::jsonString(reason)}});
}

void ShellMain::onKeyDown(pf::Event& e) {
  if (e.keyCode != pf::KeyBack) return;
  // The back key would leave the app; ask first, and no one else hears the key.
  e.preventDefault();
  e.stopImmediatePropagation();
  // The title names the dialog in the log and the trace; the player reads the question.
  pf::showAlert("Exit Alert", "Leave the game?\nYour progress is saved.", {"YES", "NO"},
                &ShellMain::onExitAnswer);
}

void ShellMain::onExitAnswer(int answer) {
#ifdef __EMSCRIPTEN__
  // A page cannot close its tab: leaving goes back to the game's main menu.
  if (answer == 0) {
    pf::Event leave("leaveToMenu");
    pf::stage().dispatch(leave);
    return;
  }
#endif
  if (answer == 0)
    pf::quit();
  else if (answer == 1)
    pf::log("Answer NO!");
  else
    pf::log("Ignore");
}

}  // namespace shell
