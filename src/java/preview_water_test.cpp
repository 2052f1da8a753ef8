/*
 * Checks the water rules from the bottom up: preview keys, the single-state predicates, the water
 * answer with and without a registry, and last the conduit count that depends on them. State tests
 * are tables of text and expected results, with the state printed on failure. The conduit tests
 * build small maps of cells in which water fills the inner cube and frame blocks are placed around
 * it, and they pass a test registry explicitly instead of relying on the current one.
 */
#include "java/preview_water.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "java/java_state_registry.hpp"
#include "java/registry_test_support.hpp"

namespace Tessaria {
namespace {

TEST(PreviewWaterTest, PreviewOnlyKeys) {
  // The near misses must survive: "preview" lacks the underscore and "Preview_a" differs in case,
  // so only "preview_texture" is removed.
  const BlockStateProperties properties{
      {"preview", "1"}, {"preview_texture", "x"}, {"facing", "east"}, {"Preview_a", "2"}};
  EXPECT_EQ(withoutPreviewOnlyKeys(properties),
            (BlockStateProperties{{"preview", "1"}, {"facing", "east"}, {"Preview_a", "2"}}));
  // The prefix alone is enough; nothing has to follow the underscore.
  EXPECT_TRUE(isPreviewOnlyKey("preview_"));
  EXPECT_FALSE(isPreviewOnlyKey("preview"));
}

TEST(PreviewWaterTest, WaterPredicates) {
  // Every state is run through all four predicates, so a row also shows which ones must stay
  // false.
  struct Case {
    std::string state;
    bool bedrockWater;
    bool door;
    bool leaves;
    bool torch;
  };
  // The stone row has the right key but a block outside the Bedrock-only list. The leaves row
  // without a namespace and the torch row without "waterlogged" each miss a single condition.
  const std::vector<Case> cases{
      {"minecraft:oak_door[half=lower,preview_bedrock_water=true]", true, true, false, false},
      {"minecraft:oak_door[half=lower,preview_bedrock_water=false]", false, false, false, false},
      {"minecraft:stone[preview_bedrock_water=true]", false, false, false, false},
      {"minecraft:acacia_fence_gate[preview_bedrock_water=true]", true, false, false, false},
      {"minecraft:fence_gate[preview_bedrock_water=true]", true, false, false, false},
      {"minecraft:stone_button[preview_bedrock_water=true]", true, false, false, false},
      {"minecraft:red_shulker_box[preview_bedrock_water=true]", true, false, false, false},
      {"minecraft:lever[face=wall,preview_bedrock_water=true]", true, false, false, false},
      // The text is there but the value is overridden by a later pair.
      {"minecraft:lever[preview_bedrock_water=true,preview_bedrock_water=false]", false, false,
       false, false},
      {"minecraft:oak_leaves[waterlogged=true]", false, false, true, false},
      {"minecraft:oak_leaves", false, false, false, false},
      {"oak_leaves[waterlogged=true]", false, false, false, false},
      {"minecraft:torch[preview_texture=tessaria_bedrock_torch_underwater,waterlogged=true]", false,
       false, false, true},
      {"minecraft:wall_torch[facing=east,preview_texture=tessaria_bedrock_torch_underwater,"
       "waterlogged=true]",
       false, false, false, true},
      {"minecraft:torch[preview_texture=tessaria_bedrock_torch_underwater]", false, false, false,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasBedrockWaterPreview(c.state), c.bedrockWater) << c.state;
    EXPECT_EQ(isBedrockWaterloggedDoor(c.state), c.door) << c.state;
    EXPECT_EQ(isWaterloggedLeaves(c.state), c.leaves) << c.state;
    EXPECT_EQ(isUnderwaterBedrockTorch(c.state), c.torch) << c.state;
  }
}

TEST(PreviewWaterTest, WaterFilledStates) {
  const MinecraftJavaStateRegistry registry = TestingSupport::testRegistry();
  // The rows cover each way to an answer: preview key, always-water name, written value, default
  // value and unknown block. The torch with only "waterlogged=true" stays dry, since neither the
  // preview texture nor the registry backs it.
  const std::vector<std::pair<std::string, bool>> cases{
      {"minecraft:kelp_plant", true},
      {"minecraft:water[level=3]", true},
      {"water", true},
      {"minecraft:oak_stairs", false},  // default waterlogged=false
      {"minecraft:oak_stairs[waterlogged=true]", true},
      {"minecraft:conduit", true},  // default waterlogged=true
      {"minecraft:conduit[waterlogged=false]", false},
      {"minecraft:stone", false},
      {"minecraft:unknown_block[waterlogged=true]", false},
      {"minecraft:torch[preview_texture=tessaria_bedrock_torch_underwater,waterlogged=true]", true},
      {"minecraft:torch[waterlogged=true]", false},
      {"minecraft:oak_door[half=lower,preview_bedrock_water=true]", true},
      {"oak_door[half=lower,preview_bedrock_water=true]", true},
  };
  for (const auto& [state, expected] : cases) {
    EXPECT_EQ(isWaterFilledState(state, &registry), expected) << state;
  }
  // Kelp is water only through the registry, so a null registry makes it dry, while the preview
  // key in the next check still works.
  EXPECT_FALSE(isWaterFilledState("minecraft:kelp_plant", nullptr));
  EXPECT_TRUE(isWaterFilledState("minecraft:oak_door[preview_bedrock_water=true]", nullptr));
}

// A submerged conduit at the origin: water in its 3×3×3 cube.
CellMap<BlockID> submerged() {
  CellMap<BlockID> cells;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) {
        // The centre is left out because the conduit's state is passed to the count separately;
        // that leaves 26 water cells.
        if (dx != 0 || dy != 0 || dz != 0)
          cells.insertOrAssign({dx, dy, dz}, BlockID("minecraft:water"));
      }
    }
  }
  return cells;
}

