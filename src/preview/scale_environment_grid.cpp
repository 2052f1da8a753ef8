/*
 * Lays out a fixed landscape of terrain, road, house, trees, water tower and plants as one block
 * grid. buildScaleEnvironmentGrid passes a single Builder through every stage, and the stages
 * share its grid and its map of column tops. The ground passes come first because placing a column
 * wipes what stands above it, then the objects that stand on the ground, and the plants last, as
 * they look for cells still free. Heights and irregular details come from a hash of the
 * coordinates rather than a random generator, so a given side repeats the same layout. Object
 * positions are constants; only the extent of the ground, the road's length and the planted area
 * follow the side.
 */
#include "preview/scale_environment_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace Tessaria {

namespace {

// The ids the layout uses, made once per build.
struct Palette {
  BlockID air{"minecraft:air"};
  BlockID dirt{"minecraft:dirt"};
  BlockID grass{"minecraft:grass_block"};
  BlockID stoneBricks{"minecraft:stone_bricks"};
  BlockID lightGrayConcrete{"minecraft:light_gray_concrete"};
  BlockID yellowConcrete{"minecraft:yellow_concrete"};
  BlockID oakPlanks{"minecraft:oak_planks"};
  BlockID strippedOakLog{"minecraft:stripped_oak_log"};
  BlockID darkOakPlanks{"minecraft:dark_oak_planks"};
  BlockID glass{"minecraft:glass"};
  // The two halves of the door are told apart, so that each shows its own half.
  BlockID doorLower{"minecraft:oak_door[facing=south,half=lower,hinge=left,open=false,powered=false]"};
  BlockID doorUpper{"minecraft:oak_door[facing=south,half=upper,hinge=left,open=false,powered=false]"};
  BlockID whiteConcrete{"minecraft:white_concrete"};
  BlockID oakLeaves{"minecraft:oak_leaves"};
  BlockID oakLog{"minecraft:oak_log"};
  BlockID spruceLeaves{"minecraft:spruce_leaves"};
  BlockID spruceLog{"minecraft:spruce_log"};
  BlockID water{"minecraft:water"};
  BlockID darkOakLog{"minecraft:dark_oak_log"};
  BlockID lightBlueConcrete{"minecraft:light_blue_concrete"};
  BlockID oakSlab{"minecraft:oak_slab"};
  BlockID shortGrass{"minecraft:short_grass"};
  std::array<BlockID, 5> flowers{BlockID("minecraft:dandelion"), BlockID("minecraft:poppy"),
                                 BlockID("minecraft:cornflower"), BlockID("minecraft:azure_bluet"),
                                 BlockID("minecraft:oxeye_daisy")};
};

// The highest y that clearing reaches. The tallest object, the water tower, ends 22 above its
// ground, so at 25 at most with ground no higher than 3.
constexpr std::int64_t columnClearTop = 28;

enum class TreeKind : std::uint8_t { oak, spruce };

class Builder {
 public:
  BlockGrid grid;
  const Palette ids;

  // The y of a column's top block: the surface map, else the terrain.
  std::int64_t surfaceHeight(std::int64_t x, std::int64_t z) const {
    // The terrain function answers only for columns that placeColumn has not recorded.
    const auto found = surface_.find(columnKey(x, z));
    return found != surface_.end() ? found->second : scaleEnvironmentTerrainHeight(x, z);
  }

  void set(std::int64_t x, std::int64_t y, std::int64_t z, const BlockID& id) {
    grid.setBlock({x, y, z}, id);
  }

  void clearColumnAbove(std::int64_t x, std::int64_t z, std::int64_t top) {
    for (std::int64_t y = top + 1; y <= columnClearTop; ++y) set(x, y, z, ids.air);
  }

