#include "platform/image.hpp"

// libjpeg's headers need size_t and FILE declared before them.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <libdeflate.h>
#include <png.h>
#include <webp/decode.h>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/compression.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"

namespace Tessaria {
namespace {

[[noreturn]] void throwDecodeError() { throw Error("error.image.decode"); }
[[noreturn]] void throwEncodeError() { throw Error("error.image.encode"); }
[[noreturn]] void throwTooLarge(std::int64_t width, std::int64_t height) {
  throw LimitError("error.image.tooLarge", {width, height});
}

// Whether a positive declared size lies within the budget.
bool withinBudget(std::int64_t width, std::int64_t height, const ImageLimits& limits) noexcept {
  return width <= INT32_MAX && height <= INT32_MAX && width <= limits.maxPixels / height;
}

// Checks a declared size against the budget before anything is allocated for it.
void checkDeclaredSize(std::int64_t width, std::int64_t height, const ImageLimits& limits) {
  if (width <= 0 || height <= 0) throwDecodeError();
  if (!withinBudget(width, height, limits)) throwTooLarge(width, height);
}

std::vector<std::uint8_t> pixelBuffer(std::int32_t width, std::int32_t height) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height) * 4);
}

void premultiply(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned alpha = pixels[i + 3];
    if (alpha == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * alpha + 127) / 255);
    }
  }
}

std::vector<std::uint8_t> unpremultiplied(const Image& image) {
  std::vector<std::uint8_t> pixels = image.pixels;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned alpha = pixels[i + 3];
    if (alpha == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      pixels[i + c] = alpha == 0 ? 0
                                 : static_cast<std::uint8_t>(
                                       std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
  }
  return pixels;
}

void checkEncodable(const Image& image) {
  if (image.empty() || image.pixels.size() != static_cast<std::size_t>(image.width) *
                                                  static_cast<std::size_t>(image.height) * 4) {
    throwEncodeError();
  }
}

// ---- PNG. libpng reports errors by a jump back into the function that called setjmp; that
// function holds only plain locals, so no destructor is ever skipped. No gamma or colour-space
// conversion is applied: the stored values are the pixels, as for the other formats.

std::uint32_t readBigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

struct PNGSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
  if (length > source->size - source->offset) png_error(png, "truncated");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The longest chunk libpng is let read (it refuses longer ones).
constexpr std::size_t maxPNGChunkBytes = std::size_t{8} << 20;
void pngWarning(png_structp, png_const_charp) {}

enum class DecodeStatus { ok, failed, tooLarge };

// An image as a format decoder made it, whether the decoder made every pixel opaque (its colours
// are then premultiplied already), and the pixels' sums when it took them on the way.
struct Decoded {
  Image image;
  bool opaque = false;
  std::optional<ImageSums> sums;
};

DecodeStatus decodePNGInto(std::string_view bytes, std::int64_t maxPixels, Image& image,
                           bool& opaque) {
  PNGSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return DecodeStatus::failed;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeStatus::failed;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeStatus::failed;
  }
  png_set_read_fn(png, &source, pngRead);
  // Ancillary chunks (text, colour profiles) are held to a few megabytes.
  png_set_chunk_malloc_max(png, maxPNGChunkBytes);
  // That limit is only a warning on read, after which libpng allocates the declared length of a
  // text or similar chunk (up to 2 GiB from a file of a few bytes). The decode uses none of the
  // ancillary chunks but the transparency, so they are skipped unread instead (libpng's list for
  // a negative count keeps IHDR, PLTE, tRNS, IDAT and IEND).
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  opaque = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0 &&
           png_get_valid(png, info, PNG_INFO_tRNS) == 0;
  image.width = static_cast<std::int32_t>(png_get_image_width(png, info));
  image.height = static_cast<std::int32_t>(png_get_image_height(png, info));
  if (image.width <= 0 || image.height <= 0 || image.width > maxPixels / image.height) {
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeStatus::tooLarge;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  if (png_get_rowbytes(png, info) != stride) {
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeStatus::failed;
  }
  try {
    image.pixels = pixelBuffer(image.width, image.height);
  } catch (...) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  // Interlaced images are read pass by pass into the same rows.
  for (int pass = 0; pass < passes; ++pass) {
    for (std::int32_t y = 0; y < image.height; ++y) {
      png_read_row(png, image.pixels.data() + static_cast<std::size_t>(y) * stride, nullptr);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return DecodeStatus::ok;
}

// The common PNG without libpng: 8 bits per channel, grey, grey and alpha, RGB or RGBA, not
// interlaced, without a palette or a transparent colour, every chunk whole with its CRC right,
// the image data one stream that ends with the last row, then IEND, the chunks' names letters and
// their lengths and the image's size within libpng's limits. Its data is inflated in one
// call of the fast inflate (libpng inflates row by row through zlib, at about half the speed:
// 0.8 against 1.8 ms for a 512 x 512 texture) and unfiltered here, in the image's own pixels. For
// any other file, and any file this finds fault with, it gives nothing, and libpng decodes or
// refuses the file as before. The caller has held the declared size to the pixel budget.

std::uint8_t paethPredictor(int left, int up, int upLeft) noexcept {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
            toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes a scanline's filter in place; `previous` is the row above, already unfiltered (null for
// the first row). False for an unknown filter.
bool unfilterRow(int filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                 std::size_t step) noexcept {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t i = step; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
      return true;
    case 2:
      if (previous == nullptr) return true;
      for (std::size_t i = 0; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < length; ++i) {
        const unsigned left = i >= step ? row[i - step] : 0, up = previous ? previous[i] : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + (left + up) / 2);
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= step ? row[i - step] : 0, up = previous ? previous[i] : 0,
                  upLeft = previous && i >= step ? previous[i - step] : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + paethPredictor(left, up, upLeft));
      }
      return true;
    default:
      return false;
  }
}

// The four bytes r, g, b, a as one word whose bytes lie in that order in memory.
constexpr std::uint32_t rgbaWord(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                 std::uint32_t a) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return r | g << 8 | b << 16 | a << 24;
  } else {
    return a | b << 8 | g << 16 | r << 24;
  }
}

