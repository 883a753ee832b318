/*
 * Answers questions about the player's choices from the command-line options and the settings,
 * keeping no copy of its own. For the difficulty and the player's name, a usable option outranks
 * the saved value. Volumes, difficulty and daily score are checked as they are read, so an
 * unusable entry gives a default, or -1 for the score.
 */
#include "core/PlayerSettings.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/SoundManager.h"
#include "platform/App.h"
#include "platform/Options.h"
#include "platform/Settings.h"
#include "platform/Trace.h"

namespace mv {

namespace {
double volume(const char* key, double fallback) {
  const double v = pf::settings().getNumber(key, fallback);
  // The finite check comes first because clamp would let NaN through: 1.7 becomes 1, while NaN or
  // infinity gives the fallback.
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : fallback;
}
}  // namespace

double PlayerSettings::musicVolume() { return volume(musicVolumeKey, 0.8); }
double PlayerSettings::effectsVolume() { return volume(effectsVolumeKey, 1.0); }
bool PlayerSettings::aimGuide() { return pf::settings().getBool(aimGuideKey, true); }

Difficulty PlayerSettings::difficulty() {
  if (auto d = parseDifficulty(pf::options().difficulty)) return *d;
  // An unknown word in the file counts as no choice.
  return parseDifficulty(pf::settings().getString(difficultyKey, "")).value_or(Difficulty::Normal);
}

bool PlayerSettings::difficultyChosen() {
  return parseDifficulty(pf::options().difficulty).has_value() ||
         parseDifficulty(pf::settings().getString(difficultyKey, "")).has_value();
}

void PlayerSettings::setDifficulty(Difficulty d) {
  // The option has to go, since difficulty() asks it first and would go on returning it over the
  // new choice.
  pf::options().difficulty.clear();
  pf::settings().set(difficultyKey, difficultyName(d));
  pf::settings().save();
  pf::trace("setting",
            {{"key", pf::jsonString(difficultyKey)}, {"value", pf::jsonString(difficultyName(d))}});
}

// With save false the volume is set and applied at once, but this call leaves the file unwritten.
void PlayerSettings::setMusicVolume(double v, bool save) {
  pf::settings().setNumber(musicVolumeKey, std::clamp(v, 0.0, 1.0));
  SoundManager::applyVolumes();
  if (save) pf::settings().save();
}

void PlayerSettings::setEffectsVolume(double v, bool save) {
  pf::settings().setNumber(effectsVolumeKey, std::clamp(v, 0.0, 1.0));
  SoundManager::applyVolumes();
  if (save) pf::settings().save();
}

void PlayerSettings::setAimGuide(bool on) {
  pf::settings().setBool(aimGuideKey, on);
  pf::settings().save();
  pf::trace("setting", {{"key", pf::jsonString(aimGuideKey)}, {"on", pf::jsonBool(on)}});
}

void PlayerSettings::setFullscreen(bool on) {
  // The window keeps its own fullscreen setting (window.fullscreen) and saves it.
  pf::setFullscreen(on);
}

std::string PlayerSettings::playerName() {
  const std::string& given = pf::options().player;
  // This getter can write: a name given as an option is saved when it differs from the stored one,
  // so repeated calls don't save again.
  if (!given.empty() && pf::settings().getString(playerKey, "") != given) setPlayerName(given);
  return given.empty() ? pf::settings().getString(playerKey, "") : given;
}

void PlayerSettings::setPlayerName(const std::string& name) {
  pf::settings().set(playerKey, name);
  pf::settings().save();
  pf::trace("setting", {{"key", pf::jsonString(playerKey)}, {"name", pf::jsonString(name)}});
}

int PlayerSettings::dailyBest(const std::string& date) {
  // "YYYY-MM-DD SCORE"
  const std::string v = pf::settings().getString(dailyBestKey, "");
  // At least a space and one character must follow the date, so a 10-character date needs 12 in
  // all. The length is tested first, which keeps the index after it in range.
  if (v.size() < date.size() + 2 || v.compare(0, date.size(), date) != 0 || v[date.size()] != ' ') return -1;
  try {
    // stoi throws when no number starts here or it exceeds an int; both end as -1, like a negative
    // score.
    const int score = std::stoi(v.substr(date.size() + 1));
    return score >= 0 ? score : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

void PlayerSettings::keepDailyScore(const std::string& date, int score) {
  // Another day's entry reads as -1, so even a score of 0 replaces it; an equal score on the same
  // day writes nothing.
  if (score <= dailyBest(date)) return;
  pf::settings().set(dailyBestKey, date + " " + std::to_string(score));
  pf::settings().save();
  pf::trace("dailyBest", {{"date", pf::jsonString(date)}, {"score", pf::jsonInt(score)}});
}

}  // namespace mv
