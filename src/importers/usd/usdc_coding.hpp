// The two codings of the crate format below its values: the LZ4 wrapper (a chunk-count byte, then
// one LZ4 block, or that many blocks each behind its 32-bit size) and the integer coding (the most
// common delta, 2-bit codes per integer, then 8/16/32-bit deltas, or 16/32/64-bit for 64-bit
// integers). The reader decodes with these; the test writer encodes the same forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "importers/usd/usd_layer.hpp"

namespace Tessaria::USD::Crate {

// The value type numbers of the format (the ones its readers and writers here use).
enum class Type : std::uint8_t {
  invalid = 0,
  boolean = 1,
  uchar = 2,
  int32 = 3,
  uint32 = 4,
  int64 = 5,
  uint64 = 6,
  half = 7,
  float32 = 8,
  float64 = 9,
  string = 10,
  token = 11,
  assetPath = 12,
  matrix2d = 13,
  matrix3d = 14,
  matrix4d = 15,
  quatd = 16,
  quatf = 17,
  quath = 18,
  vec2d = 19,
  vec2f = 20,
  vec2h = 21,
  vec2i = 22,
  vec3d = 23,
  vec3f = 24,
  vec3h = 25,
  vec3i = 26,
  vec4d = 27,
  vec4f = 28,
  vec4h = 29,
  vec4i = 30,
  dictionary = 31,
  tokenListOp = 32,
  pathListOp = 34,
  referenceListOp = 35,
  pathVector = 40,
  tokenVector = 41,
  specifier = 42,
  variability = 44,
  variantSelectionMap = 45,
  timeSamples = 46,
  payload = 47,
  doubleVector = 48,
  stringVector = 50,
  valueBlock = 51,
  payloadListOp = 55,
  timeCode = 56,
  pathExpression = 57,
};

// The record kinds of the format's SPECS section by their numbers (the ones the reader and the
// test writer use).
enum class RecordKind : std::uint32_t {
  attribute = 1,
  prim = 6,
  pseudoRoot = 7,
  relationship = 8,
  variant = 10,
  variantSet = 11,
};

// The flags of a value representation; the type is in bits 48 to 55 and the payload (an inline
// value or a file offset) in the 48 bits below.
inline constexpr std::uint64_t kArrayBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kInlinedBit = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kCompressedBit = std::uint64_t{1} << 61;
inline constexpr std::uint64_t kArrayEditBit = std::uint64_t{1} << 60;

// The largest block one LZ4 call takes or gives (LZ4_MAX_INPUT_SIZE).
inline constexpr std::size_t kMaxLZ4Block = 0x7E000000;

// Decompresses `in` (the wrapper) into `out`, which must have room for everything it holds;
// returns the bytes written. Throws MalformedLayer for a damaged wrapper or block.
std::size_t decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Bytes of the encoded form of `count` integers of `width` bytes, at most: the common value, the
// code bytes and a full-width delta for each.
constexpr std::size_t encodedIntegersCapacity(std::size_t count, std::size_t width) {
  return count == 0 ? 0 : width + (count * 2 + 7) / 8 + count * width;
}

// Decodes `count` integers of type Int (std::int32_t/std::uint32_t or the 64-bit ones) from their
// encoded form into `out` (any integer type wide enough to take them). Throws MalformedLayer when
// the codes ask for more bytes than `encoded` holds.
template <class Int, class Out>
void decodeIntegers(std::span<const std::uint8_t> encoded, std::size_t count, Out* out) {
  static_assert(sizeof(Int) == 4 || sizeof(Int) == 8);
  using Unsigned = std::make_unsigned_t<Int>;
  using Small = std::conditional_t<sizeof(Int) == 4, std::int8_t, std::int16_t>;
  using Medium = std::conditional_t<sizeof(Int) == 4, std::int16_t, std::int32_t>;
  using Large = std::make_signed_t<Int>;
  if (count == 0) return;
  const std::size_t codeBytes = (count * 2 + 7) / 8;
  if (encoded.size() < sizeof(Int) + codeBytes) throw MalformedLayer("integer codes truncated");
  const std::uint8_t* codes = encoded.data() + sizeof(Int);
  // Sum the widths the codes ask for first, so that the decoding loop needs no bounds checks.
  static constexpr std::array<std::uint8_t, 4> widths{0, sizeof(Small), sizeof(Medium),
                                                      sizeof(Large)};
  static constexpr auto byteWidths = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
      table[b] = static_cast<std::uint8_t>(widths[b & 3] + widths[b >> 2 & 3] + widths[b >> 4 & 3] +
                                           widths[b >> 6]);
    }
    return table;
  }();
  std::size_t needed = 0;
  for (std::size_t i = 0; i < count / 4; ++i) needed += byteWidths[codes[i]];
  for (std::size_t i = count / 4 * 4; i < count; ++i) {
    needed += widths[(codes[i / 4] >> (2 * (i % 4))) & 3];
  }
  if (encoded.size() - sizeof(Int) - codeBytes < needed) {
    throw MalformedLayer("integer deltas truncated");
  }
  Large common;
  std::memcpy(&common, encoded.data(), sizeof(common));
  const std::uint8_t* deltas = codes + codeBytes;
  const std::uint8_t* const end = encoded.data() + encoded.size();
  // Unsigned sums wrap as the format's writers' signed sums do, without undefined overflow. Each
  // delta is read as 8 bytes and sign-extended from its width, without a branch on its code,
  // while 8 bytes are left; the last few are copied at their width.
  Unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned code = (codes[i / 4] >> (2 * (i % 4))) & 3;
    const unsigned width = widths[code];
    std::uint64_t raw = 0;
    if (end - deltas >= 8) {
      std::memcpy(&raw, deltas, 8);
    } else {
      std::memcpy(&raw, deltas, width);
    }
    const unsigned shift = (64 - 8 * width) & 63;
    const auto extended = static_cast<std::int64_t>(raw << shift) >> shift;
    value += code == 0 ? static_cast<Unsigned>(common) : static_cast<Unsigned>(extended);
    deltas += width;
    out[i] = static_cast<Out>(static_cast<Int>(value));
  }
}

}  // namespace Tessaria::USD::Crate
