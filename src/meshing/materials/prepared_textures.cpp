/*
 * Redraws a face's source image with its adjustments and remembers the result, so that faces with
 * equal parameters share one image. prepareFaceTexture turns the adjustments into a key, looks it
 * up, and on a miss composes background, source, tint and mask, then scales colours, brightens and
 * smooths in that order. Flattened water makes this trip twice, the first result being the source
 * of the second. The key names the source by address, so each cached value holds its source alive.
 * Every input that affects pixels must be in the key, its equality and its hash.
 */
#include "meshing/materials/prepared_textures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "catalog/palette_lists.hpp"
#include "core/block_id.hpp"

namespace Tessaria::Materials {

namespace {

// Whichever limit is met first applies. A 16 × 16 image costs 1,024 bytes, so 4,096 of them take
// only 4 MiB; at 64 × 64 the byte limit is met after 2,048 images.
constexpr std::size_t cacheCountLimit = 4096;
constexpr std::size_t cacheCostLimit = 33'554'432;
// Alpha up to and including this value counts as transparent, both for the hard mask and for the
// mean in smoothTowardMean.
constexpr std::uint8_t transparentAlpha = 8;

// Comparing bits makes a key equal to itself even if a factor is not a number, which float
// comparison would not.
std::uint32_t bitsOf(float value) noexcept { return std::bit_cast<std::uint32_t>(value); }

// The shifts make the result depend on order, so the same numbers in different fields give
// different seeds in general.
void combine(std::size_t& seed, std::size_t value) noexcept {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void combineColor(std::size_t& seed, const std::optional<Tint>& color) noexcept {
  // Mixing in the presence first separates an absent colour from one whose channels are all zero.
  combine(seed, color ? 1 : 0);
  if (!color) return;
  for (const std::int64_t channel : {color->r, color->g, color->b, color->a})
    combine(seed, std::hash<std::int64_t>{}(channel));
}

std::uint8_t clampByte(double value) noexcept {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Tint channels are 64-bit integers, so they are limited to the byte range before becoming
// fractions.
double unit(std::int64_t channel) noexcept {
  return static_cast<double>(std::clamp<std::int64_t>(channel, 0, 255)) / 255.0;
}

bool isWaterName(std::string_view name) {
  return name == "minecraft:water" || name == "minecraft:bubble_column" || name.ends_with("_water");
}

// The drawing steps on a bitmap of the source's size: background, source, tint, hard mask.
Image drawPrepared(const Image& source, const PreparedTextureParameters& p) {
  Image out{source.width, source.height, std::vector<std::uint8_t>(source.pixels.size(), 0)};
  std::uint8_t* o = out.pixels.data();
  const std::uint8_t* s = source.pixels.data();
  const std::size_t count = source.pixels.size() / 4;
  for (std::size_t i = 0; i < count; ++i, o += 4, s += 4) {
    double d[4] = {0, 0, 0, 0};
    if (p.opaqueBackground) {
      d[0] = unit(p.opaqueBackground->r);
      d[1] = unit(p.opaqueBackground->g);
      d[2] = unit(p.opaqueBackground->b);
      d[3] = 1;
    }
    const double sa = s[3] / 255.0;
    // The source over what is there.
    for (int c = 0; c < 4; ++c) d[c] = s[c] / 255.0 + d[c] * (1 - sa);
    if (p.multiplyTint) {
      // A fill of the tint in the multiply mode, then the source's alpha shape (destination-in).
      const double t[4] = {unit(p.multiplyTint->r), unit(p.multiplyTint->g),
                           unit(p.multiplyTint->b), unit(p.multiplyTint->a)};
      const double ta = t[3];
      const double tc[3] = {t[0] * ta, t[1] * ta, t[2] * ta};
      const double da = d[3];
      // For an opaque pixel and tint this is a plain product: 200 under a tint of 106 gives 200 ×
      // 106 / 255, about 83. The (1 - da) term lays bare tint where the pixel is see-through.
      for (int c = 0; c < 3; ++c) d[c] = tc[c] * d[c] + tc[c] * (1 - da) + d[c] * (1 - ta);
      d[3] = ta + da - ta * da;
      // Cuts the fill back to the source's shape. This also applies over a background: a
      // half-transparent source with a tint ends half transparent again, which is why flattened
      // water is drawn in two passes.
      for (double& channel : d) channel *= sa;
    }
    for (int c = 0; c < 4; ++c) o[c] = clampByte(d[c] * 255.0);
    if (p.hardAlphaMask) {
      // Tested on the rounded byte: alpha 8 clears the pixel, colour included, while alpha 9
      // becomes 255 and keeps its colour bytes.
      if (o[3] <= transparentAlpha) {
        o[0] = o[1] = o[2] = o[3] = 0;
      } else {
        o[3] = 255;
      }
    }
  }
  return out;
}

}  // namespace

std::size_t PreparedTextureHash::operator()(const PreparedTextureParameters& p) const noexcept {
  // Hashes the image's address, not its pixels; two equal images at different addresses are
  // prepared separately.
  std::size_t seed = std::hash<const void*>{}(p.source);
  combineColor(seed, p.opaqueBackground);
  combineColor(seed, p.multiplyTint);
  combine(seed, p.hardAlphaMask ? 1 : 0);
  for (const std::uint32_t bits : p.colorScaleBits) combine(seed, bits);
  combine(seed, p.brightnessBits);
  combine(seed, p.smoothingBits);
  return seed;
}

PreparedTextureCache& preparedTextureCache() {
  // Created on the first call; the language guarantees that concurrent first calls construct it
  // once.
  static PreparedTextureCache cache(cacheCountLimit, cacheCostLimit);
  return cache;
}

std::optional<Tint> opaqueBackgroundColor(std::string_view blockName,
                                          const std::optional<Tint>& averageColor,
                                          bool flattenWater) {
  std::string_view base = blockName;
  if (base.starts_with("minecraft:")) base.remove_prefix(10);
  // The palette and water checks use the full name, the three literal names the one without
  // "minecraft:".
  const bool opaque = colorPaletteBlockSet().contains(blockName) || base == "dirt_path" ||
                      base == "farmland" || base == "turtle_egg" ||
                      (flattenWater && isWaterName(blockName));
  // An opaque block whose average is absent still yields none, so callers must test the result.
  return opaque ? averageColor : std::nullopt;
}

std::array<float, 3> carvedPumpkinColorScale(std::string_view state) {
  // Looks at the property only, not at the block name; other or missing values leave the colours
  // alone.
  const auto texture = blockStateValue("preview_texture", state);
  if (texture == "jack_o_lantern") return {0.91132F, 0.75322F, 0.45696F};
  if (texture == "carved_pumpkin") return {1.49637F, 1.3629F, 1.40023F};
  return {1, 1, 1};
}

float smoothSandstoneSmoothing(std::string_view blockName) noexcept {
  for (const std::string_view name :
       {"minecraft:smooth_sandstone", "minecraft:smooth_red_sandstone",
        "minecraft:smooth_sandstone_slab", "minecraft:smooth_red_sandstone_slab",
        "minecraft:smooth_sandstone_stairs", "minecraft:smooth_red_sandstone_stairs"}) {
    if (blockName == name) return 0.78F;
  }
  return 0;
}

void scaleColorChannels(std::span<std::uint8_t> pixels, float r, float g, float b) {
  // The squared distance from 1 skips changes too small to matter: 1.005 in one channel gives
  // 0.000025 and returns early.
  const float distance = (r - 1) * (r - 1) + (g - 1) * (g - 1) + (b - 1) * (b - 1);
  if (pixels.size() < 4 || distance <= 1e-4F) return;
  const float scale[3] = {r, g, b};
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      pixels[i + c] =
          std::min(clampByte(static_cast<double>(pixels[i + c]) * scale[c]), pixels[i + 3]);
}

void scaleBrightness(std::span<std::uint8_t> pixels, float factor) {
  if (pixels.size() < 4 || std::abs(factor - 1) <= 1e-4F) return;
  scaleColorChannels(pixels, factor, factor, factor);
}

void smoothTowardMean(std::span<std::uint8_t> pixels, float factor) {
  // Written as a negation so that a factor that is not a number also returns here.
  if (pixels.size() < 4 || !(factor > 0)) return;
  const double f = std::min(factor, 1.0F);
  double sum[3] = {0, 0, 0};
  std::size_t counted = 0;
  // The mean is gathered in a pass of its own before any pixel changes; writing along the way
  // would mix smoothed values into it.
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    if (pixels[i + 3] <= transparentAlpha) continue;
    for (std::size_t c = 0; c < 3; ++c) sum[c] += pixels[i + c];
    ++counted;
  }
  // With every pixel transparent there is no mean, and the division below would be by zero.
  if (counted == 0) return;
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    if (pixels[i + 3] <= transparentAlpha) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const double mean = sum[c] / static_cast<double>(counted);
      // With factor 0.78 and a mean of 150, a channel of 200 becomes 200 × 0.22 + 150 × 0.78 =
      // 161.
      pixels[i + c] = std::min(clampByte(pixels[i + c] * (1 - f) + mean * f), pixels[i + 3]);
    }
  }
}

