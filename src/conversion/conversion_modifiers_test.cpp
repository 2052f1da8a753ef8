/*
 * Checks the modifier passes on small hand-built grids, mostly single columns and flat plates
 * where each expected block can be worked out by hand. Layers and discoloration are tested through
 * applyLayersAndRandom() alone, roof and overlay through applyModifiers(), so those cases also
 * pass through the orientation step. Cells are read back as text, which lets a removed block be
 * told from a replaced one.
 */
#include "conversion/conversion_modifiers.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using namespace ModelExportService;

// Fills y = 0 to height - 1, so the distance the percentages are measured over is height - 1: a
// column of 10 divides by 9.
BlockGrid column(std::int64_t height, std::string_view block = "minecraft:stone") {
  BlockGrid grid;
  for (std::int64_t y = 0; y < height; ++y) grid.setBlock({0, y, 0}, BlockID(block));
  return grid;
}

ConversionOptions layersOf(std::vector<HeightLayerRule> rules) {
  ConversionOptions options;
  options.heightLayers = HeightLayerOptions{std::move(rules)};
  return options;
}

// "-" stands for a cell with no entry in the grid, which is how removal by air shows up.
std::string at(const BlockGrid& grid, V3i cell) {
  const BlockID* block = grid.blocks.find(cell);
  return block == nullptr ? "-" : block->raw();
}

// Each case lists only the cells next to a band's edge or at the ends of the column, where a
// change in rounding, inclusiveness or rule order would show first.
TEST(ConversionModifiers, HeightLayerCases) {
  struct Case {
    std::int64_t height;
    std::vector<HeightLayerRule> rules;
    std::vector<std::pair<std::int64_t, std::string>> expected;
  };
  const std::vector<Case> cases{
      // y = 0 to 9: 44 % at y = 4 takes the rule, 56 % at y = 5 does not.
      {10, {{"a", "A", 0, 50, "dirt"}}, {{4, "minecraft:dirt"}, {5, "minecraft:stone"}}},
      // y = 0 to 8: y = 1 is 12.5 %, rounded to 13 %.
      {9, {{"a", "A", 13, 13, "dirt"}}, {{1, "minecraft:dirt"}, {2, "minecraft:stone"}}},
      // One or two cells high: divisor 1, so y = 1 is 100 %.
      {2, {{"a", "A", 100, 100, "dirt"}}, {{0, "minecraft:stone"}, {1, "minecraft:dirt"}}},
      // Overlapping rules: the first wins; a blank block id is ignored.
      {10,
       {{"b", "B", 0, 100, "  \n"}, {"a", "A", 0, 100, "gold_block"}, {"c", "C", 0, 100, "dirt"}},
       {{0, "minecraft:gold_block"}, {9, "minecraft:gold_block"}}},
      // Air removes its band.
      {10, {{"a", "A", 0, 50, "minecraft:air"}}, {{0, "-"}, {4, "-"}, {5, "minecraft:stone"}}},
  };
  for (const Case& c : cases) {
    const BlockGrid grid = applyLayersAndRandom(column(c.height), layersOf(c.rules));
    for (const auto& [y, block] : c.expected) {
      EXPECT_EQ(at(grid, {0, y, 0}), block) << c.height << " y=" << y;
    }
  }
}

TEST(ConversionModifiers, RandomDiscoloration) {
  BlockGrid plate;
  for (std::int64_t x = 0; x < 20; ++x) {
    for (std::int64_t z = 0; z < 20; ++z) plate.setBlock({x, 0, z}, BlockID("stone"));
  }
  // Counts the cells that are no longer stone. The plate is one layer of 400 cells, so a full
  // density gives exactly 400.
  auto discoloured = [&](std::int64_t density, std::vector<std::string> ids) {
    ConversionOptions options;
    options.randomDiscoloration = RandomDiscolorationOptions{std::move(ids), density};
    const BlockGrid grid = applyLayersAndRandom(plate, options);
    std::size_t changed = 0;
    for (const auto [cell, block] : grid.blocks) changed += block.raw() != "minecraft:stone";
    return changed;
  };
  EXPECT_EQ(discoloured(0, {"dirt"}), 0u);
  // A negative density switches the step off, as 0 does, and one above 100 acts as 100. Blank ids
  // leave no blocks to pick from, so nothing changes even at 50.
  EXPECT_EQ(discoloured(-5, {"dirt"}), 0u);
  EXPECT_EQ(discoloured(50, {" ", ""}), 0u);
  EXPECT_EQ(discoloured(100, {"dirt"}), 400u);
  EXPECT_EQ(discoloured(250, {"dirt", "sand"}), 400u);
  const std::size_t some = discoloured(30, {"dirt"});
  // A density of 30 would give about 120 of 400 cells. The wide limits allow for the hash's
  // unevenness on a small plate, while the repeated call below must give the very same count.
  EXPECT_GT(some, 60u);
  EXPECT_LT(some, 180u);
  EXPECT_EQ(discoloured(30, {"dirt"}), some);
  // The origin's position hash is 0, so only the salt enters the mixing, and the expected roll can
  // be written out from the constants. This pins the formula: changing a constant would give users
  // other patterns for the same model.
  EXPECT_EQ(
      discolorationDraw({0, 0, 0}, 3).roll,
      std::llabs(static_cast<std::int64_t>(((0xA81AF14C1ULL * 0xFF51AFD7ED558CCDULL) ^
                                            ((0xA81AF14C1ULL * 0xFF51AFD7ED558CCDULL) >> 33))) %
                 100));
}

