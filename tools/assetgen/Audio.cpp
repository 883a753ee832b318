/*
 * Synthesises the game's music and effects from sines and filtered noise and writes each one as an
 * Ogg Vorbis stream. makeSound is the way in: the two music names go through renderSong, which
 * places sections of chords and tune in stereo, and the other names go through effect, which
 * returns one mono buffer. The building blocks add into a buffer instead of overwriting it, so
 * layers stack, and they stop at its end. Levels are therefore free while mixing and are scaled to
 * a fixed peak just before encoding. Noise and random choices start from fixed seeds, so a run
 * repeats the same sounds.
 */
#include "tools/assetgen/Audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tools/assetgen/Paint.h"

namespace ag {
namespace {

constexpr int kRate = 44100;
constexpr double kTau = 2 * std::numbers::pi;

using Buf = std::vector<float>;

struct Stereo {
  Buf l, r;
  explicit Stereo(size_t n) : l(n, 0.f), r(n, 0.f) {}
  size_t size() const { return l.size(); }
};

// --- encoding -------------------------------------------------------------

std::string encodeOgg(const std::vector<const Buf*>& ch, int serial, float quality = 0.5f) {
  // There must be at least one channel, and the first one sets the length, so the others must be
  // at least as long or the copy below reads past their end.
  const int channels = static_cast<int>(ch.size());
  const long n = static_cast<long>(ch[0]->size());
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, kRate, quality)) throw std::runtime_error("vorbis init failed");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "Marble Vortex");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);  // fixed serial: the same bytes every run
  std::string out;
  auto writePage = [&](const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
  };
  {
    // A Vorbis stream opens with three header packets in this order. They are flushed, not merely
    // paged out, so that the first audio packet begins on a fresh page, as the Ogg mapping
    // requires.
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    ogg_page og;
    while (ogg_stream_flush(&os, &og)) writePage(og);
  }
  const long chunk = 1024;
  long pos = 0;
  bool eos = false;
  while (!eos) {
    // The input is fed in blocks of up to 1024 samples per channel. With 2500 samples the takes
    // are 1024, 1024, 452 and then 0, and that 0 tells the encoder that the input has ended.
    const long take = std::min(chunk, n - pos);
    if (take <= 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(take));
      for (int c = 0; c < channels; ++c)
        for (long i = 0; i < take; ++i) buf[c][i] = (*ch[c])[static_cast<size_t>(pos + i)];
      vorbis_analysis_wrote(&vd, static_cast<int>(take));
      pos += take;
    }
    // One write may complete several blocks or none, so blocks, packets and pages are each drained
    // in a loop before more input is given.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        ogg_page og;
        while (ogg_stream_pageout(&os, &og)) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // After the end of input the rest is forced out. Setting eos here even if no page carried the
    // end mark guarantees that the outer loop stops.
    if (take <= 0 && !eos) {
      ogg_page og;
      while (ogg_stream_flush(&os, &og)) {
        writePage(og);
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  // The block and the analysis state refer to vi, so the info struct is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// --- building blocks ------------------------------------------------------

size_t samples(double seconds) { return static_cast<size_t>(seconds * kRate); }
// Note 69 is 440 Hz and twelve steps double it, so 81 gives 880. Fractions are allowed, and addPad
// uses them to detune.
double midiHz(double m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); }

// Deterministic white noise.
class Noise {
 public:
  // Xorshift can never leave a state of zero, so the lowest bit is forced on. As a result an even
  // seed and the odd one after it, such as 2 and 3, give the same noise.
  explicit Noise(uint32_t seed) : s_(seed | 1u) {}
  float next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    // The 32-bit state is scaled from 0..2^32 to about -1..1.
    return static_cast<float>(s_ / 2147483648.0 - 1.0);
  }

 private:
  uint32_t s_;
};

