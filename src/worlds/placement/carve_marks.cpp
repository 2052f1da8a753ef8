/*
 * Works out which cells a carve would change, in coordinates relative to the player's block. The
 * Bedrock path filters an edit that is already planned, while the Java path walks the shape row by
 * row and looks up each turned and placed cell in the loaded world. Both fill the marked set first
 * and then share one last step that derives the count and the guide mesh from it.
 */
#include "worlds/placement/carve_marks.hpp"

#include <algorithm>
#include <vector>

#include "core/block_grid.hpp"
#include "core/world_carve_shape.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {
namespace {

// Must run after the last insertion, since count, box and mesh are taken from the set as it
// stands. An empty set throws, so the box always includes at least one cell.
void finish(CarveMarks& marks) {
  if (marks.marked.empty()) throw Error("worldPreview.carve.empty");
  AABBInt box;
  for (const V3i& cell : marks.marked) box.include(cell);
  marks.count = static_cast<std::int64_t>(marks.marked.size());
  marks.guide = GreedyMesher::meshCellSet(marks.marked, box, 1.0f);
}

}  // namespace

V2i turnedCarveColumn(std::int64_t x, std::int64_t z, const V3i& size, std::int64_t quarterTurns) {
  // The remainder of a negative number is negative in C++, so 4 is added: -1 becomes 3, and 5
  // becomes 1.
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      return {size.z - 1 - z, x};
    case 2:
      return {size.x - 1 - x, size.z - 1 - z};
    case 3:
      return {z, size.x - 1 - x};
    default:
      return {x, z};
  }
}

CarveMarks bedrockCarveMarks(const BedrockCapturedEdit& edit, const V3i& playerBlock) {
  CarveMarks marks;
  for (const BedrockUndoCell& cell : edit.undoCells) {
    // Both layers must be unchanged to skip a cell: draining water from a cell whose block stays
    // air still marks it.
    if (cell.before == cell.after && cell.fluidBefore == cell.fluidAfter) continue;
    marks.marked.insert({cell.p.x - playerBlock.x, cell.p.y - playerBlock.y, cell.p.z - playerBlock.z});
  }
  finish(marks);
  return marks;
}

CarveMarks javaCarveMarks(const MinecraftDirectWorldData& world, const WorldCarveShape& shape,
                          const V3i& origin, std::int64_t quarterTurns, const V3i& playerBlock) {
  shape.requireAcceptableSize();
  // Rows in a fixed order, so that a cancelled or repeated pass walks the same way.
  std::vector<const std::pair<const WorldCarveShape::Line, std::vector<WorldCarveShape::Range>>*> rows;
  rows.reserve(shape.lines.size());
  for (const auto& row : shape.lines) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
    return a->first.y != b->first.y ? a->first.y < b->first.y : a->first.z < b->first.z;
  });
  CarveMarks marks;
  for (const auto* row : rows) {
    checkCancellation();
    const auto [y, z] = row->first;
    for (const WorldCarveShape::Range& range : row->second) {
      // The loop below ends only when x equals the upper bound, so a reversed range would run past
      // it.
      if (range.upper < range.lower) continue;
      // The end test sits after the body, so x is never incremented beyond the upper bound, even
      // if that is the largest 64-bit value.
      for (std::int64_t x = range.lower;; ++x) {
        if (x % 4096 == 0) checkCancellation();
        const V2i turned = turnedCarveColumn(x, z, shape.size, quarterTurns);
        const V3i local{turned.x + origin.x, y + origin.y, turned.z + origin.z};
        // The same cell is kept twice: local for the marks and the guide, world for the lookup and
        // the clear targets.
        const V3i w{local.x + playerBlock.x, local.y + playerBlock.y, local.z + playerBlock.z};
        const BlockID block = resolvedBlockState(world, directBlockAt(world, w.x, w.y, w.z), w.x, w.y, w.z);
        if (!isGridAir(block)) {
          marks.marked.insert(local);
          marks.javaTargets.insertOrAssign(w, block);
        }
        if (x == range.upper) break;
      }
    }
  }
  finish(marks);
  return marks;
}

}  // namespace Tessaria
