/*
 * Computes the sRGB-encoded colour of a point on an imported triangle. sampleColor blends the
 * vertex colours by barycentric weights, then takes one of two paths: base colour factor and
 * texture here, or surfaceColor, which gets its two colours from channelColor and merges them in
 * baseColor. Both paths decode texels, multiply in linear light and encode once at their end, so
 * neither result may be encoded again. Where texture coordinates are unusable, the texture's
 * average colour stands in.
 */
#include "importers/scene/import_colors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Tessaria {
namespace {

// The 32-bit float nearest to 1 / 2.4.
constexpr float inverseGamma = 0.41666666f;

Vec2f interpolate(const std::vector<Vec2f>& uv, std::int64_t i0, std::int64_t i1, std::int64_t i2,
                  Vec3f w) noexcept {
  const Vec2f& a = uv[static_cast<std::size_t>(i0)];
  const Vec2f& b = uv[static_cast<std::size_t>(i1)];
  const Vec2f& c = uv[static_cast<std::size_t>(i2)];
  return {w.x * a.x + w.y * b.x + w.z * c.x, w.x * a.y + w.y * b.y + w.z * c.y};
}

float clampUnit(float value) noexcept {
  // std::clamp hands NaN back unchanged, since its comparisons are false, so NaN has to be caught
  // first.
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0f, 1.0f);
}

float brightness(float r, float g, float b) noexcept {
  return std::sqrt(0.299f * r * r + 0.587f * g * g + 0.114f * b * b);
}

}  // namespace

float srgbToLinear(float value) noexcept {
  if (!(value >= 0)) return 0;
  if (value >= 1) return 1;
  if (value <= 0.04045f) return value / 12.92f;
  return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float value) noexcept {
  const float v = clampUnit(value);
  if (v <= 0.0031308f) return v * 12.92f;
  return 1.055f * std::pow(v, inverseGamma) - 0.055f;
}

namespace GLBLoader {

TexelSampler::TexelSampler(const TextureImage& image) noexcept
    : width_(image.width), height_(image.height), wrapS_(image.wrapS), wrapT_(image.wrapT) {
  if (image.width <= 0 || image.height <= 0) return;
  // The product is checked, so a width times height past the range is refused too.
  std::int64_t texels = 0;
  // Comparing whole texels avoids a second product that could overflow: 15 bytes hold 3 texels,
  // short of the 4 that 2 × 2 needs. Returning early leaves texels_ null, which the lookup reads
  // as opaque white.
  if (__builtin_mul_overflow(image.width, image.height, &texels) ||
      static_cast<std::int64_t>(image.rgba.size() / 4) < texels) {
    return;
  }
  texels_ = image.rgba.data();
}

ColorRGBA sample(const TextureImage& image, float u, float v) noexcept {
  return TexelSampler(image)(u, v);
}

Vec2f apply(const TextureTransform& transform, Vec2f coordinate) noexcept {
  return transformedCoordinate(textureMatrix(transform), coordinate);
}

std::optional<ColorRGBA> sampleColor(const PrimitiveSoup& primitive, std::int64_t i0,
                                     std::int64_t i1, std::int64_t i2, Vec3f w) noexcept {
  const std::size_t vertexCount = primitive.vertexPositions().size();
  ColorRGBA vertex{1, 1, 1, 1};
  if (primitive.vertexColors && primitive.vertexColors->size() == vertexCount) {
    const auto& colors = *primitive.vertexColors;
    for (int k = 0; k < 4; ++k) {
      vertex[k] = w.x * colors[static_cast<std::size_t>(i0)][k] +
                  w.y * colors[static_cast<std::size_t>(i1)][k] +
                  w.z * colors[static_cast<std::size_t>(i2)][k];
    }
  }
  ColorRGBA color;
  if (primitive.specularGlossiness) {
    color = SpecularGlossinessMaterial::surfaceColor(*primitive.specularGlossiness, i0, i1, i2, w,
                                                     vertex);
  } else {
    for (int k = 0; k < 4; ++k) color[k] = vertex[k] * primitive.baseColorFactor[k];
    if (primitive.baseColorTexture) {
      const TextureImage& texture = *primitive.baseColorTexture;
      // This average stays in use unless there is exactly one coordinate per vertex; that match is
      // also what keeps the unchecked indexing in interpolate within range.
      ColorRGBA texel = texture.averageColor;
      if (primitive.texcoords && primitive.texcoords->size() == vertexCount) {
        const Vec2f t = transformedCoordinate(primitive.baseColorTextureTransform,
                                              interpolate(*primitive.texcoords, i0, i1, i2, w));
        texel = sample(texture, t.x, t.y);
      }
      // Only the colour channels are sRGB-encoded; alpha is already linear and is multiplied as it
      // is.
      for (int k = 0; k < 3; ++k) color[k] *= srgbToLinear(texel[k]);
      color[3] *= texel[3];
    }
    for (int k = 0; k < 3; ++k) color[k] = linearToSrgb(color[k]);
  }
  switch (primitive.alphaMode) {
    case AlphaMode::opaque:
      color[3] = 1;
      return color;
    case AlphaMode::mask:
      // Negated so that a NaN alpha drops the point too; an alpha equal to the cutoff is kept.
      if (!(color[3] >= primitive.alphaCutoff)) return std::nullopt;
      color[3] = 1;
      return color;
    case AlphaMode::blend:
      if (!(color[3] > 0)) return std::nullopt;
      return color;
    case AlphaMode::legacy:
      break;
  }
  return color;
}

}  // namespace GLBLoader

