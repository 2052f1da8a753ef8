/*
 * Moves, turns and thins block grids for placement, returning new grids and leaving the input as
 * it was. Turning ends in a translation that brings the lowest corner to zero, and the lightweight
 * grid is a translation followed by the shell. Both translation and shell recompute the bounds
 * from the stored cells.
 */
#include "worlds/placement/grid_transforms.hpp"

#include "java/rotation.hpp"

namespace Tessaria {
namespace {

// Rounds down for negatives too: -1 gives -1, where plain division gives 0 and would put -1 and 1
// on the same cell.
std::int64_t floorHalf(std::int64_t twice) { return twice >= 0 ? twice / 2 : -((1 - twice) / 2); }

}  // namespace

void tightenBounds(BlockGrid& grid) {
  AABBInt bounds;
  for (const auto [position, block] : grid.blocks) bounds.include(position);
  grid.bounds = bounds;
  grid.mayHaveLooseBounds = false;
}

BlockGrid translatedGrid(const BlockGrid& grid, const V3i& offset) {
  // A zero offset returns a plain copy: air cells stay and the bounds are not tightened.
  if (offset == V3i{}) return grid;
  BlockGrid moved;
  moved.blocks.reserve(grid.blocks.size());
  for (const auto [position, block] : grid.blocks) {
    const V3i target{position.x + offset.x, position.y + offset.y, position.z + offset.z};
    if (isGridAir(block)) {
      moved.blocks.erase(target);
      moved.blockEntities.erase(target);
    } else {
      moved.blocks.insertOrAssign(target, block);
    }
  }
  for (const auto [position, entity] : grid.blockEntities) {
    moved.blockEntities.insertOrAssign(
        V3i{position.x + offset.x, position.y + offset.y, position.z + offset.z}, entity);
  }
  tightenBounds(moved);
  return moved;
}

BlockGrid rotatedGrid(const BlockGrid& grid, std::int64_t quarterTurns) {
  const std::int64_t turns = ((quarterTurns % 4) + 4) % 4;
  // Without a turn the copy also keeps its position; the corner is not moved to zero.
  if (grid.blocks.empty() || turns == 0) return grid;
  const V3i size = grid.bounds.size();
  const std::int64_t w = size.x, d = size.z;
  BlockGrid turned;
  turned.blocks.reserve(grid.blocks.size());
  for (const auto [position, block] : grid.blocks) {
    // Twice the offsets from the footprint's centre, so that the half-block centres stay whole.
    const std::int64_t u = 2 * position.x + 1 - w, v = 2 * position.z + 1 - d;
    std::int64_t u2 = u, v2 = v;
    if (turns == 1) {
      u2 = -v;
      v2 = u;
    } else if (turns == 2) {
      u2 = -u;
      v2 = -v;
    } else {
      u2 = v;
      v2 = -u;
    }
    // In a 4 by 2 footprint, cell (3, 0) turned once has u 3 and v -1, so it lands on (2, 2). The
    // lowest corner is then (1, -1), and the final shift gives (1, 3), the same place
    // placedSupportColumn finds before its origin.
    const V3i target{floorHalf(u2 + w), position.y, floorHalf(v2 + d)};
    const BlockID state = BlockID::fromRaw(rotateBlockState(turns, block.raw()));
    if (isGridAir(state)) {
      if (turned.blocks.erase(target)) turned.mayHaveLooseBounds = true;
      turned.blockEntities.erase(target);
      continue;
    }
    turned.setBlock(target, state);
    if (const MinecraftBlockEntityData* entity = grid.blockEntities.find(position)) {
      MinecraftBlockEntityData copy = *entity;
      // The entity's own turn adds up with the grid's, kept in 0 to 3: 3 and 2 give 1.
      copy.rotationQuarterTurns = (((copy.rotationQuarterTurns + turns) % 4) + 4) % 4;
      turned.blockEntities.insertOrAssign(target, std::move(copy));
    }
  }
  if (turned.blocks.empty()) return turned;
  return translatedGrid(turned, {-turned.bounds.min.x, -turned.bounds.min.y, -turned.bounds.min.z});
}

BlockGrid visibleShell(const BlockGrid& grid) {
  if (grid.blocks.empty()) return grid;
  BlockGrid shell;
  for (const auto [p, block] : grid.blocks) {
    const auto& cells = grid.blocks;
    // Any stored neighbour counts, whatever its block, so a full 3 by 3 by 3 cube loses just its
    // centre. Block entities are not carried into the shell.
    const bool hidden = cells.contains({p.x + 1, p.y, p.z}) && cells.contains({p.x - 1, p.y, p.z}) &&
                        cells.contains({p.x, p.y + 1, p.z}) && cells.contains({p.x, p.y - 1, p.z}) &&
                        cells.contains({p.x, p.y, p.z + 1}) && cells.contains({p.x, p.y, p.z - 1});
    if (!hidden && !isGridAir(block)) shell.blocks.insertOrAssign(p, block);
  }
  if (shell.blocks.empty()) return grid;
  tightenBounds(shell);
  return shell;
}

BlockGrid lightweightPlacementGrid(const BlockGrid& model) {
  if (model.blocks.empty()) return visibleShell(model);
  // Measured from the cells, since the model's own bounds may be loose and would leave the corner
  // off zero.
  AABBInt box;
  for (const auto [position, block] : model.blocks) box.include(position);
  return visibleShell(translatedGrid(model, {-box.min.x, -box.min.y, -box.min.z}));
}

}  // namespace Tessaria
