/*
 * Looks up event parameters by key and type, giving an empty value instead of throwing on a
 * mismatch.
 */
#include "events/GameEvent.h"

namespace mv {

std::string GameEvent::paramString(const std::string& key) const {
  auto it = params.find(key);
  if (it == params.end()) return {};
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

int GameEvent::paramInt(const std::string& key) const {
  auto it = params.find(key);
  if (it == params.end()) return 0;
  // A stored double gives 0, not a rounded value.
  if (const auto* i = std::get_if<int>(&it->second)) return *i;
  return 0;
}

}  // namespace mv
