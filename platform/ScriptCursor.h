// The events of a --script due at a frame, found without reading the whole
// script each frame: a script of 400,000 lines would otherwise cost every
// frame a pass over all of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Options.h"

namespace pf {

class ScriptCursor {
 public:
  // The events of script at frame, in file order. The script is indexed on
  // first use and again whenever another script takes its place.
  std::span<const ScriptEvent* const> at(const std::vector<ScriptEvent>& script, std::uint64_t frame);

 private:
  const ScriptEvent* data_ = nullptr;
  size_t size_ = 0;
  std::vector<const ScriptEvent*> byFrame_;  // stable by frame: file order within one
};

}  // namespace pf