  // Rebuilds a whole column: with top = 2 that is dirt from −4 to 1, the block at 2 and air from 3
  // to 28. Anything already standing there is replaced, so objects must be placed after the ground
  // beneath them. A later pass may cover the same column again, and the last one wins.
  void placeColumn(std::int64_t x, std::int64_t z, std::int64_t top, const BlockID& block) {
    set(x, -4, z, ids.dirt);
    for (std::int64_t y = -3; y <= top - 1; ++y) set(x, y, z, ids.dirt);
    set(x, top, z, block);
    clearColumnAbove(x, z, top);
    surface_[columnKey(x, z)] = top;
  }

  // Both corners are included; a box with lo above hi on some axis writes nothing. The surface map
  // is not updated, so surfaceHeight keeps reporting the ground under a building or a trunk.
  void fillBox(V3i lo, V3i hi, const BlockID& block) {
    for (std::int64_t y = lo.y; y <= hi.y; ++y)
      for (std::int64_t z = lo.z; z <= hi.z; ++z)
        for (std::int64_t x = lo.x; x <= hi.x; ++x) set(x, y, z, block);
  }

  void placeHouse();
  void placeTree(std::int64_t x, std::int64_t z, TreeKind kind);
  void placeWaterTower();

 private:
  static std::uint64_t columnKey(std::int64_t x, std::int64_t z) noexcept {
    // x fills the upper half and z the lower. Narrowing z to 32 bits first keeps a negative z from
    // spreading its sign bits over x; keys are distinct while both coordinates fit 32 bits.
    return (static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
  }
  std::unordered_map<std::uint64_t, std::int64_t> surface_;
};

// 13 − |z − 34|: how far a roof row lies inside the house's ends.
std::int64_t roofSpan(std::int64_t z) { return 13 - std::abs(z - 34); }

// Works by overwriting: plank walls are filled whole, then posts, glass and doors replace some of
// their blocks. Moving the walls after those steps would bury them.
void Builder::placeHouse() {
  fillBox({-78, 0, 22}, {-50, 0, 46}, ids.oakPlanks);
  for (std::int64_t y = 1; y <= 8; ++y) {
    for (std::int64_t x = -78; x <= -50; ++x) {
      set(x, y, 22, ids.oakPlanks);
      set(x, y, 46, ids.oakPlanks);
    }
    for (std::int64_t z = 22; z <= 46; ++z) {
      set(-78, y, z, ids.oakPlanks);
      set(-50, y, z, ids.oakPlanks);
    }
  }
  for (const auto& [x, z] : {std::pair{-78, 22}, {-78, 46}, {-50, 22}, {-50, 46}}) {
    fillBox({x, 1, z}, {x, 8, z}, ids.strippedOakLog);
  }
  for (const std::int64_t x : {-73, -72, -71, -59, -58, -57}) {
    for (const std::int64_t z : {22, 46}) {
      set(x, 3, z, ids.glass);
      set(x, 6, z, ids.glass);
    }
  }
  for (const std::int64_t z : {28, 29, 39, 40}) {
    for (const std::int64_t x : {-78, -50}) {
      set(x, 3, z, ids.glass);
      set(x, 6, z, ids.glass);
    }
  }
  for (const std::int64_t x : {-65, -64}) {
    set(x, 2, 22, ids.doorLower);
    set(x, 3, 22, ids.doorUpper);
  }
  // The platform lies at y = 1, level with the wall plank left under the doors, whose lower halves
  // are at y = 2.
  fillBox({-68, 1, 19}, {-61, 1, 21}, ids.stoneBricks);
  fillBox({-69, 1, 18}, {-60, 1, 18}, ids.oakSlab);
  for (std::int64_t z = 20; z <= 48; ++z) {
    const std::int64_t s = roofSpan(z);
    // The roof climbs one block per row from both eaves and is flat once the span reaches 5. Row
    // 22 has s = 1 and gets y = 10 and 9, row 23 gets 11 and 10, and rows 26 to 42 get 14 and 13.
    // The second layer makes neighbouring rows share a level, so the slope has no diagonal gaps.
    const std::int64_t r = std::clamp<std::int64_t>(s, 0, 5);
    for (std::int64_t x = -80; x <= -48; ++x) {
      set(x, 9 + r, z, ids.darkOakPlanks);
      if (s > 0) set(x, 8 + r, z, ids.darkOakPlanks);
    }
  }
  for (const std::int64_t x : {-79, -49}) {
    for (std::int64_t z = 20; z <= 48; ++z) {
      const std::int64_t s = roofSpan(z);
      if (s <= 0) continue;
      const std::int64_t r = std::clamp<std::int64_t>(s, 0, 5);
      // Fills the triangle between the wall tops at y = 8 and the roof, replacing the roof's lower
      // layer in this column.
      for (std::int64_t y = 9; y <= 8 + r; ++y) set(x, y, z, ids.oakPlanks);
    }
  }
  fillBox({-49, 0, 24}, {-33, 0, 40}, ids.stoneBricks);
  for (std::int64_t y = 1; y <= 4; ++y) {
    for (std::int64_t x = -49; x <= -33; ++x) {
      set(x, y, 24, ids.whiteConcrete);
      set(x, y, 40, ids.oakPlanks);
    }
    // Runs after the front row and includes its ends, so white concrete remains only from x = −48
    // to −34.
    for (std::int64_t z = 24; z <= 40; ++z) {
      set(-49, y, z, ids.oakPlanks);
      set(-33, y, z, ids.oakPlanks);
    }
  }
  fillBox({-50, 5, 23}, {-32, 5, 41}, ids.darkOakPlanks);
  for (std::int64_t z = -79; z <= 23; ++z) {
    for (std::int64_t x = -43; x <= -38; ++x) placeColumn(x, z, surfaceHeight(x, z), ids.stoneBricks);
  }
}

// The trunk goes in first and the leaves overwrite it from h + 4 up, so logs show at h + 1 to h +
// 3 and wherever the hash leaves out a leaf.
void Builder::placeTree(std::int64_t x, std::int64_t z, TreeKind kind) {
  const std::int64_t h = surfaceHeight(x, z);
  const bool oak = kind == TreeKind::oak;
  const BlockID& log = oak ? ids.oakLog : ids.spruceLog;
  const BlockID& leaves = oak ? ids.oakLeaves : ids.spruceLeaves;
  const std::int64_t top = h + (oak ? 8 : 10);
  fillBox({x, h + 1, z}, {x, top, z}, log);
  for (std::int64_t y = h + 4; y <= top + 2; ++y) {
    std::int64_t r = 0;
    if (oak) {
      r = y < top ? 3 : 2;
    } else {
      const std::int64_t d = y - (h + 1);
      // The spruce narrows every two layers: d starts at 3 with radius 4, d = 4 and 5 give 3, d =
      // 8 and 9 give 1, and the tip stays at 1.
      r = d < 10 ? 5 - d / 2 : 1;
    }
    for (std::int64_t dz = -r; dz <= r; ++dz) {
      for (std::int64_t dx = -r; dx <= r; ++dx) {
        // The sum cuts the square's corners: with r = 3, (3, 1) stays and (3, 2) goes. The hash
        // drops about one leaf in nine to make the crown uneven.
        if (std::abs(dx) + std::abs(dz) <= r + 1 && scaleEnvironmentHash(x + dx, z + dz, y) % 9 != 0) {
          set(x + dx, y, z + dz, leaves);
        }
      }
    }
  }
}

void Builder::placeWaterTower() {
  // One height, taken at the centre, serves all four legs, so the platform and tank stay level.
  const std::int64_t g = surfaceHeight(58, 42);
  for (const auto& [x, z] : {std::pair{55, 39}, {55, 45}, {61, 39}, {61, 45}}) {
    fillBox({x, g + 1, z}, {x, g + 15, z}, ids.darkOakLog);
  }
  fillBox({54, g + 11, 38}, {62, g + 11, 46}, ids.darkOakLog);
  for (std::int64_t y = g + 16; y <= g + 22; ++y) {
    const std::int64_t r = y == g + 16 || y == g + 22 ? 4 : 5;
    const BlockID& block = y == g + 19 ? ids.water : ids.lightBlueConcrete;
    for (std::int64_t z = 42 - r; z <= 42 + r; ++z) {
      for (std::int64_t x = 58 - r; x <= 58 + r; ++x) {
        // In the bottom layer r is 4 and the limit 6, which still covers the leg positions at
        // offset (3, 3).
        if (std::abs(x - 58) + std::abs(z - 42) <= r + 2) set(x, y, z, block);
      }
    }
  }
}

// The road, the paths and the house yard, each with a margin. Only the planting pass asks; trees
// are not checked against it.
bool inKeptClearArea(std::int64_t x, std::int64_t z) {
  return (z >= -91 && z <= -77) || (x >= -62 && x <= -36 && z >= -79 && z <= 24) ||
         (x >= -86 && x <= -28 && z >= 16 && z <= 52);
}

}  // namespace

std::uint64_t scaleEnvironmentHash(std::int64_t a, std::int64_t b, std::int64_t stream) noexcept {
  // Wrap-around products and sums in unsigned arithmetic; the shifts copy the sign bit.
  const auto wrap = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
  std::int64_t h = wrap(static_cast<std::uint64_t>(a) * 374761393u +
                        static_cast<std::uint64_t>(b) * 668265263u +
                        static_cast<std::uint64_t>(stream) * 2147483647u);
  // Multiplication carries only upwards, so the shifts fold high bits back into the low ones.
  h ^= h >> 13;
  h = wrap(static_cast<std::uint64_t>(h) * 1274126177u);
  h ^= h >> 16;
  // The magnitude of the smallest value, 2^63, fits the unsigned result.
  return h < 0 ? ~static_cast<std::uint64_t>(h) + 1 : static_cast<std::uint64_t>(h);
}

// Sums bell-shaped hills and hollows, adds a slight offset per 12-block cell and rounds to a whole
// height from 0 to 3. The first hill gives 2.2 at its centre and about 1.33 at 54 blocks away,
// where 2916 / 5832 = 0.5.
std::int64_t scaleEnvironmentTerrainHeight(std::int64_t x, std::int64_t z) noexcept {
  struct Hill {
    double weight, cx, cz, spread;
  };
  static constexpr std::array<Hill, 6> hills{{{2.2, -70, -30, 5832},
                                              {2.1, 52, 56, 7688},
                                              {1.2, 12, -70, 4608},
                                              {-1, -18, 48, 3528},
                                              {-0.7, 72, -18, 4232},
                                              {0.8, 6, 4, 14112}}};
  double e = 0;
  for (const Hill& hill : hills) {
    const double dx = static_cast<double>(x) - hill.cx;
    const double dz = static_cast<double>(z) - hill.cz;
    e += hill.weight * std::exp(-(dx * dx + dz * dz) / hill.spread);
  }
  // Integer division truncates toward zero, so the cell around 0 reaches from −11 to 11.
  const std::int64_t cellX = x / 12;
  const std::int64_t cellZ = z / 12;
  static constexpr std::array<double, 3> weights{1, 2, 1};
  double s = 0;
  for (std::int64_t dz = -1; dz <= 1; ++dz) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      const double v =
          static_cast<double>(scaleEnvironmentHash(cellX + dx, cellZ + dz, 19) % 1000);
      s += weights[static_cast<std::size_t>(dx + 1)] * weights[static_cast<std::size_t>(dz + 1)] *
           (v / 1000 - 0.5);
    }
  }
  // The nine weights add up to 16, so 0.0625 turns the sum into an average between −0.5 and 0.5,
  // and 0.45 limits the offset to about ±0.225.
  e += s * 0.0625 * 0.45;
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(e)), 0, 3);
}

