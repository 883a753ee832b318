// The page's leaderboard service: a won level's replay goes to the score
// server that served the page, by the page's own fetch, never waiting. Runs
// won before the player has a name wait in memory for one.
#pragma once

#include <string>
#include <vector>

#include "core/HttpFetch.h"
#include "core/Services.h"
#include "platform/Subscription.h"

namespace mv {

class RunSender : public Leaderboard {
 public:
  explicit RunSender(std::string server, std::string player);
  void reportScoreForCategory(int, const std::string&) override {}
  void submitRun(const std::string& replay) override;
  void setPlayer(const std::string& name) override;
  bool waitsForName() override { return player_.empty() && !waiting_.empty(); }

 private:
  void send(const std::string& replay);
  HttpFetch http_;
  std::string player_;
  std::vector<std::string> waiting_;  // won before a name was chosen
  std::vector<int> sent_;             // answers not yet taken
};

}  // namespace mv
