/*
 * Finds where a placed model's bottom columns land in the loaded world and fills the gap beneath
 * them with support cells. The first pass turns and moves each column, scans down its chunk and
 * stores a profile relative to the player's block. The second pass runs after it, because stilts
 * are chosen from the whole set of water columns. The finished grid is then tightened and meshed.
 */
#include "worlds/placement/direct_supports.hpp"

#include <algorithm>

#include "meshing/shapes/block_map_mesh.hpp"
#include "platform/cancellation.hpp"
#include "worlds/placement/grid_transforms.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {

V2i placedSupportColumn(const SupportColumnKey& column, const AABBInt& modelBounds,
                        std::int64_t quarterTurns, const V3i& origin) noexcept {
  const V3i size = modelBounds.size();
  const V3i min = modelBounds.isEmpty() ? V3i{} : modelBounds.min;
  const std::int64_t lx = column.x - min.x, lz = column.z - min.z;
  V2i p{lx, lz};
  // Adding 4 before the second remainder keeps negative turns in 0 to 3, so -1 counts as 3. With a
  // 4 by 2 footprint, column (3, 0) turned once becomes (2 - 1 - 0, 3) = (1, 3) before the origin
  // is added.
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      p = {size.z - 1 - lz, lx};
      break;
    case 2:
      p = {size.x - 1 - lx, size.z - 1 - lz};
      break;
    case 3:
      p = {lz, size.x - 1 - lx};
      break;
    default:
      break;
  }
  return {p.x + origin.x, p.z + origin.z};
}

DirectSupportBuild buildDirectSupports(const MinecraftDirectWorldData& world, const BlockGrid& model,
                                       const std::optional<BottomColumnTable>& bottomColumns,
                                       const V3i& origin, std::int64_t quarterTurns) {
  DirectSupportBuild build;
  build.bottomColumns = bottomColumns ? *bottomColumns : bottomModelColumns(model);
  const V3i player = directPlayerBlock(world);
  for (const auto& [key, bottom] : build.bottomColumns) {
    checkCancellation();
    const V2i local = placedSupportColumn(key, model.bounds, quarterTurns, origin);
    const std::int64_t wx = local.x + player.x, wz = local.z + player.z;
    const MinecraftDirectChunk* chunk = world.chunk(MinecraftWorldChunkKey::ofBlock(wx, wz));
    if (chunk == nullptr) continue;
    const std::optional<std::int64_t> top = chunk->topBlockY(wx, wz);
    if (!top) continue;
    // World height: the scan starts no higher than the block right under the model, so terrain the
    // model is sunk into is not taken as its surface. Origin y 2 and player y 64 give 65 at most.
    std::int64_t y = std::min(*top, origin.y + player.y - 1);
    std::optional<std::int64_t> surface;
    bool overWater = false;
    BlockID surfaceBlock;
    for (; y >= chunk->minY; --y) {
      const BlockID block = chunk->block(wx, y, wz);
      const SupportSurfaceKind kind = supportSurfaceKind(block);
      if (kind == SupportSurfaceKind::passOver) continue;
      surface = y;
      overWater = kind == SupportSurfaceKind::waterOrIce;
      surfaceBlock = block;
      break;
    }
    if (!surface) continue;
    std::optional<std::int64_t> anchor;
    if (!overWater) {
      anchor = surface;
    } else {
      // The water or ice surface cannot carry a support, so the scan goes on down to the first
      // ground block, passing everything else.
      for (std::int64_t below = *surface - 1; below >= chunk->minY; --below) {
        if (isGroundBlock(chunk->block(wx, below, wz))) {
          anchor = below;
          break;
        }
      }
    }
    if (!anchor) continue;
    SupportColumnProfile profile;
    profile.surfaceY = *surface - player.y;
    profile.anchorY = *anchor - player.y;
    profile.usesWoodStilt = overWater;
    profile.fillBlockID = overWater ? stiltLogBlock(local.x, local.z) : groundFillBlock(surfaceBlock);
    build.profiles.insert_or_assign({local.x, local.z}, profile);
  }
  std::vector<SupportColumnKey> stiltCandidates;
  for (const auto& [key, profile] : build.profiles) {
    if (profile.usesWoodStilt) stiltCandidates.push_back(key);
  }
  const std::set<SupportColumnKey> stilts = stiltColumns(stiltCandidates);
  for (const auto& [key, profile] : build.profiles) {
    checkCancellation();
    // A water column that was not selected keeps its profile but gets no cells.
    if (profile.usesWoodStilt && !stilts.contains(key)) continue;
    // Fills strictly between anchor and model: anchor -9 and origin y 5 give the 13 cells -8 to 4,
    // and anchor 4 gives none.
    for (std::int64_t y = profile.anchorY + 1; y < origin.y; ++y) {
      build.supportGrid.setBlock({key.x, y, key.z}, profile.fillBlockID);
    }
  }
  tightenBounds(build.supportGrid);
  build.supportMesh = buildBlockMapMesh(build.supportGrid);
  return build;
}

}  // namespace Tessaria
