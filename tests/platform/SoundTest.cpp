#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Sound.h"

namespace {

// A 16-bit stereo PCM WAV of a sine tone.
std::string makeWav(int ms, int rate = 44100) {
  const std::uint32_t frames = static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(ms) / 1000;
  const std::uint32_t dataBytes = frames * 4;
  std::string w;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](std::uint16_t v) {
    w += static_cast<char>(v & 0xFF);
    w += static_cast<char>(v >> 8);
  };
  w += "RIFF";
  u32(36 + dataBytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * 4);
  u16(4);
  u16(16);
  w += "data";
  u32(dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    u16(static_cast<std::uint16_t>(s));
    u16(static_cast<std::uint16_t>(s));
  }
  return w;
}

// Waits (on the wall clock: the mixer runs on its own thread) until the
// playback ends; false if it has not after two seconds.
bool waitUntilDone(const pf::SoundChannel& ch) {
  for (int i = 0; i < 200 && ch.playing(); ++i) SDL_Delay(10);
  return !ch.playing();
}

TEST(SoundTest, WithoutADeviceSoundsLoadAndPlaySilently) {
  pf::closeAudio();
  ASSERT_FALSE(pf::audioOpen());
  std::string error;
  auto s = pf::Sound::fromBytes(makeWav(100), &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->lengthMs(), 0);
  auto ch = s->play(50, 9999);
  ASSERT_TRUE(ch);
  EXPECT_FALSE(ch->playing());
  ch->stop();
  ch->stop();
  pf::setMasterVolume(0.5);
  EXPECT_EQ(pf::masterVolume(), 0.5);
  pf::setMasterVolume(3);
  EXPECT_EQ(pf::masterVolume(), 1);
}

