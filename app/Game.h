// The top-level object of the game module: opens the store, loads the
// sounds, starts the music, waits for the pre-game advertisement, then builds
// the main menu and the play screen and switches between them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Subscription.h"
#include "play/Replay.h"

namespace mv {

class Leaderboard;
class Welcome;
class InGame;
class GameEvent;
class SaveNotice;

class Game : public pf::Node {
 public:
  // root: the module's display root (the advertisement draws on it).
  explicit Game(pf::Node* root);
  ~Game() override;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  pf::NodePtr scaleClip;  // parent of both screens, at scale 1
  std::shared_ptr<Welcome> welcomeMC;
  std::shared_ptr<InGame> inGame;
  std::shared_ptr<SaveNotice> saveNotice;  // "Progress could not be saved", once per run

  // The module's entry: creates a Game under root, then calls showAD(adID).
  static std::shared_ptr<Game> main(pf::Node* root);
  // The pre-game advertisement's completion: builds the game.
  void start();
  // Builds the device profile, the menu and the play screen (argument ignored).
  void init(pf::Event* e);
  // "changescreen" from the menu: starts the chosen level.
  void onChangeScreen(GameEvent& e);
  // Kept on purpose as the start-up's place for a frame-rate read-out (a
  // development aid); the game ships without one.
  void createStats();

  // Plays the replay file on the play screen and comes back to the best
  // scores; a file that does not fit is refused with a log line naming why.
  bool watchReplay(const std::string& path, bool fromCommandLine);
  // The same for a replay downloaded from the world boards (any profile's);
  // back to the panel it was watched from.
  bool watchWorldReplay(const std::string& text, bool fromDaily);
  // Starts the challenge of date, as --daily does.
  bool startDaily(const std::string& date);
  // The stage event the page's shell sends when the player says YES to
  // leaving: a page cannot close itself, so the game goes back to its menu.
  static constexpr const char* leaveToMenuEvent = "leaveToMenu";
  // Leaves the level (as the pause window's home button) or closes the
  // menu's panels and the stage selector.
  void leaveToMenu();

 private:
  // One trace line with the settings the run starts with.
  void traceSettings();
  // Fills in the defaults and mends stored values of the wrong type or range.
  void repairStore();
  void watchScreens();
  void startLevelFromOptions();
  // Starts a chosen level a fixed few frames on (InGame::startLevelSoon).
  void startLevelSoon(int level);
  bool playReplay(std::optional<Replay> r, const std::string& source, const std::string& reason,
                  bool fromCommandLine, bool toDaily);
  bool nameAsked_ = false;  // the name is asked for once a session
  pf::Node* root_ = nullptr;
  // Each removes its listener when the game goes.
  pf::Subscription watch_;
  pf::Subscription retry_;  // retries a save that waits for the lock
  pf::Subscription levelStart_;
  pf::Subscription change_;
  pf::Subscription leave_;
  // The leaderboard service in Services::leaderboard, while a score server is set.
  std::unique_ptr<Leaderboard> leaderboard_;
  void startLeaderboard();
};

}  // namespace mv