BlockGrid buildScaleEnvironmentGrid(std::int64_t side) {
  // A side below 1 counts as 1. Side 200 spans −100 to 99, side 5 spans −2 to 2.
  const std::int64_t n = std::max<std::int64_t>(side, 1);
  const std::int64_t half = n / 2;
  const std::int64_t low = -half;
  const std::int64_t high = n - half - 1;
  Builder b;
  const Palette& ids = b.ids;
  for (std::int64_t z = low; z <= high; ++z) {
    for (std::int64_t x = low; x <= high; ++x) {
      b.placeColumn(x, z, scaleEnvironmentTerrainHeight(x, z) - 1, ids.grass);
    }
  }
  for (std::int64_t z = -88; z <= -80; ++z) {
    for (std::int64_t x = low; x <= high; ++x) {
      // The remainder of a negative x is negative and would always pass the test below. Adding 12
      // fixes the pattern across 0: x = −1 gives 11 (gray), x = −7 gives 5 (yellow).
      const std::int64_t phase = ((x % 12) + 12) % 12;
      const BlockID& block = z == -84 && phase <= 5 ? ids.yellowConcrete : ids.lightGrayConcrete;
      // Reusing the recorded height repaves the column without changing the relief; the next two
      // passes do the same.
      b.placeColumn(x, z, b.surfaceHeight(x, z), block);
    }
  }
  for (std::int64_t z = -79; z <= 20; ++z) {
    for (std::int64_t x = -60; x <= -54; ++x) {
      b.placeColumn(x, z, b.surfaceHeight(x, z), ids.stoneBricks);
    }
  }
  for (std::int64_t z = 18; z <= 49; ++z) {
    for (std::int64_t x = -82; x <= -31; ++x) {
      const BlockID& block = z <= 45 && x <= -48 ? ids.oakPlanks : ids.stoneBricks;
      b.placeColumn(x, z, b.surfaceHeight(x, z), block);
    }
  }
  b.placeHouse();
  struct Tree {
    std::int64_t x, z;
    TreeKind kind;
  };
  static constexpr std::array<Tree, 10> trees{{{-76, -54, TreeKind::oak},
                                               {-54, -60, TreeKind::spruce},
                                               {-90, 58, TreeKind::oak},
                                               {72, -48, TreeKind::spruce},
                                               {48, -72, TreeKind::oak},
                                               {-30, 72, TreeKind::oak},
                                               {22, 80, TreeKind::spruce},
                                               {78, 76, TreeKind::oak},
                                               {92, 18, TreeKind::oak},
                                               {-8, -48, TreeKind::oak}}};
  for (const Tree& tree : trees) b.placeTree(tree.x, tree.z, tree.kind);
  b.placeWaterTower();
  // Stays six cells inside each edge, −94 to 93 for side 200; a side below 13 gets no plants.
  for (std::int64_t z = 6 - half; z <= n - half - 7; ++z) {
    for (std::int64_t x = 6 - half; x <= n - half - 7; ++x) {
      // Keeps the values 0, 1 and 2, about 3 cells in 100. The other stream numbers below give
      // separate draws for the same cell.
      if (scaleEnvironmentHash(x, z, 101) % 100 > 2) continue;
      const std::int64_t y = b.surfaceHeight(x, z);
      const BlockID* ground = b.grid.blocks.find({x, y, z});
      if (ground == nullptr || *ground != ids.grass) continue;
      if (inKeptClearArea(x, z)) continue;
      // Plants grow only into empty cells: a tree's lowest log stays where it stands.
      if (b.grid.blocks.find({x, y + 1, z}) != nullptr) continue;
      const BlockID& plant =
          scaleEnvironmentHash(x, z, 111) % 100 > 71
              ? ids.flowers[static_cast<std::size_t>(scaleEnvironmentHash(x, z, 113) % 5)]
              : ids.shortGrass;
      b.set(x, y + 1, z, plant);
    }
  }
  // Takes the bounds afresh from the cells left at the end, which is what lets the loose-bounds
  // flag be cleared.
  AABBInt exact;
  for (const auto& [cell, id] : b.grid.blocks) exact.include(cell);
  b.grid.bounds = exact;
  b.grid.mayHaveLooseBounds = false;
  // A member is not moved implicitly on return; without std::move the whole grid would be copied.
  return std::move(b.grid);
}

}  // namespace Tessaria
