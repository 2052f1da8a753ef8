#include "core/import_types.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Tessaria {

GLBLoader::TextureImage rgbaImageStatistics(std::int64_t width, std::int64_t height,
                                            GLBLoader::TexturePixels rgba) {
  GLBLoader::TextureImage image;
  image.width = width;
  image.height = height;
  image.rgba = std::move(rgba);
  if (width < 1 || height < 1 ||
      static_cast<std::int64_t>(image.rgba.size()) / 4 / height < width) {
    return image;
  }
  // Whole-number sums, exact as the doubles they become (2^53 is far above 255 per texel of any
  // image): a loop the compiler widens, where one of doubles added one byte at a time.
  std::uint64_t sums[4] = {0, 0, 0, 0};
  std::uint8_t maximumAlpha = 0;
  const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::uint8_t* p = image.rgba.data();
  for (std::size_t i = 0; i < texels; ++i, p += 4) {
    sums[0] += p[0];
    sums[1] += p[1];
    sums[2] += p[2];
    sums[3] += p[3];
    maximumAlpha = std::max(maximumAlpha, p[3]);
  }
  const double scale = 1.0 / (static_cast<double>(texels) * 255.0);
  for (int k = 0; k < 4; ++k) {
    image.averageColor[k] = static_cast<float>(static_cast<double>(sums[k]) * scale);
  }
  image.maximumAlpha = maximumAlpha / 255.0f;
  return image;
}

}  // namespace Tessaria
