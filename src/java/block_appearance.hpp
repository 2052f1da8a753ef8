// Appearance of blocks whose Java state alone does not say how they look: cube blocks with
// state-dependent faces (the jigsaw with its Bedrock-only roll among them), structure blocks by
// mode, and moving pistons drawn as the block they carry, shifted by the movement's progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria {

struct MinecraftJavaStateRegistry;

// The face texture of a structure block ("structure_block_save", "structure_block_load", the
// Bedrock-only "tessaria_bedrock_structure_export", ...); none for every other block.
std::optional<std::string> structureBlockTextureName(std::string_view state);

// One face ("px", "nx", "py", "ny", "pz", "nz") of a block from the directional-cube table, a
// jigsaw's faces turned by its "preview_bedrock_jigsaw_roll" of 1 to 3. None without a table
// entry or combination, for states carrying "preview_texture", and for a rolled jigsaw with a
// vertical orientation.
std::optional<MinecraftDirectionalCubeAppearance::Face> directionalCubeFace(std::string_view state,
                                                                            std::string_view face);
std::optional<MinecraftDirectionalCubeAppearance::Face> directionalCubeFace(
    std::string_view state, std::string_view face,
    const std::optional<MinecraftDirectionalCubeAppearance::Table>& table);

struct MinecraftMovingPistonAppearance {
  // One block to draw for a moving piston, shifted from its cell by `offset` (block units).
  struct Part {
    BlockID block;
    Vec3f offset;
    bool operator==(const Part&) const = default;
  };
};

// The parts of a moving piston from its block-entity data (the game's "minecraft:piston" entity):
// the moved block, or for a retracting piston base its head and the extended base. Empty when
// anything does not check out; never fails.
std::vector<MinecraftMovingPistonAppearance::Part> movingPistonPreviewState(
    const std::optional<MinecraftBlockEntityData>& data);
// The same with the Java state registry found by `registryFor` (tests).
std::vector<MinecraftMovingPistonAppearance::Part> movingPistonPreviewState(
    const std::optional<MinecraftBlockEntityData>& data,
    const std::function<const MinecraftJavaStateRegistry*(std::int64_t)>& registryFor);

// Meshes one block alone at cell (0, 0, 0) in block units: the preview's single-block mesher with
// the caller's shape-builder context bound in.
using SingleBlockMesher = std::function<MeshData(const BlockID& block)>;

// Appends the parts of a moving piston at cell (x, y, z) to `mesh`, positions multiplied by
// `scale` (1 unless above 0 and finite). A part that would take the mesh past
// MeshData::maxPositionCount positions is left out.
void appendMovingPistonParts(MeshData& mesh, const std::optional<MinecraftBlockEntityData>& data,
                             std::int64_t x, std::int64_t y, std::int64_t z, float scale,
                             const SingleBlockMesher& meshSingleBlock);
void appendMovingPistonParts(MeshData& mesh,
                             const std::vector<MinecraftMovingPistonAppearance::Part>& parts,
                             std::int64_t x, std::int64_t y, std::int64_t z, float scale,
                             const SingleBlockMesher& meshSingleBlock);

}  // namespace Tessaria
