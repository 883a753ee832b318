// Loads every sound once and plays and stops them by a short id (the file
// name up to the first dot). Effects play only while sfxIsOn is true.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sound.h"

namespace mv {

class SoundManager {
 public:
  // The 15 sounds, preloaded in this order.
  static const std::vector<std::string> soundFiles;
  struct Entry {
    std::shared_ptr<pf::Sound> sound;           // null if the file is missing
    std::shared_ptr<pf::SoundChannel> channel;  // the "<id>SC" member: the latest start
  };
  static std::map<std::string, Entry> sounds;

  static void preloadSound(const std::string& name);
  static void preloadSoundsByArray(const std::vector<std::string>& nameList);
  // Effect: only when the store's sfxIsOn is true.
  static void playSound(const std::string& name, bool loop = false, int startFrom = 0);
  // Music: plays regardless of the switches.
  static void playMusic(const std::string& name, bool loop = false, int startFrom = 0);
  static void stopSound(const std::string& name);
  // Sets every playback's volume from the player's music and effects volumes.
  static void applyVolumes();
  // The music of the menus ("menu") or of play ("bgm"): stops the other and,
  // when music is on, starts this one unless it is playing already.
  static void playScreenMusic(bool inPlay);
  static std::string screenMusic(bool inPlay);
  static std::shared_ptr<pf::Sound> getSound(const std::string& name);
};

}  // namespace mv
