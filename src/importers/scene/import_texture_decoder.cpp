/*
 * Turns one encoded image into an RGBA texture. The size is read from the header bytes first and
 * tested against fixed limits and what is left of the budgets; only then are the pixels decoded
 * and, when larger than planned, shrunk. The budgets are charged at different points: source bytes
 * before the header is parsed, an image once a header is found, RGBA bytes after a successful
 * decode. A call that returns none or throws can therefore still have used up part of a budget.
 */
#include "importers/scene/import_texture_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "importers/scene/image_downscale.hpp"
#include "importers/scene/import_colors.hpp"
#include "platform/image.hpp"

namespace Tessaria {
namespace {

// What a file's header says about its first image, read without decoding.
struct ImageHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Bits per sample, when the header gives it.
  std::int64_t depth = 0;
  // Set by jpegHeader alone; it selects the larger pixel limit in decode.
  bool jpeg = false;
};

// Does no bounds check: the caller must make sure that four bytes exist from `at`.
std::uint32_t bigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Folds the bytes from last to first, so 0x34 0x12 with a count of 2 gives 0x1234. A count above 4
// would lose the high bytes.
std::uint32_t littleEndian(std::span<const std::uint8_t> b, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | b[at + static_cast<std::size_t>(i)];
  return value;
}

std::optional<ImageHeader> pngHeader(std::span<const std::uint8_t> b) {
  // The 8-byte signature and the whole 25-byte IHDR chunk make 33 bytes, which covers the reads up
  // to offset 24.
  if (b.size() < 33 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return ImageHeader{bigEndian32(b, 16), bigEndian32(b, 20), b[24], false};
}

// Walks the segments after the two-byte start marker until a frame header gives the size.
std::optional<ImageHeader> jpegHeader(std::span<const std::uint8_t> b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    // Extra 0xFF bytes may pad a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone; reading a length after them would misplace the walk.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
    // C4, C8 and CC lie in the frame range but do not start a frame.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size() || length < 7) return std::nullopt;
      // A frame stores height before width, hence the swapped offsets.
      return ImageHeader{(std::int64_t{b[at + 7]} << 8) | b[at + 8],
                         (std::int64_t{b[at + 5]} << 8) | b[at + 6], b[at + 4], true};
    }
    // The image ended or its scan data began with no frame seen, or the length is too short to
    // count its own two bytes.
    if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;
    // The length includes its own two bytes but not the marker: a length of 16 moves 18 bytes on.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> webpHeader(std::span<const std::uint8_t> b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk(reinterpret_cast<const char*>(b.data()) + 12, 4);
  if (chunk == "VP8 ") {
    // The low 14 bits hold the size; the top two are a scaling hint and are masked off.
    return ImageHeader{littleEndian(b, 26, 2) & 0x3FFF, littleEndian(b, 28, 2) & 0x3FFF, 8, false};
  }
  if (chunk == "VP8L") {
    // Width and height are packed as 14-bit values, each stored minus one, so a stored 0 means 1
    // pixel.
    const std::uint32_t bits = littleEndian(b, 21, 4);
    return ImageHeader{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, 8, false};
  }
  if (chunk == "VP8X") {
    return ImageHeader{littleEndian(b, 24, 3) + std::int64_t{1},
                       littleEndian(b, 27, 3) + std::int64_t{1}, 8, false};
  }
  return std::nullopt;
}

std::optional<ImageHeader> readHeader(std::span<const std::uint8_t> bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The png default only gives the switch a value; the test after it separates real PNGs from
  // unknown bytes.
  switch (detectImageFormat(view).value_or(ImageFormat::png)) {
    case ImageFormat::jpeg:
      return jpegHeader(bytes);
    case ImageFormat::webp:
      return webpHeader(bytes);
    case ImageFormat::png:
      break;
  }
  if (!detectImageFormat(view)) return std::nullopt;
  return pngHeader(bytes);
}

// The decoded image at (at most) `side` pixels on its longer side, in the asked colour form; none
// when the bytes do not decode.
std::optional<Image> decodeScaled(std::span<const std::uint8_t> bytes, std::int64_t pixelLimit,
                                  std::int64_t targetWidth, std::int64_t targetHeight,
                                  ImageAlpha alpha) {
  ImageLimits limits;
  limits.maxPixels = pixelLimit;
  Image image;
  try {
    image = decodeImage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        limits, alpha);
  } catch (const LimitError&) {
    // Rethrown as Limit so a pixel limit hit while decoding looks the same to callers as a budget
    // refusal.
    throw ImportTextureDecoder::Limit();
  } catch (const Error&) {
    return std::nullopt;
  }
  if (image.empty()) return std::nullopt;
  if (image.width > targetWidth || image.height > targetHeight) {
    // The old width and height describe the source pixels, so they are replaced only after this
    // call.
    image.pixels = downscaleRGBA(
        image.pixels, image.width, image.height, static_cast<std::int32_t>(targetWidth),
        static_cast<std::int32_t>(targetHeight),
        alpha == ImageAlpha::straight ? DownscaleAlpha::straight : DownscaleAlpha::premultiplied);
    image.width = static_cast<std::int32_t>(targetWidth);
    image.height = static_cast<std::int32_t>(targetHeight);
  }
  return image;
}

}  // namespace

