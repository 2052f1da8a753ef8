// Small text readers shared by the importers of text formats: ASCII white space and decimal
// integers in the form "[+-]digits".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaria {

// Space, tab, line feed, carriage return, vertical tab and form feed.
constexpr bool isASCIISpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text without ASCII white space at either end.
constexpr std::string_view trimmedASCII(std::string_view text) noexcept {
  while (!text.empty() && isASCIISpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isASCIISpace(text.back())) text.remove_suffix(1);
  return text;
}

// An optional "+" or "-", then at least one decimal digit, within the signed 64-bit range; none
// for anything else.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text) noexcept;

}  // namespace tessaria
