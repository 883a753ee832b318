// SHA-256 (FIPS 180-4), small and streaming: the shell checks the game
// module against the digest the build wrote beside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf {

class Sha256 {
 public:
  Sha256();
  // Adds bytes; may be called any number of times.
  void update(std::string_view bytes);
  // The digest of everything added, as 64 lower-case hex digits. Ends the use.
  std::string hex();

  // Whether this CPU has the x86 SHA extensions, which the sums use where
  // it does (a module of tens of MB hashes several times faster); off turns
  // them off for this process, so that tests can hold both ways to the same
  // digests.
  static bool hardwareAvailable();
  static void useHardware(bool on);

 private:
  void blocks(const unsigned char* p, size_t n);
  std::array<std::uint32_t, 8> h_;
  std::array<unsigned char, 64> buf_{};
  size_t used_ = 0;
  std::uint64_t bits_ = 0;
};

}  // namespace pf
