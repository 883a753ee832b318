// The player's choices kept in the desktop settings file (never in the
// game's store): volumes, the aim guide, fullscreen, the difficulty. Read where they are
// used; each setter saves the file.
#pragma once

#include <string>

#include "core/Difficulty.h"

namespace mv {

class PlayerSettings {
 public:
  static constexpr const char* musicVolumeKey = "musicVolume";
  static constexpr const char* effectsVolumeKey = "effectsVolume";
  static constexpr const char* aimGuideKey = "aimGuide";
  static constexpr const char* difficultyKey = "difficulty";

  static double musicVolume();    // 0..1, 0.8 by default
  static double effectsVolume();  // 0..1, 1 by default
  static bool aimGuide();         // on by default
  static void setMusicVolume(double v, bool save = true);
  static void setEffectsVolume(double v, bool save = true);
  static void setAimGuide(bool on);
  // The difficulty new levels start on: --difficulty, else the saved choice, else normal.
  static Difficulty difficulty();
  // True once the player has chosen (or --difficulty chose for this session).
  static bool difficultyChosen();
  // Saves the choice; a --difficulty of this session gives way to it.
  static void setDifficulty(Difficulty d);
  static void setFullscreen(bool on);  // the window's own switch, which remembers itself
  // The name on the world boards (--player over settings.cfg; a --player
  // name is kept); empty until the player chooses one.
  static constexpr const char* playerKey = "player";
  static std::string playerName();
  static void setPlayerName(const std::string& name);
  // The player's best score in the daily challenge of date ("YYYY-MM-DD"),
  // or -1; only the latest day played is kept.
  static constexpr const char* dailyBestKey = "dailyBest";
  static int dailyBest(const std::string& date);
  // Keeps score as the day's best when it beats the one kept.
  static void keepDailyScore(const std::string& date, int score);
};

}  // namespace mv
