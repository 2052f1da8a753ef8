#include "importers/scene/import_texture_decoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "importers/scene/image_downscale.hpp"
#include "importers/scene/import_colors.hpp"
#include "platform/image.hpp"

namespace tessaria {
namespace {

// What a file's header says about its first image, read without decoding.
struct ImageHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Bits per sample, when the header gives it.
  std::int64_t depth = 0;
  bool jpeg = false;
};

std::uint32_t bigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::uint32_t littleEndian(std::span<const std::uint8_t> b, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | b[at + static_cast<std::size_t>(i)];
  return value;
}

std::optional<ImageHeader> pngHeader(std::span<const std::uint8_t> b) {
  if (b.size() < 33 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return ImageHeader{bigEndian32(b, 16), bigEndian32(b, 20), b[24], false};
}

std::optional<ImageHeader> jpegHeader(std::span<const std::uint8_t> b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size() || length < 7) return std::nullopt;
      return ImageHeader{(std::int64_t{b[at + 7]} << 8) | b[at + 8],
                         (std::int64_t{b[at + 5]} << 8) | b[at + 6], b[at + 4], true};
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> webpHeader(std::span<const std::uint8_t> b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk(reinterpret_cast<const char*>(b.data()) + 12, 4);
  if (chunk == "VP8 ") {
    return ImageHeader{littleEndian(b, 26, 2) & 0x3FFF, littleEndian(b, 28, 2) & 0x3FFF, 8, false};
  }
  if (chunk == "VP8L") {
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

// The decoded image at (at most) `side` pixels on its longer side, premultiplied; none when the
// bytes do not decode.
std::optional<Image> decodeScaled(std::span<const std::uint8_t> bytes, std::int64_t pixelLimit,
                                  std::int64_t targetWidth, std::int64_t targetHeight) {
  ImageLimits limits;
  limits.maxPixels = pixelLimit;
  Image image;
  try {
    image = decodeImage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        limits);
  } catch (const LimitError&) {
    throw ImportTextureDecoder::Limit();
  } catch (const Error&) {
    return std::nullopt;
  }
  if (image.empty()) return std::nullopt;
  if (image.width > targetWidth || image.height > targetHeight) {
    image.pixels = downscaleRGBA(image.pixels, image.width, image.height,
                                 static_cast<std::int32_t>(targetWidth),
                                 static_cast<std::int32_t>(targetHeight));
    image.width = static_cast<std::int32_t>(targetWidth);
    image.height = static_cast<std::int32_t>(targetHeight);
  }
  return image;
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
                 std::size_t length) {
  const auto length32 = static_cast<std::uint32_t>(length);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(length32 >> shift));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + length);
  const uLong crc =
      ::crc32(::crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(4 + length));
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

}  // namespace

void unpremultiplyRGBA(std::span<std::uint8_t> rgba) noexcept {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 0) continue;
    for (int k = 0; k < 3; ++k) {
      rgba[i + k] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + k] * 255u + a / 2) / a));
    }
  }
}

void ImportTextureDecoder::reserve(std::int64_t bytes) {
  if (reserveOutput_) reserveOutput_(bytes);
}

