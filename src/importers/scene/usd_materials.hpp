// What the USD and platform scene reader takes from a platform material: one colour, at most one
// base-colour image with its texture transform, or a specular-glossiness description; and the
// decoding, caching and sampling of the images that material properties hold.
#pragma once

#include <array>
#include <optional>

#include "core/import_types.hpp"
#include "platform/scene/scene_model.hpp"

namespace tessaria::USDLoader {

struct MaterialVisual {
  std::optional<SpecularGlossinessMaterial::Material> specularGlossiness;
  std::optional<ColorRGBA> color;
  std::optional<TextureImage> texture;
  std::array<float, 16> textureTransform = PlatformScene::identityMatrix;
};

// The images decoded during one load, by source and decode mode; default-constructible, one per
// load.
class TextureCache {};

// Never fails.
MaterialVisual materialVisual(const PlatformScene::Material& material, TextureCache& cache);

}  // namespace tessaria::USDLoader
