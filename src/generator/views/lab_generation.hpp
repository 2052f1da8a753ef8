// What the generator's lab computes, apart from its widgets: one generation from a prompt to a
// meshed, checked building, the floor cut of the preview, the preview's scene, and the catalog's
// block tags and textures for the compiler and the scene.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "generator/building_compiler.hpp"
#include "generator/enclosure.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria::Lab {

// One successful generation.
struct AITessariaV2Result {
  std::string title = "Creative Layer V0";
  std::vector<std::string> summaryLines;
  std::string enginePath = "creative-structure-v0";
  BuildingBuildResult build;
  BuildingValidationResult validation;
  MeshData mesh;  // the whole grid, material key "ai-tessaria-v2", scale 1
};

inline constexpr std::string_view meshName = "ai-tessaria-v2";

// Planner, compiler (through `resolveTag`, with the plan's own seed), enclosure check and mesh.
// None when the prompt folds to nothing. Throws LimitError for a plan past a compile budget.
std::optional<AITessariaV2Result> generate(std::string_view prompt, bool replaceExistingStructure,
                                           std::int64_t variationSeed, const TagResolver& resolveTag);

// The lowest `stories` floors of the result's grid: everything up to the top wall row of floor
// stories - 1; the whole grid for a count at or past the plan's floors (and for 0 or less on a
// plan of one floor); one floor for 0 or less otherwise. Block entities are not carried over.
BlockGrid visibleGrid(const AITessariaV2Result& result, std::int64_t stories);

struct LabScene {
  RenderScene scene;
  std::int32_t modelNode = -1;
};

// The preview scene of a mesh made from a grid with `bounds`: the model centred on the origin,
// a key light and an ambient light, and a camera at (1.6, 1.1, 1.8) times the grid's longest edge
// (at least 10; 20 for empty bounds) looking at the origin.
LabScene makePreviewScene(const MeshData& mesh, const AABBInt& bounds, BlockTextureCache& catalog);

// The catalog's members of a tag in stored order, each id without a namespace given
// "minecraft:"; empty for a tag the catalog does not hold.
std::vector<BlockID> resolveBlockTag(const BlockCatalog& catalog, const std::string& tag);

// The image of a material key: a block state alone, or a state, "|" and a face name ("px" ...
// "nz") for that face's image; any other second piece reads as no face. Null when the catalog has
// none.
TextureImage previewTexture(BlockTextureCache& catalog, const MaterialKey& materialKey);

// The floor view's line for `visible` of `floors` floors, in the language.
std::string floorVisibilityText(std::int64_t visible, std::int64_t floors,
                                std::string_view languageCode);

// The collapsed prompt card's text: the trimmed prompt, cut after 140 characters with " ...",
// or the no-prompt text.
std::string promptSummary(std::string_view prompt, std::string_view languageCode);

}  // namespace Tessaria::Lab
