// Small text helpers shared by the importers: the byte-order mark, decimal
// integers in the form "[+-]digits" and %XX escapes in package paths; the order of file names
// that the user sees is localization's sortsBeforeIgnoringCase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The first index from `at` on whose byte can begin a line break of the text readers (LF, VT, FF,
// CR, and the lead bytes C2 and E2 of U+0085, U+2028 and U+2029), or the text's size. Eight bytes
// are tested at a time; the caller tells the break's cases apart at the index it gets.
inline std::size_t nextBreakCandidate(std::string_view text, std::size_t at) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  // Whether some byte of the word is zero.
  const auto anyZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    const std::uint64_t pairs = word & (ones * 0xFE);
    if (anyZero(pairs ^ (ones * 0x0A)) || anyZero(pairs ^ (ones * 0x0C)) ||
        anyZero((word | (ones * 0x20)) ^ (ones * 0xE2))) {
      break;
    }
    at += 8;
  }
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if ((c & 0xFE) == 0x0A || (c & 0xFE) == 0x0C || (c | 0x20) == 0xE2) return at;
  }
  return at;
}

// The text with each "%XX" replaced by the byte of its two hex digits; none for a "%" without two
// hex digits after it.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace tessaria
