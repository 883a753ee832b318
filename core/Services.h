// The hooks that every screen may call and the top-level game fills in: the
// screen trace, the more-games link, the banner advertisement slots and the
// leaderboard slot. They live below the screens so that no screen reaches up
// to the game object for them.
#pragma once

#include <string>

namespace mv {

// A leaderboard service (the desktop game fills the slot with its score
// client when a score server is set).
class Leaderboard {
 public:
  virtual ~Leaderboard() = default;
  virtual void reportScoreForCategory(int score, const std::string& category) = 0;
  // A won level's replay, which a server can verify by playing it again.
  virtual void submitRun(const std::string& /*replay*/) {}
  // The player chose a name for the boards (runs waiting for one go now).
  virtual void setPlayer(const std::string& /*name*/) {}
  // A won run waits for the player to choose a name.
  virtual bool waitsForName() { return false; }
};

class Services {
 public:
  static std::string adID;           // passed to showAD / hideAD
  static std::string moreGamesLink;  // the more-games link; empty (or "null") hides the button
  static Leaderboard* leaderboard;   // the leaderboard slot, for a platform service

  // True when the more-games link names a page.
  static bool hasMoreGamesLink();
  // Banner advertisement hooks, kept on purpose: the screens call them where
  // a banner would come and go, so a banner service plugs in here alone.
  // Nothing is shown in this build.
  static void showAD(const std::string& id);
  static void hideAD(const std::string& id = "");
  // Writes a "screen" trace line when a screen's visibility differs from the
  // one last reported for it (so every show and hide is written once).
  static void traceScreen(const std::string& name, bool visible);
};

}  // namespace mv