TEST(SoundTest, BytesThatAreNoSoundAreRefused) {
  for (const std::string& bytes :
       {std::string(), std::string("not a sound at all"), std::string("RIFF\0\0\0\0AVI ", 12)}) {
    std::string error;
    EXPECT_EQ(pf::Sound::fromBytes(bytes, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

// With SDL's dummy driver the mixer runs for real, only without a speaker.
class OpenAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!pf::openAudio()) GTEST_SKIP() << "no audio driver here";
  }
  void TearDown() override { pf::closeAudio(); }
};

TEST_F(OpenAudioTest, PlaysFromAnOffsetAndStopsOnlyItsOwnPlayback) {
  auto tone = pf::Sound::fromBytes(makeWav(1000));
  auto blip = pf::Sound::fromBytes(makeWav(30));
  ASSERT_TRUE(tone && blip);
  EXPECT_NEAR(tone->lengthMs(), 1000, 1);

  auto late = tone->play(800);
  EXPECT_TRUE(late->playing());
  auto pastTheEnd = tone->play(5000);
  EXPECT_FALSE(pastTheEnd->playing());

  // A finished playback's channel is taken by the next one; stopping the
  // old handle must leave the new playback alone.
  auto first = blip->play();
  ASSERT_TRUE(waitUntilDone(*first));
  auto second = tone->play(0, 2);
  EXPECT_EQ(second->channel(), first->channel());
  first->stop();
  EXPECT_TRUE(second->playing());
  second->stop();
  EXPECT_FALSE(second->playing());
  second->stop();  // again: harmless

  ASSERT_TRUE(waitUntilDone(*late));  // the offset playback ends on its own, well before the tone's length
  late->stop();
}

TEST_F(OpenAudioTest, DecodingAsideIsInvisibleToTheCaller) {
  // Loading returns before the decode ends; the first play or length waits for it.
  std::vector<std::shared_ptr<pf::Sound>> many;
  for (int i = 0; i < 8; ++i) many.push_back(pf::Sound::fromBytes(makeWav(100 + 50 * i)));
  auto ch = many[7]->play();
  EXPECT_TRUE(ch->playing());
  EXPECT_NEAR(many[3]->lengthMs(), 250, 1);
  // Sounds dropped while their decode may still run, and the device closed
  // under others, leave nothing behind.
  many[0].reset();
  many[1].reset();
  pf::closeAudio();
  ASSERT_TRUE(pf::openAudio());
  EXPECT_NEAR(many[5]->lengthMs(), 350, 1);
  EXPECT_TRUE(many[6]->play()->playing());

  // Bytes that look like a sound but do not decode load, stay silent and say so once.
  std::string broken = makeWav(100);
  broken.replace(12, 4, "junk");
  pf::clearLogHistory();
  auto bad = pf::Sound::fromBytes(broken);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->play()->playing());
  EXPECT_FALSE(bad->play()->playing());
  EXPECT_EQ(bad->lengthMs(), 0);
  const std::string& log = pf::logHistory();
  EXPECT_NE(log.find("cannot decode"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(OpenAudioTest, SoundsLoadedBeforeTheDeviceOpenedPlayOnceItIs) {
  pf::closeAudio();
  auto s = pf::Sound::fromBytes(makeWav(200));
  ASSERT_TRUE(s);
  ASSERT_TRUE(pf::openAudio());
  auto ch = s->play();
  EXPECT_TRUE(ch->playing());
  EXPECT_NEAR(s->lengthMs(), 200, 1);
  // Destroying a sound ends its playbacks rather than leave them reading freed samples.
  auto offset = s->play(100);
  s.reset();
  EXPECT_FALSE(ch->playing());
  EXPECT_FALSE(offset->playing());
}

// Music streams one piece at a time: starting a piece ends the other, and
// every handle answers for its own playback only.
TEST_F(OpenAudioTest, StreamedMusicPlaysOnePieceAtATime) {
  auto menu = pf::Sound::streamFromBytes(makeWav(1000));
  auto play = pf::Sound::streamFromBytes(makeWav(1000));
  auto shortPiece = pf::Sound::streamFromBytes(makeWav(60));
  ASSERT_TRUE(menu && play && shortPiece);
  EXPECT_FALSE(pf::Sound::streamFromBytes("not a sound"));
  EXPECT_NEAR(menu->lengthMs(), 1000, 5);
  EXPECT_EQ(menu->play(0, 0, 1)->channel(), -1);  // outside the effect channels

  auto a = menu->play(0, 9999, 0.5);
  EXPECT_TRUE(a->playing());
  a->setVolume(0.25);
  EXPECT_DOUBLE_EQ(a->volume(), 0.25);
  auto b = play->play(0, 9999);
  EXPECT_FALSE(a->playing());
  EXPECT_TRUE(b->playing());
  a->stop();  // an old handle leaves the piece playing now alone
  EXPECT_TRUE(b->playing());
  EXPECT_FALSE(menu->play(5000)->playing());  // past the end: nothing
  EXPECT_TRUE(b->playing());
  b->stop();
  EXPECT_FALSE(b->playing());

  auto once = shortPiece->play();
  EXPECT_TRUE(once->playing());
  ASSERT_TRUE(waitUntilDone(*once));  // no repeats asked: it ends by itself

  // A piece playing when its sound goes ends with it; the device closed and
  // opened again plays the others anew.
  auto late = play->play(500);
  EXPECT_TRUE(late->playing());
  play.reset();
  EXPECT_FALSE(late->playing());
  pf::closeAudio();
  ASSERT_TRUE(pf::openAudio());
  auto again = menu->play();
  EXPECT_TRUE(again->playing());
  again->stop();
}

// A piece streamed from its file holds only its name: it plays as the bytes
// would, and once the file is gone it stays silent and says so.
TEST_F(OpenAudioTest, MusicStreamedFromItsFilePlaysAndAFileGoneIsSilent) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("mv-stream-" + std::to_string(::getpid()) + ".wav");
  const std::string wav = makeWav(1000);
  std::ofstream(file, std::ios::binary) << wav;
  EXPECT_FALSE(pf::Sound::streamFromFile(file.string(), "not a sound"));
  auto piece = pf::Sound::streamFromFile(file.string(), wav.substr(0, 64));
  ASSERT_TRUE(piece);
  EXPECT_NEAR(piece->lengthMs(), 1000, 5);
  auto ch = piece->play(0, 9999);
  EXPECT_TRUE(ch->playing());
  ch->stop();

  auto gone = pf::Sound::streamFromFile(file.string(), wav);
  std::filesystem::remove(file);
  pf::clearLogHistory();
  EXPECT_FALSE(gone->play()->playing());
  EXPECT_NE(pf::logHistory().find("cannot open a music stream"), std::string::npos) << pf::logHistory();
}

}  // namespace
