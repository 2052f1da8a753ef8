// Support columns under a placed model: for each world column below the model's lowest layer, where
// the terrain's surface lies, what the support stands on and which block fills it (the terrain's
// own ground block on land, a wooden stilt over water or ice); which stilt columns of a footprint
// really get a stilt; and the filling of the support cells into the placed grid.
//
// Tables of columns are ordered maps, so every walk over them, and therefore every result built
// from them, comes out the same from run to run.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

struct MinecraftDirectWorldData;

// One vertical column, in the coordinates of the map or grid it was taken from.
struct SupportColumnKey {
  std::int64_t x = 0;
  std::int64_t z = 0;
  auto operator<=>(const SupportColumnKey&) const = default;
};

struct SupportColumnProfile {
  // The column's topmost water, ice or ground block.
  std::int64_t surfaceY = 0;
  // The block the support stands on: the surface on land, the first ground block under water.
  std::int64_t anchorY = 0;
  BlockID fillBlockID;
  // The surface is water or ice: the support is a wooden stilt.
  bool usesWoodStilt = false;
  bool operator==(const SupportColumnProfile&) const = default;
};

// The lowest cell of a model in one column.
struct BottomModelColumn {
  std::int64_t y = 0;
  BlockID blockID;
  bool operator==(const BottomModelColumn&) const = default;
};

using SupportColumnTable = std::map<SupportColumnKey, SupportColumnProfile>;
using BottomColumnTable = std::map<SupportColumnKey, BottomModelColumn>;

// Water, bubble columns, any "_water" block, and the four kinds of ice of the default namespace.
bool isWaterOrIceBlock(const BlockID& block);

// Natural ground: soil, sand, gravel, stone and their "_stone", "_sandstone", terracotta and
// deepslate kinds; never water or ice.
bool isGroundBlock(const BlockID& block);

// Plants, torches, rails, carpets, signs and the other thin or loose blocks a surface scan passes
// over before it tests for ground.
bool isSupportPassOverBlock(const BlockID& block);

// How the top-down surface scan takes one block: water or ice and ground end the scan as the
// surface; every other block (leaves, thin blocks, built blocks) is passed over.
enum class SupportSurfaceKind { passOver, waterOrIce, ground };
SupportSurfaceKind supportSurfaceKind(const BlockID& block);

// The surface of a column given top-down (highest y first) as (y, block): the first water, ice or
// ground block; leaves, built blocks and everything else are passed over. None without one.
std::optional<std::size_t> supportSurfaceIndex(const std::vector<std::pair<std::int64_t, BlockID>>& column);

// The block a ground surface's support is filled with: the surface's own state, dirt under grass.
BlockID groundFillBlock(const BlockID& surface);

// One of the four stilt logs, the same for the same column every time.
BlockID stiltLogBlock(std::int64_t x, std::int64_t z);

// The profiles of every column of a block map that has a surface, in the map's coordinates. Over
// water with no ground below in the map, the support anchors at the surface.
SupportColumnTable supportColumnProfiles(const std::unordered_map<V3i, BlockID>& blocks);

// Stores every profile of `computed` in `table`, replacing the one its column had.
void mergeSupportProfiles(SupportColumnTable& table, const SupportColumnTable& computed);

// The stilt columns that get a stilt: all of four or fewer; else the corners of their rectangle and
// a spaced, seeded selection along each ring of equal distance to the rectangle's sides, at least
// one per ring. With an empty list, none.
std::set<SupportColumnKey> stiltColumns(const std::vector<SupportColumnKey>& columns);

// The cells of the grid's lowest layer (y equal to bounds.min.y), by column; and their positions in
// column order.
BottomColumnTable bottomModelColumns(const BlockGrid& grid);
std::vector<V3i> bottomModelCells(const BlockGrid& grid);

// The placed grid with support cells under its lowest layer: in each bottom column with a profile
// (and, for a stilt, chosen by stiltColumns) from the block above the anchor up to the block under
// the model. Bounds come out tight.
BlockGrid applySupportColumns(const BlockGrid& grid, const SupportColumnTable& profiles);

// The terrain height of a local column relative to the player's block, for the preview's markers:
// from the loaded world when there is one, else from the nearest profile of the 21 × 21 square
// around the column (ties to the smaller dz, then dx); `fallback` (the preview box's min.y) when
// nothing is known.
std::int64_t terrainHeight(std::int64_t x, std::int64_t z, std::int64_t fallback,
                           const MinecraftDirectWorldData* world, const SupportColumnTable& profiles);

}  // namespace Tessaria
