/*
 * Checks the support code from single block names up to filled grids and marker heights. Small
 * helpers build the inputs: a one-column block map, a rectangle of column keys and a grid from
 * listed cells. The expected values for stilts are worked out by hand from the seed, ring and
 * spacing, so a change to that arithmetic in stiltColumns must be carried over to these numbers.
 * Cases with loaded terrain go through DirectTerrain, the others need nothing but plain tables.
 */
#include "worlds/placement/support_columns.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/direct_terrain.hpp"

namespace Tessaria {
namespace {

using TestingSupport::blockBox;
using TestingSupport::DirectTerrain;

// A block map of one column at (0, 0) from (y, state) pairs.
std::unordered_map<V3i, BlockID> column(const std::vector<std::pair<std::int64_t, std::string>>& cells) {
  std::unordered_map<V3i, BlockID> map;
  // Assignment through the index operator means that a repeated y keeps the last state listed.
  for (const auto& [y, state] : cells) map[{0, y, 0}] = BlockID(state);
  return map;
}

TEST(SupportColumnsTest, BlockClasses) {
  struct Case {
    const char* state;
    bool waterOrIce;
    bool ground;
  };
  // Several rows sit next to a rule's edge: "stone_bricks" contains "stone" without ending in
  // "_stone", "cobblestone" lacks the underscore, and a snow layer is named "snow", not
  // "snow_block".
  const std::vector<Case> cases = {
      {"minecraft:water[level=0]", true, false},
      {"minecraft:bubble_column[drag=true]", true, false},
      {"other:swamp_water", true, false},
      {"minecraft:packed_ice", true, false},
      {"other:ice", false, false},  // ice of another namespace is not ice
      {"stone", false, true},       // no namespace reads as minecraft:
      {"minecraft:smooth_stone", false, true},
      {"minecraft:end_stone", false, true},
      {"minecraft:red_sandstone", false, true},
      {"minecraft:cobbled_deepslate", false, true},
      {"minecraft:white_terracotta", false, true},
      {"minecraft:snow_block", false, true},
      {"minecraft:stone_bricks", false, false},
      {"minecraft:cobblestone", false, false},
      {"minecraft:snow[layers=1]", false, false},
      {"minecraft:oak_log[axis=y]", false, false},
      {"minecraft:oak_planks", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isWaterOrIceBlock(BlockID(c.state)), c.waterOrIce) << c.state;
    EXPECT_EQ(isGroundBlock(BlockID(c.state)), c.ground) << c.state;
  }
}

TEST(SupportColumnsTest, ProfilesOfBlockMapColumns) {
  // The helper puts its blocks at (0, 0), so the expected log must come from that same column.
  const BlockID stilt = stiltLogBlock(0, 0);
  struct Case {
    const char* label;
    std::vector<std::pair<std::int64_t, std::string>> cells;
    std::optional<SupportColumnProfile> profile;
  };
  // Each profile lists surfaceY, anchorY, fill block and stilt flag. Podzol keeps its state in the
  // fill while grass turns to dirt, and the two differ from each other in the water rows, where
  // the anchor lies below the surface if there is ground.
  const std::vector<Case> cases = {
      {"grass under short grass",
       {{65, "minecraft:short_grass"}, {64, "minecraft:grass_block[snowy=false]"}},
       SupportColumnProfile{64, 64, BlockID("minecraft:dirt"), false}},
      {"leaves over podzol",
       {{80, "minecraft:oak_leaves[distance=1]"}, {70, "minecraft:podzol[snowy=false]"}},
       SupportColumnProfile{70, 70, BlockID("minecraft:podzol[snowy=false]"), false}},
      {"planks over sand",
       {{66, "minecraft:oak_planks"}, {63, "minecraft:sand"}},
       SupportColumnProfile{63, 63, BlockID("minecraft:sand"), false}},
      {"water over gravel",
       {{62, "minecraft:water"}, {61, "minecraft:water"}, {60, "minecraft:gravel"}},
       SupportColumnProfile{62, 60, stilt, true}},
      {"water without ground", {{62, "minecraft:water"}, {61, "minecraft:water"}},
       SupportColumnProfile{62, 62, stilt, true}},
      {"packed ice over stone", {{70, "minecraft:packed_ice"}, {69, "minecraft:stone"}},
       SupportColumnProfile{70, 69, stilt, true}},
      {"logs and glass", {{70, "minecraft:oak_log[axis=y]"}, {69, "minecraft:glass"}}, std::nullopt},
      {"snow layer over dirt", {{65, "minecraft:snow[layers=2]"}, {64, "minecraft:dirt"}},
       SupportColumnProfile{64, 64, BlockID("minecraft:dirt"), false}},
      {"snow block", {{65, "minecraft:snow_block"}, {64, "minecraft:dirt"}},
       SupportColumnProfile{65, 65, BlockID("minecraft:snow_block"), false}},
  };
  for (const Case& c : cases) {
    const SupportColumnTable profiles = supportColumnProfiles(column(c.cells));
    if (!c.profile) {
      EXPECT_TRUE(profiles.empty()) << c.label;
      continue;
    }
    // Stops the test here on a wrong size, because dereferencing begin() of an empty table would
    // be undefined.
    ASSERT_EQ(profiles.size(), 1u) << c.label;
    EXPECT_EQ(profiles.begin()->second, *c.profile) << c.label;
  }
}

TEST(SupportColumnsTest, MergeReplacesOnlyComputedColumns) {
  const SupportColumnProfile oldA{1, 1, BlockID("minecraft:dirt"), false};
  const SupportColumnProfile oldC{3, 3, BlockID("minecraft:sand"), false};
  const SupportColumnProfile newA{5, 5, BlockID("minecraft:stone"), false};
  const SupportColumnProfile newB{6, 6, BlockID("minecraft:gravel"), false};
  SupportColumnTable table{{{0, 0}, oldA}, {{2, 2}, oldC}};
  // Covers the three outcomes at once: (0, 0) is replaced, (1, 1) is added and (2, 2), absent from
  // the computed table, keeps its old profile.
  mergeSupportProfiles(table, {{{0, 0}, newA}, {{1, 1}, newB}});
  EXPECT_EQ(table, (SupportColumnTable{{{0, 0}, newA}, {{1, 1}, newB}, {{2, 2}, oldC}}));
}

TEST(SupportColumnsTest, StiltLogs) {
  EXPECT_EQ(stiltLogBlock(0, 0), BlockID("minecraft:oak_log"));
  std::set<std::string> seen;
  // The low two bits of the hash decide the log. With z = 3, x = 0, 1, 2, 3 give the indices 1, 0,
  // 3, 2, so these columns already reach all four kinds.
  for (std::int64_t x = -8; x <= 8; ++x) {
    EXPECT_EQ(stiltLogBlock(x, 3), stiltLogBlock(x, 3));
    seen.insert(stiltLogBlock(x, 3).raw());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"minecraft:oak_log", "minecraft:spruce_log",
                                         "minecraft:dark_oak_log", "minecraft:mangrove_log"}));
  // Overflowing products wrap instead of failing.
  EXPECT_NO_THROW(stiltLogBlock(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()));
}

