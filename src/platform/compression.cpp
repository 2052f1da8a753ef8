#include "platform/compression.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {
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

// One byte past the bound is room to notice that a stream wants more.
std::size_t withRoomToNotice(std::size_t maxOutput) noexcept {
  return maxOutput == std::numeric_limits<std::size_t>::max() ? maxOutput : maxOutput + 1;
}

// zlib's streaming inflate, for the window bits the whole-buffer path leaves: windows below
// 32 KiB (their streams may not reach further back, which libdeflate would accept), zero (the zlib
// header's window) and those zlib refuses.
// `streamBytes` is the input the stream took.
std::string inflateStreaming(std::string_view input, int windowBits, std::size_t maxOutput,
                             std::size_t& streamBytes) {
  InflateStream holder(windowBits);
  z_stream& stream = holder.get();
  const auto* next = reinterpret_cast<const Bytef*>(input.data());
  std::size_t inputLeft = input.size();

  // The first piece starts near a typical ratio, so a small bound or a small stream never
  // reserves much.
  const std::size_t hardCap = withRoomToNotice(maxOutput);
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

    // The first stream (or gzip member) is the data; what follows it is not read.
    if (status == Z_STREAM_END) break;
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
  streamBytes = input.size() - inputLeft;
  return std::move(output).joined();
}

// The whole-buffer path: libdeflate inflates about twice as fast as zlib, but only into a buffer
// that holds the whole output. A stream is inflated into a buffer that likely holds it, and again
// into one twice as large when it does not fit (the bound's size at most); the output is then
// copied out at its exact size. Each thread keeps its decompressor and a buffer of keptBytes for
// streams that likely fit it, so that the many small streams of a world read (chunks, table
// blocks) neither allocate nor fault in pages anew.
constexpr std::size_t keptBytes = std::size_t{1} << 20;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const noexcept {
    libdeflate_free_decompressor(decompressor);
  }
};

struct InflateScratch {
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor{
      libdeflate_alloc_decompressor()};
  std::unique_ptr<char[]> kept;  // keptBytes, made at the first stream
};

InflateScratch& threadScratch() {
  thread_local InflateScratch scratch;
  if (!scratch.decompressor) {
    scratch.decompressor.reset(libdeflate_alloc_decompressor());
    if (!scratch.decompressor) throw std::bad_alloc();
  }
  return scratch;
}

enum class Framing { raw, zlib, gzip };

bool startsGzipMember(std::string_view input) noexcept {
  return input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0x1f &&
         static_cast<unsigned char>(input[1]) == 0x8b;
}

std::optional<Framing> wholeBufferFraming(std::string_view input, int windowBits) noexcept {
  switch (windowBits) {
    case -15: return Framing::raw;
    case 15: return Framing::zlib;
    case 31: return Framing::gzip;
    case 47: return startsGzipMember(input) ? Framing::gzip : Framing::zlib;
    default: return std::nullopt;
  }
}

// The output size to expect of a stream: a gzip member's stored size (its last four bytes, exact
// for a single member) where deflate could make that much of the input, else eight times the
// input.
std::size_t expectedSize(std::string_view input, Framing framing) noexcept {
  if (framing == Framing::gzip && input.size() >= 18) {
    const auto* tail = reinterpret_cast<const unsigned char*>(input.data() + input.size() - 4);
    const std::size_t stored = std::size_t{tail[0]} | std::size_t{tail[1]} << 8 |
                               std::size_t{tail[2]} << 16 | std::size_t{tail[3]} << 24;
    // A deflate stream makes at most 258 bytes of every quarter byte it holds.
    if (stored > 0 && stored / 1032 <= input.size()) return stored;
  }
  return input.size() > std::numeric_limits<std::size_t>::max() / 8 ? input.size()
                                                                      : input.size() * 8;
}

