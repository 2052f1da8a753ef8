/*
 * Turns a grid of blocks into one mesh in two stages: visible faces of full cubes are gathered and
 * extracted first, then the other blocks are drawn into the same mesh as special entries, with a
 * map of the states around them. The single-block and preview functions fill a tiny grid and take
 * the same path. Cancellation or an exceeded limit while the cubes are handled gives an empty mesh
 * instead of an exception, so callers cannot tell it from an empty grid by the mesh alone.
 */
#include "meshing/shapes/block_map_mesh.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/direct_faces.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"

namespace Tessaria {

namespace {

// Indexed by the same direction number that is passed to addFace, so the order must match the
// numbering of MinecraftDirectFaces.
constexpr std::array<V3i, MinecraftDirectFaces::directionCount> directionSteps{
    V3i{1, 0, 0}, V3i{-1, 0, 0}, V3i{0, 1, 0}, V3i{0, -1, 0}, V3i{0, 0, 1}, V3i{0, 0, -1}};

// One step from a cell; none past the ends of the integer range, where no neighbour lies.
std::optional<V3i> stepped(const V3i& cell, const V3i& step) noexcept {
  V3i next;
  // The builtin reports true when the sum does not fit, so a cell at the greatest x has no
  // neighbour at x + 1 instead of one wrapped round to the far end.
  if (__builtin_add_overflow(cell.x, step.x, &next.x) ||
      __builtin_add_overflow(cell.y, step.y, &next.y) ||
      __builtin_add_overflow(cell.z, step.z, &next.z)) {
    return std::nullopt;
  }
  return next;
}

// What the mesher needs of a state, worked out once per distinct state of one call.
struct StateFacts {
  bool cube = false;
  bool leaves = false;
  std::string name;
};

// Computes the facts on first request and hands out references into the map. An unordered_map does
// not move its elements when it grows, so the mesher may keep one reference while it looks up a
// neighbour's state.
class StateFactsCache {
 public:
  const StateFacts& of(const BlockID& id) {
    auto found = facts_.find(id);
    if (found == facts_.end()) {
      StateFacts facts;
      facts.cube = !isGridAir(id) && renderClass(id).isGreedyCube();
      facts.name = canonicalBlockName(id.raw());
      facts.leaves = facts.name.find("leaves") != std::string::npos;
      found = facts_.emplace(id, std::move(facts)).first;
    }
    return found->second;
  }

