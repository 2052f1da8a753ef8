#include "platform/ui/thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/error.hpp"

namespace Tessaria::UI {

QSize thumbnailSize(int width, int height, int maxSide) {
  const int longest = std::max(width, height);
  if (longest <= maxSide) return {width, height};
  const double scale = static_cast<double>(maxSide) / longest;
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

std::optional<QImage> downsampledImage(std::string_view bytes, const ImageLimits& limits) {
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
  const QSize size = thumbnailSize(decoded.width, decoded.height);
  if (size == image.size()) return image.copy();
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace Tessaria::UI
