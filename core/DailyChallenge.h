// The daily challenge: one level and one seed for each calendar day (UTC),
// the same for every player, the game and the score server alike. It is a
// pure function of the date's text, so nothing has to be published or
// stored for a day to have its challenge.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

struct DailyChallenge {
  int level = 0;           // 1..25
  std::uint64_t seed = 0;  // the level's seed, below 2^53 so that JSON and JavaScript hold it exactly
};

// The challenge of a day written "YYYY-MM-DD"; nullopt for any other text
// or a day that is not in the calendar (2026-02-29, 2026-13-01).
std::optional<DailyChallenge> dailyChallenge(std::string_view date);
// The UTC day of a moment, as "YYYY-MM-DD".
std::string utcDate(std::time_t t);

}  // namespace mv
