#include "menu/SettingsPanel.h"

#include <SDL.h>

#include <algorithm>

#include "balls/InGameBase.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "core/SoundManager.h"
#include "menu/DifficultyChoice.h"
#include "platform/App.h"
#include "platform/Trace.h"

namespace mv {

namespace {

// Laid out for a 640-unit-high screen, like the window, and scaled with it.
// Rows inside the frame's inner panel (from -108 to 180 around the centre),
// centred in the room above the close button however many there are. Seven
// rows fit at this gap, a switch and a slider's knob just clear of each other,
// the middle raised so the last clears the buttons' fingertip reach.
constexpr double kRowGap = 36;
constexpr double kRowsMiddle = -2;
constexpr double kLabelX = -230;   // left edge of the labels, from the centre
constexpr double kControlX = 110;  // centre of the switches
constexpr double kSliderW = 190;
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kLabelColor = 0xE8D9B0;

bool storeFlag(const char* key) { return Progress::store && Progress::store->getBool(key).value_or(false); }

void storeSwitch(const char* key, bool on) {
  if (!Progress::store) return;
  Progress::store->set(key, on);
  Progress::store->flush();
}

// Fullscreen means nothing inside a browser page.
constexpr bool kHasFullscreen =
#ifdef __EMSCRIPTEN__
    false;
#else
    true;
#endif

}  // namespace

SettingsPanel::SettingsPanel() {
  UiKit::panelFrame(*this, &cover, &box)->mouseEnabled = false;
  title = UiKit::label("SETTINGS", 34, kTitleColor, 0, -190, 400);
  box->addChild(title);

  const int rows = kHasFullscreen ? 7 : 6;
  double y = kRowsMiddle - (rows - 1) * kRowGap / 2;
  auto row = [&](const char* text) {
    auto l = UiKit::label(text, 20, kLabelColor, kLabelX + 130, y - 12, 260, pf::TextField::Align::Left);
    box->addChild(l);
    rowLabels.push_back(l);
    const double rowY = y;
    y += kRowGap;
    return rowY;
  };
  auto place = [&](const std::shared_ptr<pf::Node>& n, double x, double rowY) {
    n->x = x;
    n->y = rowY;
    box->addChild(n);
  };

  double r = row("MUSIC");
  musicToggle = std::make_shared<Toggle>(96, 34, storeFlag("bgmIsOn"), [](bool on) {
    storeSwitch("bgmIsOn", on);
    if (on) {
      SoundManager::playScreenMusic(false);
    } else {
      SoundManager::stopSound("menu");
      SoundManager::stopSound("bgm");
    }
  });
  place(musicToggle, kControlX, r);
  r = row("MUSIC VOLUME");
  musicSlider = std::make_shared<Slider>(
      kSliderW, PlayerSettings::musicVolume(), [](double v) { PlayerSettings::setMusicVolume(v, false); },
      [](double v) { PlayerSettings::setMusicVolume(v); });
  place(musicSlider, kControlX - kSliderW / 2, r);
  r = row("EFFECTS");
  effectsToggle = std::make_shared<Toggle>(96, 34, storeFlag("sfxIsOn"), [](bool on) {
    storeSwitch("sfxIsOn", on);
    if (on) SoundManager::playSound("match");
  });
  place(effectsToggle, kControlX, r);
  r = row("EFFECTS VOLUME");
  effectsSlider = std::make_shared<Slider>(
      kSliderW, PlayerSettings::effectsVolume(), [](double v) { PlayerSettings::setEffectsVolume(v, false); },
      [](double v) {
        PlayerSettings::setEffectsVolume(v);
        SoundManager::playSound("match");  // what the new level sounds like
      });
  place(effectsSlider, kControlX - kSliderW / 2, r);
  r = row("AIM GUIDE");
  aimToggle = std::make_shared<Toggle>(96, 34, PlayerSettings::aimGuide(),
                                       [](bool on) { PlayerSettings::setAimGuide(on); });
  place(aimToggle, kControlX, r);
  if (kHasFullscreen) {
    r = row("FULLSCREEN");
    fullscreenToggle = std::make_shared<Toggle>(96, 34, pf::fullscreen(),
                                                [](bool on) { PlayerSettings::setFullscreen(on); });
    place(fullscreenToggle, kControlX, r);
  }

  r = row("DIFFICULTY");
  difficultyChoice =
      std::make_shared<DifficultyChoice>(90, 30, [](Difficulty d) { PlayerSettings::setDifficulty(d); });
  // Three plates need more room than a switch: centred between label and edge.
  place(difficultyChoice, kControlX - 30, r);

  closeBtn = UiKit::plateButton("CLOSE", 170, 44, 22);
  closeBtn->x = 95;
  closeBtn->y = 154;
  closeBtn->on(pf::ev::Click, [this](pf::Event&) { close(); });
  box->addChild(closeBtn);
  controlsBtn = UiKit::plateButton("CONTROLS", 170, 44, 22);
  controlsBtn->x = -95;
  controlsBtn->y = 154;
  controlsBtn->on(pf::ev::Click, [this](pf::Event&) { controls->open(); });
  box->addChild(controlsBtn);
  controls = std::make_shared<ControlsPanel>();
  addChild(controls);
  // The rows stand too close for it; the two buttons under them have room.
  UiKit::fingerSized(*closeBtn);
  UiKit::fingerSized(*controlsBtn);
  visible = false;
}

SettingsPanel::~SettingsPanel() {
  if (frameId_) pf::stage().offFrame(frameId_);
}

std::vector<pf::Button*> SettingsPanel::buttons() const {
  std::vector<pf::Button*> out;
  auto toggle = [&out](const std::shared_ptr<Toggle>& t) {
    if (!t) return;
    out.push_back(t->onBtn.get());
    out.push_back(t->offBtn.get());
  };
  toggle(musicToggle);
  out.push_back(musicSlider->handle.get());
  toggle(effectsToggle);
  out.push_back(effectsSlider->handle.get());
  toggle(aimToggle);
  toggle(fullscreenToggle);
  for (pf::Button* b : difficultyChoice->buttons()) out.push_back(b);
  out.push_back(controlsBtn.get());
  out.push_back(closeBtn.get());
  return out;
}

bool SettingsPanel::onKey(int keyCode) {
  if (!visible) return false;
  if (controls->visible) return controls->onKey(keyCode);
  if (keyCode == SDLK_ESCAPE) {
    close();
    return true;
  }
  int dx, dy;
  if (KeyNav::arrow(keyCode, &dx, &dy)) {
    // Sideways on a slider moves its knob rather than the highlight.
    for (Slider* s : {musicSlider.get(), effectsSlider.get()})
      if (dx != 0 && nav.current() == s->handle.get()) {
        s->step(dx);
        return true;
      }
    // Sideways on the difficulty picks the neighbouring plate, as a slider steps.
    const auto plates = difficultyChoice->buttons();
    if (dx != 0 && std::find(plates.begin(), plates.end(), nav.current()) != plates.end()) {
      nav.move(plates, dx, 0);
      nav.press(plates, nullptr);
      return true;
    }
    nav.move(buttons(), dx, dy);
    return true;
  }
  if (KeyNav::enter(keyCode)) {
    // Return on a slider does nothing but is still the panel's.
    if (nav.current() != musicSlider->handle.get() && nav.current() != effectsSlider->handle.get())
      nav.press(buttons(), nullptr);
    return true;
  }
  return false;
}

void SettingsPanel::open() {
  musicToggle->set(storeFlag("bgmIsOn"));
  effectsToggle->set(storeFlag("sfxIsOn"));
  musicSlider->set(PlayerSettings::musicVolume());
  effectsSlider->set(PlayerSettings::effectsVolume());
  aimToggle->set(PlayerSettings::aimGuide());
  difficultyChoice->set(PlayerSettings::difficulty());
  if (fullscreenToggle) fullscreenToggle->set(pf::fullscreen());
  // F11 or Alt+Enter may change the window while the panel is up.
  if (fullscreenToggle && !frameId_)
    frameId_ = pf::stage().onFrame([this] {
      if (fullscreenToggle->isOn() != pf::fullscreen()) {
        const bool had =
            nav.current() == fullscreenToggle->onBtn.get() || nav.current() == fullscreenToggle->offBtn.get();
        fullscreenToggle->set(pf::fullscreen());
        if (had)
          nav.select(pf::fullscreen() ? fullscreenToggle->onBtn.get() : fullscreenToggle->offBtn.get());
      }
    });
  nav.clear();
  controls->close();
  visible = true;
  pf::trace("settings", {{"visible", pf::jsonBool(true)}});
}

void SettingsPanel::close() {
  if (!visible) return;
  visible = false;
  nav.clear();
  controls->close();
  if (frameId_) pf::stage().offFrame(frameId_);
  frameId_ = 0;
  pf::trace("settings", {{"visible", pf::jsonBool(false)}});
  if (onClosed) onClosed();
}

}  // namespace mv
