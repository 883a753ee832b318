#include "menu/SettingsPanel.h"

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
// Rows inside the frame's inner panel (from -108 to 180 around the centre).
constexpr double kRowGap = 33;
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
  box->addChild(UiKit::label("SETTINGS", 34, kTitleColor, 0, -190, 400));

  double y = -92;
  auto row = [&](const char* text) {
    auto l = UiKit::label(text, 20, kLabelColor, kLabelX + 130, y - 12, 260, pf::TextField::Align::Left);
    box->addChild(l);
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
  closeBtn->x = 0;
  closeBtn->y = 154;
  closeBtn->on(pf::ev::Click, [this](pf::Event&) { close(); });
  box->addChild(closeBtn);
  visible = false;
}

void SettingsPanel::open() {
  musicToggle->set(storeFlag("bgmIsOn"));
  effectsToggle->set(storeFlag("sfxIsOn"));
  musicSlider->set(PlayerSettings::musicVolume());
  effectsSlider->set(PlayerSettings::effectsVolume());
  aimToggle->set(PlayerSettings::aimGuide());
  difficultyChoice->set(PlayerSettings::difficulty());
  if (fullscreenToggle) fullscreenToggle->set(pf::fullscreen());
  visible = true;
  pf::trace("settings", {{"visible", pf::jsonBool(true)}});
}

void SettingsPanel::close() {
  if (!visible) return;
  visible = false;
  pf::trace("settings", {{"visible", pf::jsonBool(false)}});
}

}  // namespace mv
