/*
 * Fills printf-style templates and writes numbers, dates and file sizes in English or German form.
 * formatTemplate walks a template once and passes each placeholder, with the next unused argument,
 * to a helper that writes it by the type the argument really has; a nested text leads back into
 * formatTemplate. Numbers put in by placeholders are not grouped, as grouping marks come from
 * NumberFormatter and the file sizes. Language codes other than "de" read as English, while
 * formattedSystemDateTime takes no code and follows ICU's default locale.
 */
#include "localization/text_format.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "localization/localizer.hpp"

namespace Tessaria {

namespace {

void appendInteger(std::string& out, std::int64_t value) {
  // The longest value, "-9223372036854775808", has 20 characters, so to_chars cannot run out of
  // room. It writes no terminator, hence the append up to result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The shortest text that reads back as the same double ("2.5", "3", "1e+20").
void appendDescription(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Rounded like printf's "%.0f" (to nearest, ties to even, on the exact binary value).
void appendRounded(std::string& out, double value) {
  if (std::isnan(value) || std::isinf(value)) {
    appendDescription(out, value);
    return;
  }
  char buffer[320];  // the largest double has 309 digits
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  out.append(buffer, result.ptr);
}

// An integer placeholder given a double takes its integral part, clamped to the 64-bit range.
std::int64_t integerFromDouble(double value) {
  if (std::isnan(value)) return 0;
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // 2^63 is exact as a double while the largest 64-bit integer is not, so the test is against 2^63
  // itself. Casting a double outside the range is undefined behaviour, so both clamps must come
  // before the cast; -2^63 still fits and passes through.
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

void appendText(std::string& out, const FormatArgument& argument) {
  if (const auto* text = std::get_if<std::string>(&argument)) {
    out += *text;
  } else if (const auto* integer = std::get_if<std::int64_t>(&argument)) {
    appendInteger(out, *integer);
  } else if (const auto* real = std::get_if<double>(&argument)) {
    appendDescription(out, *real);
  } else {
    // Without a language the nested text's key serves as its own format (the localiser words
    // nested texts before they get here).
    const auto& nested = std::get<LocalizedArgument>(argument);
    out += formatTemplate(nested.key, nested.arguments);
  }
}

// The placeholder is only a wish: a string or nested text under "%d" is written as text, so a
// mismatch never throws or drops the argument.
void appendIntegerArgument(std::string& out, const FormatArgument& argument) {
  if (const auto* integer = std::get_if<std::int64_t>(&argument)) {
    appendInteger(out, *integer);
  } else if (const auto* real = std::get_if<double>(&argument)) {
    appendInteger(out, integerFromDouble(*real));
  } else {
    appendText(out, argument);
  }
}

// An integer under "%.0f" is written from its own digits and not by way of a double, which would
// lose exactness above 2^53.
void appendRoundedArgument(std::string& out, const FormatArgument& argument) {
  if (const auto* real = std::get_if<double>(&argument)) {
    appendRounded(out, *real);
  } else {
    appendText(out, argument);
  }
}

// Digits of a non-negative whole number with the language's grouping mark.
std::string groupedDigits(std::uint64_t value, char mark) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion does not shift the positions still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Stopping at three digits or fewer avoids a leading mark.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, mark);
  return digits;
}

enum class Placeholder { text, integer, rounded };

// The placeholder that starts at format[0] (a '%'), with its length; none for other sequences.
bool matchPlaceholder(std::string_view format, Placeholder& kind, std::size_t& length) {
  struct Form {
    std::string_view text;
    Placeholder kind;
  };
  // No form is the beginning of another, so their order does not matter. A new form that breaks
  // this must have the longer one first.
  static constexpr Form forms[] = {
      {"%@", Placeholder::text},      {"%d", Placeholder::integer},   {"%ld", Placeholder::integer},
      {"%lld", Placeholder::integer}, {"%.0f", Placeholder::rounded},
  };
  for (const Form& form : forms) {
    if (format.starts_with(form.text)) {
      kind = form.kind;
      length = form.text.size();
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view localeIdentifier(std::string_view languageCode) {
  return languageCode == "de" ? "de_DE" : "en_US";
}

std::string formatTemplate(std::string_view format, const std::vector<FormatArgument>& arguments) {
  std::string out;
  out.reserve(format.size() + 16 * arguments.size());
  std::size_t next = 0;
  std::size_t position = 0;
  while (position < format.size()) {
    const std::size_t percent = format.find('%', position);
    if (percent == std::string_view::npos) {
      out.append(format.substr(position));
      break;
    }
    out.append(format.substr(position, percent - position));
    const std::string_view rest = format.substr(percent);
    // Has to come before the placeholder match and consume both signs; otherwise the second "%" of
    // "%%d" would start a placeholder and use up an argument.
    if (rest.starts_with("%%")) {
      out.push_back('%');
      position = percent + 2;
      continue;
    }
    Placeholder kind{};
    std::size_t length = 0;
    if (!matchPlaceholder(rest, kind, length)) {
      out.push_back('%');
      // Steps over the "%" alone, so the text behind it is scanned as usual; no argument is used
      // up, and "%x %d" with 7 gives "%x 7".
      position = percent + 1;
      continue;
    }
    if (next >= arguments.size()) {
      // Once the arguments run out, each further placeholder is copied as it stands: "%d of %d"
      // with only 1 gives "1 of %d".
      out.append(rest.substr(0, length));
    } else {
      // What an argument adds goes straight to `out` and is not scanned again, so a "%d" inside a
      // name stays literal.
      const FormatArgument& argument = arguments[next++];
      switch (kind) {
        case Placeholder::text:
          appendText(out, argument);
          break;
        case Placeholder::integer:
          appendIntegerArgument(out, argument);
          break;
        case Placeholder::rounded:
          appendRoundedArgument(out, argument);
          break;
      }
    }
    position = percent + length;
  }
  return out;
}

std::string NumberFormatter::format(std::int64_t value) const {
  // The magnitude as unsigned, so that the smallest 64-bit value has one too.
  std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  char digits[32];
  std::size_t count = 0;
  int inGroup = 0;
  // Digits are collected from the lowest up and reversed below: 1234 is stored as "432,1". The
  // mark is written only when another digit follows, so none ends up in front, and the do-while
  // gives zero its one digit. At most 19 digits and 6 marks are stored, within the 32 bytes.
  do {
    if (inGroup == 3) {
      digits[count++] = groupingSeparator;
      inGroup = 0;
    }
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++inGroup;
  } while (magnitude != 0);
  std::string out;
  out.reserve(count + 1);
  if (value < 0) out.push_back('-');
  for (std::size_t i = count; i > 0; --i) out.push_back(digits[i - 1]);
  return out;
}

NumberFormatter makeNumberFormatter(std::string_view languageCode) {
  return NumberFormatter{languageCode == "de" ? '.' : ','};
}

std::string formattedDate(std::chrono::system_clock::time_point date, bool includeTime,
                          std::string_view languageCode) {
  const icu::Locale locale(std::string(localeIdentifier(languageCode)).c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // Abbreviated month with day and year; "j" is the locale's preferred hour cycle.
  const icu::UnicodeString skeleton(includeTime ? "yMMMdjmm" : "yMMMd");
  icu::UnicodeString pattern;
  if (U_SUCCESS(status)) pattern = generator->getBestPattern(skeleton, status);
  if (U_FAILURE(status)) {
    // ICU calls do nothing when handed a failed status, so it must be reset or the formatter below
    // would fail along with the pattern lookup.
    status = U_ZERO_ERROR;
    pattern = includeTime ? "yyyy-MM-dd HH:mm" : "yyyy-MM-dd";
  }
  // No time zone is set, so ICU's default zone decides which day and hour a moment falls on.
  icu::SimpleDateFormat formatter(pattern, locale, status);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  std::string out;
  // If the formatter could not be made, the result is an empty string.
  if (U_SUCCESS(status)) {
    formatter.format(static_cast<UDate>(milliseconds), text);
    text.toUTF8String(out);
  }
  return out;
}

std::string formattedFileSize(std::int64_t bytes, std::string_view languageCode) {
  const bool german = languageCode == "de";
  const char group = german ? '.' : ',';
  const char decimal = german ? ',' : '.';
  if (bytes == 0) return localizedString("market.upload.sizeZero", {}, languageCode);
  const bool negative = bytes < 0;
  // Negating the smallest 64-bit value would overflow, so one is added before the negation and
  // given back as unsigned: -5 becomes 4, then 5.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(bytes + 1)) + 1 : static_cast<std::uint64_t>(bytes);
  const std::string sign = negative ? "-" : "";
  if (magnitude < 1000) {
    const std::string_view unit = german ? "Byte" : (magnitude == 1 ? "byte" : "bytes");
    return sign + std::to_string(magnitude) + " " + std::string(unit);
  }
  constexpr std::array<std::string_view, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
  // Runs parallel to `units`: whole KB, one decimal for MB, two from GB on.
  constexpr std::array<int, 6> fractionDigits{0, 1, 2, 2, 2, 2};
  std::size_t unit = 0;
  double scaled = static_cast<double>(magnitude) / 1000.0;
  // A value that rounds up to 1,000 of its unit is shown in the next one.
  while (unit + 1 < units.size()) {
    // Tests the value as it will be shown: 999,499 bytes round to 999 KB and stay, while 999,999
    // would read 1,000 KB and so move on to 1 MB.
    const double factor = std::pow(10.0, fractionDigits[unit]);
    if (std::round(scaled * factor) / factor < 1000.0) break;
    scaled /= 1000.0;
    ++unit;
  }
  const auto factor = static_cast<std::uint64_t>(std::pow(10.0, fractionDigits[unit]));
  // The value as a whole number of its smallest shown steps, halves rounded up: 1,250,000 bytes
  // are 1.25 MB, 12.5 tenths, so 13 steps, which split into 1 and 3 for "1.3 MB".
  const auto steps = static_cast<std::uint64_t>(std::llround(scaled * static_cast<double>(factor)));
  std::string text = sign + groupedDigits(steps / factor, group);
  std::uint64_t fraction = steps % factor;
  int digits = fractionDigits[unit];
  // Trailing zeros of the fraction are left out ("1 MB", "1.5 GB").
  while (digits > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  if (digits > 0) {
    std::string fractionText = std::to_string(fraction);
    // Puts back the leading zeros a plain number loses: 2.05 GB has the fraction 5 with two
    // digits, written "05".
    fractionText.insert(0, static_cast<std::size_t>(digits) - fractionText.size(), '0');
    text += decimal + fractionText;
  }
  return text + " " + std::string(units[unit]);
}

std::string formattedSystemDateTime(std::chrono::system_clock::time_point date) {
  // The default locale is read on every call, so a change to it shows in the next text.
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
  std::string out;
  if (!formatter) return out;
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  formatter->format(static_cast<UDate>(milliseconds), text);
  text.toUTF8String(out);
  return out;
}

}  // namespace Tessaria
