// The first stage of every Java and Bedrock command export and of the saved-model archive: a block
// grid merged into boxes of equal blocks (one `fill` instead of many `setblock`s), with cells that
// carry block-entity data and item frames kept as single cells, and the size limit of one `fill`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria::McFunctionExporter {

// The most cells one box command may hold.
inline constexpr std::int64_t fillLimit = 32768;

// One command to be written: an inclusive box of cells that all hold `blockID`. A command whose
// `min` equals its `max` is a single cell (a `setblock`, or a `summon` for a frame); any other is a
// box (a `fill`). Block-entity data is only ever present on a single cell.
struct PlacementCommand {
  V3i min;
  V3i max;
  BlockID blockID;
  std::optional<MinecraftBlockEntityData> blockEntity;

  bool operator==(const PlacementCommand&) const = default;

  bool isSingleCell() const noexcept { return min == max; }

  // True when the box holds at most fillLimit cells, tested as
  // floor(floor(32768 / ey) / ez) >= ex, which never overflows.
  bool fitsFillLimit() const noexcept;

  // The command itself when it fits; else boxes that each fit and together cover it exactly:
  // depth first, cutting the longest side (x before y before z on ties) at min + floor(d / 2),
  // lower halves first. Pieces carry the state but no block-entity data.
  std::vector<PlacementCommand> splitToFillLimit() const;
};

// The order of the merge's result on the corners alone: min.y, min.z, min.x, max.y, max.z, max.x;
// negative, zero or positive.
int compareCorners(const PlacementCommand& a, const PlacementCommand& b) noexcept;

// compareCorners, then the state text in byte order.
bool placedBefore(const PlacementCommand& a, const PlacementCommand& b) noexcept;

// The merge of a grid into commands, sorted by min.y, min.z, min.x, max.y, max.z, max.x and then
// the state text (byte order). Cells with block-entity data become single-cell commands carrying
// it; item frames become single-cell commands; every other state's cells are merged: a state whose
// cells fill their bounding box gives that one box, any other is cut greedily into boxes that
// start at the lowest remaining run of a row (by y, then z) and grow in +z, then in +y. Never
// fails.
std::vector<PlacementCommand> placementCommands(const BlockGrid& grid);

// The same merge with `check` (the caller's cancellation test, which throws to stop) called at
// fixed intervals: before any work and after the final sort, every 1,024th cell, before each
// state, every 4,096 keys or comparisons of the sorts, before each row and each box of the greedy
// pass and every 1,024th row while a box grows or is consumed. Its exception ends the call with no
// result. Both variants give identical results.
std::vector<PlacementCommand> placementCommandsCancellable(const BlockGrid& grid,
                                                           const std::function<void()>& check);

// (number of commands, number of boxes, number of single cells) of a list.
struct CommandCounts {
  std::int64_t total = 0;
  std::int64_t fills = 0;
  std::int64_t setblocks = 0;
  bool operator==(const CommandCounts&) const = default;
};
CommandCounts commandCounts(const std::vector<PlacementCommand>& commands);

}  // namespace Tessaria::McFunctionExporter
