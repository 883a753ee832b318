// The main menu: a background and the play, high-score and more-games
// buttons; it holds the stage selector, shown over it by the play button.
#pragma once

#include <memory>

#include "platform/Display.h"
#include "play/MenuLink.h"
#include "ui/KeyNav.h"

namespace mv {

class StageSelector;
class HighScorePanel;
class SettingsPanel;
class DailyPanel;
class NamePanel;
class DifficultyPanel;

class Welcome : public pf::Node, public MenuLink {
 public:
  void showMenu(bool withSelector) override;
  bool unlockLevel(int level) override;
  void openSettings(pf::Node& over, std::function<void()> onClosed) override;
  bool settingsKey(int keyCode) override;
  Welcome();
  ~Welcome() override;
  Welcome(const Welcome&) = delete;
  Welcome& operator=(const Welcome&) = delete;

  void show();
  void hide();
  // The one handler of the three buttons; only clicks act.
  void mouseHandler(pf::Event& e);
  // The build carries a more-games link (empty or "null": none).
  static bool hasMoreGamesLink();
  // Screen box of "MARBLE VORTEX" as the background picture paints it.
  static pf::Rect titleBox();

  // Keys on the menu and what lies over it: the best-score panel closes, the
  // stage selector takes its own keys, and on the menu itself the arrows move
  // a highlight over the buttons, Return presses it and Escape is the device's
  // back key (the shell asks before quitting).
  void onKeyDown(pf::Event& e);
  void onWheel(pf::Event& e);
  KeyNav nav;

  pf::NodePtr bg;
  pf::NodePtr menuLayer;  // the buttons, centred, sized for a 768-unit-high screen
  std::shared_ptr<pf::Button> startButton;
  std::shared_ptr<pf::Button> highScoreBtn;
  std::shared_ptr<pf::Button> moreGamesBtn;
  std::shared_ptr<pf::Button> settingsBtn;  // top-right corner: opens the settings panel
  std::shared_ptr<StageSelector> ssClip;
  std::shared_ptr<HighScorePanel> highScorePanel;
  std::shared_ptr<SettingsPanel> settingsPanel;
  std::shared_ptr<pf::Button> dailyBtn;  // today's challenge
  std::shared_ptr<DailyPanel> dailyPanel;
  std::shared_ptr<NamePanel> namePanel;              // asked for once a won run waits for a name
  std::shared_ptr<DifficultyPanel> difficultyPanel;  // asked on the first play

 private:
  pf::ListenerId keyId_ = 0, wheelId_ = 0;
};

}  // namespace mv
