// Locale-aware formatting for the two languages of the program: printf-style templates, grouped
// decimal numbers and dates, in the locale "de_DE" for the code "de" and "en_US" for any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {

// "de_DE" when the code is exactly "de", "en_US" for every other code.
std::string_view localeIdentifier(std::string_view languageCode);

// Substitutes `arguments`, in order, into the placeholders of `format`: "%@" (a text, or an
// integer's or double's plain description), "%d", "%ld", "%lld" (integers, no digit grouping),
// "%.0f" (a double rounded to no decimals); "%%" is a percent sign. A placeholder without an
// argument and any other "%" sequence stay as they are; surplus arguments are ignored. The
// output is the same in both locales, since no placeholder in use groups digits or shows a
// decimal separator.
std::string formatTemplate(std::string_view format, const std::vector<FormatArgument>& arguments);

// A byte count as file sizes are shown: decimal units, whole kilobytes, one decimal for
// megabytes, two from gigabytes on, grouped and with the decimal mark of the language; "Zero KB"
// for none.
std::string formattedFileSize(std::int64_t bytes, std::string_view languageCode);

// Decimal integers with grouping of thousands: "1,234,567" in en_US, "1.234.567" in de_DE.
struct NumberFormatter {
  char groupingSeparator = ',';

  std::string format(std::int64_t value) const;

  bool operator==(const NumberFormatter&) const = default;
};

// A fresh decimal formatter with grouping in the locale of the code.
NumberFormatter makeNumberFormatter(std::string_view languageCode);

// The date in the abbreviated style of the locale of the code ("Dec 19, 2026" /
// "19. Dez. 2026"), followed by the short time of day when `includeTime` is set; in the local
// time zone.
std::string formattedDate(std::chrono::system_clock::time_point date, bool includeTime,
                          std::string_view languageCode);

// The date in the medium style with the short time of day in the system's locale and time zone,
// whatever the program's language ("Dec 19, 2026, 3:04 PM" under en_US).
std::string formattedSystemDateTime(std::chrono::system_clock::time_point date);

}  // namespace Tessaria
