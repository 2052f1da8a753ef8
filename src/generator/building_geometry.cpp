// Column geometry of the compiler: rasterising footprints, perimeters and facades, floor heights,
// the shrink styles of massing layers, floor overlap and support columns, and the facade helpers
// of the entrance and the windows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "generator/building_compiler.hpp"
#include "platform/error.hpp"

namespace Tessaria::BuildingCompiler {
namespace {

// All tests are closed, so a point on an outline counts as inside. Comparisons with NaN are false
// and a negative width or depth leaves an empty range, so such rectangles, circles and ellipses
// cover nothing instead of failing.
bool contains(const FootprintPrimitive& p, double px, double pz) {
  using Kind = FootprintPrimitive::Kind;
  switch (p.kind) {
    case Kind::rect: {
      const auto x = static_cast<double>(p.x), z = static_cast<double>(p.z);
      return x <= px && px <= x + static_cast<double>(p.w) && z <= pz &&
             pz <= z + static_cast<double>(p.d);
    }
    case Kind::rotatedRect: {
      // The offset from the centre is projected onto the shape's own axes, which turns the
      // question into an unrotated one: half the width along one axis, half the depth along the
      // other.
      const double dx = px - p.cx, dz = pz - p.cz;
      const double c = std::cos(p.angle), s = std::sin(p.angle);
      return std::abs(dx * c + dz * s) <= static_cast<double>(p.w) / 2 &&
             std::abs(dz * c - dx * s) <= static_cast<double>(p.d) / 2;
    }
    case Kind::circle: {
      const double dx = px - p.cx, dz = pz - p.cz;
      return dx * dx + dz * dz <= p.r * p.r;
    }
    case Kind::ellipse: {
      // A zero semi-axis divides by zero. The quotient is then infinite or NaN, and neither passes
      // the comparison below, so a flat ellipse covers no cell.
      const double ex = (px - p.cx) / p.rx, ez = (pz - p.cz) / p.rz;
      return ex * ex + ez * ez <= 1;
    }
    case Kind::triangle: {
      // Corners are given as cells, not points. Adding 0.5 moves each to its cell centre, the same
      // place the rasteriser samples, so the corner cells themselves belong to the triangle.
      const double ax = static_cast<double>(p.ax) + 0.5, az = static_cast<double>(p.az) + 0.5;
      const double bx = static_cast<double>(p.bx) + 0.5, bz = static_cast<double>(p.bz) + 0.5;
      const double cx = static_cast<double>(p.cxI) + 0.5, cz = static_cast<double>(p.czI) + 0.5;
      const double d1 = (az - bz) * (px - bx) - (ax - bx) * (pz - bz);
      const double d2 = (bz - cz) * (px - cx) - (bx - cx) * (pz - cz);
      const double d3 = (cz - az) * (px - ax) - (cx - ax) * (pz - az);
      // Each d tells on which side of one edge the point lies. Mixed signs mean outside; equal
      // signs mean inside for either winding of the corners, and a zero (on the edge line) counts
      // for neither sign, which keeps edge cells in.
      const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
      const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
      return !(negative && positive);
    }
  }
  return false;
}

bool anyContains(const std::vector<FootprintPrimitive>& shapes, double px, double pz) {
  return std::any_of(shapes.begin(), shapes.end(),
                     [&](const FootprintPrimitive& p) { return contains(p, px, pz); });
}

// The number of cells a keep ratio stops at, when there is one.
std::optional<std::size_t> keepTarget(std::size_t count, std::optional<double> ratio) {
  if (!ratio) return std::nullopt;
  // NaN has to be caught before the clamp, because clamping would pass it on and converting it to
  // an integer is undefined. It counts as 0. With 100 cells a ratio of 0.5 gives a target of 50,
  // and a ratio of 1 gives 100.
  double r = std::isnan(*ratio) ? 0.0 : std::clamp(*ratio, 0.0, 1.0);
  return static_cast<std::size_t>(std::floor(static_cast<double>(count) * r));
}

// Without a target this is never true, so the step count or budget alone ends the callers' loops.
bool reached(const ColumnSet& cells, std::optional<std::size_t> target) {
  return target && cells.size() <= *target;
}

// One step of peelEdges (cornerDepth < 0) or diagonal (cornerDepth = the zero-based step).
ColumnSet peelStep(const ColumnSet& current, const ShrinkSides& s, std::int64_t cornerDepth) {
  // Needs a non-empty set, which peel ensures. The bounds are taken anew from the current cells,
  // so a step cuts the outermost lines of what the last step left, not of the original outline.
  const CellBounds b = *cellBounds(current);
  ColumnSet next;
  for (const V2i& c : current) {
    if ((s.south && c.z == b.minZ) || (s.north && c.z == b.maxZ) || (s.west && c.x == b.minX) ||
        (s.east && c.x == b.maxX)) {
      continue;
    }
    if (cornerDepth >= 0) {
      // At step 0 the corner squares are one cell wide and lie on lines that are removed anyway.
      // At step 1 they are two wide, so one extra cell goes per corner whose two sides are both
      // selected.
      const bool nearS = c.z - b.minZ <= cornerDepth, nearN = b.maxZ - c.z <= cornerDepth;
      const bool nearW = c.x - b.minX <= cornerDepth, nearE = b.maxX - c.x <= cornerDepth;
      if ((s.south && s.west && nearS && nearW) || (s.south && s.east && nearS && nearE) ||
          (s.north && s.west && nearN && nearW) || (s.north && s.east && nearN && nearE)) {
        continue;
      }
    }
    // The cells come in set order, so the end is the right hint and each insertion takes amortised
    // constant time.
    next.insert(next.end(), c);
  }
  return next;
}

// Repeats peelStep until the steps run out, the target is reached or nothing more changes. The
// target is tested after a step, so even a ratio of 1 removes one layer.
ColumnSet peel(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
               std::optional<double> ratio, bool diagonal) {
  if (cells.empty() || steps <= 0) return cells;
  const auto target = keepTarget(cells.size(), ratio);
  ColumnSet current = cells;
  for (std::int64_t step = 0; step < steps; ++step) {
    ColumnSet next = peelStep(current, sides, diagonal ? step : -1);
    // A step that would remove everything is dropped and the last non-empty outline stays. A 6x6
    // square peeled on all sides goes to 4x4 and 2x2, then stops there.
    if (next.empty()) break;
    // A step removes nothing only when no side is selected, and then no later step would.
    const bool unchanged = next.size() == current.size();
    current = std::move(next);
    if (reached(current, target) || unchanged) break;
  }
  return current;
}

// Position along a facade: south and north walls run along x, west and east walls along z.
std::int64_t facadeCoordinate(const V2i& c, DoorPlan::Side side) {
  return side == DoorPlan::Side::south || side == DoorPlan::Side::north ? c.x : c.z;
}

// Subtracting as unsigned keeps the result right for coordinates at opposite ends of the signed
// range, where the signed difference would overflow. For -3 and 4 the wrapped subtraction still
// gives 7.
std::uint64_t distance(std::int64_t a, std::int64_t b) {
  return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

// ---- Column geometry ----

ColumnSet rasterizeFootprint(std::int64_t width, std::int64_t depth,
                             const std::vector<FootprintPrimitive>& solids,
                             const std::vector<FootprintPrimitive>& cutouts) {
  // Tested before the loops, so an oversized side fails at once instead of filling memory. Zero
  // and negative sides pass and yield an empty set, since the loops never run.
  if (width > maxFootprintSide || depth > maxFootprintSide) {
    throw LimitError("generator.plan.tooLarge",
                     {std::string("footprint"), std::int64_t{maxFootprintSide}});
  }
  ColumnSet cells;
  for (std::int64_t x = 0; x < width; ++x) {
    for (std::int64_t z = 0; z < depth; ++z) {
      // A cell belongs to the footprint when its centre does. Rectangles have whole-number
      // borders, so their borders never meet a centre and a rectangle of width 5 covers exactly 5
      // columns.
      const double px = static_cast<double>(x) + 0.5, pz = static_cast<double>(z) + 0.5;
      // Cutouts win over solids whatever their order in the lists.
      if (!anyContains(solids, px, pz) || anyContains(cutouts, px, pz)) continue;
      cells.insert(cells.end(), V2i{x, z});
    }
  }
  return cells;
}

// Looks at the description, not at the resulting cells: two rectangles that together fill the
// canvas, or one that reaches past it, give false.
bool isFullRectangle(const Footprint& f) {
  return f.cutouts.empty() && f.solids.size() == 1 &&
         f.solids[0].kind == FootprintPrimitive::Kind::rect && f.solids[0].x == 0 &&
         f.solids[0].z == 0 && f.solids[0].w == f.width && f.solids[0].d == f.depth;
}

// The order is south, north, west, east, with south towards smaller z. Diagonal neighbours are
// left out, so cells touching at a corner do not count as adjacent.
std::array<V2i, 4> neighborColumns(std::int64_t x, std::int64_t z) {
  return {V2i{x, z - 1}, V2i{x, z + 1}, V2i{x - 1, z}, V2i{x + 1, z}};
}

// A cell is on the perimeter when at least one of its four neighbours is absent, so the rim of an
// inner courtyard is included. The result keeps the set's order, on which tie-breaking in later
// choices depends.
std::vector<V2i> perimeterCells(const ColumnSet& cells) {
  std::vector<V2i> result;
  for (const V2i& c : cells) {
    for (const V2i& n : neighborColumns(c.x, c.z)) {
      if (!cells.contains(n)) {
        result.push_back(c);
        break;
      }
    }
  }
  return result;
}

// The exact complement of perimeterCells: all four neighbours have to be present. A 3x3 square has
// one such cell, its middle.
std::vector<V2i> innerCells(const ColumnSet& cells) {
  std::vector<V2i> result;
  for (const V2i& c : cells) {
    const auto n = neighborColumns(c.x, c.z);
    if (std::all_of(n.begin(), n.end(), [&](const V2i& v) { return cells.contains(v); })) {
      result.push_back(c);
    }
  }
  return result;
}

std::optional<CellBounds> cellBounds(const ColumnSet& cells) {
  if (cells.empty()) return std::nullopt;
  // The set is sorted by x first, so its first and last cells already hold the x extremes. The z
  // extremes can sit anywhere and need the walk.
  CellBounds b{cells.begin()->x, cells.rbegin()->x, cells.begin()->z, cells.begin()->z};
  for (const V2i& c : cells) {
    b.minZ = std::min(b.minZ, c.z);
    b.maxZ = std::max(b.maxZ, c.z);
  }
  return b;
}

// Fixes the compass for the column code: south is z - 1, north z + 1, west x - 1 and east x + 1.
// peelStep relies on the same directions when it picks its bounding lines.
V2i stepToward(const V2i& c, DoorPlan::Side side) {
  switch (side) {
    case DoorPlan::Side::south:
      return {c.x, c.z - 1};
    case DoorPlan::Side::north:
      return {c.x, c.z + 1};
    case DoorPlan::Side::west:
      return {c.x - 1, c.z};
    case DoorPlan::Side::east:
      return {c.x + 1, c.z};
  }
  return c;
}

// Keeps the candidates whose neighbour on the given side is outside the full outline. The facade
// may therefore step in and out instead of forming one straight line, and a corner cell can belong
// to two facades.
std::vector<V2i> facadeCells(DoorPlan::Side side, const std::vector<V2i>& cells,
                             const ColumnSet& set) {
  std::vector<V2i> result;
  for (const V2i& c : cells) {
    if (!set.contains(stepToward(c, side))) result.push_back(c);
  }
  return result;
}

// A per-floor entry wins, then the entry height for floor 0, then the common height. A list that
// is too short falls through: with a common height of 4, an entry height of 5 and the list {6},
// floor 0 gets 6 and floor 1 gets 4.
std::int64_t wallHeight(std::int64_t floor, const Floors& floors) {
  std::int64_t h = floors.wallHeight;
  if (floors.perFloorWallHeights && floor >= 0 &&
      static_cast<std::size_t>(floor) < floors.perFloorWallHeights->size()) {
    h = (*floors.perFloorWallHeights)[static_cast<std::size_t>(floor)];
  } else if (floor == 0 && floors.entryWallHeight) {
    h = *floors.entryWallHeight;
  }
  // The clamp comes last so that it covers all three sources. It also bounds the sums built from
  // these heights.
  return std::clamp<std::int64_t>(h, 1, maxWallHeight);
}

std::int64_t floorBaseY(std::int64_t floor, const Floors& floors) {
  std::int64_t y = 0;
  // Each lower floor adds its wall rows plus one layer between floors. Walls of 6 and 4 put floor
  // 1 at 7 and floor 2 at 7 + 4 + 1 = 12. The cap at maxFloors keeps a huge floor number from
  // looping on.
  for (std::int64_t j = 0; j < std::min(floor, maxFloors); ++j) y += wallHeight(j, floors) + 1;
  return y;
}

// The base layer itself is not a wall row: the walls fill base + 1 up to this height.
std::int64_t wallTopY(std::int64_t floor, const Floors& floors) {
  return floorBaseY(floor, floors) + wallHeight(floor, floors);
}

// For floors below maxFloors this equals the base of the next floor, so a ceiling and the floor
// above it share one layer.
std::int64_t ceilingY(std::int64_t floor, const Floors& floors) {
  return wallTopY(floor, floors) + 1;
}

std::int64_t roofBaseY(const Floors& floors) {
  // A count of 0 or less is treated as one floor. Two floors with walls of 4 and 3 give a base of
  // 5 for the upper one and a roof base of 5 + 3 + 1 = 9.
  return ceilingY(std::max<std::int64_t>(floors.count - 1, 0), floors);
}

// ---- Massing ----

ColumnSet shrinkPeelEdges(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                          std::optional<double> ratio) {
  return peel(cells, sides, steps, ratio, false);
}

ColumnSet shrinkDiagonal(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                         std::optional<double> ratio) {
  if (cells.empty() || steps <= 0) return cells;
  // Every step with a selected side removes at least one bounding line, so after the width plus
  // the depth of the outline the steps cannot change it any more.
  const CellBounds b = *cellBounds(cells);
  const std::int64_t useful = (b.maxX - b.minX + 1) + (b.maxZ - b.minZ + 1) + 1;
  return peel(cells, sides, std::min(steps, useful), ratio, true);
}

// Cuts straight bands off the selected sides. Each window is taken from the original cells, not
// from the previous window, so the passes do not build on one another.
ColumnSet shrinkStrip(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                      std::optional<double> ratio, bool balanced) {
  if (cells.empty()) return cells;
  const std::int64_t s = std::max<std::int64_t>(steps, 0);
  // Budgets of two opposite sides: all steps each, or shared when balanced and both are cut
  // (the high side taking the larger half).
  const auto budgets = [&](bool high, bool low) -> std::pair<std::int64_t, std::int64_t> {
    // With 3 steps the halves are 3 - 1 = 2 for north or east and 1 for south or west. A 10x10
    // outline cut this way in z keeps rows 1 to 7.
    if (balanced && high && low) return {s - s / 2, s / 2};
    return {high ? s : 0, low ? s : 0};
  };
  const auto [north, south] = budgets(sides.north, sides.south);
  const auto [east, west] = budgets(sides.east, sides.west);
  std::int64_t m = std::max({north, south, east, west});
  if (m == 0) return cells;
  const CellBounds b = *cellBounds(cells);
  // Past the outline's extent every further window is inverted and gives the input back, so the
  // loop stops there with the same result.
  m = std::min(m, std::max(b.maxX - b.minX, b.maxZ - b.minZ) + 2);
  const auto target = keepTarget(cells.size(), ratio);
  ColumnSet current = cells;
  for (std::int64_t u = 1; u <= m; ++u) {
    // Each side advances with u until its own budget is used up, then stands still while the
    // others go on. Since u is bounded by m, these sums stay near the outline even for enormous
    // step counts.
    const std::int64_t lowZ = b.minZ + std::min(u, south), highZ = b.maxZ - std::min(u, north);
    const std::int64_t lowX = b.minX + std::min(u, west), highX = b.maxX - std::min(u, east);
    if (highX < lowX || highZ < lowZ) {
      // Cutting everything away falls back to the full input, not to the last window. A 4x4 square
      // cut by 3 from east and west passes through 2 columns at u = 1, inverts at u = 2 and ends
      // as the whole square.
      current = cells;
    } else {
      ColumnSet window;
      for (const V2i& c : cells) {
        if (lowX <= c.x && c.x <= highX && lowZ <= c.z && c.z <= highZ) {
          window.insert(window.end(), c);
        }
      }
      current = window.empty() ? cells : std::move(window);
    }
    if (reached(current, target)) break;
  }
  return current;
}

// Removes single cells, the farthest from the centre first, so corners wear off before straight
// edges. With a ratio the number of removals follows from it and steps is ignored.
ColumnSet shrinkRounded(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                        std::optional<double> ratio) {
  if (cells.empty()) return cells;
  const auto target = keepTarget(cells.size(), ratio);
  const auto count = static_cast<std::int64_t>(cells.size());
  std::int64_t budget = 0;
  if (target) {
    budget = count - static_cast<std::int64_t>(*target);
  } else {
    if (steps <= 0) return cells;
    // Below 200 cells a step removes 4 cells, from there on 2 percent rounded down: 400 cells lose
    // 8. The two rules meet at 200, where 200 / 50 is 4.
    const std::int64_t perStep = count < 200 ? 4 : count / 50;
    // More removals than cells would empty the outline, which gives the input back: the budget
    // is held there.
    budget = steps > (count + 1) / perStep + 1 ? count + 1 : steps * perStep;
  }
  if (budget == 0) return cells;
  // The centre is the mean of the original cells and stays fixed during the removals, so the
  // distances of the remaining cells do not shift.
  double cx = 0, cz = 0;
  for (const V2i& c : cells) {
    cx += static_cast<double>(c.x);
    cz += static_cast<double>(c.z);
  }
  cx /= static_cast<double>(count);
  cz /= static_cast<double>(count);
  // Rows and columns of the current outline, so that the edge cells of a side are found without
  // walking the whole outline on every removal.
  std::map<std::int64_t, std::set<std::int64_t>> byX, byZ;
  for (const V2i& c : cells) {
    byX[c.x].insert(c.z);
    byZ[c.z].insert(c.x);
  }
  ColumnSet current = cells;
  std::int64_t removed = 0;
  while (!reached(current, target)) {
    // Edge cells of the selected sides, in (x, z) order; the farthest from the centre goes, the
    // first in that order on equal distances.
    std::optional<V2i> best;
    double bestDistance = -1;
    const auto consider = [&](const V2i& c) {
      const double d = (static_cast<double>(c.x) - cx) * (static_cast<double>(c.x) - cx) +
                       (static_cast<double>(c.z) - cz) * (static_cast<double>(c.z) - cz);
      // The sides are visited one after the other, not in cell order, and a corner may be offered
      // twice. The explicit tie-break makes the choice independent of the visiting order.
      if (!best || d > bestDistance || (d == bestDistance && ColumnLess{}(c, *best))) {
        best = c;
        bestDistance = d;
      }
    };
    if (sides.west)
      for (std::int64_t z : byX.begin()->second) consider({byX.begin()->first, z});
    if (sides.east)
      for (std::int64_t z : byX.rbegin()->second) consider({byX.rbegin()->first, z});
    if (sides.south)
      for (std::int64_t x : byZ.begin()->second) consider({x, byZ.begin()->first});
    if (sides.north)
      for (std::int64_t x : byZ.rbegin()->second) consider({x, byZ.rbegin()->first});
    // No candidate means that no side is selected; the outline is then returned as it came.
    if (!best) break;
    current.erase(*best);
    // Has to come before the budget test: a target of 0 sets the budget to the cell count, and the
    // last removal must give back the input, not an empty set.
    if (current.empty()) return cells;
    // Both indexes must follow every removal, and emptied lines must go. Otherwise the first or
    // last entry would be a line without cells and that side would offer no candidates.
    auto& column = byX[best->x];
    column.erase(best->z);
    if (column.empty()) byX.erase(best->x);
    auto& row = byZ[best->z];
    row.erase(best->x);
    if (row.empty()) byZ.erase(best->z);
    if (++removed == budget) break;
  }
  return current;
}

std::optional<FootprintOverlap> footprintOverlap(const ColumnSet& lower, const ColumnSet& upper) {
  if (lower.empty() || upper.empty()) return std::nullopt;
  // Walking the smaller set and looking up in the larger one keeps the number of lookups low; the
  // count is the same either way.
  const ColumnSet& small = lower.size() <= upper.size() ? lower : upper;
  const ColumnSet& large = lower.size() <= upper.size() ? upper : lower;
  std::int64_t shared = 0;
  for (const V2i& c : small) shared += large.contains(c) ? 1 : 0;
  if (shared == 0) return std::nullopt;
  const auto lowerCount = static_cast<std::int64_t>(lower.size());
  const auto upperCount = static_cast<std::int64_t>(upper.size());
  // Both sets are non-empty here, so neither division is by zero. Two 4x4 outlines sharing two
  // columns of 4 cells give 8 shared cells and 8 / 16 = 0.5 for both ratios.
  return FootprintOverlap{
      shared, lowerCount, upperCount,
      static_cast<double>(shared) / static_cast<double>(std::min(lowerCount, upperCount)),
      static_cast<double>(shared) / static_cast<double>(std::max(lowerCount, upperCount))};
}

// Picks up to three shared columns that lie far apart, preferring those at the rim of the upper
// outline. All comparisons are strict, so ties go to the earlier cell and equal input gives equal
// columns.
std::vector<V2i> supportColumns(const ColumnSet& upper, const ColumnSet& lower) {
  ColumnSet both;
  for (const V2i& c : upper) {
    if (lower.contains(c)) both.insert(both.end(), c);
  }
  if (both.empty()) return {};
  const std::vector<V2i> candidates = perimeterCells(both);
  std::vector<V2i> edge;
  for (const V2i& c : candidates) {
    const auto n = neighborColumns(c.x, c.z);
    if (std::any_of(n.begin(), n.end(), [&](const V2i& v) { return !upper.contains(v); })) {
      edge.push_back(c);
    }
  }
  // When the lower outline lies wholly inside the upper one, no shared cell touches the upper rim.
  // The perimeter of the shared area is then used instead.
  if (edge.empty()) edge = candidates;
  double cx = 0, cz = 0;
  for (const V2i& c : upper) {
    cx += static_cast<double>(c.x);
    cz += static_cast<double>(c.z);
  }
  cx /= static_cast<double>(upper.size());
  cz /= static_cast<double>(upper.size());
  V2i first = edge.front();
  // Starting below zero lets the first cell win even when it lies exactly on the centre of the
  // upper outline.
  double firstDistance = -1;
  for (const V2i& c : edge) {
    const double dx = static_cast<double>(c.x) - cx, dz = static_cast<double>(c.z) - cz;
    if (dx * dx + dz * dz > firstDistance) {
      first = c;
      firstDistance = dx * dx + dz * dz;
    }
  }
  const auto manhattan = [](const V2i& a, const V2i& b) {
    return std::abs(a.x - b.x) + std::abs(a.z - b.z);
  };
  V2i second = edge.front();
  for (const V2i& c : edge) {
    if (manhattan(c, first) > manhattan(second, first)) second = c;
  }
  std::vector<V2i> result{first};
  // With a single edge cell the second pick is the first again, so it is not added twice.
  if (second != first) result.push_back(second);
  if (both.size() >= 28) {
    const auto score = [&](const V2i& c) {
      // The third column maximises its distance to the nearer of the two others. With picks (3, 0)
      // and (9, 9), cell (3, 7) is 7 and 8 away and scores 7, while corner (9, 0) scores 6.
      return std::min(manhattan(c, first), manhattan(c, second));
    };
    V2i third = edge.front();
    for (const V2i& c : edge) {
      if (score(c) > score(third)) third = c;
    }
    if (std::find(result.begin(), result.end(), third) == result.end()) result.push_back(third);
  }
  return result;
}

// ---- Openings ----

std::optional<V2i> entranceColumn(const std::vector<V2i>& groundPerimeter,
                                  const ColumnSet& groundCells, DoorPlan::Side side,
                                  std::int64_t offset) {
  if (groundPerimeter.empty()) return std::nullopt;
  const std::vector<V2i> facade = facadeCells(side, groundPerimeter, groundCells);
  // Without a facade on the wanted side the first perimeter cell serves, so a result is missing
  // just for an empty perimeter.
  if (facade.empty()) return groundPerimeter.front();
  if (facade.size() == 1) return facade.front();
  std::int64_t lo = facadeCoordinate(facade.front(), side), hi = lo;
  for (const V2i& c : facade) {
    lo = std::min(lo, facadeCoordinate(c, side));
    hi = std::max(hi, facadeCoordinate(c, side));
  }
  // The offset is a coordinate in the grid, not a distance from the facade's start. Values past
  // either end are pulled to that end.
  const std::int64_t target = std::clamp(offset, lo, hi);
  const bool alongX = side == DoorPlan::Side::south || side == DoorPlan::Side::north;
  const auto better = [&](const V2i& a, const V2i& b) {
    const auto da = distance(facadeCoordinate(a, side), target);
    const auto db = distance(facadeCoordinate(b, side), target);
    if (da != db) return da < db;
    // On equal distance the cell further south wins on walls along x, the cell further west on the
    // others; the second coordinate settles what is left.
    if (alongX) return a.z != b.z ? a.z < b.z : a.x < b.x;
    return a.x != b.x ? a.x < b.x : a.z < b.z;
  };
  V2i best = facade.front();
  for (const V2i& c : facade) {
    if (better(c, best)) best = c;
  }
  return best;
}

// Clears the cells y0 to y0 + count - 1 and records each in allowedOpenings, so grid and set stay
// in step. A count of 0 or less does nothing.
void clearOpeningColumn(std::int64_t x, std::int64_t z, std::int64_t y0, std::int64_t count,
                        BlockGrid& grid, CellSet& allowedOpenings) {
  for (std::int64_t i = 0; i < count; ++i) {
    const V3i cell{x, y0 + i, z};
    grid.setBlock(cell, airBlockIDs()[0]);
    allowedOpenings.insert(cell);
  }
}

void placeDoorBlocks(std::int64_t x, std::int64_t z, std::int64_t y, BlockGrid& grid,
                     CellSet& allowedOpenings) {
  // A door takes the cell at y and the one above. Both get the same block ID and both are recorded
  // as openings.
  for (const std::int64_t dy : {0, 1}) {
    grid.setBlock({x, y + dy, z}, oakDoorBlockID());
    allowedOpenings.insert({x, y + dy, z});
  }
}

// Returns coordinates along the facade, not cells. The length is expected to be hi - lo + 1, since
// the patterns mix it with both ends.
std::vector<std::int64_t> windowAnchors(const WindowPlan::SidePlan& plan, std::int64_t length,
                                        std::int64_t lo, std::int64_t hi) {
  const std::int64_t middle = lo + length / 2;
  switch (plan.pattern) {
    case WindowPlan::Pattern::symmetric:
      if (length >= 8) {
        const std::int64_t m = (lo + hi) / 2;
        // For 0 to 9 the middle is 4 and a quarter of the length 2, which gives 2 and 6. Facades
        // shorter than 8 get a single window.
        return {m - length / 4, m + length / 4};
      }
      return {middle};
    case WindowPlan::Pattern::grid: {
      if (length < 5) return {middle};
      // A spacing below 1 is held at 1, because the loop would not advance otherwise. The loop
      // also leaves the first and last position free: 0 to 9 with a spacing of 3 gives 1, 4 and 7.
      const std::int64_t spacing = std::max<std::int64_t>(plan.spacing, 1);
      std::vector<std::int64_t> result;
      for (std::int64_t a = lo + 1; a <= hi - 1; a += spacing) result.push_back(a);
      return result;
    }
    case WindowPlan::Pattern::sparse:
      return {middle};
  }
  return {};
}

std::optional<V2i> nearestFacadeCell(const std::vector<V2i>& run, DoorPlan::Side side,
                                     std::int64_t target) {
  if (run.empty()) return std::nullopt;
  V2i best = run.front();
  for (const V2i& c : run) {
    const auto dc = distance(facadeCoordinate(c, side), target);
    const auto db = distance(facadeCoordinate(best, side), target);
    // Ties go to the smaller z, then the smaller x, for every side. entranceColumn differs here:
    // it compares x first on west and east walls.
    if (dc < db || (dc == db && (c.z < best.z || (c.z == best.z && c.x < best.x)))) best = c;
  }
  return best;
}

std::vector<V2i> uniqueCells(const std::vector<V2i>& cells) {
  std::vector<V2i> result;
  ColumnSet seen;
  for (const V2i& c : cells) {
    // The set just detects repeats; the order of first appearance is kept.
    if (seen.insert(c).second) result.push_back(c);
  }
  return result;
}

std::vector<V2i> windowRunCells(std::int64_t x, std::int64_t z, std::int64_t width,
                                const std::vector<V2i>& run, DoorPlan::Side side) {
  // The anchor is returned without checking that it belongs to the run, here and in the wider case
  // below.
  if (width <= 1) return {V2i{x, z}};
  width = std::min(width, maxWindowWidth);
  // For even widths the extra cell goes to the higher coordinates: a width of 4 gives 1 on the
  // left and 2 on the right.
  const std::int64_t left = (width - 1) / 2, right = width - 1 - left;
  const bool alongX = side == DoorPlan::Side::south || side == DoorPlan::Side::north;
  const V2i step = alongX ? V2i{1, 0} : V2i{0, 1};
  const ColumnSet inRun(run.begin(), run.end());
  std::vector<V2i> result{V2i{x, z}};
  for (std::int64_t k = 1; k <= left; ++k) {
    const V2i c{x - k * step.x, z - k * step.z};
    // A gap or the end of the run stops that wing, so the window stays connected. Cells lost here
    // are not made up on the other wing.
    if (!inRun.contains(c)) break;
    result.push_back(c);
  }
  for (std::int64_t k = 1; k <= right; ++k) {
    const V2i c{x + k * step.x, z + k * step.z};
    if (!inRun.contains(c)) break;
    result.push_back(c);
  }
  return result;
}

std::string sharedBoundaryKey(std::int64_t floor, DoorPlan::Side side, const std::string& idA,
                              const std::string& idB) {
  // The two ids are sorted, so the key is the same whichever is named first. The side is used as
  // given, so callers must agree on it to get equal keys.
  const bool ordered = idA <= idB;
  return std::to_string(floor) + "|" + jsonName(side) + "|" + (ordered ? idA : idB) + "|" +
         (ordered ? idB : idA);
}

}  // namespace Tessaria::BuildingCompiler
