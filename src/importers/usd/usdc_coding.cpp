/*
 * Inflates the crate format's LZ4 wrapper: decompress() reads the leading chunk count and hands
 * each block to decompressBlock(), which throws on a block LZ4 rejects.
 */
#include "importers/usd/usdc_coding.hpp"

#include <lz4.h>

#include <algorithm>
#include <climits>

namespace Tessaria::USD::Crate {

namespace {

std::size_t decompressBlock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (in.size() > static_cast<std::size_t>(INT_MAX)) throw MalformedLayer("LZ4 block too large");
  // The capacity is clamped because LZ4 takes it as an int and out may be larger.
  const int capacity = static_cast<int>(std::min(out.size(), kMaxLZ4Block));
  const int written = LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()),
                                          reinterpret_cast<char*>(out.data()),
                                          static_cast<int>(in.size()), capacity);
  if (written < 0) throw MalformedLayer("damaged LZ4 block");
  return static_cast<std::size_t>(written);
}

}  // namespace

std::size_t decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (in.empty()) throw MalformedLayer("empty compressed data");
  const std::size_t chunks = in[0];
  if (chunks == 0) return decompressBlock(in.subspan(1), out);
  // Moves past the count byte, then past each 4-byte size and its block: with sizes 10 and 20 the
  // blocks start at 5 and 19 and the data ends at 39.
  std::size_t at = 1;
  std::size_t written = 0;
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    std::int32_t size;
    if (in.size() - at < sizeof(size)) throw MalformedLayer("LZ4 chunk size truncated");
    std::memcpy(&size, in.data() + at, sizeof(size));
    at += sizeof(size);
    if (size < 0 || static_cast<std::size_t>(size) > in.size() - at) {
      throw MalformedLayer("LZ4 chunk outside the data");
    }
    written +=
        decompressBlock(in.subspan(at, static_cast<std::size_t>(size)), out.subspan(written));
    at += static_cast<std::size_t>(size);
  }
  return written;
}

}  // namespace Tessaria::USD::Crate
