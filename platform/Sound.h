// Sound playback through SDL_mixer. Without an open audio device a sound
// still loads (its bytes are kept) and plays silently, so logic and tests
// run the same with or without audio. Effects are decoded whole into chunks;
// music is streamed (one piece at a time), since a decoded piece of several
// minutes is tens of megabytes.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace pf {

class Sound;

// One playback of a sound.
class SoundChannel {
 public:
  SoundChannel() = default;
  // Stops this playback if it still sounds; anything else is ignored.
  void stop();
  bool playing() const;
  // The mixer channel, -1 for none (music plays outside the channels).
  int channel() const { return channel_; }
  // This playback's own volume 0..1 (under the master volume).
  void setVolume(double v);
  double volume() const { return volume_; }

 private:
  friend class Sound;
  int channel_ = -1;
  double volume_ = 1;
  std::uint64_t serial_ = 0;  // guards against a channel reused by a later playback
  bool music_ = false;        // a streamed piece: the serial is the music's
};

class Sound {
 public:
  // Takes WAV/Ogg bytes (null and *error if they are no sound). With the
  // device open they are decoded beside the game's thread (soundLane), in the
  // order loaded, so that loading does not wait for it; the first play (or lengthMs) takes
  // the result on the calling thread, waiting if it is not ready yet.
  static std::shared_ptr<Sound> fromBytes(const std::string& bytes, std::string* error = nullptr);
  // Music from WAV/Ogg bytes, decoded while it plays (Mix_Music): starting
  // one piece stops any other. Only the compressed bytes are held.
  static std::shared_ptr<Sound> streamFromBytes(const std::string& bytes, std::string* error = nullptr);
  // The same read from a file as it plays, so that not even the compressed
  // bytes are held: head is the file's start (or all of it), which tells
  // whether it is a sound at all. A file gone by then plays silently.
  static std::shared_ptr<Sound> streamFromFile(const std::string& path, const std::string& head,
                                               std::string* error = nullptr);
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  ~Sound();
  // Starts a playback startMs into the sound, repeated `loops` more times,
  // at the given volume 0..1.
  std::shared_ptr<SoundChannel> play(double startMs = 0, int loops = 0, double volume = 1);
  // Length once decoded by an open device; 0 while playing silently.
  double lengthMs() const;

 private:
  // A streamed sound without its source yet, if head starts a known format.
  static std::shared_ptr<Sound> newStream(const std::string& head, std::string* error);
  friend void closeAudio();
  Sound() = default;
  // Takes the decoded samples when the device is open (sounds loaded before
  // the device opened decode on their first play).
  bool ensureChunk() const;
  // Waits for a decode still running and keeps or frees its result.
  void settleDecode() const;
  // Opens the stream of a music piece on the open device.
  bool ensureMusic() const;
  std::shared_ptr<SoundChannel> playMusic(double startMs, int loops, double volume);
  bool streamed_ = false;
  mutable Mix_Music* music_ = nullptr;
  std::shared_ptr<const std::string> bytes_;
  std::string path_;                          // a piece streamed from its file
  mutable std::future<Mix_Chunk*> decoding_;  // valid while a decode is on its way
  mutable std::string decodeError_;
  mutable Mix_Chunk* chunk_ = nullptr;
  double lengthMs_ = 0;
  mutable bool broken_ = false;  // the device could not decode the bytes (logged once)
};

// Opens the mixer (false if there is no audio device; sounds then play silently).
bool openAudio();
void closeAudio();
bool audioOpen();
// Global volume 0..1 for every playback (Mix_MasterVolume).
void setMasterVolume(double v);
double masterVolume();

}  // namespace pf