TEST(PreviewWaterTest, ConduitFrames) {
  const MinecraftJavaStateRegistry registry = TestingSupport::testRegistry();
  const std::string conduit = "minecraft:conduit[waterlogged=true]";
  CellMap<BlockID> ring = submerged();
  for (int dx = -2; dx <= 2; ++dx) {
    for (int dy = -2; dy <= 2; ++dy) {
      // Keeps the outline of the 5×5 square in the plane z = 0, which is 25 - 9 = 16 cells and
      // does not touch the water cube.
      if (std::abs(dx) == 2 || std::abs(dy) == 2)
        ring.insertOrAssign({dx, dy, 0}, BlockID("prismarine_bricks"));
    }
  }
  EXPECT_EQ(conduitFrameCount(0, 0, 0, conduit, ring, &registry), 16);

  // Centred away from the origin, so the count comes out right only if the conduit's position is
  // added to every offset.
  CellMap<BlockID> full = submerged();
  // The last two names test the lookup itself: one carries a property and one lacks its namespace,
  // and both must count as frame blocks.
  const std::vector<std::string> frameBlocks{"minecraft:prismarine", "minecraft:sea_lantern",
                                             "minecraft:dark_prismarine[x=y]", "prismarine_bricks"};
  int placed = 0;
  for (int dx = -2; dx <= 2; ++dx) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dz = -2; dz <= 2; ++dz) {
        // Fills all 125 cells, far more than a frame needs. After the water is put back, 98 frame
        // blocks remain, and the expected 42 shows that the other 56, which lie in none of the
        // three planes, are skipped.
        full.insertOrAssign(
            {10 + dx, 20 + dy, 30 + dz},
            BlockID(frameBlocks[static_cast<std::size_t>(placed++) % frameBlocks.size()]));
      }
    }
  }
  // Fill the cube around (10, 20, 30) with water again, then count.
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      // This has to come after the fill, since it overwrites the inner 27 cells; in the other
      // order the cube would hold frame blocks and the count would be 0.
      for (int dz = -1; dz <= 1; ++dz)
        full.insertOrAssign({10 + dx, 20 + dy, 30 + dz}, BlockID("minecraft:water"));
    }
  }
  EXPECT_EQ(conduitFrameCount(10, 20, 30, conduit, full, &registry), 42);

  CellMap<BlockID> oneAir = ring;
  CellMap<BlockID> withoutCell;
  for (auto [cell, state] : oneAir) {
    // Drops one corner of the water cube. The cell then reads as air, and a dry corner must cancel
    // the count just like a dry direct neighbour.
    if (!(cell == V3i{1, -1, 1})) withoutCell.insertOrAssign(cell, state);
  }
  EXPECT_EQ(conduitFrameCount(0, 0, 0, conduit, withoutCell, &registry), 0);
  // The ring and the water are complete here, but the conduit's own state is dry, so the centre
  // cell fails.
  EXPECT_EQ(conduitFrameCount(0, 0, 0, "minecraft:conduit[waterlogged=false]", ring, &registry), 0);
  // Plain water cannot be recognised without a registry, so the cube test fails and the 16 frame
  // blocks are not counted.
  EXPECT_EQ(conduitFrameCount(0, 0, 0, conduit, ring, nullptr), 0);

  // A ring corner in the plane dz = 0 counts; cells with no zero component never do.
  CellMap<BlockID> corners = submerged();
  corners.insertOrAssign({2, 2, 0}, BlockID("minecraft:prismarine"));
  // Has offsets of 2 and so lies on the outer shell, but no zero component, so it belongs to none
  // of the planes.
  corners.insertOrAssign({2, 1, 2}, BlockID("minecraft:prismarine"));
  corners.insertOrAssign({1, 1, 2}, BlockID("minecraft:prismarine"));
  EXPECT_EQ(conduitFrameCount(0, 0, 0, conduit, corners, &registry), 1);
}

}  // namespace
}  // namespace Tessaria
