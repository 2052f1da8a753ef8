/*
 * Reduces a platform material to a colour with an optional image, or to a pair of
 * specular-glossiness channels. materialVisual drives the rest: it looks for a diffuse colour and
 * then a multiply colour, decides whether the specular image applies, and turns to emission last.
 * contentsColor supplies a colour where no prepared image gave one, and makeChannel builds each
 * half of the specular-glossiness pair. They share one TextureCache, which holds the prepared
 * images, the decoder and the colours of files read whole.
 */
#include "importers/scene/usd_materials.hpp"

#include <algorithm>
#include <variant>

#include "importers/scene/import_colors.hpp"

namespace Tessaria::USDLoader {
namespace {

using PlatformScene::Contents;

// A colour darker than this in all of red, green and blue counts as no colour, so that a visible
// emission can stand in for it.
constexpr float visibleComponent = 0.02f;

// The limit itself counts as visible: 0.02 passes and 0.019 does not. Alpha plays no part.
bool isVisible(const ColorRGBA& color) noexcept {
  return !(std::max({color[0], color[1], color[2]}) < visibleComponent);
}

}  // namespace

std::optional<ColorRGBA> colorComponents(const PlatformScene::Color& color) noexcept {
  if (color.space == PlatformScene::Color::Space::other) return std::nullopt;
  const auto& c = color.components;
  // The count decides the layout, not the space: a grey colour with four components is still read
  // as red, green, blue and alpha.
  if (c.size() == 4) {
    return ColorRGBA{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                     static_cast<float>(c[3])};
  }
  if (c.size() == 2) {
    const auto grey = static_cast<float>(c[0]);
    return ColorRGBA{grey, grey, grey, static_cast<float>(c[1])};
  }
  return std::nullopt;
}

std::optional<ColorRGBA> contentsColor(const Contents& contents, TextureCache& cache) {
  if (const auto* color = std::get_if<PlatformScene::Color>(&contents))
    return colorComponents(*color);
  if (!textureSourceKey(contents, false)) return std::nullopt;
  if (auto average = preparedTexture(contents, false, cache).averageColor) return average;
  // A byte range that does not decode leaves the whole file as a last try.
  const auto* url = std::get_if<PlatformScene::URL>(&contents);
  if (url == nullptr) return std::nullopt;
  const std::optional<EmbeddedRange> range = embeddedRange(url->absoluteString);
  if (!range) return std::nullopt;
  // The entry goes in before the file is read, so a file that cannot be read or decoded is not
  // tried again. The key leaves out the range, so two ranges of one file share one result.
  const auto [known, added] = cache.wholeFileColors().try_emplace(range->file.string());
  if (!added) return known->second;
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    bytes = readTextureFile(range->file);
  } catch (const ImportTextureDecoder::Limit&) {
    return std::nullopt;  // a package too large to be one image
  }
  if (!bytes) return std::nullopt;
  // This stands outside the try block, so a Limit thrown while decoding reaches the caller.
  const std::optional<TextureImage> image = imagePixels(*bytes, cache.decoder());
  if (!image) return std::nullopt;
  known->second = averageColor(*image);
  return known->second;
}

SpecularGlossinessMaterial::Channel makeChannel(const PlatformScene::MaterialProperty& property,
                                                const std::optional<TextureImage>& texture,
                                                TextureCache& cache) {
  SpecularGlossinessMaterial::Channel channel;
  if (texture) {
    channel.texture = rgbaImageStatistics(texture->width, texture->height, texture->rgba);
    channel.averageColor = channel.texture->averageColor;
  } else if (const std::optional<ColorRGBA> c = contentsColor(property.contents, cache)) {
    // Alpha is not a light value and stays as it is: grey 0.5 with alpha 0.5 gives 0.214 and 0.5.
    channel.factor = {srgbToLinear((*c)[0]), srgbToLinear((*c)[1]), srgbToLinear((*c)[2]), (*c)[3]};
  }
  channel.transform = property.contentsTransform;
  channel.texCoord = property.mappingChannel;
  return channel;
}

MaterialVisual materialVisual(const PlatformScene::Material& material, TextureCache& cache) {
  const PreparedTexture& diffuse = preparedTexture(material.diffuse.contents, false, cache);
  std::optional<ColorRGBA> color = diffuse.averageColor;
  if (!color) color = contentsColor(material.diffuse.contents, cache);
  if (!color) color = contentsColor(material.multiply.contents, cache);
  const PlatformScene::Matrix4f& transform = material.diffuse.contentsTransform;
  const PreparedTexture& specular = preparedTexture(material.specular.contents, false, cache);

  // Metallic materials and those whose metalness is no number are never specular-glossiness.
  std::optional<bool> metallic;
  if (material.lightingModel == PlatformScene::LightingModel::blinn ||
      material.lightingModel == PlatformScene::LightingModel::phong) {
    metallic = false;
  } else if (const auto* number =
                 std::get_if<PlatformScene::Number>(&material.metalness.contents)) {
    metallic = static_cast<float>(number->value) != 0;
  }
  // An unset metallic does not equal false, so unknown metalness stays out of this branch. A
  // specular colour without an image stays out too.
  if (metallic == false && specular.texture) {
    // The channels need the images in the other mode, which the cache keeps apart from the ones
    // fetched above.
    const PreparedTexture& d = preparedTexture(material.diffuse.contents, true, cache);
    const PreparedTexture& s = preparedTexture(material.specular.contents, true, cache);
    SpecularGlossinessMaterial::Material surface{makeChannel(material.diffuse, d.texture, cache),
                                                 makeChannel(material.specular, s.texture, cache)};
    const ColorRGBA base = SpecularGlossinessMaterial::baseColor(
        SpecularGlossinessMaterial::channelColor(surface.diffuse, std::nullopt),
        SpecularGlossinessMaterial::channelColor(surface.specular, std::nullopt));
    return {std::move(surface), base, std::nullopt, identityMatrix4f};
  }
  // Returning here means that an emission image is not decoded, and takes nothing from the budget,
  // when the diffuse can be seen.
  if (color && isVisible(*color)) return {std::nullopt, color, diffuse.texture, transform};

  const PreparedTexture& emission = preparedTexture(material.emission.contents, false, cache);
  std::optional<ColorRGBA> glow = emission.averageColor;
  if (!glow) glow = contentsColor(material.emission.contents, cache);
  if (!glow || !isVisible(*glow)) return {std::nullopt, color, diffuse.texture, transform};
  // Image and transform must come from the same property, so both switch to emission together.
  if (emission.texture)
    return {std::nullopt, glow, emission.texture, material.emission.contentsTransform};
  // Only the colour changes here: a dark diffuse image stays, with its own transform.
  return {std::nullopt, glow, diffuse.texture, transform};
}

}  // namespace Tessaria::USDLoader
