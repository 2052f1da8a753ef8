/*
 * Pins down the plant rules with literal states, mostly at the edges where similar names, missing
 * properties or missing namespaces change the answer. Each predicate is called directly on text;
 * only the repeater cases need a grid, and they send every case through both the grid version and
 * the lookup version so that the two cannot drift apart.
 */
#include "java/plant_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/orientation_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::gridOf;

TEST(PlantRulesTest, ColumnPlantsByIDAndState) {
  EXPECT_EQ(bedrockColumnPlantFromRawValue("minecraft:kelp"), BedrockColumnPlant::kelp);
  EXPECT_EQ(bedrockColumnPlantFromRawValue("minecraft:weeping_vines"),
            BedrockColumnPlant::weepingVines);
  // Only the tip id is a raw value; the body id is refused here although the state lookup below
  // accepts it.
  EXPECT_EQ(bedrockColumnPlantFromRawValue("minecraft:kelp_plant"), std::nullopt);
  EXPECT_EQ(bedrockColumnPlantFromRawValue("kelp"), std::nullopt);

  // Properties play no part in finding the plant.
  EXPECT_EQ(bedrockColumnPlantFromState("minecraft:weeping_vines_plant[age=3]"),
            BedrockColumnPlant::weepingVines);
  EXPECT_EQ(bedrockColumnPlantFromState("minecraft:kelp_plant"), BedrockColumnPlant::kelp);
  EXPECT_EQ(bedrockColumnPlantFromState("minecraft:twisting_vines[age=25]"),
            BedrockColumnPlant::twistingVines);
  EXPECT_EQ(bedrockColumnPlantFromState("weeping_vines_plant"), std::nullopt);
  // This name passes the prefix test and is refused by the exact table lookup, so it guards the
  // second step.
  EXPECT_EQ(bedrockColumnPlantFromState("minecraft:kelp_plants"), std::nullopt);
  EXPECT_EQ(bedrockColumnPlantFromState("minecraft:stone"), std::nullopt);

  EXPECT_EQ(rawValue(BedrockColumnPlant::twistingVines), "minecraft:twisting_vines");
  EXPECT_EQ(plantBlockID(BedrockColumnPlant::kelp), "minecraft:kelp_plant");
  EXPECT_EQ(growthDirection(BedrockColumnPlant::kelp), VoxelFace::py);
  EXPECT_EQ(growthDirection(BedrockColumnPlant::twistingVines), VoxelFace::py);
  EXPECT_EQ(growthDirection(BedrockColumnPlant::weepingVines), VoxelFace::ny);
}

TEST(PlantRulesTest, PreviewAgesOfPlantBodies) {
  EXPECT_EQ(plantPreviewState("0", BedrockColumnPlant::twistingVines),
            "minecraft:twisting_vines_plant");
  EXPECT_EQ(plantPreviewState("5", BedrockColumnPlant::kelp),
            "minecraft:kelp_plant[preview_bedrock_plant_age=5]");
  // Shows that only the exact text "0" drops the property; the age is not read as a number.
  EXPECT_EQ(plantPreviewState("00", BedrockColumnPlant::kelp),
            "minecraft:kelp_plant[preview_bedrock_plant_age=00]");
  // "berries" is written even when false, unlike the age, which disappears at "0".
  EXPECT_EQ(caveVinesPlantState(false, "0"), "minecraft:cave_vines_plant[berries=false]");
  EXPECT_EQ(caveVinesPlantState(true, "25"),
            "minecraft:cave_vines_plant[berries=true,preview_bedrock_vine_age=25]");
}

TEST(PlantRulesTest, CaveVinesSnowAndFenceGates) {
  EXPECT_TRUE(isCaveVines("minecraft:cave_vines[berries=true]"));
  // A missing namespace is filled in for this predicate, while caveVinesHasNoBerries below insists
  // on it.
  EXPECT_TRUE(isCaveVines("cave_vines_plant"));
  EXPECT_FALSE(isCaveVines("minecraft:vine"));

  EXPECT_TRUE(caveVinesHasNoBerries("minecraft:cave_vines[age=3,berries=false]"));
  EXPECT_FALSE(caveVinesHasNoBerries("minecraft:cave_vines"));
  // An absent "berries" is not taken as false; the property has to be spelled out.
  EXPECT_FALSE(caveVinesHasNoBerries("minecraft:cave_vines[age=3]"));
  // The body block is refused even with the right property, because the text after "cave_vines"
  // must be the bracket.
  EXPECT_FALSE(caveVinesHasNoBerries("minecraft:cave_vines_plant[berries=false]"));
  EXPECT_FALSE(caveVinesHasNoBerries("cave_vines[berries=false]"));

  EXPECT_TRUE(isSnowLike("minecraft:snow[layers=3]"));
  EXPECT_TRUE(isSnowLike("snow_block"));
  EXPECT_TRUE(isSnowLike("minecraft:powder_snow"));
  // Whole names are compared, so sharing the start "minecraft:snow" is not enough.
  EXPECT_FALSE(isSnowLike("minecraft:snowball"));
  EXPECT_EQ(snowyCapableBlocks().size(), 3U);
  EXPECT_TRUE(snowyCapableBlocks().contains("minecraft:podzol"));

  EXPECT_TRUE(isFenceGate("minecraft:birch_fence_gate"));
  EXPECT_TRUE(isFenceGate("minecraft:fence_gate"));
  // The suffix alone does not make a gate; without the namespace the name is refused.
  EXPECT_FALSE(isFenceGate("bamboo_fence_gate"));
  EXPECT_FALSE(isFenceGate("minecraft:oak_fence"));
}

