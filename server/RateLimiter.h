// A token bucket per client address: each submission takes a token, the
// bucket refills at a steady rate up to its size, and an empty bucket means
// "try again later". Verification costs the server far more than a
// submission costs a client; this keeps one address from filling the queue.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mv::server {

class RateLimiter {
 public:
  // perMinute tokens a minute, at most burst held; perMinute 0 lets everything through.
  RateLimiter(double perMinute, double burst);
  // Takes a token for address at now; false and the seconds to wait when there is none.
  bool take(const std::string& address, std::chrono::steady_clock::time_point now, int* retryAfter);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double perSecond_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace mv::server
