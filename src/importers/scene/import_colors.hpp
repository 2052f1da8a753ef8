// The colour rules of the import records: sRGB transfer, nearest-texel sampling with the glTF wrap
// modes, the texture transform, the statistics every texture is made with, the colour of a
// primitive at a point, and the base colour of specular-glossiness materials.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/import_types.hpp"

namespace tessaria {

// sRGB to linear: 0 below 0 or for NaN, 1 from 1 up.
float srgbToLinear(float value) noexcept;
// Linear to sRGB, clamped to [0, 1] (NaN gives 0).
float linearToSrgb(float value) noexcept;

namespace GLBLoader {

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
}  // namespace tessaria