TextureImage prepareFaceTexture(const TextureImage& source, const FaceTextureAdjustments& adjust) {
  return prepareFaceTexture(source, adjust, preparedTextureCache());
}

TextureImage prepareFaceTexture(const TextureImage& original, const FaceTextureAdjustments& adjust,
                                PreparedTextureCache& cache) {
  // The pixel loops step through four bytes at a time and rely on this size check; a mismatched
  // image is handed back as it came.
  if (!original || original->empty() ||
      original->pixels.size() != static_cast<std::size_t>(original->width) *
                                     static_cast<std::size_t>(original->height) * 4) {
    return original;
  }
  TextureImage source = original;
  std::optional<Tint> background =
      opaqueBackgroundColor(adjust.blockName, adjust.averageColor, adjust.flattenWater);
  const float one = 1;
  // Factors are passed beside the key that holds their bits, and the two must agree, or a later
  // lookup would return an image drawn with other factors. Lookup and insertion are separate
  // calls, so two threads may both miss and draw the same image; each returns its own.
  const auto draw = [&cache](const TextureImage& from, PreparedTextureParameters parameters,
                             const std::array<float, 3>& scale, float brightness,
                             float smoothing) -> TextureImage {
    parameters.source = from.get();
    // The returned pointer shares ownership of the whole cached value but points at its image, so
    // the image outlives eviction for as long as someone holds it.
    if (const auto hit = cache.find(parameters)) return {hit, &hit->image};
    auto value = std::make_shared<PreparedTextureValue>();
    // Keeps the address in the key from being reused by another image while this value lives.
    value->source = from;
    value->image = drawPrepared(*from, parameters);
    std::span<std::uint8_t> pixels(value->image.pixels);
    scaleColorChannels(pixels, scale[0], scale[1], scale[2]);
    scaleBrightness(pixels, brightness);
    smoothTowardMean(pixels, smoothing);
    const std::size_t cost = value->image.pixels.size();
    cache.insert(parameters, value, cost);
    return {value, &value->image};
  };
  // Flattened water: its opaque base colour first, its tint over that.
  if (adjust.flattenWater && isWaterName(adjust.blockName) && adjust.tint && background) {
    PreparedTextureParameters flat;
    flat.opaqueBackground = background;
    // The neutral factors are 1, not the zero bits the fields default to, so that the key states
    // what is drawn.
    flat.colorScaleBits = {bitsOf(one), bitsOf(one), bitsOf(one)};
    flat.brightnessBits = bitsOf(one);
    flat.smoothingBits = bitsOf(0.0F);
    source = draw(source, flat, {1, 1, 1}, 1, 0);
    // The base colour is now part of the image, so the second pass neither paints nor keys it.
    background.reset();
  }
  std::array<float, 3> scale = carvedPumpkinColorScale(adjust.state);
  // A given colour replaces the pumpkin scale entirely; a channel of 255 means factor 1, and 199
  // means about 0.78.
  if (adjust.colorScale) {
    scale = {static_cast<float>(adjust.colorScale->r) / 255.0F,
             static_cast<float>(adjust.colorScale->g) / 255.0F,
             static_cast<float>(adjust.colorScale->b) / 255.0F};
  }
  const float brightness = adjust.blockName == "minecraft:bedrock" ? 1.043956F : 1.0F;
  const float smoothing = smoothSandstoneSmoothing(adjust.blockName);
  PreparedTextureParameters parameters;
  parameters.opaqueBackground = background;
  parameters.multiplyTint = adjust.tint;
  parameters.hardAlphaMask = adjust.hardAlphaMask;
  parameters.colorScaleBits = {bitsOf(scale[0]), bitsOf(scale[1]), bitsOf(scale[2])};
  parameters.brightnessBits = bitsOf(brightness);
  parameters.smoothingBits = bitsOf(smoothing);
  return draw(source, parameters, scale, brightness, smoothing);
}

}  // namespace Tessaria::Materials
