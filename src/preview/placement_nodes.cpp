/*
 * Places a model in a scene through two nested transforms: the child shifts the model so its
 * footprint is centred on the container's origin, and the container turns about that point and
 * moves to the placement. Built previews are kept in a small list ordered by use, under a key
 * hashed from the grid's contents and the mesh's size. The two origin helpers take their shift
 * from the same grid bounds, so a grid and its mesh stay aligned when both are given the unmoved
 * grid.
 */
#include "preview/placement_nodes.hpp"

#include <numbers>

namespace Tessaria {

namespace {

// Maximum minus minimum plus one on x and z; both 0 for empty bounds.
std::pair<float, float> footprint(const BlockGrid& grid) {
  if (grid.bounds.isEmpty()) return {0, 0};
  const V3i size = grid.bounds.size();
  return {static_cast<float>(size.x), static_cast<float>(size.z)};
}

}  // namespace

std::string directWorldChunkNodeName(std::int32_t x, std::int32_t z) {
  return "direct-world-" + std::to_string(x) + "-" + std::to_string(z);
}

const RenderScene* PlacementPreviewCache::find(std::uint64_t key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first != key) continue;
    // Splicing relinks the entry without copying its scene, so pointers handed out earlier stay
    // valid. A returned pointer lasts until the entry is replaced, pushed out or cleared.
    entries_.splice(entries_.begin(), entries_, it);
    return &entries_.front().second;
  }
  return nullptr;
}

void PlacementPreviewCache::store(std::uint64_t key, RenderScene preview) {
  // Drops an older entry with this key first, so a key occurs once in the list. Done after the
  // insertion, it would remove the new entry as well.
  entries_.remove_if([key](const auto& entry) { return entry.first == key; });
  entries_.emplace_front(key, std::move(preview));
  while (entries_.size() > capacity_) entries_.pop_back();
}

Matrix4f placementContainerTransform(const BlockGrid& grid, const PlacementTransform& placement) {
  if (placement.usesWorldCoordinates) return identityMatrix4f;
  const auto [w, l] = footprint(grid);
  // A remainder of −1 also counts as odd, so turns to either side swap the sides. A 4 × 2
  // footprint turned once in a direct world at base x 10 and z 30 is centred at x 11 and z 32,
  // against 12 and 31 without the swap.
  const bool swapped = placement.usesDirectWorldPlacement && placement.quarterTurns % 2 != 0;
  const float a = swapped ? l : w;
  const float b = swapped ? w : l;
  // The integer sums in single precision, then the halves.
  const auto sum = [](std::int64_t base, std::int64_t offset) {
    // Adding as integers first keeps small results exact: 16777217 − 16777216 gives 1, but
    // rounding each to float beforehand would give 0.
    return static_cast<float>(base + offset);
  };
  const Vec3f position{sum(placement.baseOrigin.x, placement.offset.x) + a * 0.5f,
                       sum(placement.baseOrigin.y, placement.offset.y),
                       sum(placement.baseOrigin.z, placement.offset.z) + b * 0.5f};
  // The remainder keeps the sign of the turns; π is taken as the float 3.1415925.
  constexpr float pi = 3.1415925f;
  // Turns of −5 leave −1, which gives an angle of +π/2.
  const float angle = static_cast<float>(placement.quarterTurns % 4) * (-pi / 2);
  // The rotation applies first, about the container's own origin, so turning does not move its
  // position.
  return multiply(translationMatrix(position), rotationYMatrix(angle));
}

std::int32_t addPlacementContainer(RenderScene& scene, const RenderScene& preview,
                                   const BlockGrid& grid, const PlacementTransform& placement,
                                   bool usesCarveGuide) {
  RenderNode container;
  container.name = placementContainerName;
  container.opacity = usesCarveGuide ? carveGuidePlacementOpacity : 1.0f;
  container.transform = placementContainerTransform(grid, placement);
  const std::int32_t index = scene.addNode(std::move(container));
  const std::vector<std::int32_t> top = preview.children(RenderScene::root);
  // An empty preview still yields a container, only without a child.
  if (top.empty()) return index;
  const std::int32_t geometry = scene.addSubtree(preview, top.front(), index);
  if (!placement.usesWorldCoordinates) {
    const auto [w, l] = footprint(grid);
    // Replaces the copied node's transform. The sides are not swapped here even for odd turns,
    // because this shift happens before the container's rotation. It centres a model whose minimum
    // corner is at the origin and leaves the height alone.
    scene.node(geometry).transform = translationMatrix({-w / 2, 0, -l / 2});
  }
  return index;
}

