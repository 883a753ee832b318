// The settings panel over the main menu: music and effects on/off (the
// store's switches, as in the pause window), their volumes, the aim guide
// the difficulty and, on the desktop, fullscreen. Volumes, aim guide and fullscreen are kept
// in the settings file, not in the game's store.
#pragma once

#include <memory>

#include "platform/Display.h"
#include "ui/UiKit.h"

namespace mv {

class SettingsPanel : public pf::Node {
 public:
  SettingsPanel();
  // Reads every value anew and shows the panel.
  void open();
  void close();

  std::shared_ptr<pf::Shape> cover;  // dims the menu and keeps presses off it
  pf::NodePtr box;
  std::shared_ptr<Toggle> musicToggle, effectsToggle, aimToggle, fullscreenToggle;
  std::shared_ptr<Slider> musicSlider, effectsSlider;
  std::shared_ptr<class DifficultyChoice> difficultyChoice;
  std::shared_ptr<pf::Button> closeBtn;
};

}  // namespace mv
