// The play screen's keys, right button and pad: each does what a press the
// game already knows would do.
#include <SDL.h>

#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/MenuLink.h"
#include "play/Shooter.h"
#include "ui/ResultWindow.h"

namespace mv {

namespace {

bool isShift(int code) { return code == SDLK_LSHIFT || code == SDLK_RSHIFT; }
}  // namespace

void InGame::listenToControls() {
  auto& st = pf::stage();
  controlIds_.emplace_back(pf::ev::KeyDown, st.on(pf::ev::KeyDown, [this](pf::Event& e) { onKeyDown(e); }));
  controlIds_.emplace_back(pf::ev::KeyUp, st.on(pf::ev::KeyUp, [this](pf::Event& e) { onKeyUp(e); }));
  controlIds_.emplace_back(pf::ev::RightMouseDown,
                           st.on(pf::ev::RightMouseDown, [this](pf::Event&) { onRightPress(); }));
  controlIds_.emplace_back(pf::ev::PadAxis, st.on(pf::ev::PadAxis, [this](pf::Event& e) { onPadAxis(e); }));
  // A window that loses the focus hears no key going up.
  controlIds_.emplace_back(pf::ev::Deactivate,
                           st.on(pf::ev::Deactivate, [this](pf::Event&) { aim.releaseKeys(); }));
}

void InGame::stopListeningToControls() {
  for (auto& [type, id] : controlIds_) pf::stage().off(type, id);
  controlIds_.clear();
}

std::vector<pf::Button*> InGame::windowButtons() const {
  std::vector<pf::Button*> out;
  for (const auto* b :
       {&popWin->backBtn, &popWin->levelsBtn, &popWin->replayBtn, &popWin->nextBtn, &popWin->musicBtn,
        &popWin->musicMuteBtn, &popWin->sndBtn, &popWin->sndMuteBtn, &popWin->homeBtn, &popWin->settingsBtn})
    if (*b) out.push_back(b->get());  // the highlight skips the hidden ones
  return out;
}

void InGame::onKeyDown(pf::Event& e) {
  if (!visible || !levelSetUp_ || e.keyCode == pf::KeyBack) return;
  const int code = e.keyCode;
  if (isShift(code)) {
    aim.slowTurning = true;
    return;
  }
  if (popWin->visible && menu && menu->settingsKey(code)) {
    e.stopImmediatePropagation();  // the settings panel over the window has it
    return;
  }
  if (popWin->visible) {
    // The window: the arrows move a highlight over its buttons, Return presses it.
    const bool pausedWindow = KeyNav::pressable(popWin->backBtn.get());
    int dx, dy;
    if (KeyNav::arrow(code, &dx, &dy)) {
      winNav.move(windowButtons(), dx, dy);
    } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER || code == SDLK_SPACE) {
      // With nothing highlighted: play on where that is possible, else the level list.
      winNav.press(windowButtons(), pausedWindow ? popWin->backBtn.get() : popWin->levelsBtn.get());
    } else if (code == SDLK_ESCAPE || (code == SDLK_p && pausedWindow)) {
      // Back: the paused window's back button; after a level, the level list.
      if (pausedWindow)
        popWin->backBtn->press();
      else
        popWin->levelsBtn->press();
    } else {
      return;
    }
    e.stopImmediatePropagation();
    return;
  }
  switch (code) {
    case SDLK_ESCAPE:
    case SDLK_p:
      showPause();
      break;
    case SDLK_SPACE:
      onRightPress();
      break;
    case SDLK_LEFT:
      aim.turningLeft = true;
      break;
    case SDLK_RIGHT:
      aim.turningRight = true;
      break;
    case SDLK_UP:
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      fireFromKeys();
      break;
    default:
      return;
  }
  e.stopImmediatePropagation();
}

void InGame::onKeyUp(pf::Event& e) {
  // Released keys stop turning wherever the key went meanwhile.
  if (e.keyCode == SDLK_LEFT) aim.turningLeft = false;
  if (e.keyCode == SDLK_RIGHT) aim.turningRight = false;
  if (isShift(e.keyCode)) aim.slowTurning = false;
}

void InGame::onRightPress() {
  if (!visible || !levelSetUp_ || popWin->visible) return;
  // As a press on the shooter: the level counts as active again, then the swap.
  appActive = true;
  if (!state.paused) sTimer->start();
  exchangeBall();
  pf::trace("swap");
}

void InGame::onPadAxis(pf::Event& e) {
  if (e.keyCode == SDL_CONTROLLER_AXIS_LEFTX) aim.stickX = e.delta;
  if (e.keyCode == SDL_CONTROLLER_AXIS_LEFTY) aim.stickY = e.delta;
}

void InGame::stepKeyAim() {
  if (!shooter) return;
  if (const std::optional<double> deg = aim.next(shooter->rotation)) aimAt(*deg);
}

void InGame::fireFromKeys() {
  appActive = true;
  if (!state.paused) sTimer->start();
  if (!state.paused && state.rollingSoundStopped && shooter) shooter->playShootAni();
}

}  // namespace mv
