// Reading state values as decimal integers, the one number form that block-state values use here.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace Tessaria {

// The value of a text made of an optional "+" or "-" and one or more ASCII digits that fits the
// type; none for anything else (spaces, an empty text, overflow).
template <typename Integer = std::int64_t>
std::optional<Integer> readDecimalText(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude as unsigned so that the most negative value still fits.
  constexpr std::uint64_t positiveLimit = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t limit = negative ? positiveLimit + 1 : positiveLimit;
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  if (value < static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<Integer>::max())) {
    return std::nullopt;
  }
  return static_cast<Integer>(value);
}

}  // namespace Tessaria
