// Sound playback through SDL_mixer.
//
// Each playback gets a serial. The channel-finished callback runs on the
// audio thread (or inside Mix_HaltChannel), so it only records which serial
// ended; everything else, such as freeing the chunk of a playback that
// started at an offset, happens on the game thread at the next sound call.
#include "platform/Sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Aside.h"
#include "platform/Log.h"

namespace pf {

namespace {

// Mixer channels: far more than the game ever sounds at once.
constexpr int kChannels = 32;

struct Slot {
  std::atomic<std::uint64_t> serial{0};    // the playback started last on this channel
  std::atomic<std::uint64_t> finished{0};  // the last playback that ended on it
  Mix_Chunk* offsetChunk = nullptr;        // owned; freed once the playback ended
  const Sound* owner = nullptr;
  bool done() const { return finished.load() == serial.load(); }
};

struct Mixer {
  bool open = false;
  double volume = 1.0;
  int freq = 0;
  Uint16 format = 0;
  int channels = 0;
  std::uint64_t lastSerial = 0;
  std::array<Slot, kChannels> slots;
  // The streamed piece started last, its playback's serial and volume.
  const Sound* musicOwner = nullptr;
  std::atomic<std::uint64_t> musicSerial{0};
  std::atomic<std::uint64_t> musicFinished{0};
  double musicVolume = 1;
  std::vector<Sound*> sounds;  // every live sound, to release chunks at close
};

// Never destroyed: sounds held in other libraries' statics are released at
// exit after this library's statics would be gone.
Mixer& mixer() {
  static Mixer* m = new Mixer;
  return *m;
}

void SDLCALL channelFinished(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  Slot& s = mixer().slots[static_cast<size_t>(channel)];
  s.finished.store(s.serial.load());
}

void SDLCALL musicFinished() { mixer().musicFinished.store(mixer().musicSerial.load()); }

bool musicDone() { return mixer().musicFinished.load() == mixer().musicSerial.load(); }

// Mix_MasterVolume leaves music alone: the master volume is applied here.
void applyMusicVolume() {
  const Mixer& m = mixer();
  Mix_VolumeMusic(static_cast<int>(std::lround(m.musicVolume * m.volume * MIX_MAX_VOLUME)));
}

// Frees the offset chunks of playbacks that have ended.
void reap() {
  for (auto& s : mixer().slots) {
    if (!s.done()) continue;
    if (s.offsetChunk) Mix_FreeChunk(s.offsetChunk);
    s.offsetChunk = nullptr;
    s.owner = nullptr;
  }
}

size_t bytesPerFrame() {
  const Mixer& m = mixer();
  return static_cast<size_t>(SDL_AUDIO_BITSIZE(m.format) / 8) * static_cast<size_t>(m.channels);
}

bool knownFormat(const std::string& b) {
  auto starts = [&](const char* magic) { return b.compare(0, std::strlen(magic), magic) == 0; };
  if (b.size() >= 12 && starts("RIFF") && b.compare(8, 4, "WAVE") == 0) return true;
  if (starts("OggS") || starts("fLaC") || starts("ID3")) return true;
  // A bare MPEG audio frame starts with an 11-bit sync word.
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
         (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0;
}

// Decodes into the open device's format; SDL's error text is per thread.
Mix_Chunk* decode(const std::string& bytes, std::string* error) {
  Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  if (!c && error) *error = Mix_GetError();
  return c;
}

}  // namespace

bool openAudio() {
  Mixer& m = mixer();
  if (m.open) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log(std::string("Sound: no audio device (") + SDL_GetError() + "), sounds play silently");
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log(std::string("Sound: cannot open the audio device (") + Mix_GetError() + "), sounds play silently");
    return false;
  }
  Mix_AllocateChannels(kChannels);
  Mix_QuerySpec(&m.freq, &m.format, &m.channels);
  for (auto& s : m.slots) s.finished.store(s.serial.load());
  Mix_ChannelFinished(channelFinished);
  m.musicFinished.store(m.musicSerial.load());
  Mix_HookMusicFinished(musicFinished);
  m.open = true;
  setMasterVolume(m.volume);
  return true;
}

void closeAudio() {
  Mixer& m = mixer();
  if (!m.open) return;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  m.musicOwner = nullptr;
  reap();
  // Decoded data belongs to the device format; the bytes stay, so a sound
  // decodes again if the device is opened once more.
  for (Sound* s : m.sounds) {
    s->settleDecode();
    if (s->chunk_) Mix_FreeChunk(s->chunk_);
    s->chunk_ = nullptr;
    if (s->music_) Mix_FreeMusic(s->music_);
    s->music_ = nullptr;
  }
  Mix_ChannelFinished(nullptr);
  Mix_HookMusicFinished(nullptr);
  Mix_CloseAudio();
  m.open = false;
}

bool audioOpen() { return mixer().open; }

void setMasterVolume(double v) {
  Mixer& m = mixer();
  m.volume = std::clamp(std::isnan(v) ? 1.0 : v, 0.0, 1.0);
  if (!m.open) return;
  Mix_MasterVolume(static_cast<int>(std::lround(m.volume * MIX_MAX_VOLUME)));
  applyMusicVolume();
}

double masterVolume() { return mixer().volume; }

std::shared_ptr<Sound> Sound::fromBytes(const std::string& bytes, std::string* error) {
  if (!knownFormat(bytes)) {
    if (error) *error = bytes.empty() ? "no sound data" : "not a WAV or Ogg sound";
    return nullptr;
  }
  auto s = std::shared_ptr<Sound>(new Sound());
  s->bytes_ = std::make_shared<const std::string>(bytes);
  if (mixer().open) {
    // The decode holds the bytes itself: the sound may go before it ends.
    s->decoding_ = soundLane().run([b = s->bytes_, e = &s->decodeError_] { return decode(*b, e); });
  }
  mixer().sounds.push_back(s.get());
  return s;
}

std::shared_ptr<Sound> Sound::newStream(const std::string& head, std::string* error) {
  if (!knownFormat(head)) {
    if (error) *error = head.empty() ? "no sound data" : "not a WAV or Ogg sound";
    return nullptr;
  }
  auto s = std::shared_ptr<Sound>(new Sound());
  s->streamed_ = true;
  mixer().sounds.push_back(s.get());
  return s;
}

std::shared_ptr<Sound> Sound::streamFromBytes(const std::string& bytes, std::string* error) {
  auto s = newStream(bytes, error);
  if (s) s->bytes_ = std::make_shared<const std::string>(bytes);
  return s;
}

std::shared_ptr<Sound> Sound::streamFromFile(const std::string& path, const std::string& head,
                                             std::string* error) {
  auto s = newStream(head, error);
  if (s) s->path_ = path;
  return s;
}

Sound::~Sound() {
  Mixer& m = mixer();
  std::erase(m.sounds, this);
  settleDecode();
  if (music_) {
    // The stream reads this sound's bytes: it ends before they go.
    if (m.musicOwner == this) {
      Mix_HaltMusic();
      m.musicOwner = nullptr;
    }
    Mix_FreeMusic(music_);
  }
  if (!m.open) {
    if (chunk_) Mix_FreeChunk(chunk_);
    return;
  }
  // Offset playbacks point into this sound's samples: end them first.
  for (size_t c = 0; c < m.slots.size(); ++c) {
    if (m.slots[c].owner == this && !m.slots[c].done()) Mix_HaltChannel(static_cast<int>(c));
  }
  reap();
  if (chunk_) Mix_FreeChunk(chunk_);
}

void Sound::settleDecode() const {
  if (!decoding_.valid()) return;
  Mix_Chunk* c = decoding_.get();
  if (chunk_ || !c) {
    if (c) Mix_FreeChunk(c);
  } else {
    chunk_ = c;
  }
  if (!chunk_ && !broken_) {
    broken_ = true;
    log("Sound: cannot decode a sound (" + decodeError_ + "), it stays silent");
  }
}

bool Sound::ensureMusic() const {
  if (music_) return true;
  if (!mixer().open || broken_) return false;
  // Only the headers are read here; the samples are decoded as they play.
  SDL_RWops* rw = path_.empty() ? SDL_RWFromConstMem(bytes_->data(), static_cast<int>(bytes_->size()))
                                : SDL_RWFromFile(path_.c_str(), "rb");
  music_ = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
  if (!music_) {
    broken_ = true;
    log(std::string("Sound: cannot open a music stream (") + Mix_GetError() + "), it stays silent");
    return false;
  }
  return true;
}

bool Sound::ensureChunk() const {
  if (streamed_) return ensureMusic();
  settleDecode();
  if (chunk_) return true;
  if (!mixer().open || broken_) return false;
  // On the lane as well, so that two decodes never run at once.
  std::string error;
  chunk_ = soundLane().run([this, &error] { return decode(*bytes_, &error); }).get();
  if (!chunk_) {
    broken_ = true;
    log("Sound: cannot decode a sound (" + error + "), it stays silent");
    return false;
  }
  return true;
}

double Sound::lengthMs() const {
  if (streamed_) {
    if (!mixer().open || !ensureMusic()) return lengthMs_;
    const double seconds = Mix_MusicDuration(music_);
    return seconds > 0 ? seconds * 1000.0 : 0;
  }
  if (mixer().open) ensureChunk();
  if (!chunk_ || !mixer().open || mixer().freq <= 0) return lengthMs_;
  const size_t frame = bytesPerFrame();
  if (frame == 0) return 0;
  return static_cast<double>(chunk_->alen / frame) * 1000.0 / mixer().freq;
}

std::shared_ptr<SoundChannel> Sound::play(double startMs, int loops, double volume) {
  auto ch = std::make_shared<SoundChannel>();
  ch->volume_ = std::clamp(volume, 0.0, 1.0);
  Mixer& m = mixer();
  if (!m.open || !ensureChunk()) return ch;  // silent: the channel never plays
  if (streamed_) return playMusic(startMs, loops, volume);
  reap();

  const size_t frame = bytesPerFrame();
  size_t offset = 0;
  if (startMs > 0 && frame > 0) {
    offset = static_cast<size_t>(startMs * m.freq / 1000.0) * frame;
    if (offset >= chunk_->alen) return ch;  // starts past the end: nothing to hear
  }

  int c = 0;
  while (c < kChannels && (Mix_Playing(c) || m.slots[static_cast<size_t>(c)].offsetChunk)) ++c;
  if (c == kChannels) return ch;  // every channel busy: this one is dropped, as a mixer would

  Mix_Chunk* chunk = chunk_;
  Mix_Chunk* offsetChunk = nullptr;
  if (offset > 0) {
    offsetChunk = Mix_QuickLoad_RAW(chunk_->abuf + offset, static_cast<Uint32>(chunk_->alen - offset));
    if (!offsetChunk) return ch;
    offsetChunk->volume = chunk_->volume;
    chunk = offsetChunk;
  }

  // Choosing the channel ourselves lets the serial be in place before the
  // playback starts, so even a playback that ends at once is seen to end.
  Slot& slot = m.slots[static_cast<size_t>(c)];
  const std::uint64_t serial = ++m.lastSerial;
  slot.offsetChunk = offsetChunk;
  slot.owner = this;
  slot.serial.store(serial);
  Mix_Volume(c, static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(c, chunk, loops < 0 ? -1 : loops) < 0) {
    log(std::string("Sound: cannot play (") + Mix_GetError() + ")");
    slot.finished.store(serial);
    reap();
    return ch;
  }
  ch->channel_ = c;
  ch->serial_ = serial;
  return ch;
}

std::shared_ptr<SoundChannel> Sound::playMusic(double startMs, int loops, double volume) {
  auto ch = std::make_shared<SoundChannel>();
  ch->volume_ = std::clamp(volume, 0.0, 1.0);
  ch->music_ = true;
  Mixer& m = mixer();
  if (startMs > 0 && startMs >= lengthMs()) return ch;  // starts past the end: nothing to hear
  // A chunk's loops are repeats after the first playback; the music's count playbacks.
  const int plays = loops < 0 ? -1 : loops + 1;
  // The piece playing now ends first (its end reported under its own serial);
  // the new serial is in place before the start, so a piece that ends at once is seen to end.
  Mix_HaltMusic();
  const std::uint64_t serial = ++m.lastSerial;
  m.musicSerial.store(serial);
  m.musicOwner = this;
  m.musicVolume = ch->volume_;
  applyMusicVolume();
  if (Mix_PlayMusic(music_, plays) != 0 || (startMs > 0 && Mix_SetMusicPosition(startMs / 1000.0) != 0)) {
    log(std::string("Sound: cannot play music (") + Mix_GetError() + ")");
    Mix_HaltMusic();
    m.musicFinished.store(serial);
    return ch;
  }
  ch->serial_ = serial;
  return ch;
}

void SoundChannel::setVolume(double v) {
  volume_ = std::clamp(v, 0.0, 1.0);
  if (!playing()) return;
  if (music_) {
    mixer().musicVolume = volume_;
    applyMusicVolume();
    return;
  }
  Mix_Volume(channel_, static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
}

void SoundChannel::stop() {
  Mixer& m = mixer();
  if (music_) {
    if (playing()) Mix_HaltMusic();
    return;
  }
  if (!m.open || channel_ < 0 || channel_ >= kChannels) return;
  Slot& s = m.slots[static_cast<size_t>(channel_)];
  if (s.serial.load() == serial_ && s.finished.load() != serial_) Mix_HaltChannel(channel_);
  reap();
}

bool SoundChannel::playing() const {
  const Mixer& m = mixer();
  if (music_) return m.open && serial_ != 0 && m.musicSerial.load() == serial_ && !musicDone();
  if (!m.open || channel_ < 0 || channel_ >= kChannels) return false;
  const Slot& s = m.slots[static_cast<size_t>(channel_)];
  return s.serial.load() == serial_ && s.finished.load() != serial_;
}

}  // namespace pf
