// What the USD fuzz targets share: small stage budgets, so that each input is fast (the readers
// check them before they allocate), and the walk over the texture URLs of a read scene.
#pragma once

#include <string>
#include <variant>

#include "importers/usd/usd_scene_reader.hpp"

namespace Tessaria::Fuzz {

inline USD::StageLimits smallStageLimits() {
  USD::StageLimits limits;
  limits.layer.maxArrayElements = 1 << 20;
  limits.layer.maxTotalArrayElements = 1 << 22;
  limits.layer.maxDecompressedBytes = 64 << 20;
  limits.layer.maxRecords = 1 << 16;
  limits.maxPrims = 1 << 16;
  limits.maxCompositionWork = 1 << 20;
  limits.maxPoints = 1 << 20;
  limits.maxFaceVertexIndices = 1 << 22;
  return limits;
}

// Calls `visit` with the text of every URL that a material property of the scene names.
template <class Visit>
void forEachTextureURL(const PlatformScene::Scene& scene, Visit visit) {
  scene.enumerateChildNodes([&](const PlatformScene::Node& node, const PlatformScene::Matrix4f&) {
    if (!node.geometry) return;
    for (const auto& material : node.geometry->materials) {
      for (const PlatformScene::MaterialProperty* property :
           {&material->diffuse, &material->emission, &material->specular, &material->metalness,
            &material->roughness, &material->transparency}) {
        if (const auto* url = std::get_if<PlatformScene::URL>(&property->contents))
          visit(url->absoluteString);
      }
    }
  });
}

}  // namespace Tessaria::Fuzz
