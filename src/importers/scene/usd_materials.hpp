// What the USD and platform scene reader takes from a platform material: one colour, at most one
// base-colour image with its texture transform, or a specular-glossiness description. The images
// that material properties hold are decoded and cached through usd_textures.hpp.
#pragma once

#include <array>
#include <optional>

#include "core/import_types.hpp"
#include "importers/scene/usd_textures.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria::USDLoader {

struct MaterialVisual {
  // Present for specular-glossiness materials, which then have no texture and the identity
  // transform.
  std::optional<SpecularGlossinessMaterial::Material> specularGlossiness;
  // The material's colour (0 to 1); absent when none was found.
  std::optional<ColorRGBA> color;
  // The base-colour image.
  std::optional<TextureImage> texture;
  // The contents transform of the property whose image is the texture.
  std::array<float, 16> textureTransform = identityMatrix4f;
};

// The visual of a material: the diffuse image's average colour or the diffuse (else multiply)
// colour; a specular-glossiness description when the material has a specular image and is not
// metallic (Blinn and Phong never are, other models when their metalness is the number 0); a
// visible emission in place of a diffuse that is nearly black or has no colour. Throws only
// ImportTextureDecoder::Limit, when the load's texture budgets run out.
MaterialVisual materialVisual(const PlatformScene::Material& material, TextureCache& cache);

// The colour that contents stand for: a colour object's components, the average colour of an
// image (decoded through the cache); none for nothing, numbers and other contents.
std::optional<ColorRGBA> contentsColor(const PlatformScene::Contents& contents,
                                       TextureCache& cache);

// The colour as red, green, blue and alpha: four components as they are, two (grey and alpha)
// as (grey, grey, grey, alpha); none for any other count or a colour of another space.
std::optional<ColorRGBA> colorComponents(const PlatformScene::Color& color) noexcept;

// One specular-glossiness channel of a property: with an image, the image at factor (1, 1, 1, 1);
// without, the linear form of the property's colour as factor (opaque white without a colour).
// Either way with the property's contents transform and texture-coordinate set.
SpecularGlossinessMaterial::Channel makeChannel(const PlatformScene::MaterialProperty& property,
                                                const std::optional<TextureImage>& texture,
                                                TextureCache& cache);

}  // namespace Tessaria::USDLoader