namespace SpecularGlossinessMaterial {

ColorRGBA channelColor(const Channel& channel, std::optional<Vec2f> coordinate) noexcept {
  if (!channel.texture) return channel.factor;
  ColorRGBA texel = channel.averageColor;
  if (coordinate) {
    const Vec2f t = transformedCoordinate(channel.transform, *coordinate);
    // A non-finite coordinate keeps the average colour; sample would return opaque white for it.
    if (std::isfinite(t.x) && std::isfinite(t.y)) {
      texel = GLBLoader::sample(*channel.texture, t.x, t.y);
    }
  }
  return {srgbToLinear(texel[0]) * channel.factor[0], srgbToLinear(texel[1]) * channel.factor[1],
          srgbToLinear(texel[2]) * channel.factor[2], texel[3] * channel.factor[3]};
}

// Finds the metalness m as a root of 0.04m² + bTerm·m + (0.04 − e) = 0, then mixes a diffuse and a
// specular estimate of the base colour by m². For a white specular, e = 1, bTerm = 0.92 and disc =
// 1, so m = (1 − 0.92) / 0.08 = 1 and the result is the specular colour. At or below the threshold
// for e, m stays 0 and only the diffuse estimate counts.
ColorRGBA baseColor(ColorRGBA diffuse, ColorRGBA specular) noexcept {
  const float cr = clampUnit(specular[0]), cg = clampUnit(specular[1]), cb = clampUnit(specular[2]);
  const float dr = clampUnit(diffuse[0]), dg = clampUnit(diffuse[1]), db = clampUnit(diffuse[2]);
  const float maxS = std::max({cr, cg, cb});
  const float e = brightness(cr, cg, cb);
  float m = 0;
  if (e > 0.040000997f) {
    const float b = brightness(dr, dg, db);
    const float bTerm = (1 - maxS) * b / 0.96f + e - 0.08f;
    float disc = bTerm * bTerm - 0.16f * (0.04f - e);
    if (!(disc >= 0)) disc = 0;
    m = (std::sqrt(disc) - bTerm) / 0.08f;
    if (!(m >= 0)) m = 0;
    if (m >= 1) m = 1;
  }
  const float o = 0.04f * (1 - m);
  // These floors keep the divisions finite at the ends of the range: at m = 1 the quotient by r is
  // multiplied by 1 − m2 = 0, and at m = 0 the one by q by m2 = 0.
  const float r = std::max(1 - m, 0.000001f);
  const float q = std::max(m, 0.000001f);
  const float t = (1 - maxS) / 0.96f / r;
  const float m2 = m * m;
  const float d[3] = {dr, dg, db};
  const float c[3] = {cr, cg, cb};
  ColorRGBA result{0, 0, 0, diffuse[3]};
  for (int k = 0; k < 3; ++k) {
    // The sum can leave [0, 1], for instance below 0 where a specular channel is smaller than o;
    // linearToSrgb clamps it.
    result[k] = linearToSrgb(d[k] * t * (1 - m2) + (c[k] - o) / q * m2);
  }
  return result;
}

ColorRGBA surfaceColor(const Surface& surface, std::int64_t i0, std::int64_t i1, std::int64_t i2,
                       Vec3f w, ColorRGBA vertexColor) noexcept {
  const auto coordinate =
      [&](const std::optional<std::vector<Vec2f>>& uvs) -> std::optional<Vec2f> {
    if (!uvs) return std::nullopt;
    const auto size = static_cast<std::int64_t>(uvs->size());
    // The list need not match the vertex count, so each index is held against its own size. One
    // index past the end gives up the whole interpolation, even if its weight is 0.
    if (i0 >= size || i1 >= size || i2 >= size) return std::nullopt;
    return interpolate(*uvs, i0, i1, i2, w);
  };
  ColorRGBA diffuse = channelColor(surface.material.diffuse, coordinate(surface.diffuseUVs));
  // Vertex colour tints the diffuse side only, alpha included, and must do so before baseColor,
  // whose metalness depends on the diffuse brightness.
  for (int k = 0; k < 4; ++k) diffuse[k] *= vertexColor[k];
  const ColorRGBA specular =
      channelColor(surface.material.specular, coordinate(surface.specularUVs));
  return baseColor(diffuse, specular);
}

}  // namespace SpecularGlossinessMaterial
}  // namespace Tessaria
