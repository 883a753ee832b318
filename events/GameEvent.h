// The game's own event: a type string and an untyped params record.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "platform/Events.h"

namespace mv {

using ParamValue = std::variant<int, double, std::string>;
using Params = std::map<std::string, ParamValue>;

class GameEvent : public pf::Event {
 public:
  static constexpr const char* CHANGE_SCREEN = "changescreen";
  static constexpr const char* SHOOT = "shootaball";
  static constexpr const char* PAUSE = "pauseGame";

  GameEvent(std::string type, Params params = {}, bool bubbles = false, bool cancelable = false)
      : pf::Event(std::move(type), bubbles), params(std::move(params)), cancelable(cancelable) {}
  Params params;
  bool cancelable = false;

  // A params member as a string or int (empty / 0 when absent or of another type).
  std::string paramString(const std::string& key) const;
  int paramInt(const std::string& key) const;
};

}  // namespace mv
