#include "platform/compression.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/error.hpp"

namespace tessaria {
namespace {

constexpr const char* kCorruptKey = "error.compression.corrupt";
constexpr const char* kTooLargeKey = "error.compression.tooLarge";
constexpr const char* kFailedKey = "error.compression.failed";

// zlib counts in uInt; feed and drain it in pieces no larger than that.
constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();

class InflateStream {
 public:
  explicit InflateStream(int windowBits) {
    if (inflateInit2(&stream_, windowBits) != Z_OK) throw Error(kCorruptKey);
  }
  ~InflateStream() { inflateEnd(&stream_); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  z_stream& get() noexcept { return stream_; }

 private:
  z_stream stream_{};
};

class DeflateStream {
 public:
  DeflateStream(int level, int windowBits) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw Error(kFailedKey);
    }
  }
  ~DeflateStream() { deflateEnd(&stream_); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream& get() noexcept { return stream_; }

 private:
  z_stream stream_{};
};

bool isGzipWindow(int windowBits) noexcept { return windowBits >= 24 && windowBits <= 31; }

}  // namespace

int windowBitsFor(CompressionFormat format) noexcept {
  switch (format) {
    case CompressionFormat::raw:
      return -15;
    case CompressionFormat::zlib:
      return 15;
    case CompressionFormat::gzip:
      return 31;
  }
  return 15;
}

std::string inflateData(std::string_view input, int windowBits, std::size_t maxOutput) {
  std::string output;
  if (input.empty()) return output;

  InflateStream holder(windowBits);
  z_stream& stream = holder.get();
  const auto* next = reinterpret_cast<const Bytef*>(input.data());
  std::size_t inputLeft = input.size();

  // Start near a typical ratio and double, so a small bound or a small stream never reserves
  // much; one byte past the bound is room to notice that the stream wants more.
  const std::size_t hardCap =
      maxOutput == std::numeric_limits<std::size_t>::max() ? maxOutput : maxOutput + 1;
  std::size_t capacity =
      std::min<std::size_t>(hardCap, std::max<std::size_t>(input.size() * 4, 4096));
  output.resize(capacity);
  std::size_t produced = 0;

  for (;;) {
    if (produced == output.size()) {
      if (output.size() >= hardCap) throw LimitError(kTooLargeKey);
      const std::size_t grown =
          output.size() > hardCap / 2 ? hardCap : std::max<std::size_t>(output.size() * 2, 4096);
      output.resize(std::min(grown, hardCap));
    }
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(std::min(inputLeft, kMaxChunk));
    stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min(output.size() - produced, kMaxChunk));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;

    const int status = inflate(&stream, Z_NO_FLUSH);

    const std::size_t consumed = inBefore - stream.avail_in;
    next += consumed;
    inputLeft -= consumed;
    produced += outBefore - stream.avail_out;
    if (produced > maxOutput) throw LimitError(kTooLargeKey);

    if (status == Z_STREAM_END) {
      if (inputLeft == 0) break;
      // A further gzip member continues the output; anything else after the end is damage.
      if (isGzipWindow(windowBits) && inputLeft >= 2 && next[0] == 0x1f && next[1] == 0x8b) {
        if (inflateReset(&stream) != Z_OK) throw Error(kCorruptKey);
        continue;
      }
      throw Error(kCorruptKey);
    }
    if (status == Z_BUF_ERROR) {
      // No progress possible: either the input ran out before the end marker, or the output is
      // full (handled by growing at the top of the loop).
      if (inputLeft == 0 && stream.avail_out > 0) throw Error(kCorruptKey);
      if (consumed == 0 && produced < output.size()) throw Error(kCorruptKey);
      continue;
    }
    if (status != Z_OK) throw Error(kCorruptKey);
    if (inputLeft == 0 && stream.avail_out > 0 && consumed == 0 && outBefore == stream.avail_out) {
      throw Error(kCorruptKey);
    }
  }
  output.resize(produced);
  return output;
}

std::string deflateData(std::string_view input, CompressionFormat format, int level) {
  if (level < -1 || level > 9) throw Error(kFailedKey);
  DeflateStream holder(level, windowBitsFor(format));
  z_stream& stream = holder.get();
  std::string output;
  output.resize(deflateBound(&stream, static_cast<uLong>(std::min(input.size(), kMaxChunk))) + 64);
  const auto* next = reinterpret_cast<const Bytef*>(input.data());
  std::size_t inputLeft = input.size();
  std::size_t produced = 0;
  for (;;) {
    if (produced == output.size()) output.resize(output.size() * 2);
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(std::min(inputLeft, kMaxChunk));
    stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min(output.size() - produced, kMaxChunk));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    const bool last = inputLeft == stream.avail_in;
    const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    const std::size_t consumed = inBefore - stream.avail_in;
    next += consumed;
    inputLeft -= consumed;
    produced += outBefore - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) throw Error(kFailedKey);
  }
  output.resize(produced);
  return output;
}

}  // namespace tessaria
