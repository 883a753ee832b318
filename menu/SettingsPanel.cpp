#include "menu/SettingsPanel.h"

#include <SDL.h>

#include <algorithm>

#include "balls/InGameBase.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "core/SoundManager.h"
#include "menu/DifficultyChoice.h"
#include "menu/NamePanel.h"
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
constexpr double kRowsMiddle = 4;
constexpr double kLabelX = -230;   // left edge of the labels, from the centre
constexpr double kControlX = 110;  // centre of the switches
constexpr double kSliderW = 190;
// The small screen's rows would stand too close for a fingertip: two columns
// there (music and its volume, effects and its volume), then the aim guide,
// fullscreen and the difficulty side by side, each label over its control.
constexpr double kSmallColumnLeft[] = {-225, 15};
constexpr double kSmallFirstRow = -62;
constexpr double kSmallRowGap = 76;
constexpr double kSmallLabelAbove = 50;
constexpr double kSmallLastLineLeft[] = {-225, -55, 115};
constexpr double kSmallPlateW = 120;  // the compact difficulty's one plate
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

  // Where each row's control stands: its centre's height, the left edge of
  // its label (a slider's track starts there) and the centre of a switch.
  struct RowPlace {
    double left, y, control;
  };
  const bool small = DeviceProfile::gameHeight < 480;
  const int rows = kHasFullscreen ? 7 : 6;
  double y = kRowsMiddle - (rows - 1) * kRowGap / 2;
  int index = 0;
  auto row = [&](const char* text) {
    RowPlace at{kLabelX, y, kControlX};
    if (small) {
      // Music and effects rows fill the two columns; the aim guide,
      // fullscreen and the difficulty sit side by side below. Each label
      // stands over its control.
      const int col = index < 4 ? index / 2 : index - 4;
      const int line = index < 4 ? index % 2 : 2;
      const double left = index < 4 ? kSmallColumnLeft[col] : kSmallLastLineLeft[col];
      at = {left, kSmallFirstRow + line * kSmallRowGap, left + 48};
      auto l = UiKit::label(text, 18, kLabelColor, at.left + 110, at.y - kSmallLabelAbove, 220,
                            pf::TextField::Align::Left);
      box->addChild(l);
      rowLabels.push_back(l);
    } else {
      auto l = UiKit::label(text, 20, kLabelColor, kLabelX + 130, y - 12, 260, pf::TextField::Align::Left);
      box->addChild(l);
      rowLabels.push_back(l);
    }
    y += kRowGap;
    ++index;
    return at;
  };
  auto placeToggle = [&](const std::shared_ptr<Toggle>& t, RowPlace at) {
    t->x = at.control;
    t->y = at.y;
    box->addChild(t);
  };
  auto placeSlider = [&](const std::shared_ptr<Slider>& sl, RowPlace at) {
    sl->x = small ? at.left + 15 : kControlX - kSliderW / 2;
    sl->y = at.y;
    box->addChild(sl);
  };

  RowPlace r = row("MUSIC");
  musicToggle = std::make_shared<Toggle>(96, 34, storeFlag("bgmIsOn"), [](bool on) {
    storeSwitch("bgmIsOn", on);
    if (on) {
      SoundManager::playScreenMusic(false);
    } else {
      SoundManager::stopSound("menu");
      SoundManager::stopSound("bgm");
    }
  });
  placeToggle(musicToggle, r);
  r = row("MUSIC VOLUME");
  musicSlider = std::make_shared<Slider>(
      kSliderW, PlayerSettings::musicVolume(), [](double v) { PlayerSettings::setMusicVolume(v, false); },
      [](double v) { PlayerSettings::setMusicVolume(v); });
  placeSlider(musicSlider, r);
  r = row("EFFECTS");
  effectsToggle = std::make_shared<Toggle>(96, 34, storeFlag("sfxIsOn"), [](bool on) {
    storeSwitch("sfxIsOn", on);
    if (on) SoundManager::playSound("match");
  });
  placeToggle(effectsToggle, r);
  r = row("EFFECTS VOLUME");
  effectsSlider = std::make_shared<Slider>(
      kSliderW, PlayerSettings::effectsVolume(), [](double v) { PlayerSettings::setEffectsVolume(v, false); },
      [](double v) {
        PlayerSettings::setEffectsVolume(v);
        SoundManager::playSound("match");  // what the new level sounds like
      });
  placeSlider(effectsSlider, r);
  r = row("AIM GUIDE");
  aimToggle = std::make_shared<Toggle>(96, 34, PlayerSettings::aimGuide(),
                                       [](bool on) { PlayerSettings::setAimGuide(on); });
  placeToggle(aimToggle, r);
  if (kHasFullscreen) {
    r = row("FULLSCREEN");
    fullscreenToggle = std::make_shared<Toggle>(96, 34, pf::fullscreen(),
                                                [](bool on) { PlayerSettings::setFullscreen(on); });
    placeToggle(fullscreenToggle, r);
  }

  r = row("DIFFICULTY");
  // Three plates need more room than a switch: centred between label and
  // edge; the small screen has room for one, which steps on a press.
  difficultyChoice = std::make_shared<DifficultyChoice>(
      small ? kSmallPlateW : 90, small ? 34 : 30, [](Difficulty d) { PlayerSettings::setDifficulty(d); },
      small);
  difficultyChoice->x = small ? r.left + kSmallPlateW / 2 : kControlX - 30;
  difficultyChoice->y = r.y;
  box->addChild(difficultyChoice);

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
  // In the corner beside the title: the rows below are full.
  nameBtn = UiKit::plateButton("NAME", 90, 30, 16);
  nameBtn->x = -200;
  nameBtn->y = -172;
  nameBtn->on(pf::ev::Click, [this](pf::Event&) { namePanel->open(); });
  box->addChild(nameBtn);
  namePanel = std::make_shared<NamePanel>();
  addChild(namePanel);
  // Each hit area grows on its short side only, so that the two buttons and
  // the small screen's neighbouring controls keep apart (the larger screens'
  // rows stand too close to grow).
  UiKit::fingerSizedEachWay(*closeBtn);
  UiKit::fingerSizedEachWay(*controlsBtn);
  if (small) {
    for (pf::Button* b : buttons()) UiKit::fingerSizedEachWay(*b);
    for (Difficulty d : kDifficulties)
      UiKit::fingerSizedEachWay(*difficultyChoice->button(d));  // the ones not shown
  }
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
  out.push_back(nameBtn.get());
  return out;
}

