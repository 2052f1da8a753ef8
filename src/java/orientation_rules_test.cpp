/*
 * Checks the single-cell orientation rules and the helper searches behind them by comparing whole
 * state texts. Most tests are tables of cases: a block at the origin, its neighbours, and the
 * exact text the rule must answer. The shared runner builds a fresh grid for each case, calls the
 * rule through a function pointer and compares the two texts, so no state passes from case to
 * case. The last two tests call the support test, the direction index and the neighbour searches
 * directly.
 */
#include "java/orientation_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/orientation_test_support.hpp"

namespace Tessaria {
namespace {

using namespace BlockStateAutoOrienter;

using TestingSupport::gridOf;
using TestingSupport::PlacedBlock;

// The origin holds the block under test. The other constants fix the axes the expectations rely
// on: north is negative z and east is positive x, so south and west are their opposites, and y
// points up.
constexpr V3i origin{0, 0, 0};
constexpr V3i north{0, 0, -1};
constexpr V3i east{1, 0, 0};
constexpr V3i south{0, 0, 1};
constexpr V3i west{-1, 0, 0};
constexpr V3i above{0, 1, 0};
constexpr V3i below{0, -1, 0};

// One row of a rule table. The placed neighbours hold string views, so their state texts must
// outlive the row; the string literals used below do.
struct RuleCase {
  const char* label;
  // Used twice, as the argument of the rule and as the block at the origin, so that both describe
  // the same cell.
  std::string state;
  std::vector<PlacedBlock> neighbours;
  // Compared as text, so the order of the properties counts as well as their values: the state's
  // own keys come first in their given order, and the added ones follow.
  std::string expected;
};

// Places the tested block first and the neighbours after it, with positions that are relative to
// the origin and so equal to the direction constants.
BlockGrid gridWith(const std::string& state, const std::vector<PlacedBlock>& neighbours) {
  BlockGrid grid = gridOf({{origin, state}});
  for (const PlacedBlock& block : neighbours)
    grid.setBlock(block.position, BlockID::fromRaw(block.state));
  return grid;
}

// The parameter type also selects the overload: each rule exists for a BlockGrid and for
// NeighbourStates, and a bare address such as &orientStairs would be ambiguous without this
// signature to match.
void expectCases(const std::vector<RuleCase>& cases,
                 std::string (*rule)(std::string_view, const V3i&, const BlockGrid&)) {
  for (const RuleCase& c : cases) {
    const BlockGrid grid = gridWith(c.state, c.neighbours);
    // EXPECT_EQ does not end the test, so the remaining rows still run; the label tells which row
    // of the table failed.
    EXPECT_EQ(rule(c.state, origin, grid), c.expected) << c.label;
  }
}

// The facing comes from the first source that gives one: the block's own value, then a neighbour
// that is the same stair, then a support, and last north. A state that already has a facing comes
// back as it is, without half, shape or waterlogged being added.
TEST(OrientationRulesTest, StairsFaceSameStairsThenSupports) {
  // In "same stair wins over support" the stone to the east would give east, but the matching
  // stair to the west passes on its south. In "same stair facing up passed over" the north stair
  // gives no horizontal direction and is no support either, so the stone to the south decides.
  expectCases(
      {
          {"lone",
           "minecraft:oak_stairs",
           {},
           "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]"},
          {"facing kept byte for byte",
           "minecraft:oak_stairs[facing=west]",
           {},
           "minecraft:oak_stairs[facing=west]"},
          {"support east",
           "minecraft:oak_stairs",
           {{east, "minecraft:stone"}},
           "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]"},
          {"same stair wins over support",
           "minecraft:oak_stairs",
           {{east, "minecraft:stone"}, {west, "minecraft:oak_stairs[facing=south]"}},
           "minecraft:oak_stairs[facing=south,half=bottom,shape=straight,waterlogged=false]"},
          {"other stairs are no support",
           "minecraft:oak_stairs",
           {{west, "minecraft:acacia_stairs[facing=south]"}},
           "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]"},
          {"grass block is no support",
           "minecraft:oak_stairs",
           {{south, "minecraft:grass_block"}},
           "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]"},
          {"flower pot is no support",
           "minecraft:oak_stairs",
           {{east, "minecraft:flower_pot"}},
           "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]"},
          {"same stair facing up passed over",
           "minecraft:oak_stairs",
           {{north, "minecraft:oak_stairs[facing=up]"}, {south, "minecraft:stone"}},
           "minecraft:oak_stairs[facing=south,half=bottom,shape=straight,waterlogged=false]"},
          {"namespace added, own keys first",
           "oak_stairs[waterlogged=true]",
           {},
           "minecraft:oak_stairs[waterlogged=true,facing=north,half=bottom,shape=straight]"},
      },
      &orientStairs);
}

// The face follows the support: below gives floor, above gives ceiling, a side gives wall, and
// none gives floor again. The facing is the opposite of a side support, or north without one.
TEST(OrientationRulesTest, WallButtonsFaceAwayFromTheirSupport) {
  // Stone to the south is direction 2, and two steps on, (2 + 2) % 4 = 0, is north. The ceiling
  // case with stone to the east shows that the facing turns away from a side support even when the
  // face is not wall. A button that has both face and facing stays unchanged, even though powered
  // is missing.
  expectCases(
      {
          {"lone",
           "minecraft:stone_button",
           {},
           "minecraft:stone_button[face=floor,facing=north,powered=false]"},
          {"ceiling",
           "minecraft:stone_button",
           {{above, "minecraft:stone"}},
           "minecraft:stone_button[face=ceiling,facing=north,powered=false]"},
          {"floor wins over ceiling",
           "minecraft:stone_button",
           {{below, "minecraft:stone"}, {above, "minecraft:stone"}},
           "minecraft:stone_button[face=floor,facing=north,powered=false]"},
          {"wall to the south",
           "minecraft:stone_button",
           {{south, "minecraft:stone"}},
           "minecraft:stone_button[face=wall,facing=north,powered=false]"},
          {"wall to the west",
           "minecraft:oak_button",
           {{west, "minecraft:oak_planks"}},
           "minecraft:oak_button[face=wall,facing=east,powered=false]"},
          {"own face kept",
           "minecraft:stone_button[face=ceiling]",
           {{east, "minecraft:stone"}},
           "minecraft:stone_button[face=ceiling,facing=west,powered=false]"},
          {"complete button unchanged",
           "minecraft:stone_button[facing=east,face=wall]",
           {{north, "minecraft:stone"}},
           "minecraft:stone_button[facing=east,face=wall]"},
      },
      &orientButton);
}

// The torch points away from the block that holds it: support at north gives south, support at
// east gives west. Unlike the stairs and buttons, a torch without support falls back to east. The
// facing is the one property added here; an own lit value stays in front of it.
TEST(OrientationRulesTest, WallTorchesFaceAwayFromTheirSupport) {
  expectCases(
      {
          {"lone", "minecraft:wall_torch", {}, "minecraft:wall_torch[facing=east]"},
          {"north support",
           "minecraft:wall_torch",
           {{north, "minecraft:stone"}},
           "minecraft:wall_torch[facing=south]"},
          {"east support",
           "minecraft:redstone_wall_torch[lit=true]",
           {{east, "minecraft:stone"}},
           "minecraft:redstone_wall_torch[lit=true,facing=west]"},
          {"facing kept",
           "minecraft:wall_torch[facing=north]",
           {{west, "minecraft:stone"}},
           "minecraft:wall_torch[facing=north]"},
      },
      &orientWallTorch);
}

// Two decisions are covered: which way the gate turns, and whether a wall beside it sets in_wall.
// Fences turn the gate but do not sink it, so fences at north and south give facing=west with
// in_wall=false, while a wall there gives in_wall=true.
TEST(OrientationRulesTest, FenceGatesTurnAlongFencesAndSinkIntoWalls) {
  // One wall is enough, as the row with a single wall to the north shows. A facing of up has no
  // horizontal index and is tested like south, against east and west. An own in_wall=false stays,
  // even with a wall to the east.
  expectCases(
      {
          {"lone",
           "minecraft:birch_fence_gate",
           {},
           "minecraft:birch_fence_gate[facing=south,in_wall=false,open=false,powered=false]"},
          {"walls east and west",
           "minecraft:birch_fence_gate",
           {{east, "minecraft:cobblestone_wall"}, {west, "minecraft:cobblestone_wall"}},
           "minecraft:birch_fence_gate[facing=south,in_wall=true,open=false,powered=false]"},
          {"fences north and south",
           "minecraft:birch_fence_gate",
           {{north, "minecraft:oak_fence"}, {south, "minecraft:oak_fence"}},
           "minecraft:birch_fence_gate[facing=west,in_wall=false,open=false,powered=false]"},
          {"walls north and south",
           "minecraft:birch_fence_gate",
           {{north, "minecraft:cobblestone_wall"}},
           "minecraft:birch_fence_gate[facing=west,in_wall=true,open=false,powered=false]"},
          {"facing up tests east and west",
           "minecraft:birch_fence_gate[facing=up]",
           {{west, "minecraft:cobblestone_wall"}},
           "minecraft:birch_fence_gate[facing=up,in_wall=true,open=false,powered=false]"},
          {"own values kept",
           "minecraft:oak_fence_gate[open=true,in_wall=false]",
           {{east, "minecraft:cobblestone_wall"}},
           "minecraft:oak_fence_gate[open=true,in_wall=false,facing=south,powered=false]"},
      },
      &orientFenceGate);
}

// Sides, up and waterlogged are filled in one by one, so a wall that has its four sides and up
// still gains waterlogged=false, while one that has them all is returned as given.
TEST(OrientationRulesTest, WallsKeepTheirOwnValues) {
  expectCases(
      {
          {"complete wall gains waterlogged only",
           "minecraft:cobblestone_wall[east=low,north=none,south=none,up=true,west=tall]",
           {},
           "minecraft:cobblestone_wall[east=low,north=none,south=none,up=true,west=tall,"
           "waterlogged=false]"},
          {"own waterlogged kept",
           "minecraft:cobblestone_wall[east=low,north=none,south=none,up=true,west=tall,"
           "waterlogged=true]",
           {},
           "minecraft:cobblestone_wall[east=low,north=none,south=none,up=true,west=tall,"
           "waterlogged=true]"},
      },
      &orientWall);
  // A boolean side the state carries is kept even though the connection rules would rename it.
  const BlockGrid grid = gridOf({{origin, "minecraft:cobblestone_wall[north=true]"}});
  // The checks on this result are looser than in the tables: they fix which properties appear, not
  // the computed values of the remaining sides.
  const std::string oriented = orientWall("minecraft:cobblestone_wall[north=true]", origin, grid);
  // The comma at the end of the expected prefix matters: it shows that the own value stayed first
  // and that something was appended behind it.
  EXPECT_TRUE(oriented.starts_with("minecraft:cobblestone_wall[north=true,")) << oriented;
  EXPECT_NE(oriented.find("waterlogged=false"), std::string::npos) << oriented;
  EXPECT_NE(oriented.find("up="), std::string::npos) << oriented;
}

// The air names must match with their namespace: "minecraft:air" is no support, but a bare "air"
// is. Other refusals hold under any namespace tried here, as "mod:fancy_stairs" shows, and
// properties play no part, so a slab with type=top counts like a full block.
TEST(OrientationRulesTest, AttachmentSupportIsDecidedByTheShortName) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"minecraft:air", false},
      {"minecraft:cave_air", false},
      {"minecraft:void_air", false},
      {"air", true},
      {"minecraft:oak_stairs", false},
      {"minecraft:stone_button", false},
      {"minecraft:water", false},
      {"minecraft:bubble_column", false},
      {"minecraft:oak_door", false},
      {"minecraft:oak_trapdoor", false},
      {"minecraft:white_carpet", false},
      {"minecraft:oak_wall_hanging_sign", false},
      {"minecraft:brain_coral_fan", false},
      {"minecraft:grass_block", false},
      {"minecraft:flower_pot", false},
      {"minecraft:flowering_azalea", false},
      {"minecraft:torchflower", false},
      {"minecraft:cave_vines", false},
      {"minecraft:powered_rail", false},
      {"mod:iron_rail_block", false},
      {"mod:fancy_stairs", false},
      {"minecraft:stone", true},
      {"minecraft:oak_planks", true},
      {"minecraft:oak_slab[type=top]", true},
      {"minecraft:oak_fence", true},
      {"minecraft:cobblestone_wall", true},
      {"minecraft:glass", true},
      {"stone", true},
  };
  for (const auto& [state, expected] : cases) {
    EXPECT_EQ(isAttachmentSupport(state), expected) << state;
  }
}

