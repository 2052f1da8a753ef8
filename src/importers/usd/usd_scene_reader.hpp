// The USD stage: a root layer (text, crate, or the first layer of a USDZ package) composed with
// its sublayers and the layers it references inside the same folder or package, turned into the
// platform scene model: transforms, meshes with their primvars and face subsets, materials.
//
// The stage's scene: every prim is a node but Material, Shader, NodeGraph and GeomSubset prims and
// what lies below them. Bindings are inherited from the closest ancestor that has one
// (material:binding, else :preview, else :full); a material face subset without its own takes the
// mesh's; faces that no material reaches on a mesh with other bound faces get one shared material
// without contents. A preview surface without diffuseColor gets USD's fallback (0.18, 0.18, 0.18);
// a UsdUVTexture with a scale of 0 in red, green and blue gives its bias as a colour, other scales
// and biases of images are left out. Texture-coordinate sources are laid out stage-wide: the
// primvars that bound materials' textures read (diffuse textures' first, "st" for a texture without
// a reader, "st" when none is read), one source per name on every mesh (an empty source where the
// mesh lacks it), the name's position being each property's mapping channel; texture transforms are
// given in the scene's top-left coordinates. Primvars whose values or indices do not cover their
// interpolation are dropped; when a used one is uniform or face-varying each face corner gets a
// vertex.
#pragma once

#include <filesystem>

#include "importers/usd/usd_stage.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria::USD {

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

}  // namespace Tessaria::USD