// RBJ biquad.
struct Biquad {
  // The defaults pass the input through unchanged. The x and y fields hold the last two inputs and
  // outputs, so one filter serves one signal, fed in order.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // Only the first letter of type counts: l is low-pass, h is high-pass and anything else is
  // band-pass. The history is left alone, so effect can retune a running filter on each sample
  // without a jump.
  void set(const char* type, double f, double q) {
    // The frequency is held between 10 Hz and 19845 Hz, short of half the sample rate, where the
    // formulas break down.
    const double w = kTau * std::clamp(f, 10.0, kRate * 0.45) / kRate, cw = std::cos(w), sw = std::sin(w);
    const double alpha = sw / (2 * q);
    double B0, B1, B2, A0, A1, A2;
    if (type[0] == 'l') {
      B0 = (1 - cw) / 2, B1 = 1 - cw, B2 = (1 - cw) / 2;
    } else if (type[0] == 'h') {
      B0 = (1 + cw) / 2, B1 = -(1 + cw), B2 = (1 + cw) / 2;
    } else {
      B0 = alpha, B1 = 0, B2 = -alpha;
    }
    A0 = 1 + alpha, A1 = -2 * cw, A2 = 1 - alpha;
    // Dividing by A0 here spares run a division per sample.
    b0 = B0 / A0, b1 = B1 / A0, b2 = B2 / A0, a1 = A1 / A0, a2 = A2 / A0;
  }
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// Adds a tone with inharmonic partials {ratio, amplitude, decay seconds}.
struct Partial {
  // decay is the time in which the partial falls to 1/e, about 37 percent; ratio multiplies the
  // frequency of the struck note.
  double ratio, amp, decay;
};
void addStrike(Buf& b, double t0, double hz, double amp, const std::vector<Partial>& parts,
               double attack = 0.002, double length = 2.5) {
  const size_t s0 = samples(t0), n = samples(length);
  for (const Partial& p : parts) {
    const double f = hz * p.ratio;
    // Partials near or above half the sample rate would fold back as false low tones, so they are
    // dropped. At 2500 Hz the 9.9 partial of kMarimba would be 24750 Hz and is skipped.
    if (f > kRate * 0.45) continue;
    for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The level climbs in a straight line over attack seconds while the decay already runs, so
      // the strike starts from zero without a click.
      const double env = std::min(1.0, t / attack) * std::exp(-t / p.decay);
      b[s0 + i] += static_cast<float>(amp * p.amp * env * std::sin(kTau * f * t));
    }
  }
}

// The upper partials die many times faster than the first, so a strike begins bright and rings on
// as a nearly pure tone.
const std::vector<Partial> kMarimba = {{1, 1.0, 0.45}, {4.0, 0.35, 0.06}, {9.9, 0.08, 0.02}};
const std::vector<Partial> kKalimba = {
    {1, 1.0, 0.7}, {2.0, 0.12, 0.3}, {5.4, 0.2, 0.05}, {11.3, 0.05, 0.015}};
// Ratios such as 2.76 and 5.4 are not whole multiples, and they ring longer here than in the other
// two, which gives the metallic colour.
const std::vector<Partial> kBell = {
    {1, 1.0, 1.2}, {2.0, 0.5, 0.8}, {2.76, 0.45, 0.6}, {5.4, 0.3, 0.3}, {8.9, 0.12, 0.15}};

// A pitch-dropping drum: sine sweep with a noise slap.
void addDrum(Buf& b, double t0, double fHi, double fLo, double amp, double decay, double noiseAmt,
             uint32_t seed) {
  // Six decay times bring the envelope down to about 0.25 percent, so the cut at the end is not
  // heard.
  const size_t s0 = samples(t0), n = samples(decay * 6);
  Noise nz(seed);
  Biquad bp;
  bp.set("b", fHi * 3, 1.2);
  double phase = 0;
  for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch drops towards fLo with a time constant of 30 ms: from 140 to 70 Hz it passes about
    // 96 Hz after 30 ms.
    const double f = fLo + (fHi - fLo) * std::exp(-t / 0.03);
    // The frequency changes on each sample, so the phase is summed step by step; sin(kTau * f * t)
    // would bend the pitch by more than f says.
    phase += kTau * f / kRate;
    const double env = std::min(1.0, t / 0.001) * std::exp(-t / decay);
    const double slap = bp.run(nz.next()) * std::exp(-t / 0.012) * noiseAmt;
    b[s0 + i] += static_cast<float>(amp * (env * std::sin(phase) + slap));
  }
}

void addShaker(Buf& b, double t0, double amp, uint32_t seed) {
  const size_t s0 = samples(t0), n = samples(0.09);
  Noise nz(seed);
  Biquad hp;
  // Keeping only the noise above about 6 kHz and letting it die within 90 ms leaves a dry tick
  // with no pitch.
  hp.set("h", 6000, 0.7);
  for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::min(1.0, t / 0.008) * std::exp(-t / 0.025);
    b[s0 + i] += static_cast<float>(amp * env * hp.run(nz.next()));
  }
}

// Soft pad: detuned sines with slow swell over a chord's duration.
void addPad(Buf& b, double t0, double dur, const std::vector<double>& notes, double amp) {
  // The extra 0.8 s holds the release, so a chord fades out beneath the swell of the next one and
  // the change leaves no gap.
  const size_t s0 = samples(t0), n = samples(dur + 0.8);
  for (double m : notes) {
    // Each note sounds twice, 0.06 of a semitone below and above. At 440 Hz the pair lies about 3
    // Hz apart and beats slowly, which makes the pad shimmer.
    for (double det : {-0.06, 0.06}) {
      const double f = midiHz(m + det);
      for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double a = std::min(1.0, t / 0.6) * (t > dur ? std::exp(-(t - dur) / 0.25) : 1.0);
        const double vib = 1 + 0.003 * std::sin(kTau * 4.5 * t);
        b[s0 + i] +=
            static_cast<float>(amp * a * (std::sin(kTau * f * vib * t) + 0.2 * std::sin(kTau * 2 * f * t)));
      }
    }
  }
}

