// Small text helpers shared by the importers: the byte-order mark, decimal
// integers in the form "[+-]digits" and %XX escapes in package paths; the order of file names
// that the user sees is localization's sortsBeforeIgnoringCase.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.hpp"
#include "java/decimal_text.hpp"
#include "localization/text_case.hpp"

namespace Tessaria {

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

// Whether every byte is below 0x80 (text that is then valid UTF-8): 64 bytes a step, so that the
// readers of large text files check it at memory speed before the byte-wise UTF-8 check.
inline bool isASCIIText(std::string_view text) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  for (; end - p >= 64; p += 64) {
    const auto load = [&](int k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    };
    const __m128i any = _mm_or_si128(_mm_or_si128(load(0), load(1)), _mm_or_si128(load(2), load(3)));
    if (_mm_movemask_epi8(any) != 0) return false;
  }
#endif
  std::uint64_t any = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    any |= word;
  }
  for (; p != end; ++p) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080ull) == 0;
}

// The first index from `at` on whose byte can begin a line break of the text readers (LF, VT, FF,
// CR, and the lead bytes C2 and E2 of U+0085, U+2028 and U+2029), or the text's size. Sixteen
// bytes are tested at a time with SSE2, else eight; the caller tells the break's cases apart at
// the index it gets.
inline std::size_t nextBreakCandidate(std::string_view text, std::size_t at) noexcept {
  const char* const data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // (c & FE) is 0A or 0C, or (c | 20) is E2.
  const __m128i pairMask = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i feeds = _mm_set1_epi8(0x0A);
  const __m128i forms = _mm_set1_epi8(0x0C);
  const __m128i leads = _mm_set1_epi8(static_cast<char>(0xE2));
  while (at + 16 <= size) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i pairs = _mm_and_si128(bytes, pairMask);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(pairs, feeds), _mm_cmpeq_epi8(pairs, forms)),
        _mm_cmpeq_epi8(_mm_or_si128(bytes, caseBit), leads));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += 16;
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  // Whether some byte of the word is zero.
  const auto anyZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  while (at + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, data + at, 8);
    const std::uint64_t pairs = word & (ones * 0xFE);
    if (anyZero(pairs ^ (ones * 0x0A)) || anyZero(pairs ^ (ones * 0x0C)) ||
        anyZero((word | (ones * 0x20)) ^ (ones * 0xE2))) {
      break;
    }
    at += 8;
  }
#endif
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(data[at]);
    if ((c & 0xFE) == 0x0A || (c & 0xFE) == 0x0C || (c | 0x20) == 0xE2) return at;
  }
  return at;
}

// The text with each "%XX" replaced by the byte of its two hex digits; none for a "%" without two
// hex digits after it.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace Tessaria