// Lists the columns by x, then z, the order in which an ordered table would hand them over. The
// far edges are exclusive: width 5 from x0 = 0 ends at x = 4.
std::vector<SupportColumnKey> rectangle(std::int64_t x0, std::int64_t z0, std::int64_t width, std::int64_t depth) {
  std::vector<SupportColumnKey> keys;
  for (std::int64_t x = x0; x < x0 + width; ++x) {
    for (std::int64_t z = z0; z < z0 + depth; ++z) keys.push_back({x, z});
  }
  return keys;
}

TEST(SupportColumnsTest, StiltSelection) {
  // Up to four columns all get one.
  const std::vector<SupportColumnKey> four{{0, 0}, {5, 0}, {0, 5}, {9, 9}};
  EXPECT_EQ(stiltColumns(four).size(), 4u);
  EXPECT_TRUE(stiltColumns({}).empty());

  // Five in a row (minZ = maxZ): the ends are corners; the rest follow ring 0 with spacing 3 and
  // the phase |0 xor seed| mod 3 with seed 0 here, so x = 3 is chosen.
  EXPECT_EQ(stiltColumns(rectangle(0, 0, 5, 1)),
            (std::set<SupportColumnKey>{{0, 0}, {3, 0}, {4, 0}}));

  // A 9 × 9 footprint: corners always, every third column of the outer ring, a stilt on each ring.
  const auto nine = rectangle(0, 0, 9, 9);
  const std::set<SupportColumnKey> chosen = stiltColumns(nine);
  for (const SupportColumnKey corner : {SupportColumnKey{0, 0}, {8, 0}, {0, 8}, {8, 8}}) {
    EXPECT_TRUE(chosen.contains(corner));
  }
  // Ring 4 is the single centre column and depends on the fallback: its spacing is 7 and its phase
  // 31 · 4 mod 7 = 5, so position 0 is not picked by the spacing rule.
  for (std::int64_t ring = 0; ring <= 4; ++ring) {
    bool any = false;
    for (const SupportColumnKey& key : chosen) {
      any = any || std::min({key.x, 8 - key.x, key.z, 8 - key.z}) == ring;
    }
    EXPECT_TRUE(any) << "ring " << ring;
  }
  // Along the outer ring's first edge (z = 0, seed 0, phase 0) x = 0, 3, 6 and the corner 8.
  for (std::int64_t x = 0; x <= 8; ++x) {
    EXPECT_EQ(chosen.contains({x, 0}), x % 3 == 0 || x == 8) << x;
  }
  // Moving the footprint changes the seed and so the phase: x = 1 moves the first edge's stilts.
  const std::set<SupportColumnKey> moved = stiltColumns(rectangle(1, 0, 9, 9));
  // Seed 17, phase 17 mod 3 = 2: along z = 0 the stilts stand at p = x - 1 = 1, 4, 7.
  EXPECT_TRUE(moved.contains({2, 0}));
  // Here p = 3, and (3 + 2) mod 3 = 2, so the column is skipped. In the unmoved footprint below,
  // phase 0 picks x = 3 and skips x = 2.
  EXPECT_FALSE(moved.contains({4, 0}));
  EXPECT_TRUE(chosen.contains({3, 0}));
  EXPECT_FALSE(chosen.contains({2, 0}));
  // The same input always gives the same set.
  EXPECT_EQ(stiltColumns(nine), chosen);
}

