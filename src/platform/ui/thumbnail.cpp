/*
 * Turns encoded image bytes or an image file into a small picture whose longer side keeps to a
 * limit. thumbnailOfImageFile reads the file, has downsampledImage decode and shrink it, and
 * encodes the result again. Input that cannot be read, decoded or encoded gives an empty optional,
 * as the platform's Error is caught at each of these steps.
 */
#include "platform/ui/thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/error.hpp"
#include "platform/files.hpp"

namespace Tessaria::UI {

// Never enlarges. For 4000 x 5 and a limit of 256 the scale is 0.064; the height would round to 0
// and is kept at 1.
QSize thumbnailSize(int width, int height, int maxSide) {
  const int longest = std::max(width, height);
  if (longest <= maxSide) return {width, height};
  const double scale = static_cast<double>(maxSide) / longest;
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

std::optional<QImage> downsampledImage(std::string_view bytes, const ImageLimits& limits, int maxSide) {
  Image decoded;
  try {
    decoded = decodeImage(bytes, limits);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (decoded.empty()) return std::nullopt;
  // The decoder's premultiplied RGBA8 rows, copied so that the image owns its pixels.
  QImage image(decoded.pixels.data(), decoded.width, decoded.height, decoded.width * 4,
               QImage::Format_RGBA8888_Premultiplied);
  const QSize size = thumbnailSize(decoded.width, decoded.height, maxSide);
  if (size == image.size()) return image.copy();
  // The size already has the right proportions, apart from rounding, so Qt need not keep them
  // again.
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<std::string> thumbnailOfImageFile(const std::filesystem::path& file) {
  if (!file.is_absolute()) return std::nullopt;
  std::string bytes;
  try {
    bytes = readFileBytes(file, imageFileThumbnailMaxBytes, FinalLink::refuse);
  } catch (const Error&) {
    return std::nullopt;
  }
  ImageLimits limits;
  limits.maxPixels = imageFileThumbnailMaxPixels;
  limits.maxFileBytes = imageFileThumbnailMaxBytes;
  std::optional<QImage> scaled = downsampledImage(bytes, limits, imageFileThumbnailSide);
  if (!scaled) return std::nullopt;
  const QImage rgba = scaled->convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  Image image;
  image.width = rgba.width();
  image.height = rgba.height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  bool opaque = true;
  for (int y = 0; y < image.height; ++y) {
    const uchar* row = rgba.constScanLine(y);
    std::uint8_t* target = image.pixel(0, y);
    // Copied row by row, as each side finds its own row starts.
    std::memcpy(target, row, static_cast<std::size_t>(image.width) * 4);
    // Stops looking at the first pixel that is not fully opaque.
    for (int x = 0; opaque && x < image.width; ++x) opaque = row[x * 4 + 3] == 255;
  }
  try {
    // JPEG has no alpha channel, so a picture with any transparency becomes a PNG.
    return opaque ? encodeJPEG(image, 0.9) : encodePNG(image);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace Tessaria::UI
