// The building compiler: one plan in, one block grid out. It draws the materials, works out the
// cells of every floor from the footprint and the massing layers, lays slabs, walls and trim,
// props overhanging floors on support columns, cuts the entrance, runs the detail passes
// (windows, terrace, room partitions, stairs and furniture, roof), picks an interior seed and
// orients every block from its neighbours.
//
// A plan is data: before anything is built, the values that drive loops and allocations are
// bounded (see the limits below). Sizes past a budget are refused with a LimitError naming the
// field; values that only make no sense (negative counts, spacings below 1, wall heights below
// 1) are clamped. Column sets iterate in (x, z) order and every random choice comes from the one
// seeded source of the compile, so a plan and a seed always give the same grid.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/cell_map.hpp"
#include "generator/building_plan.hpp"

namespace Tessaria {

struct ColumnLess {
  bool operator()(const V2i& a, const V2i& b) const noexcept {
    return a.x != b.x ? a.x < b.x : a.z < b.z;
  }
};
// A set of columns, iterated by x, then z.
using ColumnSet = std::set<V2i, ColumnLess>;

using TagResolver = std::function<std::vector<BlockID>(const std::string& tag)>;

// One step of SplitMix64: advances the state and returns the next 64-bit output.
std::uint64_t splitMix64Next(std::uint64_t& state) noexcept;

// The compile's random source: SplitMix64 from a seed.
class CompileRandom {
 public:
  explicit CompileRandom(std::uint64_t seed) noexcept : state_(seed) {}
  std::uint64_t next() noexcept;
  // Uniform in [0, 1).
  double unit() noexcept;
  // Uniform in [0, count); 0 for a count of 0.
  std::uint64_t below(std::uint64_t count) noexcept;
  template <class T>
  void shuffle(std::vector<T>& values) noexcept {
    for (std::size_t i = values.size(); i > 1; --i) std::swap(values[i - 1], values[below(i)]);
  }

