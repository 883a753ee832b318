/*
 * Turns a stream of bytes into a SHA-256 digest. update() gathers input into 64-byte blocks and
 * hands them to blocks(), which folds them into the eight words of h_, with the processor's SHA
 * instructions where present and wanted, else with portableBlock. Both ways read and leave h_ in
 * the same layout, so they can be switched between calls. hex() pads through update() itself and
 * so changes the state: it comes last, once per object.
 */
#include "platform/Sha256.h"

#include <algorithm>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define MV_SHA_INSTRUCTIONS 1
#endif

namespace pf {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie in 1..31, since shifting a 32-bit value by 32 is undefined; the callers pass 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void portableBlock(std::uint32_t* state, const unsigned char* p) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 |
           std::uint32_t{p[4 * i + 2]} << 8 | std::uint32_t{p[4 * i + 3]};
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
                g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef MV_SHA_INSTRUCTIONS
bool haveShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  // __cpuid_count does not check that a leaf exists, so leaf 7 is read only when the processor
  // reports at least that many.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return ssse3 && sse41 && (b & (1u << 29));
}

// The rounds four at a time with SHA-NI; the state is kept as the
// instructions want it (ABEF and CDGH) for all blocks and turned back after.
__attribute__((target("sha,sse4.1,ssse3"))) void instructionBlocks(std::uint32_t* state,
                                                                   const unsigned char* p, size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The names list lanes from high to low. Loading state gives d c b a and h g f e, and these four
  // steps regroup them as a b e f and c d g h.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, p += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[16];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byteSwap);
    // Each w[i] holds four schedule words. For i = 4 it makes words 16..19: msg1 covers words
    // 0..4, the alignr picks words 9..12 (the w[t - 7] terms), and msg2 adds the terms that reach
    // two words back.
    for (int i = 4; i < 16; ++i)
      w[i] = _mm_sha256msg2_epu32(
          _mm_add_epi32(_mm_sha256msg1_epu32(w[i - 4], w[i - 3]), _mm_alignr_epi8(w[i - 1], w[i - 2], 4)),
          w[i - 1]);
    for (int i = 0; i < 16; ++i) {
      __m128i msg = _mm_add_epi32(w[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
      // Each call does two rounds with the low two words of msg and returns the new ABEF, while
      // the old ABEF serves as the new CDGH. The variables therefore trade roles after the first
      // call and are back in place after the second.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

// One switch for the whole process; blocks() reads it on each call.
bool& instructionsWanted() {
  static bool on = true;
  return on;
}
#endif

}  // namespace

void Sha256::useInstructions([[maybe_unused]] bool on) {
#ifdef MV_SHA_INSTRUCTIONS
  instructionsWanted() = on;
#endif
}

void Sha256::blocks(const unsigned char* p, size_t count) {
#ifdef MV_SHA_INSTRUCTIONS
  static const bool have = haveShaInstructions();
  if (have && instructionsWanted()) {
    instructionBlocks(h_.data(), p, count);
    return;
  }
#endif
  for (; count > 0; --count, p += 64) portableBlock(h_.data(), p);
}

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  bits_ += std::uint64_t{n} * 8;
  while (n > 0) {
    // Whole blocks go straight from the caller's memory, but only while buf_ is empty, or bytes
    // would be hashed out of order. With used_ = 10 and 200 new bytes, 54 fill the buffer, 128 go
    // directly and 18 stay behind.
    if (used_ == 0 && n >= 64) {
      const size_t whole = n / 64;
      blocks(p, whole);
      p += whole * 64;
      n -= whole * 64;
      continue;
    }
    const size_t take = std::min(n, 64 - used_);
    for (size_t i = 0; i < take; ++i) buf_[used_ + i] = p[i];
    used_ += take;
    p += take;
    n -= take;
    // A full buffer is compressed at once, so used_ is 0..63 between calls, as the padding sum in
    // hex() needs.
    if (used_ == 64) {
      blocks(buf_.data(), 1);
      used_ = 0;
    }
  }
}

std::string Sha256::hex() {
  // Saved first, because the padding below also passes through update() and adds to bits_.
  const std::uint64_t bits = bits_;
  static const unsigned char pad[64] = {0x80};
  // Pads to 8 bytes short of a block end: used_ = 3 takes 53 bytes, while used_ = 60 has no room
  // for the length and takes 60, running into a second block. The largest case, used_ = 56, takes
  // all 64.
  update(std::string_view(reinterpret_cast<const char*>(pad), used_ < 56 ? 56 - used_ : 120 - used_));
  unsigned char len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  update(std::string_view(reinterpret_cast<const char*>(len), 8));
  std::string out;
  char two[3];
  for (std::uint32_t v : h_) {
    for (int k = 3; k >= 0; --k) {
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>((v >> (8 * k)) & 0xFF));
      out += two;
    }
  }
  return out;
}

}  // namespace pf