void normalise(Buf& b, double peak) {
  float m = 0;
  for (float v : b) m = std::max(m, std::abs(v));
  // A silent buffer has no peak to scale by and is left as it is.
  if (m <= 0) return;
  const float k = static_cast<float>(peak / m);
  for (float& v : b) v *= k;
}

// Fades at both ends so nothing clicks: a short fade in, and a fade out of
// a fifth of the sound (20 to 150 ms, raised-cosine) so a tone still ringing
// at the cut dies away instead of stopping.
void fadeEnds(Buf& b, double inS = 0.002) {
  const double len = static_cast<double>(b.size()) / kRate;
  // A sound of 0.22 s gets a fade out of 44 ms, while one of 1.5 s would get 300 ms and is held to
  // 150.
  const double outS = std::clamp(len * 0.2, 0.02, 0.15);
  const size_t fi = std::min(b.size(), samples(inS)), fo = std::min(b.size(), samples(outS));
  for (size_t i = 0; i < fi; ++i) b[i] *= static_cast<float>(i) / fi;
  for (size_t i = 0; i < fo; ++i)
    b[b.size() - 1 - i] *=
        static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / fo));
}

// The first milliseconds of a looping sound ramp up: its loop joint is a
// cross-fade, but its very first start would otherwise begin at full level.
void fadeIn(Buf& b, double inS) {
  const size_t fi = std::min(b.size(), samples(inS));
  for (size_t i = 0; i < fi; ++i) b[i] *= static_cast<float>(i) / fi;
}

// A small feedback-delay reverb (mono in, into a buffer).
void reverb(Buf& b, double mix, double decay) {
  // The delays run from about 35 to 61 ms and share no common factor, so their echoes seldom fall
  // together and ring as one pitch.
  const int taps[4] = {1553, 1871, 2273, 2711};
  std::vector<Buf> lines(4);
  for (int k = 0; k < 4; ++k) lines[k].assign(static_cast<size_t>(taps[k]), 0.f);
  std::vector<size_t> idx(4, 0);
  Biquad damp;
  damp.set("l", 4500, 0.7);
  for (float& s : b) {
    double wet = 0;
    // Each slot is read before it is overwritten below, which makes the delay exactly the length
    // of the line.
    for (int k = 0; k < 4; ++k) wet += lines[k][idx[k]];
    wet *= 0.25;
    // decay is the feedback gain and needs to stay below 1 for the echoes to die away. The
    // low-pass sits inside the loop, so each pass comes back duller.
    const double in = damp.run(s + wet * decay);
    for (int k = 0; k < 4; ++k) {
      lines[k][idx[k]] = static_cast<float>(in * (k % 2 ? 0.9 : 1.0));
      idx[k] = (idx[k] + 1) % lines[k].size();
    }
    // The dry signal keeps its full level and the buffer does not grow, so echoes past its end are
    // lost; callers must leave room for them.
    s = static_cast<float>(s + mix * wet);
  }
}

// --- the music --------------------------------------------------------------

struct Chord {
  // root is the bass note and pad the held notes, all as MIDI numbers. arp needs at least four
  // notes, because renderSong picks from it by an index modulo 4.
  int root;
  std::vector<double> pad;
  std::vector<int> arp;
};
using Tune = std::vector<std::array<int, 2>>;  // (midi note or 0 for a rest, length in eighths)

// One part of a piece: its chords (one a bar), its tune and how full it is.
struct Section {
  // The tune should fill eight eighths for each chord. Nothing checks this, and a tune of another
  // length would slide against its chords.
  std::vector<Chord> prog;
  Tune tune;
  double melody = 0.30;  // kalimba level (0: no tune)
  double arp = 1;        // marimba arpeggio level
  double drums = 1;      // hand drums: 0 none, 1 full
  double shaker = 1;
  double bass = 1;
  double pad = 0.022;
  bool bells = false;  // a bell an octave above the tune's long notes
};