// Building through setBlock also gives the grid the bounds from which bottomModelColumns reads its
// lowest layer.
BlockGrid gridOf(const std::vector<std::pair<V3i, std::string>>& cells) {
  BlockGrid grid;
  for (const auto& [p, state] : cells) grid.setBlock(p, BlockID(state));
  return grid;
}

TEST(SupportColumnsTest, BottomColumnsAndCells) {
  const BlockGrid grid = gridOf({{{0, 5, 0}, "minecraft:stone"},
                                 {{1, 5, 0}, "minecraft:oak_planks"},
                                 {{2, 6, 0}, "minecraft:glass"}});  // an overhang
  // Column (2, 0) is missing because its lowest cell is at 6, while the layer is fixed by the
  // whole grid's minimum of 5.
  EXPECT_EQ(bottomModelColumns(grid),
            (BottomColumnTable{{{0, 0}, {5, BlockID("minecraft:stone")}},
                               {{1, 0}, {5, BlockID("minecraft:oak_planks")}}}));
  EXPECT_EQ(bottomModelCells(grid), (std::vector<V3i>{{0, 5, 0}, {1, 5, 0}}));
  EXPECT_TRUE(bottomModelColumns(BlockGrid{}).empty());
}

TEST(SupportColumnsTest, FillsBetweenAnchorAndModel) {
  // The model's lowest layer is y = 5, so fill cells can reach up to 4. Column (0, 1) starts at 6
  // and gets no support although the table has a profile for it.
  const BlockGrid model = gridOf({{{0, 5, 0}, "minecraft:stone"},
                                  {{1, 5, 0}, "minecraft:stone"},
                                  {{2, 5, 0}, "minecraft:stone"},
                                  {{3, 5, 0}, "minecraft:stone"},
                                  {{0, 6, 1}, "minecraft:stone"}});  // above an empty bottom cell
  const BlockID dirt("minecraft:dirt");
  const SupportColumnTable profiles{
      {{0, 0}, {2, 2, dirt, false}},  // anchor 2: cells at 3 and 4
      {{1, 0}, {3, 3, dirt, false}},  // anchor 3: only 4
      {{2, 0}, {4, 4, dirt, false}},  // anchor touches the model: nothing
      {{0, 1}, {0, 0, dirt, false}},  // not a bottom column
  };
  const BlockGrid supported = applySupportColumns(model, profiles);
  // The three extra cells are two under (0, 0) and one under (1, 0). The count also catches fill
  // placed in a column that should stay empty.
  EXPECT_EQ(supported.blocks.size(), model.blocks.size() + 3);
  for (const V3i cell : {V3i{0, 3, 0}, V3i{0, 4, 0}, V3i{1, 4, 0}}) {
    // A missing cell must end the test before the next line dereferences the pointer.
    ASSERT_NE(supported.blocks.find(cell), nullptr);
    EXPECT_EQ(*supported.blocks.find(cell), dirt);
  }
  EXPECT_FALSE(supported.blocks.contains({3, 4, 0}));  // no profile
  // The lowest fill cell, at 3, has to pull the minimum down from the model's 5.
  EXPECT_EQ(supported.bounds.min, (V3i{0, 3, 0}));
  EXPECT_FALSE(supported.mayHaveLooseBounds);
}

