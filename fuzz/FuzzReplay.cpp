// libFuzzer target: the replay reader must refuse any damage without
// crashing (the input is signed so that it reaches past the check line), and
// whatever it accepts must read back the same after it is written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "play/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto r = mv::Replay::parse(mv::Replay::withCheck(body), &reason);
  if (!r) {
    if (reason.empty()) std::abort();
    return 0;
  }
  const std::string text = r->format();
  const auto again = mv::Replay::parse(text, &reason);
  if (!again || again->format() != text) std::abort();
  return 0;
}
