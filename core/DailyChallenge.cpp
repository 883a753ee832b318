#include "core/DailyChallenge.h"

#include <chrono>
#include <cstdio>

namespace mv {

namespace {

constexpr int kLevels = 25;

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int value(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// FNV-1a over the text, then splitmix64's finaliser: FNV alone leaves
// neighbouring dates with neighbouring low bits, which would pick
// neighbouring levels.
std::uint64_t dateHash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

}  // namespace

std::optional<DailyChallenge> dailyChallenge(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const std::string_view y = date.substr(0, 4), m = date.substr(5, 2), d = date.substr(8, 2);
  if (!digits(y) || !digits(m) || !digits(d)) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(value(y)),
                                        std::chrono::month(static_cast<unsigned>(value(m))),
                                        std::chrono::day(static_cast<unsigned>(value(d)))};
  if (!day.ok()) return std::nullopt;
  const std::uint64_t h = dateHash(date);
  DailyChallenge c;
  c.level = 1 + static_cast<int>(h % kLevels);
  // The high bits for the seed, independent of the low ones the level used.
  c.seed = h >> 11;
  return c;
}

std::string utcDate(std::time_t t) {
  // The civil calendar of std::chrono: the same on every system, with no
  // C library's thread-unsafe or platform-specific gmtime.
  using namespace std::chrono;
  const year_month_day ymd{floor<days>(system_clock::from_time_t(t))};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace mv