// A tune for a run of chords: a seeded walk on the scale (pitch classes),
// chord tones on the strong beats, each fourth bar ending on a long chord tone.
Tune weave(const std::vector<Chord>& prog, const std::vector<int>& scale, int lo, int hi, uint32_t seed) {
  // Each rhythm adds up to eight eighths, one bar. A new one must do the same, or the tune would
  // drift away from the chords.
  static const std::vector<std::vector<int>> rhythms = {{2, 1, 1, 2, 2}, {2, 2, 1, 1, 2}, {1, 1, 2, 2, 2},
                                                        {3, 1, 2, 2},    {2, 2, 2, 1, 1}, {4, 2, 2}};
  Rng rng(seed);
  // The walk moves along this ascending list, so a step is a step of the scale. For the pitch
  // classes 9, 0, 2, 4, 7 between 67 and 84 it holds 67, 69, 72, 74, 76, 79, 81, 84, and the walk
  // starts at index 4, note 76. An empty list would leave nothing to walk on.
  std::vector<int> notes;
  for (int m = lo; m <= hi; ++m)
    if (std::find(scale.begin(), scale.end(), m % 12) != scale.end()) notes.push_back(m);
  // Octaves are ignored: 76 counts as a tone of a chord that holds 64, since both leave 4 modulo
  // 12.
  auto isChordTone = [](const Chord& c, int m) {
    for (int a : c.arp)
      if (a % 12 == m % 12) return true;
    return false;
  };
  Tune tune;
  size_t at = notes.size() / 2;
  for (size_t b = 0; b < prog.size(); ++b) {
    const Chord& ch = prog[b];
    if (b % 4 == 3) {
      // Phrase end: a long chord tone near where the walk stands, then a breath.
      size_t best = at;
      // The search widens from the current note, trying below before above at each distance, so a
      // tie goes to the lower note. If no chord tone exists, the walk stays where it is.
      for (size_t d = 0; d < notes.size(); ++d) {
        for (int sgn : {-1, 1}) {
          const long k = static_cast<long>(at) + sgn * static_cast<long>(d);
          if (k >= 0 && k < static_cast<long>(notes.size()) &&
              isChordTone(ch, notes[static_cast<size_t>(k)])) {
            best = static_cast<size_t>(k);
            // The break leaves only the inner loop; pushing d to the end stops the outer one too.
            d = notes.size();
            break;
          }
        }
      }
      at = best;
      tune.push_back({notes[at], 6});
      tune.push_back({0, 2});
      continue;
    }
    const auto& rh = rhythms[static_cast<size_t>(rng.next() * rhythms.size())];
    int pos = 0;
    for (int len : rh) {
      const double r = rng.next();
      // The odds are 35 percent each for one step down or up, 10 percent each for two down or up,
      // and 10 percent to repeat the note.
      const long step = r < 0.35 ? -1 : r < 0.7 ? 1 : r < 0.8 ? -2 : r < 0.9 ? 2 : 0;
      long k = std::clamp<long>(static_cast<long>(at) + step, 0, static_cast<long>(notes.size()) - 1);
      // Strong beats lean to the chord.
      if (pos % 4 == 0 && !isChordTone(ch, notes[static_cast<size_t>(k)])) {
        // The upper neighbour is tried first, then the lower. If neither belongs to the chord, the
        // note stays as the walk left it.
        if (k + 1 < static_cast<long>(notes.size()) && isChordTone(ch, notes[static_cast<size_t>(k + 1)]))
          ++k;
        else if (k > 0 && isChordTone(ch, notes[static_cast<size_t>(k - 1)]))
          --k;
      }
      at = static_cast<size_t>(k);
      tune.push_back({notes[at], len});
      pos += len;
    }
  }
  return tune;
}

