// The verification workers: threads that take pending runs from the
// database one at a time, play them with the Verifier and record the
// verdict. A claim is renewed while its game runs; a worker that dies stops
// renewing, and another worker (of this process or any other sharing the
// database) takes the run over once the lease lapses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/Database.h"
#include "server/Verifier.h"

namespace mv::server {

class Workers {
 public:
  Workers(Database& db, const Verifier& verifier, int count, int leaseSeconds);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Wakes an idle worker: a run was just submitted.
  void wake();
  // Stops every worker; a game still running is stopped and its run left pending.
  void stop();
  int count() const { return static_cast<int>(threads_.size()); }

 private:
  void loop(int index);
  void verifyOne(const Job& job, const std::string& token);

  Database& db_;
  const Verifier& verifier_;
  int lease_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace mv::server