void ImportTextureDecoder::reserve(std::int64_t bytes) {
  if (reserveOutput_) reserveOutput_(bytes);
}

std::optional<GLBLoader::TextureImage> ImportTextureDecoder::decode(
    std::span<const std::uint8_t> bytes, ColorMode mode) {
  const auto n = static_cast<std::int64_t>(bytes.size());
  if (n > maxEncodedBytes || remainingSourceBytes_ < n) throw Limit();
  // Charged before parsing, so bytes that turn out to be no image count too.
  remainingSourceBytes_ -= n;
  const std::optional<ImageHeader> header = readHeader(bytes);
  if (!header) return std::nullopt;
  if (remainingImages_ < 1) throw Limit();
  --remainingImages_;
  const std::int64_t w = header->width;
  const std::int64_t h = header->height;
  if (w < 1 || h < 1) return std::nullopt;
  const std::int64_t pixelLimit = header->jpeg ? 64LL * 1024 * 1024 : 16LL * 1024 * 1024;
  // Dividing by h needs the check above that it is at least 1. For a 4097 × 4096 PNG the quotient
  // is 4096, so it is refused.
  if (w > 16384 || h > 16384 || w > pixelLimit / h) throw Limit();
  if (header->depth > 16) throw Limit();
  const std::int64_t m = std::max(w, h);
  const std::int64_t s = std::min<std::int64_t>(m, maxSide);
  // Rounds up, so the plan is never below the rounded target: 4000 × 1000 gives 2048 × 512, or
  // 4,194,304 bytes.
  const std::int64_t plannedWidth = (w * s + m - 1) / m;
  const std::int64_t plannedHeight = (h * s + m - 1) / m;
  const std::int64_t planned = plannedWidth * plannedHeight;
  if (remainingRGBABytes_ / 4 < planned) throw Limit();
  reserve(4 * planned);
  // The thumbnail keeps the aspect ratio, rounded to the nearest pixel, within the planned size.
  const std::int64_t targetWidth = std::max<std::int64_t>(1, (w * s + m / 2) / m);
  // Without the floor of 1, a 16384 × 1 image would round to height 0.
  const std::int64_t targetHeight = std::max<std::int64_t>(1, (h * s + m / 2) / m);
  // Straight colours are decoded as stored, so a texel keeps its colour at every alpha (a
  // premultiplied detour would round low-alpha colours away).
  std::optional<Image> image = decodeScaled(
      bytes, pixelLimit, targetWidth, targetHeight,
      mode == ColorMode::premultiplied ? ImageAlpha::premultiplied : ImageAlpha::straight);
  if (!image) return std::nullopt;
  const std::int64_t outWidth = image->width;
  const std::int64_t outHeight = image->height;
  // Keeps the result within the size that was reserved, so the subtraction below cannot make the
  // budget negative.
  if (outWidth > s || outHeight > s || outWidth * outHeight > planned) throw Limit();
  remainingRGBABytes_ -= 4 * outWidth * outHeight;
  std::vector<std::uint8_t> rgba = std::move(image->pixels);

  // Done after shrinking, so the file's own alpha still weighs the colours of a thumbnail.
  if (mode == ColorMode::straightOpaque) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  return rgbaImageStatistics(outWidth, outHeight, std::move(rgba));
}

}  // namespace Tessaria
