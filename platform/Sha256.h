// SHA-256 (FIPS 180-4), small and streaming: the shell checks the game
// module against the digest the build wrote beside it. Where the processor
// has the SHA instructions they do the rounds: the module with its debug
// information is tens of megabytes, and its check is on the way to the menu.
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
  // Whether the SHA instructions are used where present (on by default): the
  // tests compare the two ways.
  static void useInstructions(bool on);

 private:
  // Compresses count whole 64-byte blocks.
  void blocks(const unsigned char* p, size_t count);
  std::array<std::uint32_t, 8> h_;
  std::array<unsigned char, 64> buf_{};
  size_t used_ = 0;
  std::uint64_t bits_ = 0;
};

}  // namespace pf
