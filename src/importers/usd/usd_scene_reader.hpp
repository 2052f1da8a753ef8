// The USD stage: a root layer (text, crate, or the first layer of a USDZ package) composed with
// its sublayers and the layers it references inside the same folder or package, turned into the
// platform scene model: transforms, meshes with their primvars and face subsets, materials.
#pragma once

#include <filesystem>

#include "importers/usd/usd_stage.hpp"
#include "platform/scene/scene_model.hpp"

namespace tessaria::USD {

// Reads the file at `url` (.usd, .usda, .usdc, .usdz). Throws MalformedLayer for a file that is
// not readable USD, GLTFPackageResources::ResourceLimit when a budget is passed, the errors of
// opening and reading files, and CancellationError.
PlatformScene::Scene readUSDScene(const std::filesystem::path& url);

// The same for the stage of `files` under `limits`. Every prim becomes a node except materials,
// shaders, node graphs and geometry subsets (and what lies below them); the root node turns a
// "Z" up axis into y up and scales by "metersPerUnit" (0.01 when not given) to metres.
PlatformScene::Scene readUSDScene(StageFiles& files, const StageLimits& limits);

// The scene of a composed stage (the second half of readUSDScene); `files` names its textures.
PlatformScene::Scene stageScene(const Stage& stage, StageFiles& files, const StageLimits& limits);

}  // namespace tessaria::USD