// Spreads the RGB pixels [0, end) of an unfiltered row `in` out to four bytes a pixel at `out`,
// from the last pixel back, adding their channels to the sums.
inline void spreadRGBPixels(const std::uint8_t* in, std::uint8_t* out, std::uint32_t end,
                            ImageSums& sums) noexcept {
  std::uint64_t r = 0, g = 0, b = 0;
  for (std::uint32_t x = end; x-- > 0;) {
    const std::uint8_t* sample = in + std::size_t{x} * 3;
    const std::uint8_t red = sample[0], green = sample[1], blue = sample[2];
    r += red;
    g += green;
    b += blue;
    const std::uint32_t pixel = rgbaWord(red, green, blue, 255);
    std::memcpy(out + std::size_t{x} * 4, &pixel, 4);
  }
  sums.channels[0] += r;
  sums.channels[1] += g;
  sums.channels[2] += b;
}

#if defined(__x86_64__)
// The same for whole RGB rows laid out as spreadNarrowRows has them, four pixels a step: a step
// reads 16 bytes from its first pixel on (the last 4 belong to the next pixels and are not used)
// and writes 16. Within a row the writes stay ahead of what is still to be read, as the pixels go
// from the last back; the pixels past the last whole step that keeps its read inside the row go
// one by one, first. A 512 x 512 texture decodes in 0.71 ms this way, against 1.03 ms one pixel
// at a time.
__attribute__((target("ssse3"))) void spreadRGBRowsSSSE3(std::uint8_t* room, std::uint32_t width,
                                                         std::uint32_t height,
                                                         ImageSums& sums) noexcept {
  const std::size_t rowBytes = std::size_t{width} * 3;
  const std::size_t outRow = std::size_t{width} * 4;
  const std::uint32_t stepsEnd = width >= 6 ? ((width - 6) / 4 + 1) * 4 : 0;
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(rgbaWord(0, 0, 0, 255)));
  const __m128i redBytes = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0);
  const __m128i greenBytes = _mm_slli_si128(redBytes, 1);
  const __m128i blueBytes = _mm_slli_si128(redBytes, 2);
  const __m128i zero = _mm_setzero_si128();
  __m128i r = zero, g = zero, b = zero;
  for (std::uint32_t y = height; y-- > 0;) {
    const std::uint8_t* in = room + std::size_t{y} * (rowBytes + 1) + 1;
    std::uint8_t* out = room + y * outRow;
    spreadRGBPixels(in + std::size_t{stepsEnd} * 3, out + std::size_t{stepsEnd} * 4,
                    width - stepsEnd, sums);
    for (std::uint32_t x = stepsEnd; x > 0;) {
      x -= 4;
      const __m128i pixels =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::size_t{x} * 3));
      r = _mm_add_epi64(r, _mm_sad_epu8(_mm_and_si128(pixels, redBytes), zero));
      g = _mm_add_epi64(g, _mm_sad_epu8(_mm_and_si128(pixels, greenBytes), zero));
      b = _mm_add_epi64(b, _mm_sad_epu8(_mm_and_si128(pixels, blueBytes), zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t{x} * 4),
                       _mm_or_si128(_mm_shuffle_epi8(pixels, spread), opaque));
    }
  }
  const auto total = [](__m128i lanes) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(lanes)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
  };
  sums.channels[0] += total(r);
  sums.channels[1] += total(g);
  sums.channels[2] += total(b);
}

