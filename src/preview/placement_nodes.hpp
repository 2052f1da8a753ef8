// The world placement screen's nodes: the placement container that moves and turns the model to
// place (translucent while a carve is shown), the bounded cache of placement previews that
// moving and turning reuse, the names of direct chunk nodes, and the two grid helpers that move a
// model's minimum corner to the origin.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

inline constexpr std::string_view placementContainerName = "minecraft-placement-model";
inline constexpr float carveGuidePlacementOpacity = 0.22f;

// "direct-world-" + x + "-" + z ("direct-world--2-3" for (-2, 3)).
std::string directWorldChunkNodeName(std::int32_t x, std::int32_t z);

// Built placement previews by key, each a scene whose root's first child is the geometry node.
// Holds at most `capacity` entries and drops the least recently used one beyond that, so a
// session that places many models does not keep all their meshes.
class PlacementPreviewCache {
 public:
  static constexpr std::size_t defaultCapacity = 4;
  explicit PlacementPreviewCache(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

  // The cached preview, now the most recently used; null when absent.
  const RenderScene* find(std::uint64_t key);
  void store(std::uint64_t key, RenderScene preview);
  void clear() noexcept { entries_.clear(); }
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::size_t capacity_;
  // Most recently used first.
  std::list<std::pair<std::uint64_t, RenderScene>> entries_;
};

struct PlacementTransform {
  V3i baseOrigin;
  V3i offset;
  std::int32_t quarterTurns = 0;
  bool usesWorldCoordinates = false;
  bool usesDirectWorldPlacement = false;
};

// The container's transform for a grid: zero with world coordinates; else base origin + offset +
// half the footprint (x and z swapped for odd turns in a direct world), turned by −turns × π/2.
Matrix4f placementContainerTransform(const BlockGrid& grid, const PlacementTransform& placement);

// Adds the container under the root, with a copy of the preview's geometry node (sharing its
// geometry) centred on the footprint unless in world coordinates; returns the container's index.
std::int32_t addPlacementContainer(RenderScene& scene, const RenderScene& preview,
                                   const BlockGrid& grid, const PlacementTransform& placement,
                                   bool usesCarveGuide);

// The key under which a placement preview is kept: equal for the same blocks (positions, states
// and block-entity data of every cell), the same mesh size and the same material mode, within one
// run.
std::uint64_t placementPreviewKey(const BlockGrid& grid, const MeshData* mesh,
                                  bool simplifiedMaterials);

// The grid moved so that its minimum corner is the origin, block entities with their blocks.
BlockGrid translateGridToOrigin(const BlockGrid& grid);
// The mesh built from `grid` moved the same way.
MeshData translatePositionsToOrigin(const MeshData& mesh, const BlockGrid& grid);

}  // namespace Tessaria
