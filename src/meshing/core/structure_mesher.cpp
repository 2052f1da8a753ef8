/*
 * Meshes a block grid in two parts: plain cubes go through the greedy mesher, and blocks with a
 * shape of their own are appended afterwards, one pass per family. Each distinct id is classified
 * once and given a material number, and the cells are then split by those answers. The cubes are
 * meshed under their numbers, which are turned back into ids before any family pass adds to the
 * mesh. Moving pistons lead back into the same path, because the blocks they carry are meshed as
 * grids of a single block. A cancellation anywhere on the way yields an empty mesh.
 */
#include "meshing/core/structure_mesher.hpp"

#include <algorithm>
#include <bit>
#include <unordered_set>
#include <vector>

#include "core/block_constants.hpp"
#include "java/block_appearance.hpp"
#include "java/block_tables.hpp"
#include "java/connections.hpp"
#include "java/partial_blocks.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/fence_geometry.hpp"
#include "meshing/core/flower_pot_mesh.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

// The families a block belongs to, as bits; a block of none is a cube. A block may belong to
// several (each pass draws it).
enum Family : std::uint8_t {
  // Each value is a single bit, and the bit's position is the family's index in
  // SortedBlocks::special: partial = 8 is bit 3, so its cells are in special[3].
  poplar = 1,
  shelf = 2,
  flowerPot = 4,
  partial = 8,
  movingPiston = 16,
  conduit = 32,
};
// Must match the number of bits above. A family beyond this count would be left out by the loop in
// sortBlocks, and its blocks, being no cubes either, would not be drawn.
constexpr std::size_t familyCount = 6;

// The blocks of one family, in the grid's order.
using FamilyCells = std::vector<std::pair<V3i, BlockID>>;

std::uint8_t familyOf(const BlockID& id) {
  std::uint8_t family = 0;
  const std::string name = canonicalBlockName(id.raw());
  if (name == "minecraft:poplar_fence" || name == "minecraft:poplar_fence_gate") {
    family |= poplar;
  }
  if (MinecraftShelfAppearance::faces(id.raw())) family |= shelf;
  // Potted blocks are tested first and exclude the partial family, so one that the table also
  // describes is not drawn twice. The other tests are independent: a shelf with partial geometry
  // gets 2 | 8 = 10 and goes through both passes.
  if (TessariaFlowerPotMesh::isPottedBlock(id.raw())) {
    family |= flowerPot;
  } else if (partialBlockGeometry(id.raw())) {
    family |= partial;
  }
  if (name == "minecraft:moving_piston") family |= movingPiston;
  if (name == "minecraft:conduit") family |= conduit;
  return family;
}

// The grid's distinct ids but air, each with its family, tested once per id rather than per
// block.
std::unordered_map<BlockID, std::uint8_t> familiesOf(const BlockGrid& grid) {
  std::unordered_map<BlockID, std::uint8_t> families;
  // Capped because a large grid usually repeats few ids; the map still grows past 256 when it has
  // to.
  families.reserve(std::min<std::size_t>(grid.blocks.size(), 256));
  for (const auto [cell, id] : grid.blocks) {
    if (id == airBlockID()) continue;
    // The 0 is a placeholder, and repeated ids leave the entry alone. The costly tests run in the
    // loop below, once per entry.
    families.try_emplace(id, 0);
  }
  for (auto& [id, family] : families) family = familyOf(id);
  return families;
}

// Materials 1, 2, 3, ... in the ids' text order, both ways.
struct StructurePalette {
  std::unordered_map<BlockID, std::uint32_t> materials;
  CubePalette ids;
};

StructurePalette paletteOf(const std::unordered_map<BlockID, std::uint8_t>& families) {
  std::vector<BlockID> ids;
  ids.reserve(families.size());
  for (const auto& [id, family] : families) ids.push_back(id);
  // The map's iteration order is unspecified. Sorting by text makes the numbers depend only on
  // which ids occur.
  std::sort(ids.begin(), ids.end(),
            [](const BlockID& a, const BlockID& b) { return a.raw() < b.raw(); });
  StructurePalette palette;
  palette.materials.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Numbering starts at 1, so 0 is no block's material. Ids of the special families take numbers
    // too, which can leave gaps among those the cubes use.
    const auto material = static_cast<std::uint32_t>(i + 1);
    palette.materials.emplace(ids[i], material);
    palette.ids.emplace(material, ids[i]);
  }
  return palette;
}

// The grid's blocks sorted out: the cubes by material, the others by family.
struct SortedBlocks {
  CellMap<std::uint32_t> cubes;
  std::array<FamilyCells, familyCount> special;

  // Expects exactly one family bit: conduit = 32 has five trailing zeros and gives special[5]. A
  // value of 0 would index past the array.
  const FamilyCells& of(Family family) const {
    return special[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(family)))];
  }
};

SortedBlocks sortBlocks(const BlockGrid& grid,
                        const std::unordered_map<BlockID, std::uint8_t>& families,
                        const StructurePalette& palette) {
  SortedBlocks sorted;
  sorted.cubes.reserve(grid.blocks.size());
  for (const auto [cell, id] : grid.blocks) {
    checkCancellation();
    const auto found = families.find(id);
    // Air is the id that familiesOf leaves out, so its cells end here.
    if (found == families.end()) continue;
    if (found->second == 0) {
      sorted.cubes.insertOrAssign(cell, palette.materials.at(id));
      continue;
    }
    // A cell is added to the list of each bit that is set, so a block of two families appears in
    // two lists.
    for (std::size_t bit = 0; bit < familyCount; ++bit) {
      if ((found->second >> bit) & 1U) sorted.special[bit].emplace_back(cell, id);
    }
  }
  return sorted;
}