// Renders sections one after another at bpm. Everything that rings past the
// end is folded back onto the start, so the loop joins without a seam.
void renderSong(double bpm, const std::vector<Section>& song, uint32_t seed, Buf& L, Buf& R) {
  // At 96 bpm a beat lasts 0.625 s and a bar of four beats 2.5 s.
  const double beat = 60 / bpm, bar = beat * 4, eighth = beat / 2, six = beat / 4;
  size_t bars = 0;
  for (const Section& s : song) bars += s.prog.size();
  const double total = bar * static_cast<double>(bars);
  const size_t N = samples(total);
  // Four seconds cover the longest strike, 2.5 s, and the release of the last pad, with room left
  // for the echoes.
  const size_t tail = samples(4);
  // Each part has its own buffer so that the tune and the arpeggio can have their own reverb and
  // all parts their own balance in the mix.
  Buf mel(N + tail, 0), arp(N + tail, 0), pad(N + tail, 0), bass(N + tail, 0), drums(N + tail, 0);
  double t0 = 0;
  uint32_t hit = seed;
  for (const Section& sec : song) {
    double t = t0;
    if (sec.melody > 0) {
      for (const auto& n : sec.tune) {
        // A zero is a rest: nothing is struck, but the time still moves on.
        if (n[0]) {
          addStrike(mel, t, midiHz(n[0]), sec.melody, kKalimba);
          if (sec.bells && n[1] >= 3) addStrike(mel, t, midiHz(n[0] + 12), sec.melody * 0.35, kBell);
        }
        t += n[1] * eighth;
      }
    }
    for (size_t b = 0; b < sec.prog.size(); ++b) {
      const double tb = t0 + static_cast<double>(b) * bar;
      const Chord& ch = sec.prog[b];
      if (sec.pad > 0) addPad(pad, tb, bar, ch.pad, sec.pad);
      if (sec.bass > 0) {
        addStrike(bass, tb, midiHz(ch.root), 0.34 * sec.bass, kMarimba, 0.004);
        addStrike(bass, tb + 2 * beat, midiHz(ch.root), 0.26 * sec.bass, kMarimba, 0.004);
        // The fifth above the root, half a beat before the bar ends, pushes into the next chord.
        addStrike(bass, tb + 3.5 * beat, midiHz(ch.root + 7), 0.18 * sec.bass, kMarimba, 0.004);
      }
      if (sec.arp > 0) {
        for (int e = 0; e < 8; ++e) {
          // Stepping by three modulo 4 runs down the chord: bar 0 plays 0, 3, 2, 1 twice, and bar
          // 1 starts at 1 with 1, 0, 3, 2.
          const int note = ch.arp[static_cast<size_t>((e * 3 + static_cast<int>(b)) % 4)];
          addStrike(arp, tb + e * eighth, midiHz(note), (e % 2 ? 0.06 : 0.09) * sec.arp, kMarimba);
        }
      }
      if (sec.drums > 0) {
        // The numbers are sixteenths within the bar, so 7 falls off the beat. hit moves on with
        // each stroke, which varies the noise through the song.
        for (int s : {0, 7, 10}) addDrum(drums, tb + s * six, 140, 70, 0.55 * sec.drums, 0.16, 0.4, ++hit);
        for (int s : {4, 12, 14}) addDrum(drums, tb + s * six, 420, 260, 0.22 * sec.drums, 0.07, 0.8, ++hit);
      }
      if (sec.shaker > 0)
        for (int s = 0; s < 16; s += 2)
          addShaker(drums, tb + s * six, (s % 4 ? 0.05 : 0.09) * sec.shaker, ++hit);
    }
    t0 += bar * static_cast<double>(sec.prog.size());
  }
  // The reverb runs before the fold, so echoes in the tail also wrap round to the start.
  reverb(mel, 0.35, 0.6);
  reverb(arp, 0.3, 0.5);
  L.assign(N, 0.f);
  R.assign(N, 0.f);
  for (size_t i = 0; i < N + tail; ++i) {
    const size_t j = i % N;  // fold the tail onto the start
    const double m = mel[i], a = arp[i], p = pad[i], ba = bass[i], d = drums[i];
    // The tune and above all the arpeggio lean left, while pad and bass are equal on both sides.
    // The sum may pass 1, as makeSound scales it afterwards.
    L[j] += static_cast<float>(0.62 * m + 0.7 * a + p + ba + 0.55 * d);
    R[j] += static_cast<float>(0.52 * m + 0.45 * a + p + ba + 0.45 * d);
  }
}

// The play music: a pentatonic kalimba tune over pads, bass and hand drums
// at 96 bpm, in four sections of 16 bars (2:40): the theme, a second tune
// over new chords, a quiet break without drums, and the theme again with
// bells. The chords of the last bar lead back to the first.
void music(Buf& L, Buf& R) {
  const Chord Am{45, {57, 60, 64}, {57, 60, 64, 69}}, F{41, {57, 60, 65}, {53, 57, 60, 65}},
      C{48, {55, 60, 64}, {55, 60, 64, 67}}, G{43, {55, 59, 62}, {55, 59, 62, 67}},
      Em{40, {55, 59, 64}, {52, 55, 59, 64}}, Dm{38, {57, 62, 65}, {50, 53, 57, 62}};
  // The theme, as the game has always had it.
  const Tune theme = {
      {76, 2}, {72, 1}, {69, 1}, {72, 2}, {74, 2},           // 1
      {72, 2}, {69, 1}, {67, 1}, {69, 4},                    // 2
      {67, 1}, {69, 1}, {72, 2}, {76, 2}, {74, 1}, {72, 1},  // 3
      {74, 4}, {0, 2},  {67, 1}, {69, 1},                    // 4
      {76, 2}, {79, 1}, {76, 1}, {74, 2}, {72, 2},           // 5
      {69, 2}, {72, 1}, {74, 1}, {72, 2}, {69, 2},           // 6
      {67, 2}, {64, 1}, {67, 1}, {69, 2}, {72, 2},           // 7
      {69, 6}, {0, 2},                                       // 8
      {81, 2}, {79, 1}, {76, 1}, {74, 2}, {76, 2},           // 9
      {79, 2}, {76, 1}, {74, 1}, {74, 2}, {72, 2},           // 10
      {76, 3}, {74, 1}, {72, 2}, {74, 2},                    // 11
      {76, 4}, {0, 2},  {76, 1}, {79, 1},                    // 12
      {81, 2}, {79, 1}, {76, 1}, {74, 2}, {72, 2},           // 13
      {74, 2}, {76, 1}, {74, 1}, {72, 2}, {69, 2},           // 14
      {72, 2}, {74, 2}, {76, 1}, {74, 1}, {72, 1}, {69, 1},  // 15
      {69, 6}, {0, 2},                                       // 16
  };
  const std::vector<Chord> progA = {Am, F, C, G, Am, F, C, G, F, G, Em, Am, F, G, Am, Am};
  const std::vector<Chord> progB = {F, C, Dm, Am, F, C, G, G, Dm, Am, F, C, Dm, Em, F, G};
  const std::vector<Chord> progC = {Am, Am, F, F, C, C, G, G, Dm, Dm, Am, Am, F, G, Em, G};
  // weave only tests membership, so the order of these pitch classes does not matter.
  const std::vector<int> penta = {9, 0, 2, 4, 7};  // A minor pentatonic
  Section a{progA, theme};
  Section b{progB, weave(progB, penta, 67, 84, 71)};
  b.drums = 0.8;
  Section c{progC, weave(progC, penta, 64, 79, 5)};
  c.melody = 0.22;
  c.drums = 0;
  c.shaker = 0.5;
  c.bass = 0.6;
  c.pad = 0.03;
  c.arp = 0.8;
  Section a2{progA, theme};
  a2.bells = true;
  renderSong(96, {a, b, c, a2}, 100, L, R);
}

