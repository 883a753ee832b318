/*
 * Collects functions in a list built on first use and runs them in order, without emptying it.
 */
#include "platform/ExitHooks.h"

#include <vector>

namespace pf {

namespace {
std::vector<std::function<void()>>& hooks() {
  static std::vector<std::function<void()>> h;
  return h;
}
}  // namespace

void onRunEnd(std::function<void()> fn) { hooks().push_back(std::move(fn)); }

void runEndHooks() {
  for (const auto& fn : hooks()) fn();
}

}  // namespace pf