bool hasSSSE3() noexcept {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Spreads unfiltered grey, grey and alpha or RGB rows (a filter byte before each) out to four bytes
// a pixel in place, from the last pixel back, so that no pixel is written before it was read. The
// opaque forms take their sums on the way (every alpha is 255); grey and alpha has none. Kept out
// of the decoder it serves: inlined there, GCC kept the loop's bytes on the stack, and a 512 x 512
// RGB texture decoded in 1.18 against 1.05 ms.
[[gnu::noinline]] std::optional<ImageSums> spreadNarrowRows(std::uint8_t* room, std::uint32_t width,
                                                            std::uint32_t height,
                                                            std::size_t channels) noexcept {
  const std::size_t rowBytes = std::size_t{width} * channels;
  const std::size_t outRow = std::size_t{width} * 4;
  ImageSums sums;
  std::uint32_t rowsLeft = height;
#if defined(__x86_64__)
  if (channels == 3 && hasSSSE3()) {
    spreadRGBRowsSSSE3(room, width, height, sums);
    rowsLeft = 0;
  }
#endif
  for (std::uint32_t y = rowsLeft; y-- > 0;) {
    const std::uint8_t* in = room + std::size_t{y} * (rowBytes + 1) + 1;
    std::uint8_t* out = room + y * outRow;
    if (channels == 3) {
      spreadRGBPixels(in, out, width, sums);
    } else if (channels == 1) {
      std::uint64_t grey = 0;
      for (std::uint32_t x = width; x-- > 0;) {
        const std::uint8_t value = in[x];
        grey += value;
        const std::uint32_t pixel = rgbaWord(value, value, value, 255);
        std::memcpy(out + std::size_t{x} * 4, &pixel, 4);
      }
      for (std::size_t c = 0; c < 3; ++c) sums.channels[c] += grey;
    } else {
      for (std::uint32_t x = width; x-- > 0;) {
        const std::uint8_t* sample = in + std::size_t{x} * 2;
        const std::uint32_t pixel = rgbaWord(sample[0], sample[0], sample[0], sample[1]);
        std::memcpy(out + std::size_t{x} * 4, &pixel, 4);
      }
    }
  }
  if (channels == 2) return std::nullopt;
  sums.channels[3] = std::uint64_t{255} * width * height;
  sums.maximumAlpha = 255;
  return sums;
}

// A plain PNG's size and form, and where its image data lie: a view into the file's bytes when
// it is one chunk (`dataAt`, `dataBytes`), else its chunks joined.
struct PlainPNG {
  std::uint32_t width = 0, height = 0;
  std::size_t channels = 0;
  std::size_t dataAt = 0, dataBytes = 0;
  std::string joined;

  // Grey and RGB images have no alpha to premultiply.
  bool opaque() const noexcept { return channels == 1 || channels == 3; }
  std::string_view dataIn(std::string_view bytes) const noexcept {
    return joined.empty() ? bytes.substr(dataAt, dataBytes) : std::string_view(joined);
  }
  // The pixels' room: RGBA's, or the scanlines' where they are longer (a row's filter byte).
  std::size_t roomBytes() const noexcept {
    const std::size_t rowBytes = std::size_t{width} * channels;
    return std::max(std::size_t{width} * height * 4, (rowBytes + 1) * height);
  }
};

std::optional<PlainPNG> plainPNGOf(std::string_view bytes) {
  constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  if (!bytes.starts_with(signature)) return std::nullopt;
  PlainPNG png;
  bool dataSeen = false, dataEnded = false, ended = false;
  for (std::size_t at = signature.size(); !ended;) {
    if (bytes.size() - at < 12) return std::nullopt;
    const std::uint32_t length = readBigEndian32(bytes, at);
    if (length > maxPNGChunkBytes || bytes.size() - at - 12 < length) return std::nullopt;
    const std::string_view type = bytes.substr(at + 4, 4), body = bytes.substr(at + 8, length);
    if (!std::all_of(type.begin(), type.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
      return std::nullopt;
    }
    const auto crc = static_cast<std::uint32_t>(
        libdeflate_crc32(0, bytes.data() + at + 4, std::size_t{length} + 4));
    if (crc != readBigEndian32(bytes, at + 8 + length)) return std::nullopt;
    const bool first = at == signature.size();
    at += std::size_t{length} + 12;
    if (first != (type == "IHDR")) return std::nullopt;
    if (type == "IHDR") {
      if (length != 13) return std::nullopt;
      png.width = readBigEndian32(body, 0);
      png.height = readBigEndian32(body, 4);
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(body[i]); };
      // Bit depth 8, no compression, filter or interlace method but the first.
      if (byte(8) != 8 || byte(10) != 0 || byte(11) != 0 || byte(12) != 0) return std::nullopt;
      switch (byte(9)) {
        case 0:
          png.channels = 1;
          break;
        case 2:
          png.channels = 3;
          break;
        case 4:
          png.channels = 2;
          break;
        case 6:
          png.channels = 4;
          break;
        default:
          return std::nullopt;
      }
    } else if (type == "IDAT") {
      if (dataEnded) return std::nullopt;
      dataSeen = true;
      if (!png.joined.empty() || (png.dataBytes != 0 && !body.empty())) {
        if (png.joined.empty()) png.joined = bytes.substr(png.dataAt, png.dataBytes);
        png.joined += body;
      } else if (!body.empty()) {
        png.dataAt = static_cast<std::size_t>(body.data() - bytes.data());
        png.dataBytes = body.size();
      }
    } else {
      dataEnded = dataSeen;
      if (type == "IEND") {
        ended = true;
      } else if ((static_cast<unsigned char>(type[0]) & 0x20) == 0 || type == "tRNS") {
        // Other critical chunks (a palette) and a transparent colour are libpng's.
        return std::nullopt;
      }
    }
  }
  if (png.width == 0 || png.height == 0 || png.width > PNG_USER_WIDTH_MAX ||
      png.height > PNG_USER_HEIGHT_MAX || png.dataBytes == 0) {
    return std::nullopt;
  }
  return png;
}

// Decodes the plain PNG into `image`, whose pixels have room for png.roomBytes() reserved (so
// that nothing is allocated here); false for data found faulty.
bool decodePlainPNGInto(const PlainPNG& png, std::string_view bytes, Image& image,
                        std::optional<ImageSums>& sums) {
  const std::uint32_t width = png.width, height = png.height;
  const std::size_t channels = png.channels;
  const std::size_t rowBytes = std::size_t{width} * channels;
  const std::size_t scanlineBytes = (rowBytes + 1) * height;
  // The scanlines are inflated into the pixels' own room (RGBA's a row's filter byte longer),
  // unfiltered there, then spread out to four bytes a pixel: RGBA rows move towards the front, the
  // narrower ones from the last pixel back, so that no pixel is written before it was read.
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  const std::size_t pixelBytes = std::size_t{width} * height * 4;
  if (image.pixels.capacity() < png.roomBytes()) return false;
  image.pixels.resize(png.roomBytes());
  std::uint8_t* const room = image.pixels.data();
  if (!inflateExactly(png.dataIn(bytes), CompressionFormat::zlib, {room, scanlineBytes})) {
    return false;
  }
  const std::uint8_t* previous = nullptr;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = room + std::size_t{y} * (rowBytes + 1);
    if (!unfilterRow(row[0], row + 1, previous, rowBytes, channels)) return false;
    previous = row + 1;
  }
  if (channels == 4) {
    const std::size_t outRow = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memmove(room + y * outRow, room + std::size_t{y} * (rowBytes + 1) + 1, rowBytes);
    }
    sums.reset();
  } else {
    sums = spreadNarrowRows(room, width, height, channels);
  }
  image.pixels.resize(pixelBytes);
  return true;
}

