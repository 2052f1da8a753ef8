// The limit error that every model reader throws for its byte, count and lookup limits, and the
// way every decoded texture is made. The records the readers hand over are in triangle_soup.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model_file.hpp"
#include "core/triangle_soup.hpp"
#include "platform/error.hpp"

namespace Tessaria {

struct ImageSums;

// The way every TextureImage is made: the bytes with their maximum alpha and average colour, both
// wraps repeating. Bytes too few for the size leave the statistics at their defaults.
GLBLoader::TextureImage rgbaImageStatistics(std::int64_t width, std::int64_t height,
                                            GLBLoader::TexturePixels rgba);

// The same from the sums of those width × height pixels, which their decode took.
GLBLoader::TextureImage rgbaImageStatistics(std::int64_t width, std::int64_t height,
                                            GLBLoader::TexturePixels rgba, const ImageSums& sums);

namespace GLTFPackageResources {

// The limit error of the model readers and the staging of side files: a byte, count or lookup
// limit was exceeded. It carries no detail; it is shown as "convert.modelResourceLimit".
class ResourceLimit : public LimitError {
 public:
  ResourceLimit() : LimitError(std::string(modelResourceLimitKey)) {}
};

}  // namespace GLTFPackageResources

}  // namespace Tessaria
