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
  m.open = true;
  setMasterVolume(m.volume);
  return true;
}

void closeAudio() {
  Mixer& m = mixer();
  if (!m.open) return;
  Mix_HaltChannel(-1);
  reap();
  // Decoded data belongs to the device format; the bytes stay, so a sound
  // decodes again if the device is opened once more.
  for (Sound* s : m.sounds) {
    if (s->chunk_) Mix_FreeChunk(s->chunk_);
    s->chunk_ = nullptr;
  }
  Mix_ChannelFinished(nullptr);
  Mix_CloseAudio();
  m.open = false;
}

bool audioOpen() { return mixer().open; }

void setMasterVolume(double v) {
  Mixer& m = mixer();
  m.volume = std::clamp(std::isnan(v) ? 1.0 : v, 0.0, 1.0);
  if (m.open) Mix_MasterVolume(static_cast<int>(std::lround(m.volume * MIX_MAX_VOLUME)));
}

double masterVolume() { return mixer().volume; }

std::shared_ptr<Sound> Sound::fromBytes(const std::string& bytes, std::string* error) {
  if (!knownFormat(bytes)) {
    if (error) *error = bytes.empty() ? "no sound data" : "not a WAV or Ogg sound";
    return nullptr;
  }
  auto s = std::shared_ptr<Sound>(new Sound());
  s->bytes_ = bytes;
  if (mixer().open) {
    s->chunk_ = Mix_LoadWAV_RW(SDL_RWFromConstMem(s->bytes_.data(), static_cast<int>(s->bytes_.size())), 1);
    if (!s->chunk_) {
      if (error) *error = Mix_GetError();
      return nullptr;
    }
  }
  mixer().sounds.push_back(s.get());
  return s;
}

Sound::~Sound() {
  Mixer& m = mixer();
  std::erase(m.sounds, this);
  if (!m.open) return;
  // Offset playbacks point into this sound's samples: end them first.
  for (size_t c = 0; c < m.slots.size(); ++c) {
    if (m.slots[c].owner == this && !m.slots[c].done()) Mix_HaltChannel(static_cast<int>(c));
  }
  reap();
  if (chunk_) Mix_FreeChunk(chunk_);
}

bool Sound::ensureChunk() {
  if (chunk_) return true;
  if (!mixer().open || broken_) return false;
  chunk_ = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size())), 1);
  if (!chunk_) {
    broken_ = true;
    log(std::string("Sound: cannot decode a sound (") + Mix_GetError() + "), it stays silent");
    return false;
  }
  return true;
}

double Sound::lengthMs() const {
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

void SoundChannel::setVolume(double v) {
  volume_ = std::clamp(v, 0.0, 1.0);
  if (playing()) Mix_Volume(channel_, static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
}

void SoundChannel::stop() {
  Mixer& m = mixer();
  if (!m.open || channel_ < 0 || channel_ >= kChannels) return;
  Slot& s = m.slots[static_cast<size_t>(channel_)];
  if (s.serial.load() == serial_ && s.finished.load() != serial_) Mix_HaltChannel(channel_);
  reap();
}

bool SoundChannel::playing() const {
  const Mixer& m = mixer();
  if (!m.open || channel_ < 0 || channel_ >= kChannels) return false;
  const Slot& s = m.slots[static_cast<size_t>(channel_)];
  return s.serial.load() == serial_ && s.finished.load() != serial_;
}

}  // namespace pf