std::optional<Decoded> decodePlainPNG(std::string_view bytes) {
  const std::optional<PlainPNG> png = plainPNGOf(bytes);
  if (!png) return std::nullopt;
  Decoded decoded;
  decoded.image.pixels.reserve(png->roomBytes());
  if (!decodePlainPNGInto(*png, bytes, decoded.image, decoded.sums)) return std::nullopt;
  decoded.opaque = png->opaque();
  return decoded;
}

Decoded decodePNG(std::string_view bytes, const ImageLimits& limits) {
  // The size is checked from the header before libpng sees it, so that a size libpng itself
  // refuses is reported as a size, too.
  if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
    checkDeclaredSize(readBigEndian32(bytes, 16), readBigEndian32(bytes, 20), limits);
  }
  if (std::optional<Decoded> plain = decodePlainPNG(bytes)) return *std::move(plain);
  Decoded decoded;
  const DecodeStatus status = decodePNGInto(bytes, limits.maxPixels, decoded.image, decoded.opaque);
  if (status == DecodeStatus::tooLarge) throwTooLarge(decoded.image.width, decoded.image.height);
  if (status != DecodeStatus::ok) throwDecodeError();
  return decoded;
}

// ---- JPEG. libjpeg reports errors by a jump back into the function that called setjmp; these
// functions hold only plain locals, so no destructor is ever skipped.