TEST(PlantRulesTest, FloatingScaffolding) {
  EXPECT_TRUE(isFloatingScaffolding("minecraft:air", "minecraft:scaffolding"));
  // Even a solid block below leaves scaffolding floating when its distance is not 0.
  EXPECT_TRUE(isFloatingScaffolding("minecraft:stone", "minecraft:scaffolding[distance=1]"));
  // The counterpart: distance 0 is never floating, even over air.
  EXPECT_FALSE(isFloatingScaffolding("minecraft:air", "minecraft:scaffolding[distance=0]"));
  // The distance of the scaffolding below is ignored; its name is all that counts.
  EXPECT_FALSE(isFloatingScaffolding("minecraft:scaffolding[distance=2]",
                                     "minecraft:scaffolding[distance=3]"));
  EXPECT_FALSE(isFloatingScaffolding("scaffolding", "minecraft:scaffolding"));
}

TEST(PlantRulesTest, RepeatersLockFromPoweredDiodesBesideThem) {
  // Each row puts one neighbour beside, or in line with, a repeater at the origin. A repeater
  // without "facing" reads as north, so its sides are the cells at x = 1 and x = -1. The row "east
  // cell of an east repeater" has a powered diode with matching facing, but it stands on the
  // repeater's own axis, a cell that is not looked at. The south row has no namespace on the
  // neighbour and still locks.
  const struct {
    const char* label;
    std::string repeater;
    V3i neighbourCell;
    std::string neighbour;
    bool locked;
  } cases[] = {
      {"east comparator facing east",
       "minecraft:repeater",
       {1, 0, 0},
       "minecraft:comparator[facing=east,powered=true]",
       true},
      {"east comparator facing west",
       "minecraft:repeater",
       {1, 0, 0},
       "minecraft:comparator[facing=west,powered=true]",
       false},
      {"unpowered", "minecraft:repeater", {1, 0, 0}, "minecraft:comparator[facing=east]", false},
      {"west repeater",
       "minecraft:repeater[facing=south]",
       {-1, 0, 0},
       "minecraft:repeater[facing=west,powered=true]",
       true},
      {"north side of an east repeater, facing absent",
       "minecraft:repeater[facing=east]",
       {0, 0, -1},
       "minecraft:repeater[powered=true]",
       true},
      {"south side of an east repeater",
       "minecraft:repeater[facing=east]",
       {0, 0, 1},
       "repeater[facing=south,powered=true]",
       true},
      {"east cell of an east repeater",
       "minecraft:repeater[facing=east]",
       {1, 0, 0},
       "minecraft:repeater[facing=east,powered=true]",
       false},
      {"other block",
       "minecraft:repeater",
       {1, 0, 0},
       "minecraft:lever[facing=east,powered=true]",
       false},
  };
  for (const auto& c : cases) {
    // The grid names just two cells, so the side opposite the neighbour is one that was not set.
    const BlockGrid grid = gridOf({{{0, 0, 0}, c.repeater}, {c.neighbourCell, c.neighbour}});
    EXPECT_EQ(facingAxisNeighborMatches(0, 0, 0, c.repeater, grid), c.locked) << c.label;
    // Stands in for a caller with its own storage: unset cells read as air, which is no diode and
    // cannot lock.
    const auto lookup = [&grid](const V3i& cell) {
      const BlockID* id = grid.blocks.find(cell);
      // Both branches must be std::string, since the std::function hands its result back by value.
      return id == nullptr ? std::string("minecraft:air") : id->raw();
    };
    EXPECT_EQ(facingAxisNeighborMatchesWith(0, 0, 0, lookup, c.repeater), c.locked) << c.label;
  }
}

}  // namespace
}  // namespace Tessaria
