// Sound playback through SDL_mixer. Without an open audio device a sound
// still loads (its bytes are kept) and plays silently, so logic and tests
// run the same with or without audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct Mix_Chunk;

namespace pf {

class Sound;

// One playback of a sound.
class SoundChannel {
 public:
  SoundChannel() = default;
  // Stops this playback if it still sounds; anything else is ignored.
  void stop();
  bool playing() const;
  int channel() const { return channel_; }
  // This playback's own volume 0..1 (under the master volume).
  void setVolume(double v);
  double volume() const { return volume_; }

 private:
  friend class Sound;
  int channel_ = -1;
  double volume_ = 1;
  std::uint64_t serial_ = 0;  // guards against a channel reused by a later playback
};

class Sound {
 public:
  // Decodes WAV/Ogg bytes; null and *error on failure.
  static std::shared_ptr<Sound> fromBytes(const std::string& bytes, std::string* error = nullptr);
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  ~Sound();
  // Starts a playback startMs into the sound, repeated `loops` more times,
  // at the given volume 0..1.
  std::shared_ptr<SoundChannel> play(double startMs = 0, int loops = 0, double volume = 1);
  // Length once decoded by an open device; 0 while playing silently.
  double lengthMs() const;

 private:
  friend void closeAudio();
  Sound() = default;
  // Decodes the kept bytes when the device is open (sounds loaded before
  // the device opened decode on their first play).
  bool ensureChunk();
  std::string bytes_;
  Mix_Chunk* chunk_ = nullptr;
  double lengthMs_ = 0;
  bool broken_ = false;  // the device could not decode the bytes (logged once)
};

// Opens the mixer (false if there is no audio device; sounds then play silently).
bool openAudio();
void closeAudio();
bool audioOpen();
// Global volume 0..1 for every playback (Mix_MasterVolume).
void setMasterVolume(double v);
double masterVolume();

}  // namespace pf
