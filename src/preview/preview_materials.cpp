#include "preview/preview_materials.hpp"

#include <algorithm>

#include "catalog/block_catalog_store.hpp"
#include "core/block_id.hpp"
#include "meshing/core/material_key.hpp"

namespace tessaria {

namespace {

// v -> 1 - v: mesh texture coordinates put v = 0 at the bottom of a block's texture.
constexpr Matrix4f verticalFlip{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

}  // namespace

void configurePreviewMaterial(RenderMaterial& material, std::string_view key, int faceIndex,
                              const PreviewMaterialOptions& options) {
  if (options.catalog == nullptr) return;
  BlockCatalogStore& catalog = *options.catalog;
  const MaterialKey parsed = MaterialKey::parse(key);
  const std::string name = canonicalBlockName(parsed.state);
  if (name == "minecraft:end_portal" || name == "minecraft:end_gateway") {
    material.lighting = RenderLightingModel::constant;
    material.diffuseTexture = nullptr;
    material.transparency = 1;
    material.blend = RenderBlendMode::replace;
    material.doubleSided = false;
    material.contentsTransform = identityMatrix4f;
    material.effect = RenderShaderEffect::endPortal;
    return;
  }
  const BlockCatalogEntry* entry = catalog.entry(name);
  TextureImage texture;
  if (!options.simplified) {
    if (const auto named = parsed.property("preview_texture"); named && !named->empty()) {
      texture = catalog.faceTexture(name, *named);
    } else if (faceIndex >= 0 && faceIndex < 6) {
      texture = catalog.faceImage(name, allVoxelFaces[static_cast<std::size_t>(faceIndex)]);
    } else {
      texture = catalog.image(name);
    }
  }
  material.lighting = RenderLightingModel::blinn;
  material.blend = RenderBlendMode::alpha;
  material.readsDepth = material.writesDepth = true;
  material.magnification = material.minification = RenderFilterMode::nearest;
  const bool cutout = entry != nullptr && isSet(entry->transparentOrCutout);
  if (texture && !texture->empty()) {
    material.diffuseTexture = texture;
    material.diffuse = {1, 1, 1, 1};
    material.contentsTransform = verticalFlip;
    material.doubleSided = cutout;
    material.effect = cutout ? RenderShaderEffect::alphaCutout : RenderShaderEffect::none;
    return;
  }
  material.diffuseTexture = nullptr;
  material.effect = RenderShaderEffect::none;
  if (entry != nullptr && entry->avgColor) {
    const auto channel = [](std::int64_t value) {
      return static_cast<float>(std::clamp<std::int64_t>(value, 0, 255)) / 255.0f;
    };
    material.diffuse = {channel(entry->avgColor->r), channel(entry->avgColor->g),
                        channel(entry->avgColor->b), 1};
  }
}

}  // namespace tessaria
