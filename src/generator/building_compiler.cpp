/*
 * Turns a building plan into a grid of blocks. The plan is first bounded, so that no later loop
 * runs on an unchecked size, and one material per phase is drawn by weight. The phases then run in
 * a fixed order over one shared state: the columns of every floor come first, and shell, supports,
 * entrance, windows, terrace, partitions, furniture and roof read them and write into the same
 * grid, where a later block replaces an earlier one. All random choices come from one generator,
 * so plan, seed and tag resolver together decide the result.
 */
#include "generator/building_compiler.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <string_view>

#include "generator/building_passes.hpp"
#include "java/orientation.hpp"
#include "platform/error.hpp"

namespace Tessaria {

std::uint64_t CompileRandom::next() noexcept { return splitMix64Next(state_); }

// The state moves on by an odd constant modulo 2^64, so it passes through every 64-bit value
// before it repeats. The shifts and multiplications shape the returned number and are not fed back
// into the state.
std::uint64_t splitMix64Next(std::uint64_t& state) noexcept {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The upper 53 bits, as many as a double holds exactly, are scaled by 2^-53. The result is at
// least 0 and stays below 1.
double CompileRandom::unit() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

std::uint64_t CompileRandom::below(std::uint64_t count) noexcept {
  // A count of 0 returns 0 without taking a number from the generator, so it does not shift the
  // draws that follow.
  return count == 0 ? 0 : next() % count;
}

namespace BuildingCompiler {
namespace {

[[noreturn]] void refuse(const char* field, std::int64_t limit) {
  throw LimitError("generator.plan.tooLarge", {std::string(field), std::int64_t{limit}});
}

void checkFootprint(const Footprint& footprint) {
  // Negative sides pass this check. For the plan's own footprint they are raised to 0 afterwards;
  // for massing layers they stay, which is why the later size calculations raise them to 0
  // themselves.
  if (footprint.width > maxFootprintSide || footprint.depth > maxFootprintSide) {
    refuse("footprint", maxFootprintSide);
  }
  if (footprint.solids.size() + footprint.cutouts.size() > maxPrimitives) {
    refuse("footprint.solids", static_cast<std::int64_t>(maxPrimitives));
  }
}

// The footprints and their number; a negative canvas covers nothing (and is then no full
// rectangle for the roof either).
void boundFootprints(BuildingPlan& plan) {
  checkFootprint(plan.footprint);
  plan.footprint.width = std::max<std::int64_t>(plan.footprint.width, 0);
  plan.footprint.depth = std::max<std::int64_t>(plan.footprint.depth, 0);
  if (plan.massing.size() > maxMassingLayers) {
    refuse("massing", static_cast<std::int64_t>(maxMassingLayers));
  }
  for (const MassingLayer& layer : plan.massing) checkFootprint(layer.footprint);
}

void boundFloors(BuildingPlan& plan) {
  Floors& floors = plan.floors;
  if (floors.count > maxFloors) refuse("floors.count", maxFloors);
  // Done before floorBaseY is asked for the height of the stack, so that it is not given a
  // negative number of floors.
  floors.count = std::max<std::int64_t>(floors.count, 0);
  if (floorBaseY(floors.count, floors) > maxStackHeight) refuse("floors", maxStackHeight);
  // Every floor may take the largest canvas of the plan: their columns together stay bounded.
  std::int64_t canvas = std::max<std::int64_t>(plan.footprint.width, 0) *
                        std::max<std::int64_t>(plan.footprint.depth, 0);
  for (const MassingLayer& layer : plan.massing) {
    canvas = std::max(canvas, std::max<std::int64_t>(layer.footprint.width, 0) *
                                  std::max<std::int64_t>(layer.footprint.depth, 0));
  }
  // Both factors are already bounded by the earlier checks. The limit reported is the number of
  // floors that this canvas would allow, not the column budget itself.
  if (canvas * floors.count > maxFloorColumns)
    refuse("floors.count", maxFloorColumns / std::max<std::int64_t>(canvas, 1));
}

void boundRoof(BuildingPlan& plan) {
  RoofPlan& roof = plan.roof;
  if (roof.overhang > maxOverhang) refuse("roof.overhang", maxOverhang);
  if (roof.peakHeight > maxPeakHeight) refuse("roof.peakHeight", maxPeakHeight);
  if (roof.slopeRise > maxSlopeRise) refuse("roof.slopeRise", maxSlopeRise);
  // The roof's box (the widest canvas and its overhang on both sides) times the most layers any
  // roof type stacks over it.
  std::int64_t side = std::max(std::max<std::int64_t>(plan.footprint.width, 0),
                               std::max<std::int64_t>(plan.footprint.depth, 0));
  for (const MassingLayer& layer : plan.massing) {
    side = std::max({side, layer.footprint.width, layer.footprint.depth});
  }
  const std::int64_t overhang = std::max<std::int64_t>(roof.overhang, 0);
  // For a side of 10 and an overhang of 1 the span is 12. A flat roof then counts 12*12*2 = 288
  // cells and a gable 12*12*(6+2) = 1152. Another type with slopeRise 1 and peakHeight 5 counts
  // 12*12*(12+2) = 2016, because the larger of peak and slope decides.
  const std::int64_t span = side + 2 * overhang;
  const std::int64_t layers = roof.type == RoofPlan::RoofType::flat ? 2
                              : roof.type == RoofPlan::RoofType::gable
                                  ? span / 2 + 2
                                  : std::max(std::max<std::int64_t>(roof.peakHeight, 0),
                                             span * std::max<std::int64_t>(roof.slopeRise, 1)) +
                                        2;
  if (span * span * layers > maxRoofCells) refuse("roof", maxRoofCells);
  // Must come before the std::min below, which would hand a NaN first argument back unchanged.
  if (std::isnan(roof.curve)) roof.curve = 4.0;
  // e^50 keeps the exponential profile finite; steeper curves look the same in blocks.
  roof.curve = std::min(roof.curve, 50.0);
}

// Openings are cut down silently instead of being refused. Heights and widths get just an upper
// bound here, so zero and negative values remain and the placing code has to deal with them.
void boundOpenings(Openings& openings) {
  DoorPlan& door = openings.door;
  door.height = std::min(door.height, maxOpeningHeight);
  // Generic, because it serves both the common window settings and the per-side ones, which share
  // these field names.
  const auto boundSide = [](auto& side) {
    side.sillHeight = std::clamp(side.sillHeight, -maxOpeningHeight, maxOpeningHeight);
    side.height = std::min(side.height, maxOpeningHeight);
    side.width = std::min(side.width, maxWindowWidth);
    side.spacing = std::max<std::int64_t>(side.spacing, 1);
  };
  WindowPlan& windows = openings.windows;
  boundSide(windows);
  if (windows.perSide) {
    boundSide(windows.perSide->south);
    boundSide(windows.perSide->north);
    boundSide(windows.perSide->west);
    boundSide(windows.perSide->east);
  }
}

void checkPalettes(const PhasePalettes& palettes) {
  for (const BlockPalette* palette : {&palettes.footprint, &palettes.floors, &palettes.roof,
                                      &palettes.openings, &palettes.supports,
                                      &palettes.decoration}) {
    if (palette->choices.size() > maxPaletteChoices) {
      refuse("phasePalettes", static_cast<std::int64_t>(maxPaletteChoices));
    }
  }
}

void boundTerrace(TerracePlan& t) {
  constexpr std::int64_t far = std::int64_t{1} << 40;  // beyond any building's coordinates
  t.depth = std::min(t.depth, maxTerraceDepth);
  // The bound keeps the later sum of offset and building coordinate far from 64-bit overflow. An
  // offset this large is clamped to an end of the facade there anyway.
  t.offset = std::clamp(t.offset, -far, far);
  t.width = std::min(t.width, far);
  t.accessWidth = std::min(t.accessWidth, far);
}

void boundInterior(InteriorPlan& interior) {
  interior.furniture.count = std::min(interior.furniture.count, maxFurnitureCount);
  interior.stairs.width = std::clamp<std::int64_t>(interior.stairs.width, 1, maxStairsWidth);
  if (interior.zoneLayout && interior.zoneLayout->rooms.size() > maxRooms) {
    refuse("interiorPlan.zoneLayout.rooms", static_cast<std::int64_t>(maxRooms));
  }
}

// The plan with every value that drives a loop bounded: budgets refused, nonsense clamped.
BuildingPlan boundedPlan(BuildingPlan plan) {
  // The footprints come first: the floor and roof checks multiply their sides and rely on the
  // limits set here.
  boundFootprints(plan);
  boundFloors(plan);
  boundRoof(plan);
  boundOpenings(plan.openings);
  checkPalettes(plan.phasePalettes);
  if (plan.yard && plan.yard->terrace) boundTerrace(*plan.yard->terrace);
  if (plan.interiorPlan) boundInterior(*plan.interiorPlan);
  return plan;
}

// The result is a view into the caller's text and must not outlive it. Text of nothing but
// whitespace gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Whether floor i lies in the layer's floors, without forming startFloor + floorCount.
bool covers(const MassingLayer& layer, std::int64_t i) {
  if (i < layer.startFloor || layer.floorCount <= 0) return false;
  // Since i is not below startFloor, the unsigned difference is exact even for a very negative
  // start. With startFloor 2 and floorCount 3, floor 4 gives 2 and is covered, while floor 5 gives
  // 3 and is not.
  const std::uint64_t past =
      static_cast<std::uint64_t>(i) - static_cast<std::uint64_t>(layer.startFloor);
  return past < static_cast<std::uint64_t>(layer.floorCount);
}

ColumnSet shifted(const ColumnSet& cells, std::int64_t dx, std::int64_t dz) {
  if (dx == 0 && dz == 0) return cells;
  // The offset limit is checked here and not while the plan is bounded, so a layer that shapes no
  // floor is not refused for its offset.
  if (std::abs(dx) > maxLayerOffset || std::abs(dz) > maxLayerOffset) {
    refuse("massing.offset", maxLayerOffset);
  }
  ColumnSet result;
  // One common shift leaves the relative order of the cells as it was, which is what the end()
  // hint counts on. A hint affects speed and not the result.
  for (const V2i& c : cells) result.insert(result.end(), V2i{c.x + dx, c.z + dz});
  return result;
}

ColumnSet rasterize(const Footprint& f) {
  return rasterizeFootprint(f.width, f.depth, f.solids, f.cutouts);
}

// Works upwards from floor 0, because a shrinking layer starts from the accepted cells of the
// floor below. The floor's cells and its perimeter are stored under the same index, and floors
// that need props from below are collected for buildSupports, which can run once the shell stands.
void computeFloorCells(CompileState& s,
                       std::vector<std::pair<std::int64_t, std::vector<V2i>>>& supportRequests) {
  const BuildingPlan& plan = s.plan;
  const ColumnSet planCells = rasterize(plan.footprint);
  // Each layer's footprint is rasterized at most once, on the first floor that uses it. The
  // optional tells "not yet done" from a footprint that came out empty.
  std::vector<std::optional<ColumnSet>> layerCells(plan.massing.size());
  for (std::int64_t i = 0; i < plan.floors.count; ++i) {
    std::optional<std::size_t> layerIndex;
    // Searching from the back lets the last listed layer win where several cover the same floor.
    for (std::size_t k = plan.massing.size(); k-- > 0;) {
      if (covers(plan.massing[k], i)) {
        layerIndex = k;
        break;
      }
    }
    ColumnSet cells;
    if (!layerIndex) {
      cells = planCells;
    } else {
      const MassingLayer& layer = plan.massing[*layerIndex];
      if (layer.mode == MassingLayer::LayerMode::footprint) {
        if (!layerCells[*layerIndex]) layerCells[*layerIndex] = rasterize(layer.footprint);
        // The offset is applied to the unshifted raster on each floor, so it does not add up over
        // the floors of the layer.
        cells = shifted(*layerCells[*layerIndex], layer.offsetX, layer.offsetZ);
      } else {
        // The ground floor has no floor below to shrink, so it takes the plan's own footprint.
        if (i == 0) {
          cells = planCells;
        } else {
          const ShrinkPlan shrink = layer.shrink.value_or(
              ShrinkPlan{ShrinkSides{true, true, true, true}, ShrinkStyle::peelEdges, 1, {}});
          // This reference into the vector stays valid because the new floor is appended at the
          // end of the round.
          const ColumnSet& below = s.floorCells.back();
          switch (shrink.style) {
            case ShrinkStyle::peelEdges:
              cells = shrinkPeelEdges(below, shrink.sides, shrink.steps, shrink.targetKeepRatio);
              break;
            case ShrinkStyle::stripColumns:
            case ShrinkStyle::stripBalanced:
              cells = shrinkStrip(below, shrink.sides, shrink.steps, shrink.targetKeepRatio,
                                  shrink.style == ShrinkStyle::stripBalanced);
              break;
            case ShrinkStyle::diagonal:
              cells = shrinkDiagonal(below, shrink.sides, shrink.steps, shrink.targetKeepRatio);
              break;
            case ShrinkStyle::rounded:
              cells = shrinkRounded(below, shrink.sides, shrink.steps, shrink.targetKeepRatio);
              break;
          }
        }
        // Shrinking floors inherit their position from the floor below, so the offset is applied
        // once, on the layer's first floor. Applying it on each floor would make the building
        // drift.
        if (i == layer.startFloor) cells = shifted(cells, layer.offsetX, layer.offsetZ);
      }
    }
    // A floor that shrank to nothing, or whose footprint covers nothing, falls back to the plan's
    // footprint before the overlap check sees it.
    if (cells.empty()) cells = planCells;
    if (i > 0 && cells != s.floorCells.back()) {
      const ColumnSet& below = s.floorCells.back();
      const auto overlap = footprintOverlap(below, cells);
      const MassingRules& rules = plan.massingRules;
      // Too little contact with the floor below rejects the new shape, and the floor repeats the
      // one under it. Contact that is enough for that but under the support threshold keeps the
      // shape and asks for columns beneath it.
      if (!overlap || overlap->ofSmaller < rules.minOverlapSmall ||
          overlap->ofLarger < rules.minOverlapLarge) {
        cells = below;
      } else if (overlap->ofSmaller < rules.supportsStartOverlapSmall) {
        std::vector<V2i> columns = supportColumns(cells, below);
        if (!columns.empty()) supportRequests.emplace_back(i, std::move(columns));
      }
    }
    // The perimeter has to be taken before the cells are moved away on the next line.
    s.floorPerimeters.push_back(perimeterCells(cells));
    s.floorCells.push_back(std::move(cells));
  }
  // A plan without floors still gets ground cells, because the entrance, the terrace and the
  // interior seed work from them.
  if (s.floorCells.empty()) {
    s.groundCells = planCells;
    s.groundPerimeter = perimeterCells(planCells);
  } else {
    s.groundCells = s.floorCells.front();
    s.groundPerimeter = s.floorPerimeters.front();
  }
}

// Each floor gets a full slab at its base and another directly above its walls, with walls on the
// perimeter between them. For a base of 0 and a wall top of 4, walls fill y 1 to 4 and the upper
// slab lies at 5. The trim is written after that slab, so it replaces the slab's outer ring.
void buildShell(CompileState& s) {
  const Floors& floors = s.plan.floors;
  const MaterialPalette& m = s.plan.materials;
  for (std::size_t i = 0; i < s.floorCells.size(); ++i) {
    const auto floor = static_cast<std::int64_t>(i);
    const std::int64_t b = floorBaseY(floor, floors), w = wallTopY(floor, floors), c = w + 1;
    for (const V2i& cell : s.floorCells[i]) {
      s.grid.setBlock({cell.x, b, cell.z}, m.floor);
      s.grid.setBlock({cell.x, c, cell.z}, m.floor);
    }
    if (s.floorPerimeters[i].empty()) continue;
    for (std::int64_t y = b + 1; y <= w; ++y) {
      for (const V2i& cell : s.floorPerimeters[i]) s.grid.setBlock({cell.x, y, cell.z}, m.wall);
    }
    for (const V2i& cell : s.floorPerimeters[i]) s.grid.setBlock({cell.x, c, cell.z}, m.trim);
  }
}

// A cell the grid has no entry for counts as air, just like one that holds an air block.
bool isAirAt(const BlockGrid& grid, const V3i& cell) {
  const BlockID* block = grid.blocks.find(cell);
  return block == nullptr || block->isAir();
}

// Looks down each column from just under the floor and fills the gap above the first solid block.
// With top 7 and a solid block at 4 it fills 5 to 7; with nothing solid it fills from 0, and with
// a solid block at 7 it adds nothing. The shell must exist by then, or the columns would run
// through the storeys below.
void buildSupports(CompileState& s,
                   const std::vector<std::pair<std::int64_t, std::vector<V2i>>>& requests) {
  for (const auto& [floor, columns] : requests) {
    if (floor <= 0) continue;
    const std::int64_t top = floorBaseY(floor, s.plan.floors) - 1;
    if (top < 0) continue;
    for (const V2i& c : columns) {
      std::int64_t from = 0;
      for (std::int64_t y = top; y >= 0; --y) {
        if (!isAirAt(s.grid, {c.x, y, c.z})) {
          from = y + 1;
          break;
        }
      }
      for (std::int64_t y = from; y <= top; ++y) s.grid.setBlock({c.x, y, c.z}, s.supportBlock);
    }
  }
}

void buildEntrance(CompileState& s) {
  const DoorPlan& door = s.plan.openings.door;
  if (!door.enabled) return;
  const auto column = entranceColumn(s.groundPerimeter, s.groundCells, door.side, door.offset);
  if (!column) return;
  const std::int64_t height = std::max<std::int64_t>(2, door.height);
  std::vector<V2i> columns{*column};
  // A double door, or any width of 2 or more, adds at most one column. For a door at x = 5 on the
  // south side, x = 6 is tried first and then x = 4, and a candidate counts only if it belongs to
  // the same facade.
  if (door.style == DoorPlan::Style::double_ || door.width >= 2) {
    const bool alongX = door.side == DoorPlan::Side::south || door.side == DoorPlan::Side::north;
    const std::vector<V2i> facade = facadeCells(door.side, s.groundPerimeter, s.groundCells);
    const V2i up = alongX ? V2i{column->x + 1, column->z} : V2i{column->x, column->z + 1};
    const V2i down = alongX ? V2i{column->x - 1, column->z} : V2i{column->x, column->z - 1};
    for (const V2i& candidate : {up, down}) {
      if (std::find(facade.begin(), facade.end(), candidate) != facade.end()) {
        columns.push_back(candidate);
        break;
      }
    }
  }
  for (const V2i& c : columns) {
    // Remembered so that placeWindows, which runs later, puts no glass into the doorway.
    s.doorColumns.insert(c);
    clearOpeningColumn(c.x, c.z, 1, height, s.grid, s.allowedOpenings);
    // Style none leaves a cleared opening without door blocks.
    if (door.style != DoorPlan::Style::none)
      placeDoorBlocks(c.x, c.z, 1, s.grid, s.allowedOpenings);
  }
}

std::int64_t facadeCoordinate(const V2i& c, DoorPlan::Side side) {
  return side == DoorPlan::Side::south || side == DoorPlan::Side::north ? c.x : c.z;
}

// Handles every floor and side separately: it picks the settings, spaces anchors along the facade,
// snaps them to real facade cells and fills a run of glass around each. Glass replaces wall blocks
// already in the grid, so the shell has to be built first.
void placeWindows(CompileState& s) {
  const BuildingPlan& plan = s.plan;
  const WindowPlan& windows = plan.openings.windows;
  constexpr DoorPlan::Side sides[] = {DoorPlan::Side::south, DoorPlan::Side::north,
                                      DoorPlan::Side::west, DoorPlan::Side::east};
  for (std::size_t m = 0; m < s.floorCells.size(); ++m) {
    const ColumnSet& cells = s.floorCells[m];
    const std::vector<V2i>& perimeter = s.floorPerimeters[m];
    if (cells.empty() || perimeter.empty()) continue;
    const auto floor = static_cast<std::int64_t>(m);
    for (const DoorPlan::Side side : sides) {
      const std::vector<V2i> facade = facadeCells(side, perimeter, cells);
      if (facade.empty()) continue;
      WindowPlan::SidePlan settings;
      if (windows.perSide) {
        const auto& per = *windows.perSide;
        settings = side == DoorPlan::Side::south   ? per.south
                   : side == DoorPlan::Side::north ? per.north
                   : side == DoorPlan::Side::west  ? per.west
                                                   : per.east;
      } else {
        // The common settings are raised to usable minimums here, among them a spacing of 2.
        // Per-side settings are used as bounded earlier, with a minimum spacing of 1.
        settings = {windows.height > 0,
                    windows.pattern,
                    windows.symmetry,
                    std::max<std::int64_t>(windows.sillHeight, 0),
                    std::max<std::int64_t>(windows.height, 0),
                    std::max<std::int64_t>(windows.width, 1),
                    std::max<std::int64_t>(windows.spacing, 2)};
      }
      if (!settings.enabled || settings.height < 1) continue;
      std::int64_t lo = facadeCoordinate(facade.front(), side), hi = lo;
      for (const V2i& c : facade) {
        lo = std::min(lo, facadeCoordinate(c, side));
        hi = std::max(hi, facadeCoordinate(c, side));
      }
      // Measured between the outermost cells, so gaps in an uneven facade count too. Anchors that
      // fall into a gap are moved to the nearest facade cell, which exists because empty facades
      // were skipped above.
      const std::int64_t span = hi - lo + 1;
      const std::int64_t b = floorBaseY(floor, plan.floors), w = wallTopY(floor, plan.floors);
      const std::int64_t firstRow = b + settings.sillHeight + 1;
      if (w < firstRow) continue;
      // The wall top cuts the window off. With base 0, sill 1 and height 2 the glass fills y 2 and
      // 3, but with a wall top of 2 just y 2.
      const std::int64_t lastRow = std::min(b + settings.sillHeight + settings.height, w);
      std::vector<V2i> anchors;
      for (const std::int64_t position : windowAnchors(settings, span, lo, hi)) {
        anchors.push_back(*nearestFacadeCell(facade, side, position));
      }
      anchors = uniqueCells(anchors);
      if (settings.symmetry == WindowPlan::Symmetry::mirror && span >= 6 && !anchors.empty()) {
        // Mirrors the first anchor about the middle: with lo 0, hi 10 and an anchor at 2 the
        // centre is 5 and the partner 8. The partner may match an existing anchor, hence the
        // second uniqueCells.
        const std::int64_t mirrored = 2 * ((lo + hi) / 2) - facadeCoordinate(anchors.front(), side);
        anchors.push_back(*nearestFacadeCell(facade, side, mirrored));
        anchors = uniqueCells(anchors);
      }
      for (const V2i& anchor : anchors) {
        // An anchor in the doorway drops its whole window, while a run that merely reaches the
        // doorway loses just the columns it shares with it.
        if (floor == 0 && s.doorColumns.contains(anchor)) continue;
        for (const V2i& c : windowRunCells(anchor.x, anchor.z, settings.width, facade, side)) {
          if (floor == 0 && s.doorColumns.contains(c)) continue;
          for (std::int64_t y = firstRow; y <= lastRow; ++y) {
            s.grid.setBlock({c.x, y, c.z}, plan.materials.glass);
          }
        }
      }
    }
  }
}

// Lays the terrace along one edge of the bounding box of the ground cells, not along the real
// outline. In these coordinates south is the side of the smallest z, north of the largest, west of
// the smallest x and east of the largest.
void buildTerrace(CompileState& s, std::int64_t doorHeight) {
  const BuildingPlan& plan = s.plan;
  if (!plan.yard || !plan.yard->terrace || !plan.yard->terrace->enabled) return;
  const auto box = cellBounds(s.groundCells);
  if (!box) return;
  const TerracePlan& t = *plan.yard->terrace;
  const DoorPlan::Side side = t.side;
  const bool alongX = side == DoorPlan::Side::south || side == DoorPlan::Side::north;
  const std::int64_t lo = alongX ? box->minX : box->minZ, hi = alongX ? box->maxX : box->maxZ;
  const std::int64_t run = std::min(hi - lo + 1, t.width);
  // A terrace needs at least one row; one without any builds nothing.
  if (run < 1 || t.depth < 1) return;
  const std::int64_t startHigh = hi - run + 1;
  // The offset counts from the low end of the side and is held so that the whole run fits. With lo
  // 0, hi 9 and width 4, the start can be 0 to 6, and an offset of 8 becomes 6.
  const std::int64_t start = startHigh < lo ? lo : std::clamp(t.offset + lo, lo, startHigh);
  ColumnSet terrace;
  for (std::int64_t a = start; a < start + run; ++a) {
    for (std::int64_t j = 1; j <= t.depth; ++j) {
      switch (side) {
        case DoorPlan::Side::south:
          terrace.insert({a, box->minZ - j});
          break;
        case DoorPlan::Side::north:
          terrace.insert({a, box->maxZ + j});
          break;
        case DoorPlan::Side::west:
          terrace.insert({box->minX - j, a});
          break;
        case DoorPlan::Side::east:
          terrace.insert({box->maxX + j, a});
          break;
      }
    }
  }
  for (const V2i& c : terrace) s.grid.setBlock({c.x, 0, c.z}, plan.materials.floor);
  if (t.addRailing) {
    for (const V2i& c : perimeterCells(terrace)) {
      // The row touching the building stays open so that the railing does not block the way in. A
      // terrace one block deep consists of that row alone and gets no railing.
      const bool nextToBuilding = (side == DoorPlan::Side::south && c.z == box->minZ - 1) ||
                                  (side == DoorPlan::Side::north && c.z == box->maxZ + 1) ||
                                  (side == DoorPlan::Side::west && c.x == box->minX - 1) ||
                                  (side == DoorPlan::Side::east && c.x == box->maxX + 1);
      if (!nextToBuilding) s.grid.setBlock({c.x, 1, c.z}, plan.materials.trim);
    }
  }
  const std::int64_t centre = start + run / 2;
  // Columns past either end of the side clamp onto its end, so more than the side's length
  // adds no column.
  const std::int64_t half = std::min(std::max<std::int64_t>(t.accessWidth, 0) / 2, hi - lo + 1);
  const std::int64_t height = std::max<std::int64_t>(2, std::min(doorHeight, maxOpeningHeight));
  // Runs over 2 * half + 1 columns around the centre: an access width of 0 or 1 opens one column,
  // 2 or 3 opens three. Clamped columns may repeat at an end of the side.
  for (std::int64_t k = -half; k <= half; ++k) {
    const std::int64_t a = std::clamp(centre + k, lo, hi);
    V2i column;
    switch (side) {
      case DoorPlan::Side::south:
        column = {a, box->minZ};
        break;
      case DoorPlan::Side::north:
        column = {a, box->maxZ};
        break;
      case DoorPlan::Side::west:
        column = {box->minX, a};
        break;
      case DoorPlan::Side::east:
        column = {box->maxX, a};
        break;
    }
    clearOpeningColumn(column.x, column.z, 1, height, s.grid, s.allowedOpenings);
  }
}

}  // namespace

// Draws one block with a chance proportional to its weight, after replacing tags with their
// blocks. It takes one number from the generator when it makes a weighted draw and none when it
// returns the fallback, so an empty palette leaves the later draws of the same seed where they
// were.
BlockID drawPhaseMaterial(const BlockPalette& palette, const BlockID& fallback,
                          const TagResolver& tagResolver, CompileRandom& random) {
  struct Candidate {
    BlockID id;
    double weight;
  };
  std::vector<Candidate> candidates;
  for (const BlockChoice& choice : palette.choices) {
    // Not above 0, not a number or infinite: the choice takes no part.
    if (!(choice.weight > 0) || !std::isfinite(choice.weight)) continue;
    const std::string_view t = trimmed(choice.id.raw());
    std::optional<std::string> tag;
    // Two spellings name a tag: a leading "#", or "tag:" in any letter case.
    if (!t.empty() && t.front() == '#') {
      tag = std::string(t.substr(1));
    } else if (t.size() >= 4) {
      std::string prefix(t.substr(0, 4));
      for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (prefix == "tag:") tag = std::string(trimmed(t.substr(4)));
    }
    if (tag && !tag->empty() && tagResolver) {
      const std::vector<BlockID> ids = tagResolver(*tag);
      if (!ids.empty()) {
        for (const BlockID& id : ids) {
          // The blocks of a tag share its weight: weight 6 over three blocks gives 2 each, so a
          // large tag does not crowd out the other choices.
          candidates.push_back({id, choice.weight / static_cast<double>(ids.size())});
        }
        continue;
      }
    }
    // Reached for plain blocks, and also for a tag that is empty, has no resolver or resolves to
    // nothing; the choice's own id then stands as the candidate.
    candidates.push_back({choice.id, choice.weight});
  }
  if (candidates.empty()) return fallback;
  double largest = 0;
  for (const Candidate& c : candidates) largest = std::max(largest, c.weight);
  // Weights relative to the largest: the same chances, and a total that cannot overflow.
  double total = 0;
  for (Candidate& c : candidates) {
    // Weights 1 and 3 become 1/3 and 1 with a total of 4/3. A unit draw of 0.2 gives r of about
    // 0.27 and picks the first, 0.5 gives about 0.67 and picks the second.
    c.weight /= largest;
    total += c.weight;
  }
  // Written as a negation so that a NaN total is caught as well, which arises if splitting a tiny
  // weight leaves every candidate at 0.
  if (!(total > 0)) return candidates.front().id;
  const double r = random.unit() * total;
  double sum = 0;
  for (const Candidate& c : candidates) {
    if (sum + c.weight > r) return c.id;
    sum += c.weight;
  }
  // Reached if rounding keeps the running sum from passing r.
  return candidates.back().id;
}

BuildingBuildResult compile(const BuildingPlan& plan, const TagResolver& tagResolver) {
  std::random_device device;
  // Two draws fill the upper and lower halves of the seed. The seed is not returned, so callers
  // who need to repeat a result should use the overload that takes one.
  const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return compile(plan, tagResolver, seed);
}

BuildingBuildResult compile(const BuildingPlan& input, const TagResolver& tagResolver,
                            std::uint64_t seed) {
  CompileRandom random(seed);
  CompileState s;
  // The phases work on this bounded copy. It also checks the palette sizes before anything is
  // drawn from them.
  s.plan = boundedPlan(input);
  // Materials, in the order the phases are drawn.
  const PhasePalettes& phases = input.phasePalettes;
  MaterialPalette drawn;
  // The order of these six draws is part of the result: they share one generator with the
  // furniture, so swapping or adding a draw changes what an existing seed builds.
  drawn.wall = drawPhaseMaterial(phases.footprint, input.materials.wall, tagResolver, random);
  drawn.floor = drawPhaseMaterial(phases.floors, input.materials.floor, tagResolver, random);
  drawn.roof = drawPhaseMaterial(phases.roof, input.materials.roof, tagResolver, random);
  drawn.glass = drawPhaseMaterial(phases.openings, input.materials.glass, tagResolver, random);
  drawn.trim = drawPhaseMaterial(phases.decoration, input.materials.trim, tagResolver, random);
  // Without usable support choices the columns take the trim just drawn, not the trim the plan
  // came with.
  s.supportBlock = drawPhaseMaterial(phases.supports, drawn.trim, tagResolver, random);
  s.plan.materials = drawn;

  std::vector<std::pair<std::int64_t, std::vector<V2i>>> supportRequests;
  computeFloorCells(s, supportRequests);
  buildShell(s);
  buildSupports(s, supportRequests);
  buildEntrance(s);
  placeWindows(s);
  // After the windows, so that the access to the terrace is cut through any glass in its way.
  buildTerrace(s, s.plan.openings.door.height);
  buildZonePartitions(s);
  placeStairsAndFurniture(s, tagResolver, random);
  buildRoof(s);

  BuildingBuildResult result;
  // The caller gets the plan as it was passed in, without the bounds applied, but with the drawn
  // materials.
  result.plan = input;
  result.plan.materials = drawn;
  if (!s.groundCells.empty()) {
    // Prefers the first ground column whose neighbours are all ground cells too, so that the seed
    // lies inside and not in the outer wall. A 3x3 floor gives its centre; a 2x2 floor has no such
    // column and keeps its first cell.
    V2i seedColumn = *s.groundCells.begin();
    for (const V2i& c : s.groundCells) {
      const auto n = neighborColumns(c.x, c.z);
      if (std::all_of(n.begin(), n.end(),
                      [&](const V2i& v) { return s.groundCells.contains(v); })) {
        seedColumn = c;
        break;
      }
    }
    result.interiorSeeds.push_back({seedColumn.x, 1, seedColumn.z});
  }
  // Comes after every phase, because the grid is moved out of the state here and the orienter
  // should see the finished neighbours of each block.
  result.grid = BlockStateAutoOrienter::orient(std::move(s.grid));
  result.allowedOpenings = std::move(s.allowedOpenings);
  return result;
}

}  // namespace BuildingCompiler
}  // namespace Tessaria
