#include "export/iso_date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tessaria {
namespace {

using namespace std::chrono;

DateSeconds date(const char* text) { return *parseISO8601(text); }
SystemTime onClock(const char* text) { return time_point_cast<SystemTime::duration>(date(text)); }

// The clock's ends, in whole seconds (its count of nanoseconds in 64 bits).
const SystemTime earliest = onClock("1677-09-21T00:12:44Z");
const SystemTime latest = onClock("2262-04-11T23:47:16Z");

// The years the text form holds, with an offset carrying a date out of them at either end.
TEST(IsoDateTest, TheTextFormHoldsTheYearsZeroToNineThousandNineHundredNinetyNine) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"0000-01-01T00:00:00Z", true},       {"9999-12-31T23:59:59Z", true},
      {"0000-01-01T00:30:00+01:00", false}, {"9999-12-31T23:30:00-01:00", false},
      {"0000-01-01T00:30:00-01:00", true},  {"9999-12-31T23:30:00+01:00", true},
  };
  for (const Case& c : cases) EXPECT_EQ(parseISO8601(c.text).has_value(), c.valid) << c.text;
  // What is read is written back the same, so an index with such a date still reads.
  EXPECT_EQ(iso8601Text(date("0000-01-01T00:00:00Z")), "0000-01-01T00:00:00Z");
  EXPECT_EQ(iso8601Text(date("9999-12-31T23:59:59Z")), "9999-12-31T23:59:59Z");
}

// Dates at both ends of the clock's range and of the possible dates: inside the clock exactly,
// beyond it clamped (still before or after every moment it can tell), impossible ones refused.
TEST(IsoDateTest, DatesReachTheClockRangeCheckedAndClamped) {
  struct Case {
    const char* name;
    DateSeconds date;
    std::optional<SystemTime> expected;
  };
  const Case cases[] = {
      {"1970", date("1970-01-01T00:00:00Z"), SystemTime{}},
      {"first second on the clock", date("1677-09-21T00:12:44Z"), earliest},
      {"last second on the clock", date("2262-04-11T23:47:16Z"), latest},
      {"the second before the clock", date("1677-09-21T00:12:43Z"), earliest},
      {"the second after the clock", date("2262-04-11T23:47:17Z"), latest},
      {"1013", date("1013-06-01T00:00:00Z"), earliest},
      {"2263", date("2263-01-01T00:00:00Z"), latest},
      {"year 0", date("0000-01-01T00:00:00Z"), earliest},
      {"year 9999", date("9999-12-31T23:59:59Z"), latest},
      {"before year 0", date("0000-01-01T00:00:00Z") - seconds(1), std::nullopt},
      {"after year 9999", date("9999-12-31T23:59:59Z") + seconds(1), std::nullopt},
      {"far beyond", DateSeconds(seconds(std::numeric_limits<std::int64_t>::max())),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(checkedSystemTime(c.date), c.expected) << c.name;
  EXPECT_EQ(checkedSystemTime(date("2026-03-01T12:00:00Z"), milliseconds(250)),
            onClock("2026-03-01T12:00:00Z") + milliseconds(250));
  EXPECT_EQ(checkedSystemTime(date("2026-03-01T12:00:00Z"), seconds(1)), std::nullopt);
}

// Counts of seconds as stored dates hold them, from an epoch of 2001.
TEST(IsoDateTest, StoredSecondCountsAreCheckedBeforeTheyAreConverted) {
  const DateSeconds epoch = date("2001-01-01T00:00:00Z");
  const double yearZero = -63'145'526'400.0;  // 0000-01-01T00:00:00Z from 2001
  struct Case {
    const char* name;
    double seconds;
    std::optional<SystemTime> expected;
  };
  const Case cases[] = {
      {"the epoch", 0, onClock("2001-01-01T00:00:00Z")},
      {"a fraction", 0.25, onClock("2001-01-01T00:00:00Z") + milliseconds(250)},
      {"a fraction that rounds up", 0.9999999999, onClock("2001-01-01T00:00:01Z")},
      {"before the epoch", -0.5, onClock("2000-12-31T23:59:59Z") + milliseconds(500)},
      {"9e9, beyond the clock", 9.0e9, latest},
      {"-1.2e10, the year 1620", -1.2e10, earliest},
      {"year 0", yearZero, earliest},
      {"before year 0", yearZero - 1, std::nullopt},
      {"1e20", 1.0e20, std::nullopt},
      {"-1e20", -1.0e20, std::nullopt},
      {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
      {"not a number", std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(checkedSystemTime(c.seconds, epoch), c.expected) << c.name;
}

}  // namespace
}  // namespace Tessaria
