// Small text helpers shared by the importers: the byte-order mark, decimal
// integers in the form "[+-]digits" and %XX escapes in package paths; the order of file names
// that the user sees is localization's sortsBeforeIgnoringCase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ascii.hpp"
#include "java/decimal_text.hpp"
#include "localization/text_case.hpp"

namespace tessaria {

// The text without the UTF-8 byte-order mark (EF BB BF) that some writers put at its start.
constexpr std::string_view withoutByteOrderMark(std::string_view text) noexcept {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// An optional "+" or "-", then at least one decimal digit, within the signed 64-bit range; none
// for anything else.
inline std::optional<std::int64_t> parseDecimalInteger(std::string_view text) noexcept {
  return readDecimalText(text);
}

// The text with each "%XX" replaced by the byte of its two hex digits; none for a "%" without two
// hex digits after it.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace tessaria
