/*
 * Checks how a block grid is prepared before it goes into a Java or Bedrock world, by running
 * worldBlocks() and the single-block helpers on tiny grids. Grids are built from state strings
 * with gridOf() and results are read back as text with stateAt(), so an expectation is a plain
 * string comparison. The tests share the Java state registry and the Bedrock state map, and the
 * fixture makes sure that both exist before a test body dereferences them. Failures are part of
 * the contract too: an unknown block, a missing table and a cancelled run must each leave
 * worldBlocks() as an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/bedrock_neighbours.hpp"
#include "nbt/nbt_writer.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {
namespace {

using namespace MinecraftModelTransfer;

// The states come as borrowed views and are turned into BlockIDs one by one in list order, so
// string literals are enough as input.
BlockGrid gridOf(const std::vector<std::pair<V3i, std::string_view>>& cells) {
  BlockGrid grid;
  for (const auto& [cell, state] : cells) grid.setBlock(cell, BlockID(state));
  return grid;
}

// An absent cell gives "(none)" instead of a null dereference, so a block that was dropped shows
// up as a readable mismatch.
std::string stateAt(const BlockGrid& grid, const V3i& cell) {
  const BlockID* state = grid.blocks.find(cell);
  return state ? state->raw() : std::string("(none)");
}

// Encodes a small block entity whose x, y and z repeat the cell it is stored under. The
// coordinates are narrowed to 32 bits because an NBT int holds no more.
MinecraftBlockEntityData entityData(std::string_view id, const V3i& cell) {
  JavaNBTCompound compound;
  compound.set("id", JavaNBT::ofString(id));
  compound.set("x", JavaNBT::ofInt(static_cast<std::int32_t>(cell.x)));
  compound.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(cell.y)));
  compound.set("z", JavaNBT::ofInt(static_cast<std::int32_t>(cell.z)));
  compound.set("Command", JavaNBT::ofString("say hi"));
  return {safePlacementDataVersion, NBTWriter::encodeRoot(compound, false), 0};
}

// A fatal assertion in SetUp() makes googletest skip the test body. The bodies can therefore
// dereference current() and shared() without a check of their own.
class WorldBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(MinecraftJavaStateRegistry::current(), nullptr);
    ASSERT_NE(BedrockStateMap::shared(), nullptr);
  }
};

// Bounds are compared apart from the blocks, as equal block maps say nothing about them. The last
// check also wants the bounds reported as exact.
TEST_F(WorldBlocks, PlainJavaGridComesBackEqual) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                                 {{1, 0, 0}, "minecraft:oak_planks"},
                                 {{2, 0, 0}, "minecraft:item_frame[facing=north]"}});
  const BlockGrid prepared = worldBlocks(grid, WorldEdition::java, 0, false);
  EXPECT_EQ(prepared.blocks, grid.blocks);
  EXPECT_EQ(prepared.bounds.min, grid.bounds.min);
  EXPECT_EQ(prepared.bounds.max, grid.bounds.max);
  EXPECT_FALSE(prepared.mayHaveLooseBounds);
}

// Each state stands alone in its grid, so its other half is missing and a one-cell block must take
// its place. Facing survives where the replacement has one: a sticky piston head facing west
// becomes an unextended sticky piston facing west, and type=normal gives the plain piston instead.
TEST_F(WorldBlocks, IncompleteTwoCellBlocksAreRepaired) {
  const struct {
    const char* state;
    const char* expected;
  } cases[] = {
      {"minecraft:red_bed[facing=north,occupied=false,part=foot]", "minecraft:red_carpet"},
      {"minecraft:oak_door[facing=east,half=upper,hinge=left,open=false,powered=false]",
       "minecraft:oak_trapdoor[facing=east,half=top,open=true,powered=false,waterlogged=false]"},
      {"minecraft:chest[facing=north,type=left,waterlogged=false]",
       "minecraft:chest[facing=north,type=single,waterlogged=false]"},
      {"minecraft:sunflower[half=lower]", "minecraft:dandelion"},
      {"minecraft:pitcher_crop[age=4,half=upper]", "minecraft:pitcher_crop[age=2,half=lower]"},
      {"minecraft:sticky_piston[extended=true,facing=up]",
       "minecraft:sticky_piston[extended=false,facing=up]"},
      {"minecraft:piston_head[facing=west,short=false,type=sticky]",
       "minecraft:sticky_piston[extended=false,facing=west]"},
      {"minecraft:piston_head[facing=west,short=false,type=normal]",
       "minecraft:piston[extended=false,facing=west]"},
  };
  for (const auto& entry : cases) {
    const BlockGrid prepared =
        worldBlocks(gridOf({{{0, 5, 0}, entry.state}}), WorldEdition::java, 0, false);
    // The input state is streamed along so that a failing row can be told from the others in the
    // loop.
    EXPECT_EQ(stateAt(prepared, {0, 5, 0}), entry.expected) << entry.state;
  }
}

// The counterpart of the repair test: here the second half lies where the first one's state
// points. A bed foot facing north has its head at z - 1, the upper door half is at y + 1, and a
// piston facing up has its head at y + 1. Comparing the whole map also catches a cell that was
// added or lost.
TEST_F(WorldBlocks, CompletePairsAreLeftAlone) {
  const std::vector<std::vector<std::pair<V3i, std::string_view>>> pairs = {
      {{{0, 0, 0}, "minecraft:red_bed[facing=north,occupied=false,part=foot]"},
       {{0, 0, -1}, "minecraft:red_bed[facing=north,occupied=false,part=head]"}},
      {{{0, 0, 0}, "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false]"},
       {{0, 1, 0}, "minecraft:oak_door[facing=east,half=upper,hinge=left,open=false,powered=false]"}},
      {{{0, 0, 0}, "minecraft:sunflower[half=lower]"}, {{0, 1, 0}, "minecraft:sunflower[half=upper]"}},
      {{{0, 0, 0}, "minecraft:piston[extended=true,facing=up]"},
       {{0, 1, 0}, "minecraft:piston_head[facing=up,short=false,type=normal]"}},
  };
  for (const auto& cells : pairs) {
    const BlockGrid grid = gridOf(cells);
    EXPECT_EQ(worldBlocks(grid, WorldEdition::java, 0, false).blocks, grid.blocks)
        << cells.front().second;
  }
}

TEST_F(WorldBlocks, DataTheWorldCannotTakeDropsOrReplacesItsBlock) {
  BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:command_block[conditional=false,facing=up]"}});
  // The map key and the coordinates inside the NBT name the same cell, so a mismatch between them
  // cannot be what causes the replacement.
  grid.blockEntities.insertOrAssign({0, 0, 0}, entityData("minecraft:command_block", {0, 0, 0}));
  const BlockGrid prepared = worldBlocks(grid, WorldEdition::java, 0, false);
  EXPECT_EQ(stateAt(prepared, {0, 0, 0}), "minecraft:orange_glazed_terracotta");
  EXPECT_TRUE(prepared.blockEntities.empty());
  EXPECT_EQ(grid.blockEntities.size(), 1u);  // the input is never changed
}

// A null expectation means that no substitute may be offered, as for the chest. Properties can
// decide the result: test_block with mode=fail gives red concrete, while without a mode it gives
// blue.
TEST_F(WorldBlocks, EntityFreeSubstitutes) {
  const struct {
    const char* state;
    const char* expected;
  } cases[] = {
      {"minecraft:command_block[conditional=false,facing=up]", "minecraft:orange_glazed_terracotta"},
      {"minecraft:chain_command_block", "minecraft:cyan_glazed_terracotta"},
      {"minecraft:spawner", "minecraft:iron_bars"},
      {"minecraft:moving_piston[facing=east,type=sticky]",
       "minecraft:sticky_piston[extended=false,facing=east]"},
      {"minecraft:test_block[mode=fail]", "minecraft:red_concrete"},
      {"minecraft:test_block", "minecraft:blue_concrete"},
      {"minecraft:test_instance_block", "minecraft:purple_concrete"},
      {"minecraft:chest", nullptr},
  };
  for (const auto& entry : cases) {
    const std::optional<BlockID> substitute = worldBlockEntitySubstitute(entry.state);
    if (entry.expected == nullptr) {
      EXPECT_FALSE(substitute.has_value()) << entry.state;
    } else {
      // The empty BlockID stands in for a missing substitute, so the row fails as a comparison and
      // the loop goes on to the next one.
      EXPECT_EQ(substitute.value_or(BlockID()).raw(), entry.expected) << entry.state;
    }
  }
}

// The stone beside the test block shows that the exchange touches just the block that needs it.
TEST_F(WorldBlocks, TestBlocksBecomeConcreteInBedrock) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:test_block[mode=accept]"},
                                 {{1, 0, 0}, "minecraft:stone"}});
  const BlockGrid prepared = worldBlocks(grid, WorldEdition::bedrock, 0, false);
  EXPECT_EQ(stateAt(prepared, {0, 0, 0}), "minecraft:green_concrete");
  EXPECT_EQ(stateAt(prepared, {1, 0, 0}), "minecraft:stone");
}

TEST_F(WorldBlocks, PoweredDoorsArePlacedUnpoweredInBedrock) {
  const auto& registry = *MinecraftJavaStateRegistry::current();
  const auto& map = *BedrockStateMap::shared();
  const BlockGrid empty;
  // Neighbours taken from an empty grid keep surrounding blocks from influencing the door's state.
  const auto neighbours = BedrockFunctionExporter::placementNeighbors(empty);
  const BlockID powered("minecraft:iron_door[facing=north,half=lower,hinge=left,open=false,powered=true]");
  // Only powered differs from the input; facing, half, hinge and open must come through as they
  // were.
  EXPECT_EQ(bedrockPlaceableState(powered, neighbours, map, registry, 0, false).raw(),
            "minecraft:iron_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
}

// The expected value comes from sending the resting piston with the same facing through the same
// call. The test thus needs no Bedrock state text of its own and stays valid if the map spells
// that state differently.
TEST_F(WorldBlocks, MovingPistonWithoutDataIsPlacedAsAPiston) {
  const auto& registry = *MinecraftJavaStateRegistry::current();
  const auto& map = *BedrockStateMap::shared();
  const auto neighbours = BedrockFunctionExporter::placementNeighbors(BlockGrid{});
  const BedrockPlacement moving = bedrockBlockForJava(
      BlockID("minecraft:moving_piston[facing=east,type=normal]"), map, registry, std::nullopt,
      neighbours, 0, false);
  const BedrockPlacement piston =
      bedrockBlockForJava(BlockID("minecraft:piston[extended=false,facing=east]"), map, registry,
                          std::nullopt, neighbours, 0, false);
  EXPECT_EQ(moving.state, piston.state);
}

// Substitutes are named without the "minecraft:" prefix that the inputs carry. The element suffix
// has to be a plain number, so "x" and "+5" are refused, and 119 shows that being a number is not
// enough.
TEST_F(WorldBlocks, BedrockOnlyBlocksGetTheirStandIns) {
  const struct {
    const char* state;
    const char* expected;
  } cases[] = {
      {"minecraft:element_26", "iron_block"},
      {"minecraft:element_0", "light_gray_concrete"},
      {"minecraft:element_60", "pink_concrete"},
      {"minecraft:element_119", nullptr},
      {"minecraft:element_x", nullptr},
      {"minecraft:element_+5", nullptr},
      {"minecraft:camera", "observer"},
      {"minecraft:glowingobsidian", "crying_obsidian"},
      {"minecraft:stone", nullptr},
  };
  for (const auto& entry : cases) {
    const auto substitute = bedrockOnlySubstitute(entry.state, true);
    EXPECT_EQ(substitute.value_or("(none)"), entry.expected ? entry.expected : "(none)")
        << entry.state;
  }
  // The second argument decides this block alone among those tested with both values: false yields
  // a piston, true yields nothing.
  EXPECT_EQ(bedrockOnlySubstitute("minecraft:moving_block", false).value_or(""), "piston");
  EXPECT_FALSE(bedrockOnlySubstitute("minecraft:moving_block", true));
}

TEST_F(WorldBlocks, BedrockStatesInAJavaModelAreTranslated) {
  const BlockGrid prepared =
      worldBlocks(gridOf({{{0, 0, 0}, "minecraft:camera"}}), WorldEdition::java, 0, false);
  // The opening bracket is part of the check, so the observer must arrive with properties written
  // out, whichever they are.
  EXPECT_TRUE(stateAt(prepared, {0, 0, 0}).starts_with("minecraft:observer[")) << stateAt(prepared, {0, 0, 0});

  const auto& registry = *MinecraftJavaStateRegistry::current();
  const auto& map = *BedrockStateMap::shared();
  const JavaCell camera = javaBlockFromBedrock(BlockID("minecraft:camera"), BlockID("minecraft:air"),
                                               nullptr, map, registry);
  // The change note joins the old name and the full new state. Building the expectation from
  // camera.state keeps it independent of the observer's exact properties.
  EXPECT_EQ(camera.change.value_or(""), "minecraft:camera \u2192 " + camera.state.raw());

  // Unknown everywhere: refused, naming the state.
  try {
    worldBlocks(gridOf({{{0, 0, 0}, "minecraft:no_such_block"}}), WorldEdition::java, 0, false);
    // Reached when nothing was thrown; without it a silent success would pass the test.
    ADD_FAILURE();
  } catch (const MinecraftNBTError& error) {
    EXPECT_EQ(error.message(), "minecraft:no_such_block");
  }
}

// The registry is null while the Bedrock map is given, so the error can be traced to the registry.
// The grid is empty, which means the tables are checked even when there is no block to look up.
TEST_F(WorldBlocks, MissingTablesAreReported) {
  try {
    worldBlocks(BlockGrid{}, WorldEdition::java, 0, false, nullptr, BedrockStateMap::shared());
    ADD_FAILURE();
  } catch (const MinecraftNBTError& error) {
    EXPECT_EQ(error.message(), "worldError.export.registry");
  }
}

TEST_F(WorldBlocks, CancellationStopsThePreparation) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"}});
  // A type local to this test can come from nowhere but the callback, so catching it proves that
  // worldBlocks() calls the callback even for one block and lets its exception through unchanged.
  struct Cancelled {};
  EXPECT_THROW(worldBlocks(grid, WorldEdition::java, 0, false, [] { throw Cancelled{}; }), Cancelled);
}

}  // namespace
}  // namespace Tessaria
