#include "core/RunSender.h"

#include <algorithm>

#include "platform/Trace.h"

namespace mv {

namespace {
// As the desktop's outbox: a handful of runs at most wait for a name.
constexpr size_t kWaitingLimit = 25;
}  // namespace

RunSender::RunSender(std::string server, std::string player)
    : http_(std::move(server)), player_(std::move(player)) {}

void RunSender::submitRun(const std::string& replay) {
  if (player_.empty()) {
    if (waiting_.size() >= kWaitingLimit) waiting_.erase(waiting_.begin());
    waiting_.push_back(replay);
    return;
  }
  send(replay);
}

void RunSender::setPlayer(const std::string& name) {
  player_ = name;
  if (player_.empty()) return;
  for (const std::string& r : waiting_) send(r);
  waiting_.clear();
}

void RunSender::send(const std::string& replay) {
  // The answers are not needed (the board shows what the server took); they
  // are taken so that none pile up.
  sent_.erase(
      std::remove_if(sent_.begin(), sent_.end(), [this](int id) { return http_.take(id).has_value(); }),
      sent_.end());
  sent_.push_back(http_.start("/api/v1/runs?name=" + urlEncoded(player_), &replay));
  pf::trace("runSent", {{"bytes", pf::jsonInt(static_cast<std::int64_t>(replay.size()))}});
}

}  // namespace mv
