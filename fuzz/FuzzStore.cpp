// libFuzzer target: the store decoder must reject damage without crashing,
// and whatever it accepts must survive an encode/decode round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/Store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, pf::StoreValue> values;
  if (!pf::Store::decode(text, values)) return 0;
  std::map<std::string, pf::StoreValue> again;
  if (!pf::Store::decode(pf::Store::encode(values), again)) std::abort();
  if (again.size() != values.size()) std::abort();
  return 0;
}
