// The integer encodings of the LevelDB formats: little-endian fixed-width numbers and base-128
// varints. The varint decoders never read at or past `limit` and return nullptr for a varint
// that is cut off or too long.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Tessaria::LDB {

// The caller must make sure four bytes are readable. Going through unsigned char keeps bytes from
// 0x80 up from being sign-extended, and building the number by shifts works at any alignment and
// host byte order: 34 12 00 00 (hex) gives 0x1234.
inline std::uint32_t decodeFixed32(const char* p) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint64_t decodeFixed64(const char* p) noexcept {
  return static_cast<std::uint64_t>(decodeFixed32(p)) |
         (static_cast<std::uint64_t>(decodeFixed32(p + 4)) << 32);
}

// Each byte adds seven bits, lowest group first, and a clear top bit ends the number: AC 02 (hex)
// gives 44 + (2 << 7) = 300. It reads at most ten bytes, and `value` is written only on success.
inline const char* decodeVarint64(const char* p, const char* limit,
                                  std::uint64_t& value) noexcept {
  std::uint64_t result = 0;
  for (unsigned shift = 0; shift <= 63 && p < limit; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    result |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      value = result;
      return p;
    }
  }
  return nullptr;
}

inline const char* decodeVarint32(const char* p, const char* limit,
                                  std::uint32_t& value) noexcept {
  // Values below 128 take one byte and skip the loop, which reads at most five bytes.
  if (p < limit && (static_cast<unsigned char>(*p) & 0x80) == 0) {
    value = static_cast<unsigned char>(*p);
    return p + 1;
  }
  std::uint32_t result = 0;
  for (unsigned shift = 0; shift <= 28 && p < limit; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    result |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      value = result;
      return p;
    }
  }
  return nullptr;
}

// A varint-length-prefixed byte string at `p`; nullptr when cut off.
inline const char* decodeLengthPrefixed(const char* p, const char* limit,
                                        std::string_view& out) noexcept {
  std::uint32_t length = 0;
  p = decodeVarint32(p, limit, length);
  if (p == nullptr || length > static_cast<std::size_t>(limit - p)) return nullptr;
  // The view points into the caller's bytes, so it is valid only as long as they are.
  out = std::string_view(p, length);
  return p + length;
}

inline void appendFixed32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline void appendFixed64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Writes the low seven bits first, with the top bit set while more follow: 300 becomes AC 02
// (hex). Zero still writes one byte, which the decoders need to find an end.
inline void appendVarint64(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

}  // namespace Tessaria::LDB
