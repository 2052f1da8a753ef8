/*
 * Moves dates between ISO text, counts of whole seconds and the system clock, refusing or clamping
 * a value before a conversion could overflow. Text is read field by field into a UTC second count,
 * which has to pass the same year 0 to 9999 check that guards the clock conversion. Counts from an
 * epoch are split into whole seconds and a fraction, then handed to the overload that does the
 * clamping. The constants for both ranges are shared by these checks.
 */
#include "export/iso_date.hpp"

#include <cmath>
#include <cstdio>

namespace Tessaria {
namespace {

// The value of `count` decimal digits at `offset`, or -1.
int digits(std::string_view text, std::size_t offset, std::size_t count) {
  if (offset + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = offset; i < offset + count; ++i) {
    // Signs and spaces count as failures too, so "+5" gives -1 and not 5.
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

using namespace std::chrono;

constexpr DateSeconds firstPossible = sys_days(year(0) / January / 1);
constexpr DateSeconds lastPossible =
    sys_days(year(9999) / December / 31) + hours(23) + minutes(59) + seconds(59);

// The whole seconds the system clock can hold, inside its range at both ends.
constexpr DateSeconds firstOnClock = ceil<seconds>(SystemTime::min());
constexpr DateSeconds lastOnClock = floor<seconds>(SystemTime::max());

}  // namespace

bool liesWithinClock(SystemTime time) {
  // Both comparisons are strict because a clamped date is equal to one of these ends.
  return time > time_point_cast<SystemTime::duration>(firstOnClock) &&
         time < time_point_cast<SystemTime::duration>(lastOnClock);
}

bool isPossibleDate(DateSeconds date) { return date >= firstPossible && date <= lastPossible; }

std::optional<SystemTime> checkedSystemTime(DateSeconds date, nanoseconds fraction) {
  if (!isPossibleDate(date) || fraction < nanoseconds(0) || fraction >= seconds(1)) {
    return std::nullopt;
  }
  if (date < firstOnClock) return time_point_cast<SystemTime::duration>(firstOnClock);
  // The last whole second is clamped as well, since adding a fraction such as 0.9 s to 23:47:16
  // could pass the clock's maximum. A fraction on the first second moves away from the end, so `<`
  // is enough there.
  if (date >= lastOnClock) return time_point_cast<SystemTime::duration>(lastOnClock);
  return time_point_cast<SystemTime::duration>(date) + duration_cast<SystemTime::duration>(fraction);
}

std::optional<SystemTime> checkedSystemTime(double secondsSinceEpoch, DateSeconds epoch) {
  // NaN compares false against both bounds below, so without this it would reach the integer cast.
  if (!std::isfinite(secondsSinceEpoch)) return std::nullopt;
  // Compared as doubles first: only a count that gives a possible date is turned into integers.
  const double sinceEpoch = std::floor(secondsSinceEpoch);
  const double epochCount = static_cast<double>(epoch.time_since_epoch().count());
  const double count = epochCount + sinceEpoch;
  if (count < static_cast<double>(firstPossible.time_since_epoch().count()) ||
      count > static_cast<double>(lastPossible.time_since_epoch().count())) {
    return std::nullopt;
  }
  // Flooring keeps the fraction non-negative before the epoch: -0.5 becomes -1 whole second plus
  // 500,000,000 ns.
  const auto fraction = nanoseconds(std::llround((secondsSinceEpoch - sinceEpoch) * 1e9));
  const DateSeconds whole = epoch + seconds(static_cast<std::int64_t>(sinceEpoch));
  // A fraction that rounds up to a whole second moves to the next second.
  if (fraction >= seconds(1)) return checkedSystemTime(whole + seconds(1));
  return checkedSystemTime(whole, fraction);
}

std::string iso8601Text(DateSeconds date) {
  using namespace std::chrono;
  // Floor, not truncation, keeps the time of day positive before 1970: -1 s falls on day -1 at
  // 23:59:59.
  const sys_days day = floor<days>(date);
  const year_month_day ymd(day);
  const hh_mm_ss<seconds> time(date - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::optional<DateSeconds> parseISO8601(std::string_view text) {
  using namespace std::chrono;
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const int y = digits(text, 0, 4);
  const int mo = digits(text, 5, 2);
  const int d = digits(text, 8, 2);
  const int h = digits(text, 11, 2);
  const int mi = digits(text, 14, 2);
  const int s = digits(text, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    return std::nullopt;
  }
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)),
                           day(static_cast<unsigned>(d))};
  // Catches month 0 or 13 and days such as February 30, which the digit checks let through.
  if (!ymd.ok()) return std::nullopt;
  int offsetMinutes = 0;
  const std::string_view zone = text.substr(19);
  if (zone == "Z") {
    offsetMinutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const int oh = digits(zone, 1, 2);
    const int om = digits(zone, 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offsetMinutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  // The offset is subtracted to reach UTC: 00:30 at +01:00 is 23:30 on the day before.
  const DateSeconds date =
      sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - minutes(offsetMinutes);
  // An offset can carry the first or last day of the text's years out of them.
  if (!isPossibleDate(date)) return std::nullopt;
  return date;
}

}  // namespace Tessaria
