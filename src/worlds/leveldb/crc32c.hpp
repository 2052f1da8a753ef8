// CRC-32C (Castagnoli), the checksum of LevelDB's log records and table blocks, and the masking
// LevelDB stores it under (a CRC of data that holds CRCs would otherwise be weak).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tessaria::LDB {

// Extends `crc` (0 to start) over `size` bytes. Uses the processor's CRC instruction where there
// is one, else eight-way tables.
std::uint32_t crc32cExtend(std::uint32_t crc, const char* data, std::size_t size) noexcept;

inline std::uint32_t crc32c(const char* data, std::size_t size) noexcept {
  return crc32cExtend(0, data, size);
}

inline constexpr std::uint32_t crcMaskDelta = 0xa282ead8u;

inline std::uint32_t maskCRC(std::uint32_t crc) noexcept {
  return ((crc >> 15) | (crc << 17)) + crcMaskDelta;
}

inline std::uint32_t unmaskCRC(std::uint32_t masked) noexcept {
  const std::uint32_t rotated = masked - crcMaskDelta;
  return (rotated >> 17) | (rotated << 15);
}

}  // namespace Tessaria::LDB
