#include "core/import_types.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/image.hpp"

namespace Tessaria {

namespace {

// The image with its statistics, when its bytes hold width × height pixels.
GLBLoader::TextureImage withStatistics(std::int64_t width, std::int64_t height,
                                       GLBLoader::TexturePixels rgba, const ImageSums* known) {
  GLBLoader::TextureImage image;
  image.width = width;
  image.height = height;
  image.rgba = std::move(rgba);
  if (width < 1 || height < 1 ||
      static_cast<std::int64_t>(image.rgba.size()) / 4 / height < width) {
    return image;
  }
  const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Whole-number sums, exact as the doubles they become (2^53 is far above 255 per texel of any
  // image).
  const ImageSums sums = known != nullptr ? *known : imageSums({image.rgba.data(), texels * 4});
  const double scale = 1.0 / (static_cast<double>(texels) * 255.0);
  for (std::size_t k = 0; k < 4; ++k) {
    image.averageColor[k] = static_cast<float>(static_cast<double>(sums.channels[k]) * scale);
  }
  image.maximumAlpha = sums.maximumAlpha / 255.0f;
  return image;
}

}  // namespace

GLBLoader::TextureImage rgbaImageStatistics(std::int64_t width, std::int64_t height,
                                            GLBLoader::TexturePixels rgba) {
  return withStatistics(width, height, std::move(rgba), nullptr);
}

GLBLoader::TextureImage rgbaImageStatistics(std::int64_t width, std::int64_t height,
                                            GLBLoader::TexturePixels rgba, const ImageSums& sums) {
  return withStatistics(width, height, std::move(rgba), &sums);
}

}  // namespace Tessaria