std::uint64_t placementPreviewKey(const BlockGrid& grid, const MeshData* mesh,
                                  bool simplifiedMaterials) {
  std::uint64_t key = 0x9e3779b97f4a7c15ULL;
  // Each value is mixed into the key so far, so the order of the feeds matters.
  const auto feed = [&key](std::uint64_t value) { key = mix64(key ^ (value + 0x9e3779b97f4a7c15ULL)); };
  feed(grid.blocks.size());
  for (const std::int64_t v : {grid.bounds.min.x, grid.bounds.min.y, grid.bounds.min.z,
                               grid.bounds.max.x, grid.bounds.max.y, grid.bounds.max.z}) {
    feed(static_cast<std::uint64_t>(v));
  }
  if (mesh != nullptr) {
    std::uint64_t indices = 0;
    for (const auto& submesh : mesh->submeshes) indices += submesh.indices.size();
    // Only the mesh's counts enter the key, not its vertex positions.
    feed(mesh->positions.size());
    feed(mesh->submeshes.size());
    feed(indices);
  }
  // Every cell counts, so that a block changed in place never brings back a stale preview; the
  // cells are summed, which needs no order.
  std::uint64_t cells = 0;
  const std::hash<std::string_view> text;
  for (const auto& [cell, id] : grid.blocks) {
    // Nested mixing gives each axis its own role, so (1, 2, 3) and (3, 2, 1) hash differently as
    // inputs.
    std::uint64_t h = mix64(static_cast<std::uint64_t>(cell.x) * 0x100000001b3ULL ^
                            mix64(static_cast<std::uint64_t>(cell.y) ^
                                  mix64(static_cast<std::uint64_t>(cell.z))));
    h = mix64(h ^ text(id.raw()));
    if (const MinecraftBlockEntityData* entity = grid.blockEntities.find(cell)) {
      h = mix64(h ^ static_cast<std::uint64_t>(entity->dataVersion));
      h = mix64(h ^ static_cast<std::uint64_t>(entity->rotationQuarterTurns));
      h = mix64(h ^ text(entity->nbt));
    }
    // Unsigned addition wraps and gives the same sum in whatever order the map lists its cells.
    cells += h;
  }
  feed(cells);
  feed(simplifiedMaterials ? 1 : 0);
  return key;
}

BlockGrid translateGridToOrigin(const BlockGrid& grid) {
  if (grid.blocks.empty() || grid.bounds.isEmpty() ||
      (grid.bounds.min.x == 0 && grid.bounds.min.y == 0 && grid.bounds.min.z == 0)) {
    return grid;
  }
  const V3i origin = grid.bounds.min;
  BlockGrid moved;
  for (const auto& [cell, id] : grid.blocks) {
    const V3i to{cell.x - origin.x, cell.y - origin.y, cell.z - origin.z};
    moved.setBlock(to, id);
    // Entity data is looked up by the old cell and stored under the new one. Data at a cell
    // without a block is not carried over.
    if (const auto* entity = grid.blockEntities.find(cell)) {
      moved.blockEntities.tryEmplace(to, *entity);
    }
  }
  moved.mayHaveLooseBounds = false;
  return moved;
}

MeshData translatePositionsToOrigin(const MeshData& mesh, const BlockGrid& grid) {
  // Stops for the same empty grids as the grid helper, so neither moves without the other.
  if (mesh.positions.empty() || grid.blocks.empty() || grid.bounds.isEmpty()) return mesh;
  const V3i origin = grid.bounds.min;
  if (origin.x == 0 && origin.y == 0 && origin.z == 0) return mesh;
  MeshData moved = mesh;
  // Only positions need the shift; the rest of the mesh is copied as it was.
  for (Vec3f& p : moved.positions) {
    p = {p.x - static_cast<float>(origin.x), p.y - static_cast<float>(origin.y),
         p.z - static_cast<float>(origin.z)};
  }
  return moved;
}

}  // namespace Tessaria
