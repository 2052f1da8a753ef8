/*
 * Computes CRC-32C with the SSE4.2 instructions where an x86-64 processor has them, and with
 * lookup tables otherwise. Both routines work on the inverted state and must agree for every
 * input; crc32cExtend does the inverting on the way in and out.
 */
#include "worlds/leveldb/crc32c.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace Tessaria::LDB {
namespace {

constexpr std::uint32_t polynomial = 0x82f63b78u;  // reflected Castagnoli polynomial

struct Tables {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  constexpr Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? polynomial : 0);
      t[0][i] = crc;
    }
    // t[k][i] is the effect of byte i followed by k zero bytes, which lets eight bytes be folded
    // in with one lookup each.
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
    }
  }
};

constexpr Tables tables;

std::uint32_t extendPortable(std::uint32_t crc, const unsigned char* p, std::size_t n) noexcept {
  const auto& t = tables.t;
  while (n >= 8) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    // The lookups need the first byte in the lowest bits, so a big-endian host swaps both halves.
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    low ^= crc;
    // The first byte has seven more after it and so uses t[7]; the last uses t[0].
    crc = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^
          t[4][low >> 24] ^ t[3][high & 0xff] ^ t[2][(high >> 8) & 0xff] ^
          t[1][(high >> 16) & 0xff] ^ t[0][high >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
  return crc;
}

#if defined(__x86_64__)
// Call only after hasHardwareCRC() returned true: the attribute allows these instructions here
// even when the rest of the build does not assume them.
__attribute__((target("sse4.2"))) std::uint32_t extendHardware(std::uint32_t crc,
                                                               const unsigned char* p,
                                                               std::size_t n) noexcept {
  std::uint64_t c = crc;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    c = _mm_crc32_u64(c, word);
    p += 8;
    n -= 8;
  }
  auto c32 = static_cast<std::uint32_t>(c);
  while (n-- > 0) c32 = _mm_crc32_u8(c32, *p++);
  return c32;
}

bool hasHardwareCRC() noexcept {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

std::uint32_t crc32cExtend(std::uint32_t crc, const char* data, std::size_t size) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // The inversion at the end is undone here, so a returned CRC can be passed back in to continue
  // over the next bytes. A size of 0 returns `crc` unchanged.
  crc = ~crc;
#if defined(__x86_64__)
  crc = hasHardwareCRC() ? extendHardware(crc, p, size) : extendPortable(crc, p, size);
#else
  crc = extendPortable(crc, p, size);
#endif
  return ~crc;
}

}  // namespace Tessaria::LDB