bool SettingsPanel::onKey(int keyCode) {
  if (!visible) return false;
  if (controls->visible) return controls->onKey(keyCode);
  if (namePanel->visible) return namePanel->onKey(keyCode);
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
    // Sideways on the difficulty picks the neighbouring one, as a slider steps.
    const auto plates = difficultyChoice->buttons();
    if (dx != 0 && std::find(plates.begin(), plates.end(), nav.current()) != plates.end()) {
      difficultyChoice->step(dx);
      nav.select(difficultyChoice->button(difficultyChoice->chosen()));
      return true;
    }
    nav.move(buttons(), dx, dy);
    return true;
  }
  if (KeyNav::enter(keyCode)) {
    // Return on a slider does nothing but is still the panel's.
    if (nav.current() != musicSlider->handle.get() && nav.current() != effectsSlider->handle.get())
      nav.press(buttons(), nullptr);
    // A press on the compact difficulty shows another plate: the highlight follows it.
    if (nav.current() && !nav.current()->visible)
      nav.select(difficultyChoice->button(difficultyChoice->chosen()));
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
  namePanel->cancel();
  visible = true;
  pf::trace("settings", {{"visible", pf::jsonBool(true)}});
}

void SettingsPanel::close() {
  if (!visible) return;
  visible = false;
  nav.clear();
  controls->close();
  namePanel->cancel();
  if (frameId_) pf::stage().offFrame(frameId_);
  frameId_ = 0;
  pf::trace("settings", {{"visible", pf::jsonBool(false)}});
  if (onClosed) onClosed();
}

}  // namespace mv
