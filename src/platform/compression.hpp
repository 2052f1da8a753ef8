// One-shot deflate streams for every reader and writer of compressed data: raw deflate, zlib and
// gzip inflation under an output budget (libdeflate, zlib for small windows), and the matching
// compressors (zlib).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Tessaria {

// The framing of a deflate stream.
enum class CompressionFormat {
  raw,   // bare deflate blocks (ZIP entries, LevelDB blocks)
  zlib,  // two-byte header and Adler-32 trailer
  gzip,  // gzip header and CRC-32 trailer
};

// zlib's windowBits for a framing: -15, 15 or 31.
int windowBitsFor(CompressionFormat format) noexcept;

// Inflates the first compressed stream of `input`. `windowBits` is passed to zlib as given
// (-8..-15 raw, 8..15 zlib, 24..31 gzip, 40..47 zlib or gzip detected from the header).
// - An empty input gives an empty output.
// - Bytes after the end of the first stream are ignored, and of a gzip file with several members
//   only the first member is read: files padded after their stream (with zeros, a line end) read
//   as the game reads them, and no caller joins data it did not ask for.
// - Throws LimitError ("error.compression.tooLarge") as soon as the output would exceed
//   `maxOutput` bytes; the output never grows past the bound, and a stream that runs into it has
//   held little more than the bound. An output that ends within the bound is inflated into a
//   buffer that holds it (the bound's size at most; its pages past the output stay untouched)
//   and copied out at its size, which holds about twice its size for a moment. Each thread keeps
//   a 1 MiB buffer for the small streams.
// - Throws Error ("error.compression.corrupt") when the stream cannot be opened, holds invalid
//   data or ends before its end marker.
std::string inflateData(std::string_view input, int windowBits, std::size_t maxOutput);

inline std::string inflateData(std::string_view input, CompressionFormat format,
                               std::size_t maxOutput) {
  return inflateData(input, windowBitsFor(format), maxOutput);
}

// inflateData of an input that is one stream and nothing else, for formats that store its exact
// length (a packet, a database block): Error ("error.compression.corrupt") also when bytes follow
// the stream.
std::string inflateWholeInput(std::string_view input, CompressionFormat format,
                              std::size_t maxOutput);

// Inflates one whole zlib or gzip stream whose output is known to be `output.size()` bytes
// straight into `output`, in one call of the fast inflate: true when the stream is intact (its
// checksum too), ends with the input and gives exactly that many bytes; false for anything else,
// and for raw deflate, which has no checksum to tell a cut stream by (the output then holds what
// was made). For callers that know the size and want no buffer beside their own.
bool inflateExactly(std::string_view input, CompressionFormat format,
                    std::span<std::uint8_t> output);

// Compresses `input` into one stream of the framing at `level` (0 to 9, or -1 for zlib's
// default). Throws Error ("error.compression.start") when the stream cannot start (another level
// included) and Error ("error.compression.failed") when zlib refuses the data.
std::string deflateData(std::string_view input, CompressionFormat format, int level = -1);

}  // namespace Tessaria
