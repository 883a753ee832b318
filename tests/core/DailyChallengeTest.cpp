/*
 * Checks how a calendar day written as YYYY-MM-DD becomes a level and a seed, and how a time in
 * seconds becomes such a day. Malformed or impossible dates must give an empty result, and the
 * walk through a whole year relies on that to skip days that do not exist. Fixed values for two
 * days pin the mapping itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/DailyChallenge.h"

namespace {

TEST(DailyChallenge, RefusesTextThatIsNotACalendarDay) {
  // "+026-01-01" and "2026--1-01" have the right length, so a length check followed by a lenient
  // number parser would let them through. 2100 is no leap year, while 2000, divisible by 400, is.
  for (const char* bad : {"", "2026-1-01", "2026-01-1", "2026/01/01", "20260101", "2026-01-01 ",
                          " 2026-01-01", "2026-00-10", "2026-13-01", "2026-01-00", "2026-01-32", "2026-02-29",
                          "2100-02-29", "2026-04-31", "2026-0a-01", "+026-01-01", "2026--1-01"})
    EXPECT_FALSE(mv::dailyChallenge(bad)) << '"' << bad << '"';
  for (const char* good : {"2028-02-29", "2000-02-29", "2026-12-31", "0001-01-01", "9999-12-31"})
    EXPECT_TRUE(mv::dailyChallenge(good)) << good;
}

TEST(DailyChallenge, EachDayOfAYearHasALevelAndASeedOfItsOwn) {
  std::set<int> levels;
  std::set<std::uint64_t> seeds;
  int days = 0;
  // The loops try 12 * 31 = 372 texts. Seven name no day (February 29 to 31 and the 31st of four
  // months), which leaves 365.
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= 31; ++d) {
      char date[40];
      std::snprintf(date, sizeof date, "2027-%02d-%02d", m, d);
      const auto c = mv::dailyChallenge(date);
      if (!c) continue;
      ++days;
      ASSERT_GE(c->level, 1);
      ASSERT_LE(c->level, 25);
      // Below 2^53 a double holds every whole number exactly.
      ASSERT_LT(c->seed, std::uint64_t{1} << 53) << date;
      levels.insert(c->level);
      seeds.insert(c->seed);
      // The same text gives the same challenge every time.
      EXPECT_EQ(mv::dailyChallenge(date)->seed, c->seed);
    }
  EXPECT_EQ(days, 365);
  EXPECT_EQ(levels.size(), 25u) << "a year's challenges should visit every level";
  EXPECT_EQ(seeds.size(), 365u);
}

// Boards already kept under a day's challenge would lose their runs if the
// function changed: these values are part of the file formats' contract.
TEST(DailyChallenge, KnownDaysKeepTheirChallenge) {
  const auto a = mv::dailyChallenge("2026-12-25");
  const auto b = mv::dailyChallenge("2027-01-01");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->level, 11);
  EXPECT_EQ(a->seed, 5147666892353766u);
  EXPECT_EQ(b->level, 2);
  EXPECT_EQ(b->seed, 7626989009088385u);
}

TEST(DailyChallenge, UtcDateOfAMoment) {
  struct Case {
    std::time_t t;
    // The pairs sit one second either side of midnight UTC: 86399 is still the first day, 86400
    // the next.
    const char* date;
  } cases[] = {
      {0, "1970-01-01"},          {86399, "1970-01-01"},
      {86400, "1970-01-02"},      {951782400, "2000-02-29"},  // a leap day of a century year
      {1798761599, "2026-12-31"}, {1798761600, "2027-01-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(mv::utcDate(c.t), c.date) << c.t;
}

}  // namespace
