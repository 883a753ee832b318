#include "server/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace mv::server {

std::string isoTime(long long unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void log(const std::string& line) {
  static std::mutex mutex;
  const auto now = std::chrono::system_clock::now();
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::string stamp = isoTime(std::chrono::system_clock::to_time_t(now));
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03lld", ms);
  stamp.insert(stamp.size() - 1, frac);
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "%s %s\n", stamp.c_str(), line.c_str());
  std::fflush(stderr);
}

}  // namespace mv::server