std::optional<GLBLoader::TextureImage> ImportTextureDecoder::decode(
    std::span<const std::uint8_t> bytes, ColorMode mode) {
  const auto n = static_cast<std::int64_t>(bytes.size());
  if (n > maxEncodedBytes || remainingSourceBytes_ < n) throw Limit();
  remainingSourceBytes_ -= n;
  const std::optional<ImageHeader> header = readHeader(bytes);
  if (!header) return std::nullopt;
  if (remainingImages_ < 1) throw Limit();
  --remainingImages_;
  const std::int64_t w = header->width;
  const std::int64_t h = header->height;
  if (w < 1 || h < 1) return std::nullopt;
  const std::int64_t pixelLimit = header->jpeg ? 64LL * 1024 * 1024 : 16LL * 1024 * 1024;
  if (w > 16384 || h > 16384 || w > pixelLimit / h) throw Limit();
  if (header->depth > 16) throw Limit();
  const std::int64_t m = std::max(w, h);
  const std::int64_t s = std::min<std::int64_t>(m, maxSide);
  const std::int64_t plannedWidth = (w * s + m - 1) / m;
  const std::int64_t plannedHeight = (h * s + m - 1) / m;
  const std::int64_t planned = plannedWidth * plannedHeight;
  if (remainingRGBABytes_ / 4 < planned) throw Limit();
  reserve(4 * planned);
  // The thumbnail keeps the aspect ratio, rounded to the nearest pixel, within the planned size.
  const std::int64_t targetWidth = std::max<std::int64_t>(1, (w * s + m / 2) / m);
  const std::int64_t targetHeight = std::max<std::int64_t>(1, (h * s + m / 2) / m);
  std::optional<Image> image = decodeScaled(bytes, pixelLimit, targetWidth, targetHeight);
  if (!image) return std::nullopt;
  const std::int64_t outWidth = image->width;
  const std::int64_t outHeight = image->height;
  if (outWidth > s || outHeight > s || outWidth * outHeight > planned) throw Limit();
  remainingRGBABytes_ -= 4 * outWidth * outHeight;
  std::vector<std::uint8_t> rgba = std::move(image->pixels);
  if (mode == ColorMode::premultiplied)
    return rgbaImageStatistics(outWidth, outHeight, std::move(rgba));

  unpremultiplyRGBA(rgba);
  const bool transparent = std::none_of(
      rgba.begin(), rgba.end(),
      [i = std::size_t{0}](std::uint8_t byte) mutable { return (i++ & 3) == 3 && byte != 0; });
  if (transparent) {
    // The colours of a fully transparent texture come from an opaque copy of its PNG data.
    if (const auto copy = scanPNGChunks(bytes, w, h)) {
      if (remainingRGBABytes_ < 4 * outWidth * outHeight) throw Limit();
      reserve(4 * outWidth * outHeight);
      remainingRGBABytes_ -= 4 * outWidth * outHeight;
      const std::optional<Image> opaque = decodeScaled(*copy, pixelLimit, outWidth, outHeight);
      if (opaque && opaque->width == outWidth && opaque->height == outHeight) {
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
          std::copy_n(opaque->pixels.begin() + static_cast<std::ptrdiff_t>(i), 3,
                      rgba.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
  }
  if (mode == ColorMode::straightOpaque) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  return rgbaImageStatistics(outWidth, outHeight, std::move(rgba));
}

std::optional<std::vector<std::uint8_t>> ImportTextureDecoder::scanPNGChunks(
    std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height) {
  static constexpr std::array<std::uint8_t, 8> signature{0x89, 0x50, 0x4E, 0x47,
                                                         0x0D, 0x0A, 0x1A, 0x0A};
  const std::size_t size = bytes.size();
  if (size < 33 || size > static_cast<std::size_t>(maxEncodedBytes)) return std::nullopt;
  if (!std::equal(signature.begin(), signature.end(), bytes.begin())) return std::nullopt;
  if (bigEndian32(bytes, 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  if (bigEndian32(bytes, 16) != width || bigEndian32(bytes, 20) != height) return std::nullopt;
  const std::uint8_t* ihdr = bytes.data() + 16;
  if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) return std::nullopt;
  const int depth = ihdr[8];
  const int colorType = ihdr[9];
  if ((depth != 8 && depth != 16) || (colorType != 6 && colorType != 4)) return std::nullopt;
  const std::int64_t samples = colorType == 6 ? 4 : 2;
  const std::int64_t sampleBytes = depth / 8;
  const std::int64_t rowBytes = width * samples * sampleBytes;
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::int64_t rowBound = height > 67108864 ? 0 : 67108864 / height;
  if (rowBytes >= rowBound) return std::nullopt;
  const std::int64_t stride = rowBytes + 1;

  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> kept;
  bool ended = false;
  std::size_t o = 33;
  while (o + 12 <= size) {
    const std::uint32_t length = bigEndian32(bytes, o);
    if (length > size - o - 12) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(bytes.data()) + o + 4, 4);
    const std::uint8_t* data = bytes.data() + o + 8;
    if (type == "IDAT") {
      if (compressed.size() + length > static_cast<std::size_t>(maxEncodedBytes))
        return std::nullopt;
      compressed.insert(compressed.end(), data, data + length);
    } else if (type == "IEND") {
      if (length != 0) return std::nullopt;
      ended = true;
      break;
    } else if (type == "acTL" || type == "fcTL" || type == "fdAT" || type == "IHDR") {
      return std::nullopt;
    } else if (type == "cHRM" || type == "gAMA" || type == "iCCP" || type == "sRGB" ||
               type == "cICP") {
      kept.insert(kept.end(), bytes.data() + o, bytes.data() + o + 12 + length);
    }
    o += 12 + std::size_t{length};
  }
  if (!ended || compressed.empty()) return std::nullopt;

  std::vector<std::uint8_t> raw(static_cast<std::size_t>(stride * height));
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = compressed.data();
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = raw.data();
  stream.avail_out = static_cast<uInt>(raw.size());
  const int status = inflate(&stream, Z_FINISH);
  const bool complete = status == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return std::nullopt;

  const std::int64_t keptPerPixel = (samples - 1) * sampleBytes;
  std::vector<std::uint8_t> filtered;
  filtered.reserve(static_cast<std::size_t>((width * keptPerPixel + 1) * height));
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = raw.data() + y * stride;
    if (row[0] > 4) return std::nullopt;
    filtered.push_back(row[0]);
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = row + 1 + x * samples * sampleBytes;
      filtered.insert(filtered.end(), pixel, pixel + keptPerPixel);
    }
  }
  uLongf deflatedSize = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<std::uint8_t> deflated(deflatedSize);
  if (compress2(deflated.data(), &deflatedSize, filtered.data(),
                static_cast<uLong>(filtered.size()), 1) != Z_OK) {
    return std::nullopt;
  }
  deflated.resize(deflatedSize);

  std::vector<std::uint8_t> out(signature.begin(), signature.end());
  std::array<std::uint8_t, 13> header;
  std::copy_n(ihdr, 13, header.begin());
  header[9] = colorType == 6 ? 2 : 0;
  appendChunk(out, "IHDR", header.data(), header.size());
  out.insert(out.end(), kept.begin(), kept.end());
  appendChunk(out, "IDAT", deflated.data(), deflated.size());
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tessaria
