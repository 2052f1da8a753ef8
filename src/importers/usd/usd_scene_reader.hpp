// The USD stage: a root layer (text, crate, or the first layer of a USDZ package) composed with
// its sublayers and the layers it references inside the same folder or package, turned into the
// platform scene model: transforms, meshes with their primvars and face subsets, materials.
#pragma once

#include <filesystem>

#include "platform/scene/scene_model.hpp"

namespace tessaria::USD {

// Reads the file at `url` (.usd, .usda, .usdc, .usdz). Throws MalformedLayer for a file that is
// not readable USD, GLTFPackageResources::ResourceLimit when a budget is passed, the errors of
// opening and reading files, and CancellationError.
PlatformScene::Scene readUSDScene(const std::filesystem::path& url);

}  // namespace tessaria::USD
