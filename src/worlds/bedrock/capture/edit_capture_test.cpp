/*
 * Checks edit planning, carving and door pairing against a small built world, where the anchor is
 * the player's block (8, 70, 8) and grid or shape cells are offsets from it. A fixture encodes the
 * world's entries, copies them and reads one area snapshot, which the placement and carve tests
 * then plan from. Refusals are compared as full message texts, successful plans by their undo
 * cells. The shape-turning and door tests need no world and call their functions directly.
 */
#include "worlds/bedrock/capture/edit_capture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/edit_checks.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;

// The test world (player at 8.5, 70, 8.5) with a barrel at (1, 64, 1) and a bed at (2, 64, 2)
// in section 4 and stone throughout section 3, read as the placement screen reads it.
struct PlanningWorld {
  BedrockPreviewCopy copy;
  BedrockAreaEnvironment snapshot;

  PlanningWorld() {
    auto entries = testWorld();
    // The palette order gives the indices set below their meaning: 0 is air, which fills all 4096
    // cells at first, 1 the barrel, 2 the bed and 3 stone. Reordering the palette means changing
    // those indices too.
    Layer first{{state("minecraft:air"),
                 state("minecraft:barrel", compoundOf({{"facing_direction", JavaNBT::ofInt(1)},
                                                      {"open_bit", JavaNBT::ofByte(0)}})),
                 state("minecraft:bed", compoundOf({{"direction", JavaNBT::ofInt(0)},
                                                   {"head_piece_bit", JavaNBT::ofByte(0)},
                                                   {"occupied_bit", JavaNBT::ofByte(0)}})),
                 state("minecraft:stone")},
                std::vector<std::uint32_t>(4096, 0)};
    first.indices[cell(1, 64, 1)] = 1;
    first.indices[cell(2, 64, 2)] = 2;
    first.indices[cell(3, 64, 3)] = 3;
    // Replaces the whole of section 4 (y 64 to 79) in chunk 0, 0, so apart from the three cells
    // set above it is air. This must happen before the copy is made, since the snapshot is read
    // from that copy.
    entries[bedrockSubChunkKey(0, 0, overworld, 4)] = subChunk(4, {first});
    copy = copyOf(entries);
    snapshot = readBedrockArea(copy, 4, {}, {}, false).environment;
  }
};

// A grid of stone at the cells given (relative to the player's block at 8, 70, 8).
BlockGrid stoneAt(std::initializer_list<V3i> cells, const char* block = "minecraft:stone") {
  BlockGrid grid;
  for (const V3i& c : cells) grid.setBlock(c, BlockID(block));
  return grid;
}

TEST(BedrockEditCapture, RefusesWhatWouldLoseBlockData) {
  PlanningWorld world;
  struct Case {
    const char* name;
    BlockGrid grid;
    std::string text;
  };
  // Offsets are chosen to land just past a limit or on a known block: 70 - 135 is y -65, one below
  // the lowest -64; 70 + 250 is y 320, one above the highest 319; and (-7, -6, -7) is the barrel
  // at (1, 64, 1). The stone at (3, 64, 3) would be replaced by itself, leaving nothing to change.
  const std::vector<Case> cases = {
      {"nothing", BlockGrid{}, "There is no Bedrock model to save."},
      {"below the world", stoneAt({{0, -135, 0}}), "The model extends beyond the build height."},
      {"above the world", stoneAt({{0, 250, 0}}), "The model extends beyond the build height."},
      {"a barrel", stoneAt({{-7, -6, -7}}), "Protected block data at 1, 64, 1."},
      {"a bed", stoneAt({{-6, -6, -6}}), "Protected block data at 2, 64, 2."},
      {"the same stone", stoneAt({{-5, -6, -5}}), "The selected blocks already match the model."},
      // Refusals name world positions, not the cell's offset from the player.
      {"half a door",
       stoneAt({{1, 2, 3}}, "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false]"),
       "Invalid block state for Java 26.3: Incomplete multiblock at 9, 72, 11."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorText([&] { captureEdit(c.grid, world.snapshot, BedrockWorldEditMode::place); }),
              c.text);
  }
}

