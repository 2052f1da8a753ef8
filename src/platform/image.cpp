#include "platform/image.hpp"

// libjpeg's headers need size_t and FILE declared before them.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/error.hpp"
#include "platform/files.hpp"

namespace Tessaria {
namespace {

[[noreturn]] void throwDecodeError() { throw Error("error.image.decode"); }
[[noreturn]] void throwEncodeError() { throw Error("error.image.encode"); }
[[noreturn]] void throwTooLarge(std::int64_t width, std::int64_t height) {
  throw LimitError("error.image.tooLarge", {width, height});
}

// Checks a declared size against the budget before anything is allocated for it.
void checkDeclaredSize(std::int64_t width, std::int64_t height, const ImageLimits& limits) {
  if (width <= 0 || height <= 0) throwDecodeError();
  if (width > INT32_MAX || height > INT32_MAX || width > limits.maxPixels / height) {
    throwTooLarge(width, height);
  }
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
void pngWarning(png_structp, png_const_charp) {}

enum class DecodeStatus { ok, failed, tooLarge };

DecodeStatus decodePNGInto(std::string_view bytes, std::int64_t maxPixels, Image& image) {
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
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  png_read_info(png, info);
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

Image decodePNG(std::string_view bytes, const ImageLimits& limits) {
  // The size is checked from the header before libpng sees it, so that a size libpng itself
  // refuses is reported as a size, too.
  if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
    checkDeclaredSize(readBigEndian32(bytes, 16), readBigEndian32(bytes, 20), limits);
  }
  Image image;
  const DecodeStatus status = decodePNGInto(bytes, limits.maxPixels, image);
  if (status == DecodeStatus::tooLarge) throwTooLarge(image.width, image.height);
  if (status != DecodeStatus::ok) throwDecodeError();
  return image;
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

Image decodeJPEG(std::string_view bytes, const ImageLimits& limits) {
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
  return image;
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

Image decodeWebP(std::string_view bytes, const ImageLimits& limits) {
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
  return image;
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

Image decodeImage(std::string_view bytes, const ImageLimits& limits, ImageAlpha alpha) {
  const std::optional<ImageFormat> format = detectImageFormat(bytes);
  if (!format) throwDecodeError();
  // The format decoders hand out straight colours.
  Image image;
  switch (*format) {
    case ImageFormat::png:
      image = decodePNG(bytes, limits);
      break;
    case ImageFormat::jpeg:
      image = decodeJPEG(bytes, limits);
      break;
    case ImageFormat::webp:
      image = decodeWebP(bytes, limits);
      break;
  }
  if (alpha == ImageAlpha::premultiplied) premultiply(image.pixels);
  return image;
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
