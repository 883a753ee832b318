// The settings panel over the main menu: music and effects on/off (the
// store's switches, as in the pause window), their volumes, the aim guide,
// the difficulty and, on the desktop, fullscreen. Volumes, aim guide and fullscreen are kept
// in the settings file, not in the game's store. Keys and the pad move the
// highlight over every control: Left/Right step a highlighted slider, Return
// flips a switch or presses a button, Escape closes. Its controls button
// shows what every key, button and pad button does.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Display.h"
#include "ui/ControlsPanel.h"
#include "ui/KeyNav.h"
#include "ui/UiKit.h"

namespace mv {

class NamePanel;

class SettingsPanel : public pf::Node {
 public:
  SettingsPanel();
  ~SettingsPanel() override;
  SettingsPanel(const SettingsPanel&) = delete;
  SettingsPanel& operator=(const SettingsPanel&) = delete;
  // Reads every value anew and shows the panel.
  void open();
  void close();
  // A key while the panel is shown; false when it means nothing here.
  bool onKey(int keyCode);
  // Every control the highlight can stand on, in reading order.
  std::vector<pf::Button*> buttons() const;
  KeyNav nav;
  std::function<void()> onClosed;  // run after each close

  std::shared_ptr<pf::Shape> cover;  // dims the menu and keeps presses off it
  pf::NodePtr box;
  std::shared_ptr<Toggle> musicToggle, effectsToggle, aimToggle, fullscreenToggle;
  std::shared_ptr<Slider> musicSlider, effectsSlider;
  std::shared_ptr<class DifficultyChoice> difficultyChoice;
  std::shared_ptr<pf::Button> closeBtn;
  std::shared_ptr<pf::Button> controlsBtn;  // opens the controls panel over this one
  std::shared_ptr<ControlsPanel> controls;
  std::shared_ptr<pf::Button> nameBtn;  // opens the name on the world boards
  std::shared_ptr<NamePanel> namePanel;
  std::shared_ptr<pf::TextField> title;
  std::vector<std::shared_ptr<pf::TextField>> rowLabels;

 private:
  pf::ListenerId frameId_ = 0;  // keeps the fullscreen switch on the window's state
};

}  // namespace mv
