// A bot that plays the current level through the player's own pointer
// events (--autoplay), for demos, tests, balance and soak runs. It lives in
// its own library; the game knows it only through InGame's level player.
#pragma once

namespace mv {

class InGame;

class AutoPlay {
 public:
  // How well the bot plays. The default is the sharp bot of demos and tests;
  // balance runs give it a human's slips: an aim off by a few degrees and a
  // moment's thought before each shot.
  struct Skill {
    double aimErrorDeg = 0;  // standard deviation of the aim's angle
    int reactionFrames = 0;  // mean wait once a shot is possible (drawn from 0.5 to 1.5 times it)
  };
  // Makes the bot the game's level player (the module and the tools call it once).
  static void registerWithGame();

  // Applies to bots attached from now on. Without a call, --bot-skill (or the
  // older MV_AUTOPLAY_SKILL) "aim=DEG,wait=FRAMES" sets it; else the default.
  static void setSkill(const Skill& s);
  static Skill skill();

  // Subscribes the bot to the stage's frames for the life of the run.
  static void attach(InGame& ig);
  // Stops the bot of a play screen (call before the screen goes away).
  static void detach(InGame& ig);
  static bool attached(const InGame& ig);
};

}  // namespace mv
