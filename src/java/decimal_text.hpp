// Reading state values as decimal integers, the one number form that block-state values use here.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tessaria {

// The value of a text made of an optional "+" or "-" and one or more ASCII digits that fits the
// type; none for anything else (spaces, an empty text, overflow).
template <typename Integer = std::int64_t>
std::optional<Integer> readDecimalText(std::string_view text) noexcept {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse with the sign so that the most negative value fits.
  std::int64_t value = 0;
  const std::string_view signedText =
      negative ? text.substr(text.size() - digits.size() - 1) : digits;
  const auto [end, error] =
      std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (error != std::errc{} || end != signedText.data() + signedText.size()) return std::nullopt;
  if (value < static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<Integer>::max())) {
    return std::nullopt;
  }
  return static_cast<Integer>(value);
}

}  // namespace tessaria