struct JPEGErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

// Warnings are dropped, except the one for data that ends early: a truncated file is an error.
void jpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(info);
}

void jpegOutputMessage(j_common_ptr) {}

void installJPEGErrors(JPEGErrorManager& errors) {
  jpeg_std_error(&errors.base);
  errors.base.error_exit = jpegErrorExit;
  errors.base.emit_message = jpegEmitMessage;
  errors.base.output_message = jpegOutputMessage;
}

DecodeStatus decodeJPEGInto(const unsigned char* data, unsigned long size, std::int64_t maxPixels,
                            Image& image, bool& cmyk, bool& invertedCMYK) {
  jpeg_decompress_struct info;
  JPEGErrorManager errors;
  installJPEGErrors(errors);
  info.err = &errors.base;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return DecodeStatus::failed;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  image.width = static_cast<std::int32_t>(info.image_width);
  image.height = static_cast<std::int32_t>(info.image_height);
  if (image.width <= 0 || image.height <= 0) {
    jpeg_destroy_decompress(&info);
    return DecodeStatus::failed;
  }
  if (image.width > maxPixels / image.height) {
    jpeg_destroy_decompress(&info);
    return DecodeStatus::tooLarge;
  }
  cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  invertedCMYK = cmyk && info.saw_Adobe_marker;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  if (static_cast<std::int32_t>(info.output_width) != image.width ||
      static_cast<std::int32_t>(info.output_height) != image.height ||
      info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return DecodeStatus::failed;
  }
  try {
    image.pixels = pixelBuffer(image.width, image.height);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.pixels.data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return DecodeStatus::ok;
}

// libjpeg gives every pixel an alpha of 255, and CMYK is converted to opaque colours.
Decoded decodeJPEG(std::string_view bytes, const ImageLimits& limits) {
  Image image;
  bool cmyk = false;
  bool inverted = false;
  const DecodeStatus status = decodeJPEGInto(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned long>(bytes.size()),
                                             limits.maxPixels, image, cmyk, inverted);
  if (status == DecodeStatus::tooLarge) throwTooLarge(image.width, image.height);
  if (status != DecodeStatus::ok) throwDecodeError();
  if (cmyk) {
    // Adobe writes CMYK inverted (0 is full ink); plain CMYK is converted the other way round.
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
      std::uint8_t* p = image.pixels.data() + i;
      const unsigned k = inverted ? p[3] : 255u - p[3];
      for (std::size_t c = 0; c < 3; ++c) {
        const unsigned ink = inverted ? p[c] : 255u - p[c];
        p[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
      }
      p[3] = 255;
    }
  }
  return Decoded{std::move(image), true, std::nullopt};
}

struct JPEGOutput {
  unsigned char* data = nullptr;
  unsigned long size = 0;
};

bool encodeJPEGInto(const Image& image, int quality, JPEGOutput& output) {
  jpeg_compress_struct info;
  JPEGErrorManager errors;
  installJPEGErrors(errors);
  info.err = &errors.base;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output.data, &output.size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  while (info.next_scanline < info.image_height) {
    // libjpeg takes rows as mutable pointers but only reads them.
    JSAMPROW row = const_cast<JSAMPLE*>(image.pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// ---- WebP.

// A lossless WebP's flag for alpha is only a hint, so its pixels are never taken as opaque.
Decoded decodeWebP(std::string_view bytes, const ImageLimits& limits) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) throwDecodeError();
  if (features.has_animation) throwDecodeError();
  checkDeclaredSize(features.width, features.height, limits);
  Image image;
  image.width = features.width;
  image.height = features.height;
  image.pixels = pixelBuffer(image.width, image.height);
  if (!WebPDecodeRGBAInto(data, bytes.size(), image.pixels.data(), image.pixels.size(),
                          image.width * 4)) {
    throwDecodeError();
  }
  return Decoded{std::move(image), false, std::nullopt};
}

}  // namespace

Image Image::transparent(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0 || width > ImageLimits{}.maxPixels / height) {
    throwTooLarge(width, height);
  }
  Image image;
  image.width = width;
  image.height = height;
  image.pixels = pixelBuffer(width, height);
  return image;
}

