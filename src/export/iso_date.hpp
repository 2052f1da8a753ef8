// Dates as the program's JSON records store them: ISO 8601 internet date-time in UTC without
// fractional seconds ("2024-05-01T10:20:30Z").
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessaria {

using DateSeconds = std::chrono::sys_seconds;

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, for years 0 to 9999.
std::string iso8601Text(DateSeconds date);

// Reads the internet date-time form: four-digit year, two-digit fields, "T", seconds without a
// fraction, then "Z" or a "+HH:MM" / "-HH:MM" offset; every field checked against the calendar
// (no leap second). None for anything else.
std::optional<DateSeconds> parseISO8601(std::string_view text);

}  // namespace tessaria