TEST(ConversionModifiers, RoofAndOverlay) {
  BlockGrid plate;
  for (std::int64_t x = 0; x < 3; ++x) plate.setBlock({x, 0, 0}, BlockID("dirt"));
  ConversionOptions roof;
  // The spaces around the id check that applyModifiers() trims it before the block is made.
  roof.roofBlockID = " stone ";
  const BlockGrid roofed = applyModifiers(plate, roof, nullptr);
  for (std::int64_t x = 0; x < 3; ++x) EXPECT_EQ(at(roofed, {x, 0, 0}), "minecraft:stone");

  BlockGrid two = column(2, "dirt");
  ConversionOptions air;
  air.roofBlockID = "minecraft:air";
  // The blank entry must be dropped and take up no level. Snow lands at y = 1, where the air roof
  // removed the top block, and nothing stands at y = 2.
  air.overlayBlockIDs = {"snow", ""};
  const BlockGrid aired = applyModifiers(two, air, nullptr);
  EXPECT_EQ(at(aired, {0, 1, 0}), "minecraft:snow");
  EXPECT_EQ(at(aired, {0, 2, 0}), "-");
  ConversionOptions cave = air;
  // Only plain air makes the tops be measured again. With cave air the top cell is emptied too,
  // but the overlay still starts above the old top, which leaves a gap at y = 1 and puts snow at y
  // = 2.
  cave.roofBlockID = "minecraft:cave_air";
  const BlockGrid caved = applyModifiers(two, cave, nullptr);
  EXPECT_EQ(at(caved, {0, 1, 0}), "-");
  EXPECT_EQ(at(caved, {0, 2, 0}), "minecraft:snow");

  ConversionOptions stack;
  // The column's top is y = 7, so the first id goes to 8 and the second to 9.
  stack.overlayBlockIDs = {"snow", "glass"};
  const BlockGrid stacked = applyModifiers(column(8), stack, nullptr);
  EXPECT_EQ(at(stacked, {0, 8, 0}), "minecraft:snow");
  EXPECT_EQ(at(stacked, {0, 9, 0}), "minecraft:glass");

  ConversionRasterBudget none;
  // With no visits left the first overlay block already trips the budget, and the caller must get
  // an empty grid, not a column with part of its overlay.
  none.remainingVisits = 0;
  EXPECT_TRUE(applyModifiers(column(8), stack, &none).blocks.empty());
  EXPECT_TRUE(none.exceeded);
  // With no options set and no budget, plain stone comes through every pass unchanged, orientation
  // included.
  EXPECT_EQ(applyModifiers(column(3), ConversionOptions{}, nullptr).blocks, column(3).blocks);
}

TEST(ConversionModifiers, BlockEntitiesGoOnlyWithLayersOrRandom) {
  BlockGrid grid = column(3);
  grid.blockEntities.insertOrAssign({0, 0, 0}, MinecraftBlockEntityData{});
  ConversionOptions roof;
  // An overlay alone gives applyLayersAndRandom() nothing to do, so it hands the same grid back
  // with its block entity. A layer rule makes it build a new grid of blocks only, and the entity
  // is gone.
  roof.overlayBlockIDs = {"snow"};
  EXPECT_EQ(applyLayersAndRandom(grid, roof).blockEntities.size(), 1u);
  EXPECT_TRUE(
      applyLayersAndRandom(grid, layersOf({{"a", "A", 0, 100, "dirt"}})).blockEntities.empty());
  // The em space and the ideographic space lie outside ASCII, so trimming has to work on Unicode
  // characters, not on single bytes.
  EXPECT_EQ(trimmedBlockText("\u2003 stone\n\u3000"), "stone");
}

}  // namespace
}  // namespace Tessaria
