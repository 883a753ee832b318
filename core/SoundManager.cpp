/*
 * Keeps a table from sound id to the loaded sound and its latest playback. Preloading must come
 * first, because starting an id that has no sound only logs a line. Effects and music go through
 * one start routine, which notes whether the id was last music or an effect, so that a later
 * volume change picks the right level for it.
 */
#include "core/SoundManager.h"

#include <set>

#include "core/Assets.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/Trace.h"

namespace mv {

const std::vector<std::string> SoundManager::soundFiles = {
    "bgm.mp3",    "shoot.mp3",  "hit.mp3",    "match.mp3",        "ex.mp3",
    "back.mp3",   "slow.mp3",   "roll.mp3",   "rollDingDing.mp3", "waterBack.mp3",
    "combo1.mp3", "combo2.mp3", "combo3.mp3", "change.mp3",       "menu.mp3"};

std::map<std::string, SoundManager::Entry> SoundManager::sounds;

namespace {

// With no dot in the name, find gives npos and the whole name becomes the id.
std::string idOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

void traceSound(const std::string& id, const char* action) {
  pf::trace("sound", {{"id", pf::jsonString(id)}, {"action", pf::jsonString(action)}});
}

// Ids last started as music: the music volume applies to them.
std::set<std::string>& musicIds() {
  static std::set<std::string> ids;
  return ids;
}

void start(const std::string& name, bool loop, int startFrom, bool music) {
  auto it = SoundManager::sounds.find(name);
  if (it == SoundManager::sounds.end() || !it->second.sound) {
    pf::log("SoundManager: no sound loaded for \"" + name + "\"");
    return;
  }
  // The latest start decides: an id played as an effect after being music follows the effects
  // volume from then on.
  if (music)
    musicIds().insert(name);
  else
    musicIds().erase(name);
  const double volume = music ? PlayerSettings::musicVolume() : PlayerSettings::effectsVolume();
  // Replaces the handle of an earlier playback without calling stop on it, so stopSound and
  // applyVolumes reach the latest start alone.
  it->second.channel = it->second.sound->play(startFrom, loop ? 9999 : 0, volume);
  traceSound(name, "play");
}

}  // namespace

void SoundManager::preloadSound(const std::string& name) {
  const std::string id = idOf(name);
  Entry& entry = sounds[id];
  // A loaded id is left as it is, while one whose sound is null is tried again.
  if (entry.sound) return;
  entry.channel = nullptr;
  // The two screen pieces last minutes: streamed, where a whole decode is tens of megabytes.
  const bool music = id == screenMusic(true) || id == screenMusic(false);
  entry.sound = Assets::getSound("snd/sounds/" + name, music);
}

void SoundManager::preloadSoundsByArray(const std::vector<std::string>& nameList) {
  for (const auto& name : nameList) preloadSound(name);
}

void SoundManager::playSound(const std::string& name, bool loop, int startFrom) {
  // The switch is read anew at every call.
  const auto& so = Progress::store;
  if (!so || so->getBool("sfxIsOn") != true) return;
  start(name, loop, startFrom, false);
}

void SoundManager::playMusic(const std::string& name, bool loop, int startFrom) {
  start(name, loop, startFrom, true);
}

void SoundManager::applyVolumes() {
  const double music = PlayerSettings::musicVolume(), effects = PlayerSettings::effectsVolume();
  // An entry never started has no channel and is skipped; start reads the current volume when its
  // turn comes.
  for (auto& [id, entry] : sounds)
    if (entry.channel) entry.channel->setVolume(musicIds().count(id) ? music : effects);
}

void SoundManager::playScreenMusic(bool inPlay) {
  const char* wanted = inPlay ? "bgm" : "menu";
  const char* other = inPlay ? "menu" : "bgm";
  stopSound(other);
  // With no store or with music off nothing starts. The other piece has been stopped by now, but
  // the wanted one is left alone if it is playing.
  if (!Progress::store || Progress::store->getBool("bgmIsOn") != true) return;
  auto it = sounds.find(wanted);
  if (it != sounds.end() && it->second.channel && it->second.channel->playing()) return;  // plays on
  playMusic(wanted, true, 0);
}

std::string SoundManager::screenMusic(bool inPlay) { return inPlay ? "bgm" : "menu"; }

void SoundManager::stopSound(const std::string& name) {
  auto it = sounds.find(name);
  if (it == sounds.end() || !it->second.channel) return;
  auto& channel = it->second.channel;
  // A playback that has already ended returns here, so a "stop" line means that something was cut
  // off.
  if (!channel->playing()) return;
  channel->stop();
  traceSound(name, "stop");
}

std::shared_ptr<pf::Sound> SoundManager::getSound(const std::string& name) {
  auto it = sounds.find(name);
  return it == sounds.end() ? nullptr : it->second.sound;
}

}  // namespace mv