// Each family's pass over its blocks, in the families' order.
void appendFamilyBlocks(MeshData& mesh, const SortedBlocks& sorted, const BlockGrid& grid,
                        float factor) {
  for (const auto& [cell, id] : sorted.of(poplar)) {
    checkCancellation();
    const std::string& state = id.raw();
    const bool isGate = canonicalBlockName(state).ends_with("_gate");
    // A gate keeps its own properties, while a fence takes its connections from the neighbouring
    // cells. The raw state is still handed on beside them.
    const std::string taken = isGate ? state : connectedFenceState(state, cell, grid);
    TessariaBlockMesh::appendChestOrFencePart(mesh, cell.x, cell.y, cell.z, state, factor,
                                              parseBlockStateProperties(taken), isGate, "poplar");
  }
  for (const auto& [cell, id] : sorted.of(shelf)) {
    checkCancellation();
    if (const auto faces = MinecraftShelfAppearance::faces(id.raw())) {
      TessariaBlockMesh::appendModelBoxes(*faces, mesh, id.raw(), cell.x, cell.y, cell.z, factor);
    }
  }
  for (const auto& [cell, id] : sorted.of(flowerPot)) {
    checkCancellation();
    TessariaFlowerPotMesh::appendPottedBlock(mesh, cell.x, cell.y, cell.z, id.raw(), factor);
  }
  for (const auto& [cell, id] : sorted.of(partial)) {
    checkCancellation();
    const std::string& state = id.raw();
    const auto faces = canonicalBlockName(state).ends_with("_wall")
                           ? partialBlockGeometry(connectedWallState(state, cell, grid))
                           : partialBlockGeometry(state);
    // Tested again because a wall's connected state is looked up in place of its raw one; without
    // geometry for it, nothing is drawn.
    if (faces) {
      TessariaBlockMesh::appendModelBoxes(*faces, mesh, state, cell.x, cell.y, cell.z, factor);
    }
  }
  for (const auto& [cell, id] : sorted.of(movingPiston)) {
    checkCancellation();
    // The cell may have no block entity, in which case the piston parts are asked for with an
    // empty optional.
    const MinecraftBlockEntityData* entity = grid.blockEntities.find(cell);
    appendMovingPistonPartMeshes(mesh, entity != nullptr ? std::optional(*entity) : std::nullopt,
                                 cell.x, cell.y, cell.z, factor);
  }
  for (const auto& [cell, id] : sorted.of(conduit)) {
    const int frame = conduitFrameCount(cell.x, cell.y, cell.z, id.raw(), grid.blocks);
    // Fewer than 16 frame blocks give "inactive", 16 to 41 "active" and 42 or more "open"; a count
    // of 20 picks "active". A model absent from the table draws nothing.
    const char* model = frame < 16 ? "inactive" : frame < 42 ? "active" : "open";
    const auto& models = conduitModels();
    if (const auto found = models.find(std::string_view(model)); found != models.end()) {
      TessariaBlockMesh::appendModelBoxes(found->second, mesh, id.raw(), cell.x, cell.y, cell.z,
                                          factor);
    }
  }
}

}  // namespace

MeshData buildStructureMesh(const BlockGrid& grid, std::string_view /*name*/, float scale) {
  const float factor = Meshing::usableScale(scale);
  try {
    checkCancellation();
    const std::unordered_map<BlockID, std::uint8_t> families = familiesOf(grid);
    const StructurePalette palette = paletteOf(families);
    const SortedBlocks sorted = sortBlocks(grid, families, palette);
    MeshData mesh = GreedyMesher::meshCells(sorted.cubes, grid.bounds, factor);
    checkCancellation();
    // Runs while the mesh holds only cubes, whose keys are still palette numbers. The family
    // passes hand over block states instead, so they must come after it.
    translateCubeKeys(mesh, palette.ids);
    finishPreviewMesh(mesh, factor);
    appendFamilyBlocks(mesh, sorted, grid, factor);
    return mesh;
  } catch (const CancellationError&) {
    // Whatever was meshed before the cancellation is dropped, so callers do not get a partial
    // structure.
    return {};
  }
}

MeshData buildSingleBlockMesh(std::string_view state) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID(state));
  // The grid stays empty when setBlock stores nothing for the state.
  if (grid.blocks.empty()) return {};
  return buildStructureMesh(grid, "default", 1);
}

void appendMovingPistonPartMeshes(MeshData& mesh,
                                  const std::optional<MinecraftBlockEntityData>& entity,
                                  std::int64_t x, std::int64_t y, std::int64_t z, float scale) {
  // The callback closes a cycle: the piston pass of buildStructureMesh ends up here, and each
  // block it asks for goes through buildStructureMesh again. Those inner meshes are built at scale
  // 1, and the grids made for them are given no block entity.
  appendMovingPistonParts(mesh, entity, x, y, z, scale,
                          [](const BlockID& block) { return buildSingleBlockMesh(block.raw()); });
}

}  // namespace Tessaria
