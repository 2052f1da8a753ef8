/*
 * Places a few blocks in a small grid, runs placementNeighbors over it and checks which states or
 * cells end up in which set. Because most facts are kept per state and not per cell, a test that
 * needs a clean answer for a state uses a grid of its own. Failing and inconsistent arrangements
 * are tested beside the correct ones, so a rule that accepts everything would be noticed.
 */
#include "export/bedrock_neighbours.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Tessaria {
namespace {

using namespace BedrockFunctionExporter;

using Cells = std::vector<std::pair<V3i, std::string>>;

BlockGrid gridOf(const Cells& cells) {
  BlockGrid grid;
  for (const auto& [cell, state] : cells) grid.setBlock(cell, BlockID(state));
  return grid;
}

bool has(const StateSet& set, std::string_view state) { return set.contains(BlockID(state)); }

constexpr std::string_view singleChest = "minecraft:chest[facing=north,type=single,waterlogged=false]";
// The two halves differ in waterlogged on purpose: this one is dry and the right one is not, so a
// test can tell whose water was recorded.
constexpr std::string_view leftChest = "minecraft:chest[facing=north,type=left,waterlogged=false]";
constexpr std::string_view rightChest = "minecraft:chest[facing=north,type=right,waterlogged=true]";

TEST(BedrockNeighbours, ChestsJoinOnlyWithTheirPartner) {
  struct Case {
    const char* what;
    Cells cells;
    std::string state;
    bool conflicting;
  };
  // All chests under test face north, so only the cells at x+1 and x-1 matter. That is why the
  // pair one step apart in z does not conflict, and why the left half expects its partner at x=1.
  // A trapped chest has another name and is ignored, while two copper chests of different names
  // still conflict.
  const std::vector<Case> cases{
      {"two single chests side by side", {{{0, 0, 0}, std::string(singleChest)}, {{1, 0, 0}, std::string(singleChest)}},
       std::string(singleChest), true},
      {"a chest beside a trapped chest",
       {{{0, 0, 0}, std::string(singleChest)},
        {{1, 0, 0}, "minecraft:trapped_chest[facing=north,type=single,waterlogged=false]"}},
       std::string(singleChest), false},
      {"single chests in front of each other", {{{0, 0, 0}, std::string(singleChest)}, {{0, 0, 1}, std::string(singleChest)}},
       std::string(singleChest), false},
      {"a left half whose right half faces another way",
       {{{0, 0, 0}, std::string(leftChest)},
        {{1, 0, 0}, "minecraft:chest[facing=south,type=right,waterlogged=false]"}},
       std::string(leftChest), true},
      {"an oxidized copper chest beside a plain copper chest",
       {{{0, 0, 0}, "minecraft:oxidized_copper_chest[facing=north,type=single,waterlogged=false]"},
        {{-1, 0, 0}, "minecraft:copper_chest[facing=north,type=single,waterlogged=false]"}},
       "minecraft:oxidized_copper_chest[facing=north,type=single,waterlogged=false]", true},
      {"an unknown chest type", {{{0, 0, 0}, "minecraft:chest[facing=north,type=middle]"}},
       "minecraft:chest[facing=north,type=middle]", true},
  };
  for (const Case& test : cases) {
    const PlacementNeighbors facts = placementNeighbors(gridOf(test.cells));
    // Only the named state is checked; the neighbour may be conflicting as well without affecting
    // the case.
    EXPECT_EQ(has(facts.conflictingChests, test.state), test.conflicting) << test.what;
  }
}

TEST(BedrockNeighbours, AMatchingDoubleChestKnowsItsPartnersWater) {
  const PlacementNeighbors facts = placementNeighbors(
      gridOf({{{0, 0, 0}, std::string(leftChest)}, {{1, 0, 0}, std::string(rightChest)}}));
  EXPECT_TRUE(has(facts.matched, leftChest));
  EXPECT_TRUE(has(facts.matched, rightChest));
  EXPECT_TRUE(facts.conflictingChests.empty());
  // The find has to be an ASSERT, because a null pointer would be dereferenced on the next line.
  ASSERT_NE(facts.chestPartnerWater.find({0, 0, 0}), nullptr);
  // The values are crossed: the dry left half at x=0 reports true for its waterlogged partner, and
  // the waterlogged right half at x=1 reports false.
  EXPECT_TRUE(*facts.chestPartnerWater.find({0, 0, 0}));
  ASSERT_NE(facts.chestPartnerWater.find({1, 0, 0}), nullptr);
  EXPECT_FALSE(*facts.chestPartnerWater.find({1, 0, 0}));
}

TEST(BedrockNeighbours, AStateIsMatchedOnlyWhenEveryCellFoundItsPartner) {
  const std::string foot = "minecraft:red_bed[facing=north,occupied=false,part=foot]";
  const std::string head = "minecraft:red_bed[facing=north,occupied=false,part=head]";
  const PlacementNeighbors paired =
      placementNeighbors(gridOf({{{0, 0, 0}, foot}, {{0, 0, -1}, head}}));
  EXPECT_TRUE(has(paired.matched, foot));
  EXPECT_TRUE(has(paired.matched, head));
  // The second foot at x=5 has air where its head should be. That single cell takes the foot state
  // out of matched although the first foot is paired, while the head state, with its one paired
  // cell, stays.
  const PlacementNeighbors oneAlone = placementNeighbors(
      gridOf({{{0, 0, 0}, foot}, {{0, 0, -1}, head}, {{5, 0, 0}, foot}}));
  EXPECT_FALSE(has(oneAlone.matched, foot));
  EXPECT_TRUE(has(oneAlone.matched, head));
}

TEST(BedrockNeighbours, SupportAndContinuationRules) {
  const std::string hay = "minecraft:hay_block[axis=y]";
  const std::string signal = "minecraft:campfire[facing=north,lit=true,signal_fire=true,waterlogged=false]";
  const std::string plainFire = "minecraft:campfire[facing=north,lit=true,signal_fire=false,waterlogged=false]";
  const std::string kelpBody = "minecraft:kelp_plant";
  const std::string kelpHead = "minecraft:kelp[age=3]";
  const std::string vineUp = "minecraft:vine[east=false,north=true,south=false,up=true,west=false]";
  const std::string vineDown = "minecraft:vine[east=false,north=true,south=false,up=false,west=false]";
  // The columns stand two apart in x, so each is judged by its own cells alone. The signal state
  // is used twice, once with and once without hay, and shares one entry per set.
  const PlacementNeighbors facts = placementNeighbors(gridOf({
      {{0, 0, 0}, hay}, {{0, 1, 0}, signal},       // signal fire on hay
      {{2, 1, 0}, signal},                         // signal fire without hay
      {{4, 0, 0}, hay}, {{4, 1, 0}, plainFire},    // plain fire on hay
      {{6, 0, 0}, kelpHead}, {{6, 1, 0}, kelpBody},  // a head under more kelp, a body at the top
      {{8, 0, 0}, vineUp},                          // up under air
      {{10, 1, 0}, "minecraft:stone"}, {{10, 0, 0}, vineDown},  // not up under stone
  }));
  // Comes from the campfire at x=2, which has nothing below it; the one at x=0 stands on hay and
  // agrees.
  EXPECT_TRUE(has(facts.inconsistentCampfires, signal));
  EXPECT_TRUE(has(facts.inconsistentCampfires, plainFire));
  // The kelp body at y=1 has air above it. A body must continue upwards, so it fails, while the
  // head below it is reported as a joined tip.
  EXPECT_FALSE(has(facts.matched, kelpBody));
  EXPECT_TRUE(has(facts.joinedVineTips, kelpHead));
  EXPECT_TRUE(has(facts.inconsistentPlantGeometry, vineUp));
  EXPECT_TRUE(has(facts.inconsistentPlantGeometry, vineDown));

  // Needs a second grid, because in the first one the campfire at x=2 has already made the signal
  // state inconsistent.
  const PlacementNeighbors alone =
      placementNeighbors(gridOf({{{0, 0, 0}, hay}, {{0, 1, 0}, signal}}));
  EXPECT_TRUE(has(alone.matched, signal));
  EXPECT_TRUE(alone.inconsistentCampfires.empty());
}

TEST(BedrockNeighbours, StickyPistonsKnowWhetherTheyWouldPullABlock) {
  const std::string base = "minecraft:sticky_piston[extended=true,facing=up]";
  const std::string head = "minecraft:piston_head[facing=up,short=false,type=sticky]";
  // The base is at y=0, its head at y=1 and the stone at y=2, two steps from the base and
  // therefore directly in front of the head.
  const PlacementNeighbors pulling = placementNeighbors(
      gridOf({{{0, 0, 0}, base}, {{0, 1, 0}, head}, {{0, 2, 0}, "minecraft:stone"}}));
  EXPECT_TRUE(has(pulling.matched, base));
  EXPECT_TRUE(has(pulling.matched, head));
  // The entry is the cell of the base, not that of the head or the stone.
  EXPECT_TRUE(pulling.stickyNeighborsInModel.contains({0, 0, 0}));
  const PlacementNeighbors free = placementNeighbors(gridOf({{{0, 0, 0}, base}, {{0, 1, 0}, head}}));
  EXPECT_TRUE(free.stickyNeighborsInModel.empty());
  // Without a head the partner cell is air, so the base cannot be matched.
  const PlacementNeighbors headless = placementNeighbors(gridOf({{{0, 0, 0}, base}}));
  EXPECT_FALSE(has(headless.matched, base));
}

TEST(BedrockNeighbours, AnEmptyGridGivesNothing) {
  // With no cells nothing is visited, so no set may hold a default entry.
  const PlacementNeighbors facts = placementNeighbors(BlockGrid{});
  EXPECT_TRUE(facts.matched.empty());
  EXPECT_TRUE(facts.chestPartnerWater.empty());
  EXPECT_TRUE(facts.stickyNeighborsInModel.empty());
  EXPECT_TRUE(facts.conflictingChests.empty());
  EXPECT_TRUE(facts.joinedVineTips.empty());
}

}  // namespace
}  // namespace Tessaria