// The index is case-sensitive: "North" answers 4, the same as the vertical direction "up".
TEST(OrientationRulesTest, DirectionIndicesAndSameBlockSearch) {
  EXPECT_EQ(horizontalDirectionIndex("north"), 0);
  EXPECT_EQ(horizontalDirectionIndex("west"), 3);
  EXPECT_EQ(horizontalDirectionIndex("North"), 4);
  EXPECT_EQ(horizontalDirectionIndex("up"), 4);

  // The search goes north, east, south, west. North has no facing, east has down, which is index
  // 4, and south has west, so west is the answer. The west neighbour's facing=east is not used,
  // because the first usable facing wins.
  const BlockGrid grid = gridOf({{origin, "minecraft:oak_stairs"},
                                 {north, "minecraft:oak_stairs[half=top]"},
                                 {east, "minecraft:oak_stairs[facing=down]"},
                                 {south, "oak_stairs[facing=west]"},
                                 {west, "minecraft:oak_stairs[facing=east]"}});
  // The namespace-less neighbour is the same block; the facings without a direction are passed.
  EXPECT_EQ(sameBlockNeighbourFacing("minecraft:oak_stairs", origin, grid), "west");
  EXPECT_EQ(sameBlockNeighbourFacingIndex("minecraft:oak_stairs", origin, grid), 3);
  EXPECT_EQ(sameBlockNeighbourFacing("minecraft:birch_stairs", origin, grid), std::nullopt);
  // All four sides hold stairs, which are no support, so the search ends without a direction even
  // though the cell is surrounded.
  EXPECT_EQ(firstSupportDirection(origin, grid), 4);
}

}  // namespace
}  // namespace Tessaria
