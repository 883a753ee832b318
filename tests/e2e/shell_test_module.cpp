// A stand-in game module for the shell's end-to-end tests: it reports what
// the shell does to it through the log.
#include <cstdlib>
#include <string>

#include "platform/App.h"
#include "platform/Display.h"
#include "platform/Log.h"

namespace {

const char* scaleName() { return pf::scaleModeName(pf::scaleMode()); }

std::shared_ptr<pf::Node> makeRoot() {
  auto root = std::make_shared<pf::Node>();
  root->name = "testModule";
  // Like the game's boot: scaling off, the shell turns its fit back on.
  pf::setScaleMode(pf::ScaleMode::NoScale);
  if (const char* answer = std::getenv("MV_TEST_ALERT_ANSWER")) pf::setAlertAnswer(std::atoi(answer));
  auto box = pf::Shape::rect(0, 0, 200, 100, 0xff0000, 1);
  box->on(pf::ev::Click, [](pf::Event&) { pf::log("test module click"); });
  root->addChild(box);
  // Subscribed while the module loads: the shell must still hear the back key first.
  pf::stage().on(pf::ev::KeyDown, [](pf::Event& e) {
    if (e.keyCode == pf::KeyBack) pf::log("test module heard the back key");
  });
  pf::stage().onFrame([] {
    auto f = pf::stage().frameCount();
    if (f == 30 || f == 70) pf::log("scale at frame " + std::to_string(f) + ": " + scaleName());
  });
  pf::log("Test module started");
  return root;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) pf::Node* mv_module_root() {
  static std::shared_ptr<pf::Node> root = makeRoot();
  return root.get();
}