TEST(BedrockEditCapture, PlansPlacementsOverAirStoneAndUnknownTerrain) {
  PlanningWorld world;
  // y -64 to 319 is the whole height: the check passes; the cells lie in a chunk never read.
  const BedrockCapturedEdit tall = captureEdit(stoneAt({{400, -134, 0}, {400, 249, 0}}), world.snapshot,
                                           BedrockWorldEditMode::place);
  ASSERT_EQ(tall.undoCells.size(), 2u);
  // For terrain that was never read, the plan records air as the block before and marks the cell
  // with a live terrain part, because the real block is not known at planning time.
  for (const BedrockUndoCell& cell : tall.undoCells) {
    EXPECT_EQ(cell.before, BlockID("minecraft:air"));
    EXPECT_TRUE(cell.liveTerrainPart.has_value());  // renumbered by part
  }
  // The two cells lie 383 blocks apart: two tiles of 256 from the edit's corner at y -64.
  EXPECT_EQ(tall.structures.size(), 2u);
  EXPECT_TRUE(nlohmann::json::parse(tall.request).contains("liveTerrainTypes"));
  EXPECT_EQ(tall.engine, 50);

  // Glass over the stone of section 3 and into the air of section 4.
  const BedrockCapturedEdit glass = captureEdit(stoneAt({{0, -10, 0}, {0, 0, 0}}, "minecraft:glass"),
                                            world.snapshot, BedrockWorldEditMode::place);
  ASSERT_EQ(glass.undoCells.size(), 2u);
  EXPECT_EQ(glass.count, 2u);
  for (const BedrockUndoCell& cell : glass.undoCells) {
    EXPECT_EQ(cell.after, BlockID("minecraft:glass"));
    EXPECT_FALSE(cell.liveTerrainPart);
    // Offset -10 gives y 60 in the stone section and offset 0 gives y 70 in the air section, so
    // the expected earlier block follows from the height alone.
    EXPECT_EQ(cell.before, BlockID(cell.p.y == 60 ? "minecraft:stone" : "minecraft:air"));
  }
}

// A shape of `count` cells in rows of 64 along x.
WorldCarveShape rows(std::int64_t count, std::int64_t y0 = 0) {
  WorldCarveShape shape;
  shape.size = {64, 0, 0};
  // Each pass adds one row: 128 rows along z fill a layer of 64 × 128 = 8,192 cells, then y goes
  // up by one. A count of 524,288 fills exactly 64 layers; one more cell adds a last row of width
  // 1.
  for (std::int64_t i = 0; i * 64 < count; ++i) {
    const std::int64_t width = std::min<std::int64_t>(64, count - i * 64);
    // Lines are keyed by y and z, and both ends of a run are included, so a width of 64 is stored
    // as 0 to 63.
    shape.lines[{y0 + i / 128, i % 128}].push_back({0, width - 1});
    shape.size.y = std::max(shape.size.y, i / 128 + 1);
    shape.size.z = std::max(shape.size.z, i % 128 + 1);
  }
  shape.count = count;
  return shape;
}