std::optional<Image> Image::cropped(std::int32_t x, std::int32_t y, std::int32_t w,
                                    std::int32_t h) const {
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x > width - w || y > height - h) return std::nullopt;
  Image result;
  result.width = w;
  result.height = h;
  result.pixels = pixelBuffer(w, h);
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  for (std::int32_t row = 0; row < h; ++row) {
    std::memcpy(result.pixel(0, row), pixel(x, y + row), rowBytes);
  }
  return result;
}

std::optional<ImageFormat> detectImageFormat(std::string_view bytes) noexcept {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
    return ImageFormat::png;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return ImageFormat::jpeg;
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
    return ImageFormat::webp;
  }
  return std::nullopt;
}

namespace {

Decoded decodeAny(std::string_view bytes, const ImageLimits& limits, ImageAlpha alpha) {
  const std::optional<ImageFormat> format = detectImageFormat(bytes);
  if (!format) throwDecodeError();
  // The format decoders hand out straight colours.
  Decoded decoded;
  switch (*format) {
    case ImageFormat::png:
      decoded = decodePNG(bytes, limits);
      break;
    case ImageFormat::jpeg:
      decoded = decodeJPEG(bytes, limits);
      break;
    case ImageFormat::webp:
      decoded = decodeWebP(bytes, limits);
      break;
  }
  if (alpha == ImageAlpha::premultiplied && !decoded.opaque) premultiply(decoded.image.pixels);
  return decoded;
}

// The sums a decode took as it went, else those of its pixels.
ImageSums sumsOf(const std::optional<ImageSums>& taken,
                 std::span<const std::uint8_t> pixels) noexcept {
  return taken ? *taken : imageSums(pixels);
}

}  // namespace