TEST(SupportColumnsTest, StiltColumnsNotChosenStayEmpty) {
  BlockGrid model;
  for (std::int64_t x = 0; x < 5; ++x) model.setBlock({x, 5, 0}, BlockID("minecraft:stone"));
  SupportColumnTable profiles;
  // Surface 2 and anchor 0 differ on purpose: filling starts above the anchor, so a chosen stilt
  // covers y = 1 to 4 and passes through the surface.
  for (std::int64_t x = 0; x < 5; ++x) profiles[{x, 0}] = {2, 0, stiltLogBlock(x, 0), true};
  const BlockGrid supported = applySupportColumns(model, profiles);
  for (std::int64_t x = 0; x < 5; ++x) {
    // The same row of five as in the selection test, with ring 0, spacing 3 and phase 0: the ends
    // are corners and x = 3 is the one picked between them.
    const bool chosen = x == 0 || x == 3 || x == 4;
    EXPECT_EQ(supported.blocks.contains({x, 1, 0}), chosen) << x;
    if (chosen) {
      // Looks at the top cell of the stilt, right under the model, whereas the check above looks
      // at its foot.
      EXPECT_EQ(*supported.blocks.find({x, 4, 0}), stiltLogBlock(x, 0));
    }
  }
}

TEST(SupportColumnsTest, TerrainHeight) {
  // Without loaded terrain: the nearest profile, ties to the smaller dz, then the smaller dx.
  EXPECT_EQ(terrainHeight(0, 0, -48, nullptr, {}), -48);
  const BlockID dirt("minecraft:dirt");
  // All three lie at distance 2 from (0, 0), counted as |dx| + |dz|. The scan starts with the
  // smallest dz, so (1, -1) with height 7 wins.
  const SupportColumnTable profiles{{{1, -1}, {7, 7, dirt, false}},
                                    {{-1, 1}, {9, 9, dirt, false}},
                                    {{-2, 0}, {11, 11, dirt, false}}};
  EXPECT_EQ(terrainHeight(0, 0, -48, nullptr, profiles), 7);
  // A profile in the queried column itself has distance 0 and beats its neighbours.
  EXPECT_EQ(terrainHeight(-2, 0, -48, nullptr, profiles), 11);
  // From (30, 30) the search reaches down to 20 on both axes, too far for these profiles.
  EXPECT_EQ(terrainHeight(30, 30, -48, nullptr, profiles), -48);

  // With loaded terrain: the column's top block relative to the player's block.
  DirectTerrain terrain;
  terrain.set(13, 70, 2, "minecraft:stone");
  // The player's block is (10, 64, 2), so local (3, 0) means world column (13, 2), and its top at
  // 70 reads as 70 - 64 = 6.
  const auto data = terrain.data(blockBox({0, 0, 0}, {15, 0, 15}), {10, 64, 2});
  EXPECT_EQ(terrainHeight(3, 0, -48, &data, profiles), 6);
  // World z = 42 lies outside the supplied box. The result is the fallback although profiles are
  // passed, since a given world rules them out.
  EXPECT_EQ(terrainHeight(3, 40, -48, &data, profiles), -48);
}

}  // namespace
}  // namespace Tessaria
