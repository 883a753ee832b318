/*
 * Holds the shared hook slots, passes on screen reports to the trace only when they change
 * something, and leaves the banner hooks empty.
 */
#include "core/Services.h"

#include <map>

#include "platform/Trace.h"

namespace mv {

std::string Services::adID;
std::string Services::moreGamesLink = MV_MORE_GAMES_LINK;
Leaderboard* Services::leaderboard = nullptr;

bool Services::hasMoreGamesLink() { return !moreGamesLink.empty() && moreGamesLink != "null"; }

void Services::showAD(const std::string& /*id*/) {}

void Services::hideAD(const std::string& /*id*/) {}

void Services::traceScreen(const std::string& name, bool visible) {
  // Starts empty, so a screen's first report is written even when it says hidden.
  static std::map<std::string, bool> reported;
  auto it = reported.find(name);
  if (it != reported.end() && it->second == visible) return;
  reported[name] = visible;
  pf::trace("screen", {{"name", pf::jsonString(name)}, {"visible", pf::jsonBool(visible)}});
}

}  // namespace mv
