// Face textures as the preview shows them: redrawn over an opaque background where the block is
// opaque, with a tint multiplied in, alpha made hard for cut-outs, colours scaled (stained glass
// from its neutral pattern, carved pumpkin faces), bedrock brightened and smooth sandstone evened
// out. Each distinct combination of source image and adjustments is drawn once and kept in one
// process-wide cache, bounded in bytes and entries and safe to use from several threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "catalog/block_texture_cache.hpp"
#include "meshing/core/cost_limited_cache.hpp"
#include "meshing/materials/face_tints.hpp"

namespace Tessaria::Materials {

// Everything a prepared texture is drawn from. Float factors are kept as their bit patterns, so
// equal keys are exactly equal.
struct PreparedTextureParameters {
  // The source image's identity; the cache entry holds the image, so it cannot be reused.
  const Image* source = nullptr;
  std::optional<Tint> opaqueBackground;
  std::optional<Tint> multiplyTint;
  bool hardAlphaMask = false;
  std::array<std::uint32_t, 3> colorScaleBits{};
  std::uint32_t brightnessBits = 0;
  std::uint32_t smoothingBits = 0;

  bool operator==(const PreparedTextureParameters&) const = default;
};

struct PreparedTextureHash {
  std::size_t operator()(const PreparedTextureParameters& parameters) const noexcept;
};

// A prepared image and the source it was drawn from.
struct PreparedTextureValue {
  TextureImage source;
  Image image;
};

using PreparedTextureCache =
    Meshing::CostLimitedCache<PreparedTextureParameters, const PreparedTextureValue,
                              PreparedTextureHash>;

// The process-wide cache: at most 4,096 images and 32 MiB of pixels (width × height × 4 each).
PreparedTextureCache& preparedTextureCache();

// What a face's texture is prepared with, besides the image.
struct FaceTextureAdjustments {
  // The namespaced block name of the face's state.
  std::string_view blockName{};
  // The catalog entry's average colour.
  std::optional<Tint> averageColor{};
  // Water is drawn flat (opaque base colour, then its tint).
  bool flattenWater = false;
  std::optional<Tint> tint{};
  bool hardAlphaMask = false;
  // The colour stained glass is scaled to; none for everything else.
  std::optional<Tint> colorScale{};
  // The face's whole state.
  std::string_view state{};
};

// The prepared image of `source`, from the cache when it was drawn before with the same
// parameters; the source itself when it cannot be prepared (null, empty). Never throws for want
// of a texture.
TextureImage prepareFaceTexture(const TextureImage& source, const FaceTextureAdjustments& adjust);
TextureImage prepareFaceTexture(const TextureImage& source, const FaceTextureAdjustments& adjust,
                                PreparedTextureCache& cache);

// The background painted under a block's texture: its average colour for the opaque full blocks
// of the colour palette, dirt paths, farmland, turtle eggs and (flattened) water; else none.
std::optional<Tint> opaqueBackgroundColor(std::string_view blockName,
                                          const std::optional<Tint>& averageColor,
                                          bool flattenWater);
// The colour scale of carved pumpkin and jack o'lantern faces by "preview_texture"; else 1.
std::array<float, 3> carvedPumpkinColorScale(std::string_view state);
// 0.78 for the smooth sandstone blocks, else 0.
float smoothSandstoneSmoothing(std::string_view blockName) noexcept;

// Pixel operations on RGBA bytes (premultiplied, worked on as stored; alpha never changes;
// rounding half away from zero, results clamped to 0 to the pixel's alpha, so that the bytes
// stay premultiplied).
void scaleColorChannels(std::span<std::uint8_t> pixels, float r, float g, float b);
void scaleBrightness(std::span<std::uint8_t> pixels, float factor);
// Every pixel with alpha above 8 moved toward the mean colour of those pixels by `factor`
// (clamped to at most 1; nothing for 0 or less or not a number).
void smoothTowardMean(std::span<std::uint8_t> pixels, float factor);

}  // namespace Tessaria::Materials
