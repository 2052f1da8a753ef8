// UTF-8 text: strict validation, decoding and encoding of scalars, the repairing decode, and the
// control-character checks that names, keys and texts from outside pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

// The length of the strict UTF-8 sequence at `at` (1 to 4), or 0 when the bytes there are not
// one (a stray continuation byte, an overlong form, a surrogate, a scalar above U+10FFFF, or a
// sequence cut by the end). `at` must be below the size.
constexpr std::size_t validUTF8Length(std::string_view bytes, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
  } else {
    return 0;
  }
  if (length > bytes.size() - at) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// Whether the bytes are strict UTF-8 throughout (see validUTF8Length). Inline, since the NBT
// codecs check every key and string with it.
inline bool isValidUTF8(std::string_view bytes) noexcept {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case of keys, ids and names.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t length = validUTF8Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The scalar at `at`, with `at` moved past it; none (and `at` unmoved) where validUTF8Length
// finds no sequence.
constexpr std::optional<char32_t> nextUTF8Scalar(std::string_view text, std::size_t& at) noexcept {
  const std::size_t length = validUTF8Length(text, at);
  if (length == 0) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  char32_t scalar = 0;
  switch (length) {
    case 1:
      scalar = byte(0);
      break;
    case 2:
      scalar = (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
      break;
    case 3:
      scalar = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
      break;
    default:
      scalar = (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
               (byte(3) & 0x3Fu);
      break;
  }
  at += length;
  return scalar;
}

// The UTF-8 length of a scalar below U+110000.
constexpr std::size_t utf8Length(char32_t scalar) noexcept {
  return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

// Writes a scalar below U+110000 as UTF-8 at `out` (room for utf8Length bytes); returns the
// position after it. Surrogates are written as their three bytes.
constexpr char* putUTF8(char* out, char32_t scalar) noexcept {
  if (scalar < 0x80) {
    *out++ = static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    *out++ = static_cast<char>(0xC0 | (scalar >> 6));
    *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (scalar >> 12));
    *out++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (scalar >> 18));
    *out++ = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
  }
  return out;
}

// Appends a scalar below U+110000 as UTF-8.
inline void appendUTF8(std::string& out, char32_t scalar) {
  char buffer[4];
  out.append(buffer, static_cast<std::size_t>(putUTF8(buffer, scalar) - buffer));
}

// The text with every byte that starts no valid sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

// C0 controls (below U+0020) and DEL.
constexpr bool isASCIIControl(unsigned char byte) noexcept { return byte < 0x20 || byte == 0x7F; }

// Whether any byte is a C0 control or DEL.
constexpr bool containsASCIIControl(std::string_view text) noexcept {
  for (const char c : text) {
    if (isASCIIControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Whether the bytes at `i` of UTF-8 text are a C1 control, U+0080 to U+009F (C2 80 to C2 9F).
constexpr bool startsC1Control(std::string_view text, std::size_t i) noexcept {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// Whether the bytes at `i` of UTF-8 text are the line or paragraph separator, U+2028 or U+2029
// (E2 80 A8, E2 80 A9).
constexpr bool startsLineSeparator(std::string_view text, std::size_t i) noexcept {
  return static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
          static_cast<unsigned char>(text[i + 2]) == 0xA9);
}

// Whether the text is valid UTF-8 without control (Cc) or format (Cf) characters; a line feed
// passes only when `lineFeeds` is set.
bool isPlainText(std::string_view text, bool lineFeeds = false);

}  // namespace Tessaria
