// A bot that plays the current level through the player's own pointer
// events (--autoplay), for demos and soak runs.
#pragma once

namespace mv {

class InGame;

class AutoPlay {
 public:
  // Subscribes the bot to the stage's frames for the life of the run.
  static void attach(InGame& ig);
  // Stops the bot of a play screen (call before the screen goes away).
  static void detach(InGame& ig);
  static bool attached(const InGame& ig);
};

}  // namespace mv
