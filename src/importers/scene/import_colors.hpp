// The colour rules of the import records: sRGB transfer, nearest-texel sampling with the glTF wrap
// modes, the texture transform, the statistics every texture is made with, the colour of a
// primitive at a point, and the base colour of specular-glossiness materials.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/import_types.hpp"

namespace Tessaria {

// sRGB to linear: 0 below 0 or for NaN, 1 from 1 up.
float srgbToLinear(float value) noexcept;
// Linear to sRGB, clamped to [0, 1] (NaN gives 0).
float linearToSrgb(float value) noexcept;

namespace GLBLoader {

namespace Detail {

// floor(x) for a finite x without a library call: the truncation, one lower where that rounded
// up; from 2^23 on every float is whole. (Only the sign of a zero may differ, which no texel
// index sees.)
inline float floorOf(float x) noexcept {
  if (!(std::fabs(x) < 8388608.0f)) return x;
  const auto truncated = static_cast<float>(static_cast<std::int32_t>(x));
  return truncated > x ? truncated - 1 : truncated;
}

inline float wrapCoordinate(float x, TextureWrap wrap) noexcept {
  switch (wrap) {
    case TextureWrap::mirroredRepeat: {
      float r = std::fmod(x, 2.0f);
      if (r < 0) r += 2;
      if (r > 1) r = 2 - r;
      return r;
    }
    case TextureWrap::clampToEdge:
      return x < 0 ? 0.0f : (x > 1 ? 1.0f : x);
    case TextureWrap::repeating:
      break;
  }
  return x - floorOf(x);
}

// Every byte over 255, as a texel's channel reads.
inline constexpr std::array<float, 256> unitBytes = [] {
  std::array<float, 256> values{};
  for (std::size_t byte = 0; byte < values.size(); ++byte) {
    values[byte] = static_cast<float>(byte) / 255.0f;
  }
  return values;
}();

// The texel of a wrapped coordinate: floor(size × wrapped) within [0, size − 1]; below size − 1
// the product is not negative, so its truncation is its floor.
inline std::int64_t texelIndex(float wrapped, std::int64_t size) noexcept {
  const double scaled = static_cast<double>(size) * static_cast<double>(wrapped);
  if (!(scaled >= 0)) return 0;
  if (scaled >= static_cast<double>(size - 1)) return size - 1;
  return static_cast<std::int64_t>(scaled);
}

}  // namespace Detail

// Nearest-texel lookups in one texture, its size and buffer checked once: for the many samples
// of a conversion. The texture must outlive the sampler, unchanged.
class TexelSampler {
 public:
  explicit TexelSampler(const TextureImage& image) noexcept;

  // The texel at (u, v), as sample gives it.
  ColorRGBA operator()(float u, float v) const noexcept {
    using namespace Detail;
    if (texels_ == nullptr || !std::isfinite(u) || !std::isfinite(v)) return {1, 1, 1, 1};
    const std::int64_t column = texelIndex(wrapCoordinate(u, wrapS_), width_);
    const std::int64_t row = texelIndex(wrapCoordinate(v, wrapT_), height_);
    const std::uint8_t* texel = texels_ + (row * width_ + column) * 4;
    return {unitBytes[texel[0]], unitBytes[texel[1]], unitBytes[texel[2]], unitBytes[texel[3]]};
  }

 private:
  // Null for a bad size or a short buffer: every texel is then opaque white.
  const std::uint8_t* texels_ = nullptr;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  TextureWrap wrapS_;
  TextureWrap wrapT_;
};

// The texel at (u, v) as stored (bytes ÷ 255); opaque white for a bad size, a short buffer or a
// non-finite coordinate.
ColorRGBA sample(const TextureImage& image, float u, float v) noexcept;

// Scale, then rotate, then offset.
Vec2f apply(const TextureTransform& transform, Vec2f coordinate) noexcept;

// The colour of a primitive at the point with barycentric weights `w` of the triangle (i0, i1,
// i2), sRGB-encoded; none where the alpha mode drops the point. Each index must be below the
// number of positions.
std::optional<ColorRGBA> sampleColor(const PrimitiveSoup& primitive, std::int64_t i0,
                                     std::int64_t i1, std::int64_t i2, Vec3f w) noexcept;

}  // namespace GLBLoader

namespace SpecularGlossinessMaterial {

// The channel's linear colour at a coordinate (none: the texture's average colour).
ColorRGBA channelColor(const Channel& channel, std::optional<Vec2f> coordinate) noexcept;

// The metallic-roughness base colour of a diffuse and a specular colour (both linear), sRGB-encoded
// with the diffuse alpha unchanged.
ColorRGBA baseColor(ColorRGBA diffuse, ColorRGBA specular) noexcept;

// The colour of a primitive's surface at a point; `vertexColor` is the linear vertex colour.
ColorRGBA surfaceColor(const Surface& surface, std::int64_t i0, std::int64_t i1, std::int64_t i2,
                       Vec3f w, ColorRGBA vertexColor) noexcept;

}  // namespace SpecularGlossinessMaterial
}  // namespace Tessaria