ImageSums imageSums(std::span<const std::uint8_t> pixels) noexcept {
  // Whole-number sums in blocks small enough for 32-bit lanes, a loop the compiler widens.
  ImageSums sums;
  std::uint8_t maximumAlpha = 0;
  constexpr std::size_t blockPixels = std::size_t{1} << 20;
  const std::uint8_t* p = pixels.data();
  for (std::size_t left = pixels.size() / 4; left > 0;) {
    const std::size_t count = std::min(left, blockPixels);
    std::uint32_t lanes[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i, p += 4) {
      for (std::size_t c = 0; c < 4; ++c) lanes[c] += p[c];
      maximumAlpha = std::max(maximumAlpha, p[3]);
    }
    for (std::size_t c = 0; c < 4; ++c) sums.channels[c] += lanes[c];
    left -= count;
  }
  sums.maximumAlpha = maximumAlpha;
  return sums;
}

Image decodeImage(std::string_view bytes, const ImageLimits& limits, ImageAlpha alpha) {
  return std::move(decodeAny(bytes, limits, alpha).image);
}

Image decodeImage(std::string_view bytes, const ImageLimits& limits, ImageAlpha alpha,
                  ImageSums& sums) {
  Decoded decoded = decodeAny(bytes, limits, alpha);
  sums = sumsOf(decoded.sums, decoded.image.pixels);
  return std::move(decoded.image);
}

struct PreparedImageDecode::Plain {
  std::vector<std::uint8_t> bytes;
  PlainPNG png;
};

PreparedImageDecode::PreparedImageDecode(std::unique_ptr<Plain> plain) noexcept
    : plain_(std::move(plain)) {}
PreparedImageDecode::PreparedImageDecode(PreparedImageDecode&&) noexcept = default;
PreparedImageDecode& PreparedImageDecode::operator=(PreparedImageDecode&&) noexcept = default;
PreparedImageDecode::~PreparedImageDecode() = default;

std::optional<PreparedImageDecode> PreparedImageDecode::prepare(std::vector<std::uint8_t>&& bytes,
                                                                const ImageLimits& limits) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<PlainPNG> png = plainPNGOf(text);
  if (!png || !withinBudget(png->width, png->height, limits)) return std::nullopt;
  auto plain = std::make_unique<Plain>(Plain{std::move(bytes), *std::move(png)});
  PreparedImageDecode prepared(std::move(plain));
  prepared.image_.pixels.reserve(prepared.plain_->png.roomBytes());
  return prepared;
}

bool PreparedImageDecode::run(ImageAlpha alpha) noexcept {
  if (plain_ == nullptr) return false;
  try {
    const std::vector<std::uint8_t>& bytes = plain_->bytes;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<ImageSums> sums;
    if (!decodePlainPNGInto(plain_->png, text, image_, sums)) return false;
    if (alpha == ImageAlpha::premultiplied && !plain_->png.opaque()) premultiply(image_.pixels);
    sums_ = sumsOf(sums, image_.pixels);
  } catch (...) {
    return false;
  }
  return true;
}

Image decodeImageFile(const std::filesystem::path& path, const ImageLimits& limits) {
  return decodeImage(readFileBytes(path, limits.maxFileBytes), limits);
}

std::string encodePNG(const Image& image) {
  checkEncodable(image);
  const std::vector<std::uint8_t> pixels = unpremultiplied(image);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
    throwEncodeError();
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
    throwEncodeError();
  }
  bytes.resize(size);
  return bytes;
}

std::string encodeJPEG(const Image& image, double quality) {
  checkEncodable(image);
  const double clamped = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
  JPEGOutput output;
  const bool ok = encodeJPEGInto(image, static_cast<int>(std::lround(clamped * 100.0)), output);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(output.data, &std::free);
  if (!ok || output.data == nullptr) throwEncodeError();
  return std::string(reinterpret_cast<const char*>(output.data), output.size);
}

}  // namespace Tessaria
