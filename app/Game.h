// The top-level object of the game module: opens the store, loads the
// sounds, starts the music, waits for the pre-game advertisement, then builds
// the main menu and the play screen and switches between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace mv {

class Welcome;
class InGame;
class GameEvent;
class SaveNotice;

// A leaderboard service; the slot Game::GC is never filled in this build.
class Leaderboard {
 public:
  virtual ~Leaderboard() = default;
  virtual void reportScoreForCategory(int score, const std::string& category) = 0;
};

class Game : public pf::Node {
 public:
  // The local store's name.
  static constexpr const char* storeName = "tovari_783djkz9cjkkhfjnczxjddsx7sx";
  // The 14 sounds, preloaded in this order.
  static const std::vector<std::string> soundFiles;

  static std::string adID;             // passed to showAD / hideAD
  static std::string moreGameLinkStr;  // the more-games link; empty (or "null") hides the button
  static Leaderboard* GC;              // leaderboard slot: kept for a platform service; nothing assigns it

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
  // Banner advertisement hooks, kept on purpose: the screens call them where
  // a banner would come and go, so a banner service plugs in here alone.
  // Nothing is shown in this build.
  static void showAD(const std::string& id);
  static void hideAD(const std::string& id = "");
  // Kept on purpose as the start-up's place for a frame-rate read-out (a
  // development aid); the game ships without one.
  void createStats();

  // Writes a "screen" trace line when a screen's visibility differs from the
  // one last reported for it (so every show and hide is written once).
  static void traceScreen(const std::string& name, bool visible);

  // Plays the replay file on the play screen and comes back to the best
  // scores; a file that does not fit is refused with a log line naming why.
  bool watchReplay(const std::string& path, bool fromCommandLine);

 private:
  // One trace line with the settings the run starts with.
  void traceSettings();
  // Fills in the defaults and mends stored values of the wrong type or range.
  void repairStore();
  void watchScreens();
  void startLevelFromOptions();
  pf::Node* root_ = nullptr;
  pf::ListenerId watchId_ = 0;
  pf::ListenerId levelId_ = 0;
  pf::ListenerId changeId_ = 0;
};

}  // namespace mv