 private:
  std::unordered_map<BlockID, StateFacts> facts_;
};

}  // namespace

// Cubes go to the face collector, and everything else but air becomes a special entry.
MeshData buildBlockMapMesh(const BlockGrid& grid) {
  MinecraftDirectFaces faces;
  std::vector<Shapes::SpecialEntry> specials;
  StateFactsCache cache;
  for (const auto& [cell, id] : grid.blocks) {
    if (isCancelled()) return {};
    const StateFacts& facts = cache.of(id);
    if (!facts.cube) {
      if (!isGridAir(id)) specials.push_back({cell, id});
      continue;
    }
    // Waterlogged leaves take both routes: their cube faces are gathered below, and they are also
    // passed on as a special entry.
    if (isWaterloggedLeaves(id.raw())) specials.push_back({cell, id});
    for (int direction = 0; direction < MinecraftDirectFaces::directionCount; ++direction) {
      const std::optional<V3i> next = stepped(cell, directionSteps[direction]);
      const BlockID* neighbour = next ? grid.blocks.find(*next) : nullptr;
      if (neighbour != nullptr) {
        const StateFacts& other = cache.of(*neighbour);
        // A neighbouring cube hides the face unless it is leaves of another name. Stone beside oak
        // leaves keeps its face, the leaves drop theirs toward the stone, two oak leaves hide the
        // faces between them, and oak beside birch leaves keeps both.
        if (other.cube && !(other.leaves && other.name != facts.name)) continue;
      }
      faces.addFace(cell.x, cell.y, cell.z, id.raw(), direction);
    }
  }
  MeshData mesh;
  try {
    mesh = faces.extract();
  } catch (const CancellationError&) {
    return {};
  } catch (const LimitError&) {
    return {};
  }
  if (specials.empty()) return mesh;
  // Builders meet their entries in cell order, so the mesh does not follow the map's hash order.
  std::sort(specials.begin(), specials.end(),
            [](const auto& a, const auto& b) { return Meshing::cellOrderLess(a.cell, b.cell); });
  Shapes::StateMap around;
  // Only cells near a special entry enter the map, which keeps it small when most of the grid is
  // cubes.
  for (const auto& entry : specials) addSurroundings(grid, entry.cell, entry.state, around);
  Shapes::BlockEntityMap entities;
  for (const auto& [cell, data] : grid.blockEntities) entities.emplace(cell, data);
  Shapes::renderSpecialBlocks(specials, mesh, &around, nullptr, 1,
                              entities.empty() ? nullptr : &entities);
  return mesh;
}

// Adds the states of the box around the cell, the cell itself included. Empty cells get no entry,
// and where the boxes of nearby entries overlap, emplace leaves the existing one in place.
void addSurroundings(const BlockGrid& grid, const V3i& cell, const BlockID& state,
                     Shapes::StateMap& into) {
  // A conduit looks two cells out, 125 cells in all; other blocks need only the 27 of radius one.
  const std::int64_t r = state.name() == "minecraft:conduit" ? 2 : 1;
  for (std::int64_t dx = -r; dx <= r; ++dx) {
    for (std::int64_t dy = -r; dy <= r; ++dy) {
      for (std::int64_t dz = -r; dz <= r; ++dz) {
        const std::optional<V3i> at = stepped(cell, {dx, dy, dz});
        if (!at) continue;
        if (const BlockID* block = grid.blocks.find(*at)) into.emplace(*at, block->raw());
      }
    }
  }
}

MeshData meshSingleBlock(std::string_view state) {
  BlockGrid grid;
  const BlockID id(state);
  if (!isGridAir(id)) grid.setBlock({0, 0, 0}, id);
  return buildBlockMapMesh(grid);
}

MeshData singleBlockPreviewMesh(std::string_view name,
                                const std::map<std::string, std::string>& previewProperties) {
  return singleBlockPreviewMesh(name, previewProperties, MinecraftJavaStateRegistry::current());
}

// Starts from the block's default state and lays the preview choices over it. A null registry or a
// name it does not hold gives an empty mesh.
MeshData singleBlockPreviewMesh(std::string_view name,
                                const std::map<std::string, std::string>& previewProperties,
                                const MinecraftJavaStateRegistry* registry) {
  if (registry == nullptr) return {};
  const auto entry = registry->blocks.find(canonicalBlockName(name));
  if (entry == registry->blocks.end()) return {};
  BlockStateProperties props = parseBlockStateProperties(entry->second.defaultState);
  const bool wall = name.ends_with("_wall");
  // Gives walls and fences arms to both sides, since no neighbour in the preview grid would supply
  // them. This is set before the choices are read, so a chosen east or west still wins.
  if (wall || name.ends_with("_fence")) props["east"] = props["west"] = wall ? "low" : "true";
  for (const auto& [property, allowed] : entry->second.properties) {
    const auto chosen = previewProperties.find("preview_block_" + property);
    if (chosen == previewProperties.end()) continue;
    // A value the registry does not list for the property is ignored and the earlier one stays.
    if (std::find(allowed.begin(), allowed.end(), chosen->second) != allowed.end()) {
      props[property] = chosen->second;
    }
  }
  const auto stateOf = [&name](const BlockStateProperties& properties) {
    return BlockID(withDefaultNamespace(formatBlockState(name, properties)));
  };
  BlockGrid grid;
  if (name.ends_with("_bed")) {
    // A bed needs two cells: the foot at the origin and the head one step toward its facing, at z
    // − 1 for north or an unrecognised value. Both halves are formatted from the same props, so
    // the head must be placed before part changes to foot; a chosen part is overridden.
    props["part"] = "head";
    const auto facing = props.find("facing");
    const std::string towards = facing == props.end() ? "north" : facing->second;
    V3i head{0, 0, -1};
    if (towards == "south") head = {0, 0, 1};
    if (towards == "east") head = {1, 0, 0};
    if (towards == "west") head = {-1, 0, 0};
    grid.setBlock(head, stateOf(props));
    props["part"] = "foot";
  }
  grid.setBlock({0, 0, 0}, stateOf(props));
  return buildBlockMapMesh(grid);
}

}  // namespace Tessaria