 private:
  std::uint64_t state_;
};

struct BuildingBuildResult {
  BuildingPlan plan;  // the input plan with the drawn materials
  BlockGrid grid;
  std::vector<V3i> interiorSeeds;
  CellSet allowedOpenings;
};

namespace BuildingCompiler {

// Budgets of one compile; a plan past one is refused with a LimitError.
inline constexpr std::int64_t maxFootprintSide = 128;  // width and depth of every footprint
inline constexpr std::size_t maxPrimitives = 64;       // solids plus cutouts of one footprint
inline constexpr std::size_t maxMassingLayers = 64;
inline constexpr std::int64_t maxFloors = 64;
inline constexpr std::int64_t maxStackHeight = 512;  // slabs and walls of all floors together
inline constexpr std::int64_t maxFloorColumns = std::int64_t{1} << 17;  // floors times canvas
inline constexpr std::int64_t maxRoofCells = std::int64_t{1} << 21;     // roof box times its layers
inline constexpr std::int64_t maxLayerOffset = 1024;                    // |offsetX|, |offsetZ|
inline constexpr std::int64_t maxOverhang = 16;
inline constexpr std::int64_t maxPeakHeight = 128;
inline constexpr std::int64_t maxSlopeRise = 8;
inline constexpr std::size_t maxRooms = 256;
inline constexpr std::size_t maxPaletteChoices = 1024;  // per phase palette
// Clamps of one compile (values beyond them change nothing a building can show).
inline constexpr std::int64_t maxWallHeight = 64;
inline constexpr std::int64_t maxOpeningHeight = 1024;  // door, window rows and sill
inline constexpr std::int64_t maxWindowWidth = 1024;
inline constexpr std::int64_t maxTerraceDepth = 64;
inline constexpr std::int64_t maxFurnitureCount = 4096;
inline constexpr std::int64_t maxStairsWidth = 128;

// Compiles with a source seeded from the system. Throws LimitError for a plan past a budget.
BuildingBuildResult compile(const BuildingPlan& plan, const TagResolver& tagResolver = {});
// Compiles with the given seed: the same plan and seed give the same result.
BuildingBuildResult compile(const BuildingPlan& plan, const TagResolver& tagResolver,
                            std::uint64_t seed);

// One block from the palette's usable choices (weight above 0 and finite, tags expanded through
// the resolver), or the fallback when there is none.
BlockID drawPhaseMaterial(const BlockPalette& palette, const BlockID& fallback,
                          const TagResolver& tagResolver, CompileRandom& random);

// ---- Column geometry ----

struct CellBounds {
  std::int64_t minX, maxX, minZ, maxZ;
  bool operator==(const CellBounds&) const = default;
};

// Throws LimitError when width or depth exceeds maxFootprintSide; a negative one covers nothing.
ColumnSet rasterizeFootprint(std::int64_t width, std::int64_t depth,
                             const std::vector<FootprintPrimitive>& solids,
                             const std::vector<FootprintPrimitive>& cutouts);
bool isFullRectangle(const Footprint& footprint);
std::vector<V2i> perimeterCells(const ColumnSet& cells);
std::vector<V2i> innerCells(const ColumnSet& cells);
std::optional<CellBounds> cellBounds(const ColumnSet& cells);
std::array<V2i, 4> neighborColumns(std::int64_t x, std::int64_t z);
std::vector<V2i> facadeCells(DoorPlan::Side side, const std::vector<V2i>& cells,
                             const ColumnSet& set);
// The column one step toward the side.
V2i stepToward(const V2i& cell, DoorPlan::Side side);

// Floor heights. Wall heights below 1 count as 1 (a compile clamps them before building).
std::int64_t wallHeight(std::int64_t floor, const Floors& floors);
std::int64_t floorBaseY(std::int64_t floor, const Floors& floors);
std::int64_t wallTopY(std::int64_t floor, const Floors& floors);
std::int64_t ceilingY(std::int64_t floor, const Floors& floors);
std::int64_t roofBaseY(const Floors& floors);

// ---- Massing ----

ColumnSet shrinkPeelEdges(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                          std::optional<double> targetKeepRatio);
ColumnSet shrinkStrip(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                      std::optional<double> targetKeepRatio, bool balanced);
ColumnSet shrinkDiagonal(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                         std::optional<double> targetKeepRatio);
ColumnSet shrinkRounded(const ColumnSet& cells, const ShrinkSides& sides, std::int64_t steps,
                        std::optional<double> targetKeepRatio);

struct FootprintOverlap {
  std::int64_t overlap, lowerCount, upperCount;
  double ofSmaller, ofLarger;
};
std::optional<FootprintOverlap> footprintOverlap(const ColumnSet& lower, const ColumnSet& upper);
std::vector<V2i> supportColumns(const ColumnSet& upper, const ColumnSet& lower);

// ---- Openings ----

std::optional<V2i> entranceColumn(const std::vector<V2i>& groundPerimeter,
                                  const ColumnSet& groundCells, DoorPlan::Side side,
                                  std::int64_t offset);
void clearOpeningColumn(std::int64_t x, std::int64_t z, std::int64_t y0, std::int64_t count,
                        BlockGrid& grid, CellSet& allowedOpenings);
void placeDoorBlocks(std::int64_t x, std::int64_t z, std::int64_t y, BlockGrid& grid,
                     CellSet& allowedOpenings);

std::vector<std::int64_t> windowAnchors(const WindowPlan::SidePlan& sidePlan, std::int64_t length,
                                        std::int64_t lo, std::int64_t hi);
std::optional<V2i> nearestFacadeCell(const std::vector<V2i>& run, DoorPlan::Side side,
                                     std::int64_t target);
std::vector<V2i> uniqueCells(const std::vector<V2i>& cells);
std::vector<V2i> windowRunCells(std::int64_t x, std::int64_t z, std::int64_t width,
                                const std::vector<V2i>& run, DoorPlan::Side side);

std::string sharedBoundaryKey(std::int64_t floor, DoorPlan::Side side, const std::string& idA,
                              const std::string& idB);

}  // namespace BuildingCompiler
}  // namespace Tessaria
