#include "core/triangle_soup.hpp"

#include <cmath>

namespace Tessaria {

TextureMatrix textureMatrix(const GLBLoader::TextureTransform& transform) noexcept {
  TextureMatrix m = identityTextureMatrix;
  m[0] = transform.scale.x;
  m[5] = transform.scale.y;
  if (transform.rotation != 0 || std::isnan(transform.rotation)) {
    const float s = std::sin(transform.rotation);
    const float c = std::cos(transform.rotation);
    // glTF's texture space runs v downwards, so the rotation that modellers and viewers apply
    // (and that makes a quarter turn of the upper-left quadrant select the lower-left one) is
    // (c, s; -s, c).
    m[0] = c * transform.scale.x;
    m[1] = -s * transform.scale.x;
    m[4] = s * transform.scale.y;
    m[5] = c * transform.scale.y;
  }
  m[12] = transform.offset.x;
  m[13] = transform.offset.y;
  return m;
}

std::vector<std::uint32_t> soupIndices(const std::vector<std::int64_t>& indices) {
  std::vector<std::uint32_t> out;
  out.reserve(indices.size());
  for (const std::int64_t index : indices) {
    out.push_back(index >= 0 && index < UINT32_MAX ? static_cast<std::uint32_t>(index)
                                                   : UINT32_MAX);
  }
  return out;
}

}  // namespace Tessaria
