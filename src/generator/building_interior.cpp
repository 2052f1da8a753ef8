// The interior passes: partition walls between the rooms of a zone layout, and stairs and
// furniture.
#include <algorithm>
#include <limits>
#include <map>

#include "generator/building_passes.hpp"

namespace Tessaria::BuildingCompiler {
namespace {

// Collects the columns where two rooms of a floor meet along one orientation. Each cell is the one
// reached by the step east or north, so a partition is one column thick and takes its space from
// the room on that side.
struct SharedBoundary {
  std::int64_t floor;
  std::vector<V2i> positiveSideCells;
  DoorPlan::Side orientation;
};

bool isEmptyAt(const BlockGrid& grid, const V3i& cell) {
  const BlockID* block = grid.blocks.find(cell);
  return block == nullptr || block->isAir();
}

// The last column of a run of `length` from `first`, held at the largest coordinate.
std::int64_t lastOfRun(std::int64_t first, std::int64_t length) {
  // Comparing with max - (length - 1) avoids the signed overflow that first + (length - 1) could
  // hit. First 4 with length 3 gives 6. The length must be at least 1, as buildZonePartitions
  // checks: with 0 the subtraction itself would overflow.
  return first > std::numeric_limits<std::int64_t>::max() - (length - 1)
             ? std::numeric_limits<std::int64_t>::max()
             : first + (length - 1);
}

// Floors past the end of the list reuse the cells of the last stored floor: with two stored, floor
// 5 gives those of floor 1. The empty set is static so that a reference to it outlives the call.
const ColumnSet& outlineOf(const CompileState& s, std::int64_t floor) {
  static const ColumnSet none;
  if (s.floorCells.empty()) return none;
  if (floor >= 0 && static_cast<std::size_t>(floor) < s.floorCells.size()) {
    return s.floorCells[static_cast<std::size_t>(floor)];
  }
  return s.floorCells.back();
}

// Gathers the ids of all tags in first-seen order, each id once, and draws one by index. Both
// fallback paths leave random untouched, so whether ids are found affects everything drawn
// afterwards.
BlockID pick(const std::vector<std::string>& tags, const BlockID& fallback,
             const TagResolver& resolver, CompileRandom& random) {
  if (!resolver) return fallback;
  std::vector<BlockID> ids;
  for (const std::string& tag : tags) {
    for (const BlockID& id : resolver(tag)) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  if (ids.empty()) return fallback;
  return ids[random.below(ids.size())];
}

// Cells outside the outline or already occupied are skipped one by one, so a group beside a wall
// can come out partial, and nothing already built is replaced.
void stampFurniture(CompileState& s, FurniturePlan::Pattern pattern, std::int64_t floor,
                    std::int64_t x, std::int64_t z, const BlockID& block) {
  using Pattern = FurniturePlan::Pattern;
  std::vector<V2i> cells;
  switch (pattern) {
    case Pattern::none:
      break;
    case Pattern::minimal:
      cells = {{x, z}, {x + 1, z}};
      break;
    case Pattern::livingRoom:
      cells = {{x, z}, {x + 1, z}, {x, z + 1}};
      break;
    case Pattern::kitchen:
      cells = {{x, z}, {x + 1, z}, {x + 2, z}, {x + 1, z + 1}};
      break;
    case Pattern::tessaria:
      cells = {{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}, {x + 2, z + 1}};
      break;
  }
  const std::int64_t y = floorBaseY(floor, s.plan.floors) + 1;
  const ColumnSet& outline = outlineOf(s, floor);
  for (const V2i& c : cells) {
    if (outline.contains(c) && isEmptyAt(s.grid, {c.x, y, c.z}))
      s.grid.setBlock({c.x, y, c.z}, block);
  }
}

// Start column and direction are chosen once, on the ground floor, and each flight uses them
// again. A step that fails a check is left out by itself while the rest of the flight is still
// built.
void buildStairs(CompileState& s, const BlockID& block, CompileRandom& random) {
  const BuildingPlan& plan = s.plan;
  const StairsPlan& stairs = plan.interiorPlan->stairs;
  const std::int64_t count = plan.floors.count;
  if (!stairs.enabled || count <= 1 || stairs.kind == StairsPlan::Kind::none) return;
  const std::int64_t w = std::max<std::int64_t>(stairs.width, 1);
  static const ColumnSet none;
  const ColumnSet& ground = s.floorCells.empty() ? none : s.floorCells.front();
  std::vector<V2i> candidates;
  for (const V2i& c : innerCells(ground)) {
    if (!s.doorColumns.contains(c)) candidates.push_back(c);
  }
  // With no inner cell free of doors, the search widens to the whole ground floor but still avoids
  // door columns.
  if (candidates.empty()) {
    for (const V2i& c : ground) {
      if (!s.doorColumns.contains(c)) candidates.push_back(c);
    }
  }
  if (candidates.empty()) return;
  random.shuffle(candidates);
  const V2i start = candidates.front();
  const std::int64_t h0 = wallHeight(0, plan.floors);
  const std::int64_t maxRun = std::max<std::int64_t>(h0, 3);
  V2i direction{1, 0};
  // Starting at -1 accepts the first direction at once, and the strict comparison keeps the
  // earlier one on a tie: runs of 3, 5, 5 and 2 choose {-1, 0}.
  std::int64_t best = -1;
  for (const V2i& d : {V2i{1, 0}, V2i{-1, 0}, V2i{0, 1}, V2i{0, -1}}) {
    std::int64_t run = 0;
    while (run < maxRun && ground.contains({start.x + run * d.x, start.z + run * d.z})) ++run;
    if (run > best) {
      best = run;
      direction = d;
    }
  }
  const bool alongX = direction.x != 0;
  // Inner cells of every floor: a step whose headroom would be cut through an outer wall, or
  // through a ceiling that the floor above does not cover, is left out, so the stairs never open
  // the building to the outside.
  std::vector<ColumnSet> inner;
  for (const ColumnSet& cells : s.floorCells) {
    const std::vector<V2i> list = innerCells(cells);
    inner.emplace_back(list.begin(), list.end());
  }
  for (std::int64_t f = 0; f + 1 < count; ++f) {
    // With base levels 0 and 4, v is 1 and top is 3. A wallHeight of 3 on floor 0 then gives last
    // = min(2, 2) = 2, so steps stand at 1, 2 and 3, the final one directly below the next base
    // level.
    const std::int64_t v = floorBaseY(f, plan.floors) + 1;
    const std::int64_t top = floorBaseY(f + 1, plan.floors) - 1;
    if (v >= top) continue;
    const std::int64_t last = std::min(top - v, std::max<std::int64_t>(h0 - 1, 2));
    const bool hasOutline = static_cast<std::size_t>(f) < s.floorCells.size();
    for (std::int64_t i = 0; i <= last; ++i) {
      const std::int64_t X = start.x + i * direction.x, Z = start.z + i * direction.z;
      const std::int64_t y = v + i;
      for (std::int64_t a = 0; a < w; ++a) {
        const V2i cell = alongX ? V2i{X, Z + a} : V2i{X + a, Z};
        if (hasOutline && !s.floorCells[static_cast<std::size_t>(f)].contains(cell)) continue;
        const auto upper = static_cast<std::size_t>(f) + 1;
        if (!inner[static_cast<std::size_t>(f)].contains(cell) ||
            (upper < inner.size() && !inner[upper].contains(cell))) {
          continue;
        }
        // Two cells of headroom. Over a step at 3 these are 4 and 5, which cuts the way through
        // the slab of a storey based at 4. Only cells that held a block are recorded as openings.
        for (const std::int64_t dy : {1, 2}) {
          const V3i above{cell.x, y + dy, cell.z};
          if (!isEmptyAt(s.grid, above)) {
            s.grid.setBlock(above, airBlockIDs()[0]);
            s.allowedOpenings.insert(above);
          }
        }
        if (isEmptyAt(s.grid, {cell.x, y, cell.z})) s.grid.setBlock({cell.x, y, cell.z}, block);
      }
    }
  }
}

// Each floor has its own shuffled list of anchors, and taken marks how far its draws have come, so
// no anchor is used twice.
void placeFurniture(CompileState& s, const BlockID& block, CompileRandom& random) {
  const FurniturePlan& furniture = s.plan.interiorPlan->furniture;
  if (!furniture.enabled || furniture.count <= 0) return;
  const std::int64_t count = s.plan.floors.count;
  std::vector<std::vector<V2i>> lists;
  for (std::int64_t f = 0; f < count; ++f) {
    std::vector<V2i> cells;
    for (const V2i& c : innerCells(outlineOf(s, f))) {
      if (f != 0 || !s.doorColumns.contains(c)) cells.push_back(c);
    }
    random.shuffle(cells);
    lists.push_back(std::move(cells));
  }
  std::vector<std::size_t> taken(lists.size(), 0);
  std::vector<FurniturePlan::Pattern> patterns = furniture.patterns;
  if (patterns.empty())
    patterns = {FurniturePlan::Pattern::livingRoom, FurniturePlan::Pattern::kitchen};
  // The count is held to maxFurnitureCount before the compile, so the bound fits easily.
  const std::int64_t attemptsAllowed = furniture.count * 12;
  std::int64_t placed = 0;
  // The limit ends the loop when the lists run dry, since a draw that lands on a used-up floor
  // costs an attempt and places nothing. A count of 3 allows 36 attempts.
  for (std::int64_t attempts = 0; attempts < attemptsAllowed;) {
    const auto f = static_cast<std::size_t>(random.below(static_cast<std::uint64_t>(count)));
    ++attempts;
    if (taken[f] >= lists[f].size()) continue;
    const V2i anchor = lists[f][taken[f]++];
    const FurniturePlan::Pattern pattern = patterns[random.below(patterns.size())];
    stampFurniture(s, pattern, static_cast<std::int64_t>(f), anchor.x, anchor.z, block);
    if (++placed == furniture.count) break;
  }
}

}  // namespace

void buildZonePartitions(CompileState& s) {
  const BuildingPlan& plan = s.plan;
  if (!plan.interiorPlan || !plan.interiorPlan->zoneLayout ||
      !plan.interiorPlan->zoneLayout->enabled) {
    return;
  }
  const std::vector<ZoneRoomPlan>& allRooms = plan.interiorPlan->zoneLayout->rooms;
  for (std::int64_t f = 0; f < plan.floors.count; ++f) {
    std::vector<const ZoneRoomPlan*> rooms;
    for (const ZoneRoomPlan& room : allRooms) {
      if (room.floor == f) rooms.push_back(&room);
    }
    if (rooms.size() < 2 || static_cast<std::size_t>(f) >= s.floorCells.size()) continue;
    const ColumnSet& outline = s.floorCells[static_cast<std::size_t>(f)];
    const auto box = cellBounds(outline);
    if (!box) continue;
    std::map<V2i, const std::string*, ColumnLess> roomOf;
    for (const ZoneRoomPlan* room : rooms) {
      // A room without width or depth covers nothing; the walk stays within the outline's box.
      if (room->width < 1 || room->depth < 1) continue;
      // Clipping to the box keeps the loops short for a room far larger than the building; the
      // outline check inside then drops holes and notches.
      const std::int64_t x0 = std::max(room->x, box->minX);
      const std::int64_t x1 = std::min(lastOfRun(room->x, room->width), box->maxX);
      const std::int64_t z0 = std::max(room->z, box->minZ);
      const std::int64_t z1 = std::min(lastOfRun(room->z, room->depth), box->maxZ);
      for (std::int64_t x = x0; x <= x1; ++x) {
        for (std::int64_t z = z0; z <= z1; ++z) {
          // Where rooms overlap, the later one in the plan takes the cell. The pointer refers to
          // the id inside s.plan, which this pass does not change.
          if (outline.contains({x, z})) roomOf[V2i{x, z}] = &room->id;
        }
      }
    }
    // Keyed by text, so the boundaries are visited in key order.
    std::map<std::string, SharedBoundary> boundaries;
    for (const V2i& cell : outline) {
      const auto a = roomOf.find(cell);
      if (a == roomOf.end()) continue;
      // Two sides are enough to meet each pair of neighbouring cells once. With all four, a pair
      // would be found from both ends and could be walled on both cells.
      for (const DoorPlan::Side side : {DoorPlan::Side::east, DoorPlan::Side::north}) {
        const V2i other = stepToward(cell, side);
        const auto b = roomOf.find(other);
        if (b == roomOf.end() || *b->second == *a->second) continue;
        const std::string key = sharedBoundaryKey(f, side, *a->second, *b->second);
        auto [entry, added] = boundaries.try_emplace(key, SharedBoundary{f, {}, side});
        entry->second.positiveSideCells.push_back(other);
      }
    }
    const std::int64_t yStart = floorBaseY(f, plan.floors) + 1;
    const std::int64_t wallTop = wallTopY(f, plan.floors);
    // An opening is at most three blocks high: with yStart 1, a wallTop of 5 gives 3 and a wallTop
    // of 2 gives 2.
    const std::int64_t doorTop = std::min(wallTop, yStart + 2);
    for (auto& [key, boundary] : boundaries) {
      std::vector<V2i>& cells = boundary.positiveSideCells;
      // Picking the middle by index needs the cells in order along the wall. A wall reached by a
      // step east runs along z, so there z is compared first.
      if (boundary.orientation == DoorPlan::Side::north) {
        std::sort(cells.begin(), cells.end(), ColumnLess{});
      } else {
        std::sort(cells.begin(), cells.end(),
                  [](const V2i& p, const V2i& q) { return p.z != q.z ? p.z < q.z : p.x < q.x; });
      }
      const std::size_t n = cells.size();
      for (std::size_t i = 0; i < n; ++i) {
        const V2i& c = cells[i];
        // The middle column is open, and from six cells on also the one before it: n = 5 opens
        // index 2, n = 6 opens 2 and 3. A boundary of one cell is all doorway.
        const bool doorway = i == n / 2 || (n > 5 && i == n / 2 - 1);
        if (doorway) {
          for (std::int64_t y = yStart; y <= doorTop; ++y) {
            if (!isEmptyAt(s.grid, {c.x, y, c.z})) {
              s.grid.setBlock({c.x, y, c.z}, airBlockIDs()[0]);
              s.allowedOpenings.insert({c.x, y, c.z});
            }
          }
        } else {
          // Unlike steps and furniture, partitions overwrite whatever stands in their cells.
          for (std::int64_t y = yStart; y <= wallTop; ++y) {
            s.grid.setBlock({c.x, y, c.z}, plan.materials.trim);
          }
        }
      }
    }
  }
}

// All picks and both builders draw from one random stream, so changing their order changes the
// result. Stairs come first because stampFurniture fills only empty cells and leaves steps alone;
// the other way round, clearing headroom could remove furniture.
void placeStairsAndFurniture(CompileState& s, const TagResolver& tagResolver,
                             CompileRandom& random) {
  const BuildingPlan& plan = s.plan;
  if (!plan.interiorPlan || !plan.interiorPlan->enabled || plan.floors.count < 1) return;
  const InteriorPlan& interior = *plan.interiorPlan;
  const BlockID interiorBlock = pick(interior.tags, plan.materials.floor, tagResolver, random);
  BlockID stairsBlock = interiorBlock, furnitureBlock = interiorBlock;
  if (!interior.unifiedPalette) {
    // Without matching tags, stairs and furniture fall back to interiorBlock, which itself falls
    // back to the floor material.
    stairsBlock = pick(interior.stairs.tags, interiorBlock, tagResolver, random);
    furnitureBlock = pick(interior.furniture.tags, interiorBlock, tagResolver, random);
  }
  buildStairs(s, stairsBlock, random);
  placeFurniture(s, furnitureBlock, random);
}

}  // namespace Tessaria::BuildingCompiler