// The menus' piece: slower and calmer, in F, pads and kalimba with a soft
// shaker in its second half; 24 bars at 76 bpm (1:16).
void menuMusic(Buf& L, Buf& R) {
  const Chord F{41, {57, 60, 65}, {53, 57, 60, 65}}, Bb{46, {58, 62, 65}, {58, 62, 65, 70}},
      C{48, {55, 60, 64}, {55, 60, 64, 67}}, Dm{38, {57, 62, 65}, {50, 53, 57, 62}},
      Gm{43, {58, 62, 67}, {55, 58, 62, 67}}, Am{45, {57, 60, 64}, {57, 60, 64, 69}};
  // Twelve chords give three phrases of four bars, so weave ends each on a held note and the
  // section closes with its last chord.
  const std::vector<Chord> p1 = {F, Dm, Bb, C, F, Am, Bb, C, Dm, Bb, F, C};
  const std::vector<Chord> p2 = {Bb, C, Am, Dm, Gm, C, F, F, Bb, C, Gm, C};
  const std::vector<int> fPenta = {5, 7, 9, 0, 2};  // F major pentatonic
  Section one{p1, weave(p1, fPenta, 65, 81, 17)};
  one.melody = 0.26;
  one.drums = 0;
  one.shaker = 0;
  one.bass = 0.7;
  one.arp = 0.6;
  one.pad = 0.03;
  Section two{p2, weave(p2, fPenta, 67, 84, 29)};
  two.melody = 0.26;
  two.drums = 0;
  two.shaker = 0.45;
  two.bass = 0.8;
  two.arp = 0.7;
  two.pad = 0.028;
  two.bells = true;
  renderSong(76, {one, two}, 700, L, R);
}

// --- effects ---------------------------------------------------------------

