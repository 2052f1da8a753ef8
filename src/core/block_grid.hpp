// The one model of a block structure: a sparse map from cell to block id with its bounding box and
// the block-entity data of the cells that carry some; and BlockWorld, the solid cells of a
// voxelised mesh before blocks are chosen.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>

#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// The ids a grid treats as air, compared as exact texts: the three airBlockNames, "minecraft:air",
// "minecraft:cave_air", "minecraft:void_air" (a bare "air" is not among them).
const std::array<BlockID, 3>& airBlockIDs();

// Whether the id is one of airBlockIDs.
bool isGridAir(const BlockID& id) noexcept;

struct BlockWorld {
  CellSet solid;
  AABBInt bounds;

  BlockWorld() = default;
  // A world over the cells, with the box around them (the canonical empty box for no cells).
  explicit BlockWorld(CellSet solid);
};

// A plain value: copying copies all four fields. Invariants kept by setBlock and fill (code that
// writes the fields directly keeps them too):
//   1. no key of `blocks` holds an id of airBlockIDs;
//   2. every key of `blocks` lies inside `bounds`; setting only grows it, removal never shrinks it;
//   3. `mayHaveLooseBounds` turns true when a removal takes out a block, and stays true; code that
//      needs the exact extent then computes it from the keys of `blocks`;
//   4. the operations never create block-entity data, and remove a cell's entry only together
//      with its block (setting a non-air block keeps the cell's entry).
struct BlockGrid {
  CellMap<BlockID> blocks;
  AABBInt bounds;
  // Stored by cell, never decoded here (nbt/ reads them).
  CellMap<MinecraftBlockEntityData> blockEntities;
  bool mayHaveLooseBounds = false;

  // An air id removes the cell's block (setting the flag when there was one) and its block-entity
  // entry, leaving `bounds` alone; any other id is stored and `bounds` grows to hold the cell.
  void setBlock(const V3i& position, const BlockID& id);

  // Sets every cell of the box min..max (ordered corners, inclusive) to `id`, visiting x, then y,
  // then z. Filling with air changes nothing.
  void fill(const V3i& min, const V3i& max, const BlockID& id);

  // fill, with `check` (the caller's cancellation test, which throws to stop) run once before
  // anything (also for air) and again before each cell whose z is a multiple of 256. A throwing
  // check leaves the cells set so far in place and passes its exception on.
  template <std::invocable Check>
  void fillCheckingCancellation(const V3i& min, const V3i& max, const BlockID& id, Check&& check);

 private:
  void storeCell(const V3i& position, const BlockID& id) {
    blocks.insertOrAssign(position, id);
    bounds.include(position);
  }
  // Reserves room for the box's cells when that is a sane amount.
  void reserveForFill(const V3i& min, const V3i& max);
};

template <std::invocable Check>
void BlockGrid::fillCheckingCancellation(const V3i& min, const V3i& max, const BlockID& id,
                                         Check&& check) {
  check();
  if (isGridAir(id) || max.x < min.x || max.y < min.y || max.z < min.z) return;
  reserveForFill(min, max);
  // Loops end on equality rather than `<= max`, which would overflow at the largest coordinate.
  for (std::int64_t x = min.x;; ++x) {
    for (std::int64_t y = min.y;; ++y) {
      for (std::int64_t z = min.z;; ++z) {
        if ((z & 0xff) == 0) check();
        storeCell({x, y, z}, id);
        if (z == max.z) break;
      }
      if (y == max.y) break;
    }
    if (x == max.x) break;
  }
}

}  // namespace Tessaria
