/*
 * Refills are worked out lazily, from the time since a bucket was last touched, so no timer runs.
 * One mutex guards the table and its buckets.
 */
#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace mv::server {

namespace {
// Past this many addresses the full buckets are forgotten: a full bucket is
// the same as none.
constexpr size_t kMaxAddresses = 100000;
}  // namespace

RateLimiter::RateLimiter(double perMinute, double burst)
    : perSecond_(perMinute / 60), burst_(std::max(1.0, burst)) {}

bool RateLimiter::take(const std::string& address, std::chrono::steady_clock::time_point now,
                       int* retryAfter) {
  if (perSecond_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  auto refill = [&](Bucket& b) {
    const double dt = std::chrono::duration<double>(now - b.at).count();
    if (dt > 0) b.tokens = std::min(burst_, b.tokens + dt * perSecond_);
    // The clock of a bucket never moves back; otherwise a caller with an older now would let the
    // same span be credited twice.
    b.at = std::max(b.at, now);
  };
  if (buckets_.size() >= kMaxAddresses) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      refill(it->second);
      it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) refill(b);
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // At 30 a minute a bucket holding 0.25 lacks 0.75, which takes 0.75 / 0.5 = 1.5 seconds, rounded
  // up to 2.
  if (retryAfter) *retryAfter = static_cast<int>(std::ceil((1 - b.tokens) / perSecond_));
  return false;
}

}  // namespace mv::server
