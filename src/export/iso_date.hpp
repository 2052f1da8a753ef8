// Dates as the program's JSON records store them: ISO 8601 internet date-time in UTC without
// fractional seconds ("2024-05-01T10:20:30Z"), and the one checked way from a date read
// anywhere (a file, a server's reply) to the system clock, whose 64-bit count of nanoseconds
// holds only 1677-09-21 to 2262-04-11: a date is range-checked before it is converted.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

using DateSeconds = std::chrono::sys_seconds;
using SystemTime = std::chrono::system_clock::time_point;

// The dates the text form holds: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z. Nothing this
// program writes or reads lies outside; a value there is no date.
bool isPossibleDate(DateSeconds date);

// The date (and a fraction of a second, 0 to 1 s) as a time point of the system clock: none for
// an impossible date; a possible one beyond the clock's range is clamped to its nearer end, so it
// still lies before or after every moment the clock can tell.
std::optional<SystemTime> checkedSystemTime(DateSeconds date,
                                            std::chrono::nanoseconds fraction = {});
// The same for a count of seconds since `epoch` as a JSON number holds it: none for NaN,
// infinities and counts that give an impossible date.
std::optional<SystemTime> checkedSystemTime(double secondsSinceEpoch, DateSeconds epoch);

// Whether `time` lies inside the clock's range, not at one of the ends a date beyond it is clamped
// to.
bool liesWithinClock(SystemTime time);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, for years 0 to 9999.
std::string iso8601Text(DateSeconds date);

// Reads the internet date-time form: four-digit year, two-digit fields, "T", seconds without a
// fraction, then "Z" or a "+HH:MM" / "-HH:MM" offset; every field checked against the calendar
// (no leap second), and the moment in UTC a possible date. None for anything else.
std::optional<DateSeconds> parseISO8601(std::string_view text);

}  // namespace Tessaria