Buf effect(const std::string& name) {
  // The recipes return raw mono at whatever level they reach; makeSound then sets the peak and the
  // fades.
  if (name == "shoot") {
    Buf b(samples(0.3), 0);
    Noise nz(1);
    Biquad bp;
    double ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double f = 180 + 700 * std::exp(-t / 0.03);
      ph += kTau * f / kRate;
      // The noise band slides from 3000 to 500 Hz over a quarter of a second and then stays there.
      bp.set("b", 3000 - 2500 * std::min(1.0, t / 0.25), 1.5);
      b[i] = static_cast<float>(0.8 * std::sin(ph) * std::exp(-t / 0.05) +
                                0.5 * bp.run(nz.next()) * std::exp(-t / 0.08));
    }
    return b;
  }
  if (name == "change") {
    Buf b(samples(0.42), 0);
    addStrike(b, 0.0, 880, 0.5, kMarimba);
    addStrike(b, 0.08, 1318.5, 0.5, kMarimba);
    // These very short drums are mostly noise and give each of the two notes a click at its start.
    addDrum(b, 0.0, 900, 700, 0.2, 0.01, 1.0, 7);
    addDrum(b, 0.08, 1100, 900, 0.2, 0.01, 1.0, 8);
    return b;
  }
  if (name == "hit") {
    Buf b(samples(0.22), 0);
    addDrum(b, 0, 320, 150, 0.8, 0.04, 1.2, 3);
    addStrike(b, 0, 1250, 0.12, {{1, 1, 0.03}, {2.7, 0.5, 0.01}});
    return b;
  }
  if (name == "match") {
    Buf b(samples(0.7), 0);
    addStrike(b, 0.00, midiHz(76), 0.5, kKalimba);
    addStrike(b, 0.06, midiHz(81), 0.5, kKalimba);
    addStrike(b, 0.12, midiHz(88), 0.35, kBell);
    reverb(b, 0.3, 0.4);
    return b;
  }
  if (name == "combo1" || name == "combo2" || name == "combo3") {
    // The name test above leaves only the digits 1 to 3, so level - 1 is a valid index. Higher
    // levels last longer and play more notes.
    const int level = name.back() - '0';
    static const std::vector<int> notes[3] = {{79, 84}, {81, 86, 88}, {84, 88, 91, 96}};
    Buf b(samples(0.55 + 0.15 * level), 0);
    double t = 0;
    for (int n : notes[level - 1]) {
      addStrike(b, t, midiHz(n), 0.42, kBell);
      addStrike(b, t, midiHz(n - 12), 0.2, kMarimba);
      t += 0.07;
    }
    // Sparkle rising with the combo.
    Noise nz(40u + level);
    Biquad hp;
    hp.set("h", 7000, 0.7);
    for (size_t i = 0; i < b.size(); ++i) {
      const double tt = static_cast<double>(i) / kRate;
      b[i] += static_cast<float>(0.05 * level * hp.run(nz.next()) * std::exp(-tt / 0.12));
    }
    reverb(b, 0.35, 0.5);
    return b;
  }
  if (name == "ex") {
    Buf b(samples(1.3), 0);
    Noise nz(9);
    Biquad lp;
    double ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The cutoff closes from 5200 towards 200 Hz, so the blast starts bright and sinks into the
      // low sine.
      lp.set("l", 200 + 5000 * std::exp(-t / 0.12), 0.8);
      const double f = 45 + 90 * std::exp(-t / 0.08);
      ph += kTau * f / kRate;
      const double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.35);
      b[i] = static_cast<float>(env * (0.9 * lp.run(nz.next()) + 0.8 * std::sin(ph)));
    }
    return b;
  }
  if (name == "back") {
    // A whoosh that sweeps down as the chain is pushed back.
    Buf b(samples(1.1), 0);
    Noise nz(11);
    Biquad bp, bp2;
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate, u = t / 1.1;
      // A power of u makes the fall even to the ear: 2600 Hz at the start, about 900 halfway and
      // 312 at the end.
      bp.set("b", 2600 * std::pow(0.12, u), 2.5);
      bp2.set("b", 1300 * std::pow(0.12, u), 3.0);
      const double env = std::sin(std::min(1.0, u * 1.4) * std::numbers::pi * 0.5) * (1 - u);
      b[i] = static_cast<float>(env * (bp.run(nz.next()) + 0.6 * bp2.run(nz.next())) * 3);
    }
    addStrike(b, 0.0, midiHz(60), 0.25, kMarimba);
    addStrike(b, 0.08, midiHz(55), 0.25, kMarimba);
    return b;
  }
  if (name == "slow") {
    // A falling chime, its pitch sagging like time slowing.
    Buf b(samples(1.5), 0);
    const int notes[3] = {88, 84, 79};
    for (int k = 0; k < 3; ++k) {
      const double t0 = k * 0.18, hz = midiHz(notes[k]);
      const size_t s0 = samples(t0);
      for (size_t i = 0; s0 + i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The factor is 1 at the strike and about 0.78 after a second. It multiplies t inside the
        // sine, so the heard pitch sinks faster than the factor.
        const double bend = std::pow(2.0, -t * 0.35);
        double v = 0;
        for (const Partial& p : kBell)
          v += p.amp * std::exp(-t / p.decay) * std::sin(kTau * hz * p.ratio * bend * t);
        b[s0 + i] += static_cast<float>(0.3 * v * std::min(1.0, t / 0.002));
      }
    }
    reverb(b, 0.4, 0.6);
    return b;
  }
  if (name == "roll") {
    // The chain's rumble: low noise with a rolling wobble. Its wobble period
    // divides the length, so it loops cleanly too.
    const double len = 4.0;
    Buf b(samples(len), 0);
    Noise nz(13);
    Biquad lp, lp2;
    lp.set("l", 260, 0.9);
    lp2.set("l", 900, 0.7);
    // Warm the filters up on a lead-in so the start is not a transient.
    for (int i = 0; i < kRate; ++i) {
      lp.run(nz.next());
      lp2.run(nz.next());
    }
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double wob = 0.65 + 0.35 * std::sin(kTau * 6 * t) * std::sin(kTau * 0.5 * t);
      // The high power leaves narrow knocks, twelve a second. Without the max, the even power
      // would turn the negative halves into knocks as well and double their rate.
      const double clack = std::pow(std::max(0.0, std::sin(kTau * 12 * t)), 30);
      b[i] = static_cast<float>(wob * (2.2 * lp.run(nz.next()) + 0.3 * std::sin(kTau * 55 * t)) +
                                0.35 * clack * lp2.run(nz.next()));
    }
    // Cross-fade the end into the start for the loop.
    const size_t xf = samples(0.25);
    // At i = 0 the result is wholly the sample that follows the last one kept, so the loop runs on
    // without a step; the mix then slides over to the original start.
    for (size_t i = 0; i < xf; ++i) {
      const double a = static_cast<double>(i) / xf;
      b[i] = static_cast<float>(b[i] * a + b[b.size() - xf + i] * (1 - a));
    }
    // The cut must come after the mix, which still reads this stretch. It shortens the loop from 4
    // to 3.75 s.
    b.resize(b.size() - xf);
    return b;
  }
  if (name == "rollDingDing") {
    Buf b(samples(1.6), 0);
    addStrike(b, 0.0, midiHz(84), 0.45, kBell);
    addStrike(b, 0.22, midiHz(91), 0.45, kBell);
    reverb(b, 0.35, 0.5);
    return b;
  }
  if (name == "waterBack") {
    // A rushing wave with bubbles.
    Buf b(samples(2.0), 0);
    Noise nz(17);
    Biquad bp, lp;
    lp.set("l", 1800, 0.7);
    for (size_t i = 0; i < b.size(); ++i) {
      const double t = static_cast<double>(i) / kRate, u = t / 2.0;
      bp.set("b", 500 + 1400 * std::sin(u * std::numbers::pi) + 300 * std::sin(kTau * 3 * t), 0.8);
      // The squared sine starts and ends at zero with no slope, so the wave swells and sinks
      // smoothly.
      const double env = std::sin(u * std::numbers::pi) * std::sin(u * std::numbers::pi);
      b[i] = static_cast<float>(env * (1.6 * bp.run(nz.next()) + 0.8 * lp.run(nz.next())));
    }
    Rng rng(23);
    for (int k = 0; k < 28; ++k) {
      const double t0 = rng.range(0.1, 1.7), f0 = rng.range(500, 1400);
      const size_t s0 = samples(t0), n = samples(0.06);
      for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Each bubble chirps upwards, which gives the plop; the factor reaches about 1.8 by the
        // end of its 60 ms.
        const double f = f0 * (1 + t * 14);
        b[s0 + i] += static_cast<float>(0.18 * std::sin(kTau * f * t) * std::exp(-t / 0.018));
      }
    }
    return b;
  }
  throw std::runtime_error("no recipe for the sound " + name);
}

}  // namespace