TEST(BedrockCarve, TurnsAndGroupsTheShapesCells) {
  EXPECT_EQ(errorText([] { carveRemovalCells(rows(524'289), {}, 0, {}); }),
            localizedText(WorldCarveShape::ShapeError(), "en"));
  std::size_t total = 0;
  for (const auto& [chunk, cells] : carveRemovalCells(rows(524'288), {}, 0, {})) total += cells.size();
  EXPECT_EQ(total, 524'288u);

  WorldCarveShape one;
  one.size = {4, 1, 2};
  one.lines[{0, 1}].push_back({3, 3});
  one.count = 1;
  struct Case {
    std::int64_t turns;
    V3i cell;
  };
  // (3, 0, 1) in a 4 × 2 footprint.
  for (const Case& c : {Case{0, {3, 0, 1}}, Case{1, {0, 0, 3}}, Case{5, {0, 0, 3}},
                        Case{2, {0, 0, 0}}, Case{3, {1, 0, 0}}}) {
    SCOPED_TRACE(c.turns);
    const BedrockRemovalCells cells = carveRemovalCells(one, {10, 5, -20}, c.turns, {8, 70, 8});
    const V3i expected{c.cell.x + 10, 5, c.cell.z - 20};
    ASSERT_EQ(cells.size(), 1u);
    // The key is a world chunk while the cells stay relative to the anchor. Unturned, the cell is
    // (13, 5, -19), so world x 21 and z -11 fall in chunk 1, -1; the shift rounds down, where
    // dividing by 16 would give 0 for z.
    EXPECT_EQ(cells.begin()->first,
              (BedrockColumnKey{static_cast<std::int32_t>((8 + expected.x) >> 4),
                                static_cast<std::int32_t>((8 + expected.z) >> 4)}));
    EXPECT_EQ(cells.begin()->second, std::vector<V3i>{expected});
  }
}

TEST(BedrockCarve, RemovesBlocksAndRefusesAirOrUnknownTerrain) {
  PlanningWorld world;
  WorldCarveShape column;
  column.size = {1, 2, 1};
  column.lines[{0, 0}].push_back({0, 0});
  column.lines[{1, 0}].push_back({0, 0});
  column.count = 2;
  // y 63 (stone) and 64 (air) at x 4, z 4.
  const BedrockCapturedEdit plan =
      MinecraftBedrockWorldStore().carve(column, {-4, -7, -4}, 0, world.snapshot);
  // The shape has two cells, but the one at y 64 is already air and drops out of the plan instead
  // of failing it.
  ASSERT_EQ(plan.undoCells.size(), 1u);
  EXPECT_EQ(plan.undoCells[0].p, (V3i{4, 63, 4}));
  EXPECT_EQ(plan.undoCells[0].after, BlockID("minecraft:air"));
  // Both cells land in air, at y 80 and 81, so nothing remains to remove and the carve is refused.
  EXPECT_EQ(errorText([&] { carve(column, {-7, 10, -7}, 0, world.snapshot); }),
            "There are no blocks to carve out here.");
  // World x 108 lies outside the area read. Placing over unknown terrain is allowed, but a carve
  // there is refused.
  EXPECT_EQ(errorText([&] { carve(column, {100, -7, 0}, 0, world.snapshot); }),
            "Part of the model is outside the known terrain.");
}

TEST(BedrockDoorCheck, PullsInTheUnchangedPartnerHalf) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  // Stops the test here if the state map could not be loaded, since it is dereferenced below.
  ASSERT_NE(map, nullptr);
  const auto doorState = [](bool upper, bool open = false) {
    return BlockID(std::string("minecraft:wooden_door[door_hinge_bit=false,minecraft:cardinal_direction=east,"
                               "open_bit=") +
                   (open ? "true" : "false") + ",upper_block_bit=" + (upper ? "true]" : "false]"));
  };
  const auto doorCell = [](V3i p, BlockID before, BlockID after) {
    BedrockUndoCell cell;
    cell.p = p;
    cell.before = std::move(before);
    cell.after = std::move(after);
    cell.fluidBefore = BlockID("minecraft:air");
    cell.fluidAfter = BlockID("minecraft:air");
    return cell;
  };
  // The lower half opens; the upper half stays as it is.
  const BedrockUndoCell lower = doorCell({0, 64, 0}, doorState(false), doorState(false, true));
  const BedrockUndoCell upper = doorCell({0, 65, 0}, doorState(true), doorState(true));
  // The halves go in upper first and come back lower first. The upper half is kept although its
  // state does not change.
  const std::vector<BedrockUndoCell> both = checkDoorCells({upper, lower}, *map);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], lower);
  EXPECT_EQ(both[1], upper);
  EXPECT_EQ(errorText([&] { checkDoorCells({lower}, *map); }), "Incomplete multiblock at 0, 64, 0.");
  // Two entries for the same position are reported as a duplicate, not accepted as the two halves
  // of a door.
  EXPECT_EQ(errorText([&] { checkDoorCells({lower, lower}, *map); }), TestingSupport::faultText(WorldFault::duplicateCell));
}

}  // namespace
}  // namespace Tessaria
