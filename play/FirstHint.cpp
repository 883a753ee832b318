#include "play/FirstHint.h"

#include <SDL.h>

#include <algorithm>

#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "platform/Settings.h"
#include "platform/Trace.h"
#include "ui/UiKit.h"

namespace mv {

namespace {

constexpr unsigned kTextColor = 0xFFE9A0;
constexpr double kPad = 14;  // room round the words, in screen units at 640 high

}  // namespace

FirstHint::FirstHint() {
  mouseEnabled = false;  // presses go through to the play area
  mouseChildren = false;
  const double s = DeviceProfile::gameHeight / 640;
  // Never smaller than a readable size on the small screen.
  size_ = std::max(14, static_cast<int>(22 * s));
  const int size = size_;
  plate = pf::Shape::roundRect(0, 0, 10, 10, 18 * s, 18 * s, 0x1E1912, 0.78);
  addChild(plate);
  line = UiKit::label("", size, kTextColor, 0, 0, DeviceProfile::gameWidth * 0.9);
  addChild(line);
  visible = false;
}

FirstHint::~FirstHint() { listen(false); }

std::string FirstHint::text(Input in) {
  switch (in) {
    case Input::Keys:
      return "LEFT / RIGHT to aim  \xC2\xB7  UP to fire  \xC2\xB7  SPACE to swap";
    case Input::Pad:
      return "STICK to aim  \xC2\xB7  A to fire  \xC2\xB7  B to swap";
    case Input::Mouse:
      break;
  }
  return "POINT to aim  \xC2\xB7  CLICK to fire  \xC2\xB7  RIGHT-CLICK to swap";
}

void FirstHint::setInput(Input in) {
  if (in == input_ && !line->text().empty()) return;
  input_ = in;
  const double s0 = DeviceProfile::gameHeight / 640;
  line->setSize(size_);
  line->setText(text(in));
  // Too wide for the small screen: smaller, never below a readable size.
  const double room = DeviceProfile::gameWidth * 0.9 - 2 * kPad * s0;
  if (line->textWidth() > room)
    line->setSize(std::max(11, static_cast<int>(size_ * room / line->textWidth())));
  // A plate round the words, in the middle low on the screen, over the
  // track's lower part rather than the shooter's surroundings.
  const double s = DeviceProfile::gameHeight / 640;
  const double w = std::min(line->textWidth(), DeviceProfile::gameWidth * 0.9) + 2 * kPad * s;
  const double h = line->textHeight() + kPad * s;
  const double cx = DeviceProfile::gameWidth / 2, cy = DeviceProfile::gameHeight * 0.9;
  plate->box = {cx - w / 2, cy - h / 2, w, h};
  line->x = cx - line->contentBounds().w / 2;
  line->y = cy - line->textHeight() / 2;
}

void FirstHint::levelStarted(bool replaying) {
  const bool show = !replaying && Progress::clearedNum(Progress::store.get()) == 0 &&
                    !pf::settings().getBool(seenKey, false);
  visible = show;
  listen(show);
  if (!show) return;
  setInput(SDL_NumJoysticks() > 0 ? Input::Pad : Input::Mouse);
  pf::trace("firstHint", {{"visible", pf::jsonBool(true)}});
}

void FirstHint::shotFired() {
  if (!visible) return;
  dismiss();
  pf::settings().setBool(seenKey, true);
  pf::settings().save();
}

void FirstHint::dismiss() {
  listen(false);
  if (!visible) return;
  visible = false;
  pf::trace("firstHint", {{"visible", pf::jsonBool(false)}});
}

void FirstHint::listen(bool on) {
  auto& st = pf::stage();
  if (!on) {
    if (moveId_) st.off(pf::ev::MouseMove, moveId_);
    if (keyId_) st.off(pf::ev::KeyUp, keyId_);
    if (axisId_) st.off(pf::ev::PadAxis, axisId_);
    moveId_ = keyId_ = axisId_ = 0;
    return;
  }
  if (!moveId_) moveId_ = st.on(pf::ev::MouseMove, [this](pf::Event&) { setInput(Input::Mouse); });
  // Keys going up, which the play screen lets everyone hear. A pad's buttons
  // arrive as keys: Return (its A) keeps the pad's words.
  if (!keyId_)
    keyId_ = st.on(pf::ev::KeyUp, [this](pf::Event& e) {
      const int k = e.keyCode;
      if (k == SDLK_LEFT || k == SDLK_RIGHT || k == SDLK_UP || k == SDLK_SPACE ||
          (k == SDLK_RETURN && input_ == Input::Mouse))
        setInput(Input::Keys);
    });
  if (!axisId_) axisId_ = st.on(pf::ev::PadAxis, [this](pf::Event&) { setInput(Input::Pad); });
}

}  // namespace mv
