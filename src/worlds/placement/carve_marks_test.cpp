/*
 * Checks the column turning by hand-worked values, then runs the Java and Bedrock marking on tiny
 * worlds and edits. The Java cases build terrain, take a snapshot around a player block and carve
 * a shape made from a list of cells. Expected positions are local to the player, except for the
 * Java targets, which are world positions.
 */
#include "worlds/placement/carve_marks.hpp"

#include <gtest/gtest.h>

#include "core/block_grid.hpp"
#include "core/world_carve_shape.hpp"
#include "support/direct_terrain.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"

namespace Tessaria {
namespace {

using TestingSupport::blockBox;
using TestingSupport::DirectTerrain;

// Spans chunks -2 to 1 on both axes, so blocks at negative coordinates are loaded and x = 200 is
// not.
const AABBInt area = blockBox({-32, 0, -32}, {31, 0, 31});

WorldCarveShape shapeOf(const std::vector<V3i>& cells) {
  BlockGrid grid;
  for (const V3i& cell : cells) grid.setBlock(cell, BlockID("minecraft:stone"));
  return WorldCarveShape(grid);
}

// Returns the key of a thrown Error. Other exception types are not caught here and fail the test.
std::string expectError(const std::function<void()>& run) {
  try {
    run();
  } catch (const Error& error) {
    return error.key();
  }
  return "";
}

TEST(CarveMarksTest, TurnedColumns) {
  const V3i size{2, 1, 3};
  // With size.z 3, one turn gives (3 - 1 - 0, 0), which is (2, 0). The unequal sides 2 and 3
  // expose a mix-up of size.x and size.z.
  EXPECT_EQ(turnedCarveColumn(0, 0, size, 1), (V2i{2, 0}));
  EXPECT_EQ(turnedCarveColumn(1, 2, size, 1), (V2i{0, 1}));
  EXPECT_EQ(turnedCarveColumn(1, 2, size, 2), (V2i{0, 0}));
  EXPECT_EQ(turnedCarveColumn(1, 2, size, 3), (V2i{2, 0}));
  // One turn back must equal three turns forward, hence the same result as the line above.
  EXPECT_EQ(turnedCarveColumn(1, 2, size, -1), (V2i{2, 0}));
  EXPECT_EQ(turnedCarveColumn(1, 2, size, 0), (V2i{1, 2}));
}

TEST(CarveMarksTest, JavaTargetsAcrossNegativeChunks) {
  DirectTerrain terrain;
  terrain.set(-1, 64, -17, "minecraft:stone");
  terrain.set(0, 64, -17, "minecraft:cave_air");
  const V3i player{0, 64, 0};
  const auto world = terrain.data(area, player);
  // Two cells in x at the local origin (-1, 0, -17): a stone and a cave air.
  const CarveMarks marks = javaCarveMarks(world, shapeOf({{0, 0, 0}, {1, 0, 0}}), {-1, 0, -17}, 0, player);
  // The shape covers two cells, but cave air counts as air, so only the stone is marked.
  EXPECT_EQ(marks.count, 1);
  EXPECT_TRUE(marks.marked.contains({-1, 0, -17}));
  ASSERT_NE(marks.javaTargets.find({-1, 64, -17}), nullptr);
  EXPECT_EQ(*marks.javaTargets.find({-1, 64, -17}), BlockID("minecraft:stone"));
  // Chunk coordinates round down: -17 lies in chunk -2, where plain division by 16 would give -1.
  EXPECT_EQ(MinecraftWorldChunkKey::ofBlock(-1, -17), (MinecraftWorldChunkKey{-1, -2}));
  EXPECT_FALSE(marks.guide.positions.empty());
}

TEST(CarveMarksTest, TurnsThePlacedShape) {
  DirectTerrain terrain;
  terrain.fillChunk(0, 0, 60, 60, "minecraft:dirt");
  const V3i player{0, 60, 0};
  const auto world = terrain.data(area, player);
  // A 3 × 1 × 1 row turned once stands along z.
  const CarveMarks marks = javaCarveMarks(world, shapeOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), {4, 0, 4}, 1, player);
  EXPECT_EQ(marks.count, 3);
  // The turned row has z equal to the old x and x equal to 0. Adding the origin (4, 0, 4) gives z
  // from 4 to 6 at x 4.
  for (std::int64_t z = 4; z <= 6; ++z) EXPECT_TRUE(marks.marked.contains({4, 0, z})) << z;
}

TEST(CarveMarksTest, Failures) {
  DirectTerrain terrain;
  terrain.set(2, 64, 2, "minecraft:stone");
  const V3i player{0, 64, 0};
  const auto world = terrain.data(area, player);
  // In the air, and over a chunk that is not loaded.
  EXPECT_EQ(expectError([&] { javaCarveMarks(world, shapeOf({{0, 0, 0}}), {0, 5, 0}, 0, player); }),
            "worldPreview.carve.empty");
  EXPECT_EQ(expectError([&] { javaCarveMarks(world, shapeOf({{0, 0, 0}}), {200, 0, 0}, 0, player); }),
            "worldPreview.carve.empty");
  // The cell limit: exactly the limit passes, one more is refused.
  WorldCarveShape shape = shapeOf({{0, 0, 0}});
  // Only the stored count is changed, so the limit is tested without building a huge shape. The
  // single real cell still lands on the stone at (2, 64, 2).
  shape.count = WorldCarveShape::maxCellCount;
  EXPECT_EQ(javaCarveMarks(world, shape, {2, 0, 2}, 0, player).count, 1);
  shape.count = WorldCarveShape::maxCellCount + 1;
  EXPECT_EQ(expectError([&] { javaCarveMarks(world, shape, {2, 0, 2}, 0, player); }),
            "worldPreview.carve.tooLarge");
}

TEST(CarveMarksTest, BedrockMarksOnlyChangingCells) {
  BedrockCapturedEdit edit;
  const BlockID stone("minecraft:stone"), air("minecraft:air"), water("minecraft:water");
  const auto cell = [](V3i p, BlockID before, BlockID fluidBefore, BlockID after, BlockID fluidAfter) {
    BedrockUndoCell undo;
    undo.p = p;
    undo.before = before;
    undo.fluidBefore = fluidBefore;
    undo.after = after;
    undo.fluidAfter = fluidAfter;
    return undo;
  };
  // One cell unchanged, one that loses its stone, and one that loses only its water. The last two
  // must be marked.
  edit.undoCells.push_back(cell({10, 70, 10}, stone, air, stone, air));
  edit.undoCells.push_back(cell({11, 70, 10}, stone, air, air, air));
  edit.undoCells.push_back(cell({12, 70, 10}, air, water, air, air));
  const CarveMarks marks = bedrockCarveMarks(edit, {10, 64, 10});
  EXPECT_EQ(marks.count, 2);
  // World (11, 70, 10) less the player's (10, 64, 10) is (1, 6, 0).
  EXPECT_TRUE(marks.marked.contains({1, 6, 0}));
  EXPECT_TRUE(marks.marked.contains({2, 6, 0}));
  EXPECT_TRUE(marks.javaTargets.empty());
  // Keeps just the unchanged cell, so the edit is not empty but still marks nothing.
  edit.undoCells.resize(1);
  EXPECT_EQ(expectError([&] { bedrockCarveMarks(edit, {}); }), "worldPreview.carve.empty");
}

}  // namespace
}  // namespace Tessaria
