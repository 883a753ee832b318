// libFuzzer target: a board's answer comes from the network, so the reader
// must take any bytes without crashing, and a board it makes is one the
// panel can show (ten rows at most, ranks from one up, an error when not ok).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/BoardClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const mv::Board b = mv::BoardClient::parseBoard(200, body);
  if (!b.ok) {
    if (b.error.empty()) std::abort();
    return 0;
  }
  if (b.entries.size() > static_cast<size_t>(mv::BoardClient::topCount)) std::abort();
  for (const mv::BoardRow& r : b.entries)
    if (r.rank < 1) std::abort();
  return 0;
}
