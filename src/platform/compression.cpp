#include "platform/compression.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "platform/error.hpp"

namespace tessaria {
namespace {

constexpr const char* corruptKey = "error.compression.corrupt";
constexpr const char* tooLargeKey = "error.compression.tooLarge";
constexpr const char* failedKey = "error.compression.failed";
constexpr const char* startKey = "error.compression.start";

// zlib counts in uInt; feed and drain it in pieces no larger than that.
constexpr std::size_t maxChunk = std::numeric_limits<uInt>::max();

class InflateStream {
 public:
  explicit InflateStream(int windowBits) {
    if (inflateInit2(&stream_, windowBits) != Z_OK) throw Error(corruptKey);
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
      throw Error(startKey);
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

// Inflated output in pieces that never add up to more than the cap: pieces double the total while
// it is small and then stay at maxPiece. Growing one buffer instead would hold the old and the
// new buffer at once, about twice the bound for a stream that runs into it; here a stream that
// runs into the bound has taken at most the cap, and a stream that ends joins its pieces once.
class OutputPieces {
 public:
  OutputPieces(std::size_t firstPiece, std::size_t cap) : cap_(cap) { addPiece(firstPiece); }

  // The free end of the last piece, after adding a piece when it is full; throws LimitError when
  // the pieces already hold the cap.
  std::span<char> room() {
    if (usedInLast_ == pieces_.back().size()) {
      if (allocated_ >= cap_) throw LimitError(tooLargeKey);
      const std::size_t grown = std::clamp<std::size_t>(allocated_, 4096, maxPiece);
      addPiece(std::min(grown, cap_ - allocated_));
    }
    std::string& last = pieces_.back();
    return {last.data() + usedInLast_, last.size() - usedInLast_};
  }
  void commit(std::size_t bytes) noexcept {
    usedInLast_ += bytes;
    produced_ += bytes;
  }
  std::size_t size() const noexcept { return produced_; }

  std::string joined() && {
    if (pieces_.size() == 1) {
      pieces_.front().resize(produced_);
      return std::move(pieces_.front());
    }
    std::string output(produced_, '\0');
    std::size_t at = 0;
    for (std::string& piece : pieces_) {
      const std::size_t used = std::min(piece.size(), produced_ - at);
      std::memcpy(output.data() + at, piece.data(), used);
      at += used;
      piece = std::string();
    }
    return output;
  }

 private:
  // Large enough that joining costs little next to inflating, small enough that the unused end
  // of the last piece stays small next to the output.
  static constexpr std::size_t maxPiece = std::size_t{16} << 20;

  void addPiece(std::size_t bytes) {
    pieces_.emplace_back(bytes, '\0');
    allocated_ += bytes;
    usedInLast_ = 0;
  }

  std::vector<std::string> pieces_;
  std::size_t cap_;
  std::size_t allocated_ = 0;
  std::size_t usedInLast_ = 0;
  std::size_t produced_ = 0;
};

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
  if (input.empty()) return {};

  InflateStream holder(windowBits);
  z_stream& stream = holder.get();
  const auto* next = reinterpret_cast<const Bytef*>(input.data());
  std::size_t inputLeft = input.size();

  // One byte past the bound is room to notice that the stream wants more. The first piece starts
  // near a typical ratio, so a small bound or a small stream never reserves much.
  const std::size_t hardCap =
      maxOutput == std::numeric_limits<std::size_t>::max() ? maxOutput : maxOutput + 1;
  const std::size_t estimate =
      input.size() > hardCap / 4 ? hardCap : std::max<std::size_t>(input.size() * 4, 4096);
  OutputPieces output(std::min(estimate, hardCap), hardCap);

  for (;;) {
    const std::span<char> room = output.room();
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(std::min(inputLeft, maxChunk));
    stream.next_out = reinterpret_cast<Bytef*>(room.data());
    stream.avail_out = static_cast<uInt>(std::min(room.size(), maxChunk));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;

    const int status = inflate(&stream, Z_NO_FLUSH);

    const std::size_t consumed = inBefore - stream.avail_in;
    next += consumed;
    inputLeft -= consumed;
    output.commit(outBefore - stream.avail_out);
    if (output.size() > maxOutput) throw LimitError(tooLargeKey);

    if (status == Z_STREAM_END) {
      if (inputLeft == 0) break;
      // A further gzip member continues the output; anything else after the end is damage.
      if (isGzipWindow(windowBits) && inputLeft >= 2 && next[0] == 0x1f && next[1] == 0x8b) {
        if (inflateReset(&stream) != Z_OK) throw Error(corruptKey);
        continue;
      }
      throw Error(corruptKey);
    }
    if (status == Z_BUF_ERROR) {
      // No progress possible: either the input ran out before the end marker, or the output is
      // full (a new piece comes with the next room()).
      if (inputLeft == 0 && stream.avail_out > 0) throw Error(corruptKey);
      if (consumed == 0 && stream.avail_out > 0) throw Error(corruptKey);
      continue;
    }
    if (status != Z_OK) throw Error(corruptKey);
    if (inputLeft == 0 && stream.avail_out > 0 && consumed == 0 && outBefore == stream.avail_out) {
      throw Error(corruptKey);
    }
  }
  return std::move(output).joined();
}

std::string deflateData(std::string_view input, CompressionFormat format, int level) {
  if (level < -1 || level > 9) throw Error(startKey);
  DeflateStream holder(level, windowBitsFor(format));
  z_stream& stream = holder.get();
  std::string output;
  output.resize(deflateBound(&stream, static_cast<uLong>(std::min(input.size(), maxChunk))) + 64);
  const auto* next = reinterpret_cast<const Bytef*>(input.data());
  std::size_t inputLeft = input.size();
  std::size_t produced = 0;
  for (;;) {
    if (produced == output.size()) output.resize(output.size() * 2);
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(std::min(inputLeft, maxChunk));
    stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min(output.size() - produced, maxChunk));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    const bool last = inputLeft == stream.avail_in;
    const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    const std::size_t consumed = inBefore - stream.avail_in;
    next += consumed;
    inputLeft -= consumed;
    produced += outBefore - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) throw Error(failedKey);
  }
  output.resize(produced);
  return output;
}

}  // namespace tessaria