// The position in this list sets the stream serial of an effect, so adding a name anywhere but at
// the end changes the bytes of effects after it.
const std::vector<std::string>& soundNames() {
  static const std::vector<std::string> names = {"bgm",       "shoot",  "hit",    "match",  "ex",
                                                 "back",      "slow",   "roll",   "change", "rollDingDing",
                                                 "waterBack", "combo1", "combo2", "combo3", "menu"};
  return names;
}

void makeSound(const std::string& name) {
  std::string bytes;
  if (name == "bgm" || name == "menu") {
    Buf l, r;
    if (name == "bgm")
      music(l, r);
    else
      menuMusic(l, r);
    float m = 0;
    // One peak and one gain serve both channels, which keeps the left and right balance of the
    // mix.
    for (size_t i = 0; i < l.size(); ++i) m = std::max({m, std::abs(l[i]), std::abs(r[i])});
    const float k = m > 0 ? 0.6f / m : 1.f;
    for (size_t i = 0; i < l.size(); ++i) {
      l[i] *= k;
      r[i] *= k;
    }
    bytes = encodeOgg({&l, &r}, name == "bgm" ? 1000 : 999, encoding().musicQuality);
  } else {
    Buf b = effect(name);
    normalise(b, name == "roll" ? 0.55 : 0.7);
    // The roll is played as a loop, and a fade at its end would leave a dip at each joint.
    if (name != "roll")
      fadeEnds(b);
    else
      fadeIn(b, 0.012);
    const auto& names = soundNames();
    // effect has already thrown on an unknown name, so the search finds its entry: hit is index 2
    // and gets serial 1003, clear of the 999 and 1000 used by the music.
    const int index = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    bytes = encodeOgg({&b}, 1001 + index);
  }
  // The content is Ogg Vorbis despite the extension in the path.
  writeFile(outPath("snd/sounds/" + name + ".mp3"), bytes);
}

}  // namespace ag