// Inflates the one stream (or gzip member) at the start of `input` into a string of at most `cap`
// bytes; `consumed` is the input it took. Throws LimitError when the output would pass `cap`.
std::string inflateOneStream(InflateScratch& scratch, std::string_view input, Framing framing,
                             std::size_t cap, std::size_t& consumed) {
  std::size_t made = 0;
  const auto attempt = [&](char* buffer, std::size_t size) {
    libdeflate_decompressor* decompressor = scratch.decompressor.get();
    switch (framing) {
      case Framing::raw:
        return libdeflate_deflate_decompress_ex(decompressor, input.data(), input.size(), buffer,
                                                size, &consumed, &made);
      case Framing::zlib:
        return libdeflate_zlib_decompress_ex(decompressor, input.data(), input.size(), buffer,
                                             size, &consumed, &made);
      case Framing::gzip:
        return libdeflate_gzip_decompress_ex(decompressor, input.data(), input.size(), buffer,
                                             size, &consumed, &made);
    }
    return LIBDEFLATE_BAD_DATA;
  };
  const std::size_t expected = expectedSize(input, framing);
  std::size_t size = 0;
  if (expected <= keptBytes) {
    // The kept buffer's pages past the output are never touched, so it is taken whole, up to the
    // cap: a stream runs into the cap before any damage that lies beyond it, as zlib's would.
    if (!scratch.kept) scratch.kept.reset(new char[keptBytes]);
    const std::size_t room = std::min(keptBytes, cap);
    const libdeflate_result result = attempt(scratch.kept.get(), room);
    if (result == LIBDEFLATE_SUCCESS) return std::string(scratch.kept.get(), made);
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) throw Error(corruptKey);
    if (room >= cap) throw LimitError(tooLargeKey);
    size = std::min(cap, 2 * keptBytes);
  } else {
    // Twice the expected size: only the pages the output fills are touched.
    size = expected > cap / 2 ? cap : 2 * expected;
  }
  std::unique_ptr<char[]> buffer;
  for (;;) {
    buffer.reset();
    buffer.reset(new char[size]);
    const libdeflate_result result = attempt(buffer.get(), size);
    if (result == LIBDEFLATE_SUCCESS) return std::string(buffer.get(), made);
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) throw Error(corruptKey);
    if (size >= cap) throw LimitError(tooLargeKey);
    size = size > cap / 2 ? cap : size * 2;
  }
}

// The first stream of a non-empty input; `streamBytes` is the input it took.
std::string inflateFirstStream(std::string_view input, int windowBits, std::size_t maxOutput,
                               std::size_t& streamBytes) {
  const std::size_t hardCap = withRoomToNotice(maxOutput);
  if (const std::optional<Framing> framing = wholeBufferFraming(input, windowBits)) {
    try {
      std::string output = inflateOneStream(threadScratch(), input, *framing, hardCap, streamBytes);
      if (output.size() > maxOutput) throw LimitError(tooLargeKey);
      return output;
    } catch (const LimitError&) {
      // libdeflate reads a cut stream on as if zeros followed, so a stream that runs into the
      // bound may be damaged short of it: zlib's inflate tells which (and keeps the bound).
    }
  }
  return inflateStreaming(input, windowBits, maxOutput, streamBytes);
}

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
  std::size_t streamBytes = 0;
  return inflateFirstStream(input, windowBits, maxOutput, streamBytes);
}

std::string inflateWholeInput(std::string_view input, CompressionFormat format,
                              std::size_t maxOutput) {
  if (input.empty()) return {};
  std::size_t streamBytes = 0;
  std::string output = inflateFirstStream(input, windowBitsFor(format), maxOutput, streamBytes);
  if (streamBytes != input.size()) throw Error(corruptKey);
  return output;
}

bool inflateExactly(std::string_view input, CompressionFormat format,
                    std::span<std::uint8_t> output) {
  libdeflate_decompressor* decompressor = threadScratch().decompressor.get();
  std::size_t consumed = 0, made = 0;
  libdeflate_result result = LIBDEFLATE_BAD_DATA;
  switch (format) {
    case CompressionFormat::raw:
      return false;
    case CompressionFormat::zlib:
      result = libdeflate_zlib_decompress_ex(decompressor, input.data(), input.size(),
                                             output.data(), output.size(), &consumed, &made);
      break;
    case CompressionFormat::gzip:
      result = libdeflate_gzip_decompress_ex(decompressor, input.data(), input.size(),
                                             output.data(), output.size(), &consumed, &made);
      break;
  }
  return result == LIBDEFLATE_SUCCESS && consumed == input.size() && made == output.size();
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

}  // namespace Tessaria
