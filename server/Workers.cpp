/*
 * Runs a pool of threads that claim pending runs from the database, have the verifier play them
 * and write the verdicts back. Each pass of loop() draws a fresh token, claims with it and hands
 * the job to verifyOne(), which presents the same token to renew, release or finish it. The
 * threads share an atomic stop flag and a wake counter guarded by the mutex.
 */
#include "server/Workers.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "server/Log.h"

namespace mv::server {

namespace {

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A claim's token: unique across processes and machines sharing the queue.
std::string newToken(int worker) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char host[64] = {};
  ::gethostname(host, sizeof host - 1);
  // The longest result fits: 63 characters of host, 11 each for the two ints, 16 hex digits and 3
  // slashes make 104.
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s/%d/%d/%016llx", host, static_cast<int>(::getpid()), worker,
                static_cast<unsigned long long>(rng()));
  return buf;
}

}  // namespace

Workers::Workers(Database& db, const Verifier& verifier, int count, int leaseSeconds)
    : db_(db), verifier_(verifier), lease_(leaseSeconds) {
  for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { loop(i); });
}

Workers::~Workers() { stop(); }

void Workers::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
  }
  cv_.notify_one();
}

void Workers::stop() {
  stopping_ = true;
  cv_.notify_all();
  // The joinable() test lets the destructor call this again after an explicit stop().
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void Workers::loop(int index) {
  while (!stopping_) {
    const std::string token = newToken(index);
    std::optional<Job> job;
    try {
      job = db_.claim(token, unixNow(), lease_);
    } catch (const std::exception& e) {
      log(std::string("worker: cannot claim a run: ") + e.what());
    }
    if (job) {
      verifyOne(*job, token);
      continue;
    }
    // Nothing pending here; other processes may add runs too, so look again
    // now and then even without a wake.
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t seen = wakes_;
    // Comparing the counter with the value seen tells a real wake from a spurious one.
    cv_.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopping_ || wakes_ != seen; });
  }
}

void Workers::verifyOne(const Job& job, const std::string& token) {
  auto renewedAt = std::chrono::steady_clock::now();
  // A third of the lease leaves room for a late or failed renewal: a lease of 30 s renews every 10
  // s, and one under 3 s every second.
  const auto every = std::chrono::seconds(std::max(1, lease_ / 3));
  bool lost = false;
  auto keepAlive = [&] {
    if (stopping_) return false;
    if (std::chrono::steady_clock::now() - renewedAt < every) return true;
    // Set before the attempt, so a renewal that throws is tried again only after another full
    // interval; meanwhile the game plays on.
    renewedAt = std::chrono::steady_clock::now();
    try {
      lost = !db_.renew(job.id, token, unixNow());
    } catch (const std::exception& e) {
      log(std::string("worker: cannot renew the claim of run ") + std::to_string(job.id) + ": " + e.what());
    }
    return !lost;
  };
  const Outcome o = verifier_.verify(job.replay, job.id, keepAlive);
  const std::string attempt = job.attempt > 1 ? " (attempt " + std::to_string(job.attempt) + ")" : "";
  try {
    if (!o.verdict) {
      // A lost claim belongs to another worker by now, so only a claim still held is given back.
      if (!lost) db_.release(job.id, token);
      log("verify: run " + std::to_string(job.id) + " left pending" + attempt + ": " +
          (lost ? "its claim was taken over" : o.fault));
      // A fault of the server's own: give the machine a moment before the next run.
      if (!stopping_ && !lost) std::this_thread::sleep_for(std::chrono::seconds(1));
      return;
    }
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.2f", o.seconds);
    if (!db_.finish(job.id, token, *o.verdict, unixNow())) {
      log("verify: run " + std::to_string(job.id) + " was decided by another worker; this verdict dropped");
      return;
    }
    if (o.verdict->accepted)
      log("verify: run " + std::to_string(job.id) + " accepted with " + std::to_string(o.verdict->score) +
          " points in " + secs + " s" + attempt);
    else
      log("verify: run " + std::to_string(job.id) + " rejected in " + secs + " s" + attempt + ": " +
          o.verdict->reason);
  } catch (const std::exception& e) {
    log("verify: run " + std::to_string(job.id) + ": cannot record the verdict: " + e.what());
  }
}

}  // namespace mv::server
