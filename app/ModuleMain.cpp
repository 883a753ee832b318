// The game module's entry, loaded by the shell.
#include <memory>

#include "app/Game.h"
#include "bot/AutoPlay.h"
#include "core/Assets.h"
#include "platform/App.h"
#include "platform/Display.h"

namespace {

// The loading bar of the 960x640 frame: 900x9, 30 units in from each side.
constexpr double kFrameW = 960, kFrameH = 640;
constexpr double kBarX = 30, kBarW = 900, kBarH = 9;
constexpr double kBarY = (kFrameH - kBarH) / 2;
constexpr double kOutlineAlpha = 0.15, kFillAlpha = 0.35;

std::shared_ptr<pf::Node> makeLoadingBar(double loaded) {
  auto bar = std::make_shared<pf::Node>();
  bar->mouseChildren = false;
  bar->addChild(pf::Shape::rect(0, 0, kFrameW, kFrameH, 0x000000, 1));
  // A one-unit outline around the bar, then the loaded part inside it.
  bar->addChild(pf::Shape::rect(kBarX, kBarY, kBarW, 1, 0xFFFFFF, kOutlineAlpha));
  bar->addChild(pf::Shape::rect(kBarX, kBarY + kBarH - 1, kBarW, 1, 0xFFFFFF, kOutlineAlpha));
  bar->addChild(pf::Shape::rect(kBarX, kBarY + 1, 1, kBarH - 2, 0xFFFFFF, kOutlineAlpha));
  bar->addChild(pf::Shape::rect(kBarX + kBarW - 1, kBarY + 1, 1, kBarH - 2, 0xFFFFFF, kOutlineAlpha));
  bar->addChild(pf::Shape::rect(kBarX + 1, kBarY + 1, (kBarW - 2) * loaded, kBarH - 2, 0xFFFFFF, kFillAlpha));
  return bar;
}

struct Boot {
  std::shared_ptr<pf::Node> root;
  std::shared_ptr<pf::Node> bar;
  pf::ListenerId frameId = 0;
  int framesSeen = 0;
};

Boot& boot() {
  static Boot b;
  return b;
}

}  // namespace

extern "C" pf::Node* mv_module_root() {
  Boot& b = boot();
  if (b.root) return b.root.get();

  // Top-left, unscaled: the shell switches its own exact fit on afterwards.
  pf::setScaleMode(pf::ScaleMode::NoScale);
  mv::Assets::setRoot(pf::dataPath());
  mv::AutoPlay::registerWithGame();

  b.root = std::make_shared<pf::Node>();
  // Everything ships inside the module, so the bar is full from the start;
  // it still stays up for the first frame.
  b.bar = makeLoadingBar(1.0);
  b.root->addChild(b.bar);
  b.frameId = pf::stage().onFrame([] {
    Boot& bb = boot();
    if (++bb.framesSeen < 2) return;
    pf::stage().offFrame(bb.frameId);
    bb.frameId = 0;
    bb.root->removeChild(bb.bar.get());
    bb.bar.reset();
    mv::Game::main(bb.root.get());
  });
  return b.root.get();
}
