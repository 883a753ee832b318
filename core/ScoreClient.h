// The leaderboard service of the desktop game: a won level's replay goes to
// the score server named in settings.cfg (or --server), from a worker
// thread, so that the game's frames never wait on the network. Every run
// first lands in a small outbox folder beside the store and leaves it once
// the server has taken it, so a run won offline is sent on a later try.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/HttpSend.h"
#include "core/Services.h"

namespace mv {

class ScoreClient : public Leaderboard {
 public:
  struct Config {
    std::string server;  // e.g. http://127.0.0.1:8080; empty: nothing is sent
    std::string player;  // the name on the boards; runs wait in the outbox until there is one
    std::string outbox;  // the folder of runs not yet taken by the server
    int retrySeconds = 20;
  };
  // Runs waiting at most: the oldest give way to newer ones.
  static constexpr int outboxLimit = 25;

  explicit ScoreClient(Config c);
  // Writes what is still in hand to the outbox and stops the worker (a
  // request under way is cut short: its run stays for the next start).
  ~ScoreClient() override;
  ScoreClient(const ScoreClient&) = delete;
  ScoreClient& operator=(const ScoreClient&) = delete;

  // The score alone proves nothing to the server: the replay is what counts.
  void reportScoreForCategory(int, const std::string&) override {}
  // Hands the run to the worker at once; never waits.
  void submitRun(const std::string& replay) override;

  // The name chosen after the start: the runs that waited for one go now.
  void setPlayer(const std::string& name) override;
  bool waitsForName() override;

  // The server address from settings.cfg, with --server over it.
  static std::string serverSetting();
  // The player name from settings.cfg, with --player over it (and kept).
  static std::string playerSetting();

 private:
  void work();
  void keep(const std::string& replay);  // into the outbox
  void sendOutbox();
  // POST the run; true when the server took it (or refused it for good).
  bool send(const std::string& replay, const std::string& player, bool* reached);

  Config config_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> inHand_;
  bool quit_ = false;
  bool retryNow_ = false;
  bool submitted_ = false;  // a run came this session
  HttpSend sender_;         // the request under way is cut short at quit
  unsigned serial_ = 0;
  std::thread worker_;
};

}  // namespace mv
