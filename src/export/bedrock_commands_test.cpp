/*
 * Tests the command writers at two levels. The direct tests use a bare export state and compare
 * its body byte for byte, which fixes the line format, the cutting of boxes, the closing of parts
 * and the character check. The grid tests build whole block grids and fix which structure a block
 * loads, at which corner, and when two blocks share one. Structure names end in a running number,
 * so the expected values also depend on the order in which commands are processed.
 */
#include "export/bedrock_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/bedrock_test_support.hpp"
#include "export/export_test_support.hpp"

namespace Tessaria {
namespace {

using namespace BedrockFunctionExporter;
using McFunctionExporter::PlacementCommand;
using TestingSupport::bedrockGrid;
using TestingSupport::buildGrid;
using TestingSupport::buildLines;

// Expected lines carry this namespace before the colon, where appendCommandLine puts its
// placeholder in the raw body.
const std::string S(TestingSupport::testStructureNamespace);

// An export state with empty tables, for the line writers alone.
struct Writer {
  // The state keeps references to these four tables, so they must be declared before it and live
  // as long as it does. A copied Writer would still refer to the tables of the first one.
  PreparedStructures prepared;
  std::unordered_map<BlockID, BedrockStateMap::Entry> translations;
  PlacementNeighbors neighbours;
  CellMap<BedrockCellEntity> entities;
  ExportState state{prepared, translations, neighbours, entities, {}, {}};
};

// Both corners belong to the box: x from 0 to 39 is 40 cells.
BlockGrid boxGrid(const V3i& min, const V3i& max, const std::string& state) {
  BlockGrid grid;
  grid.fill(min, max, BlockID(state));
  return grid;
}

TEST(BedrockCommands, PlainBoxesBecomeFillsOfAtMost32768Cells) {
  EXPECT_EQ(buildLines(buildGrid(boxGrid({0, 0, 0}, {39, 0, 0}, "minecraft:stone"))),
            std::vector<std::string>{"fill ~0 ~0 ~0 ~39 ~0 ~0 minecraft:stone"});
  Writer writer;
  // The box has 64 x 64 x 16 = 65,536 cells. Sides x and y tie at 64 and x wins, so one cut at x =
  // 32 leaves two halves of exactly 32,768 cells, which need no further cut.
  emitBoxCommands({0, 0, 0}, {63, 63, 15}, "minecraft:stone", writer.state);
  EXPECT_EQ(writer.state.current.bytes,
            "fill ~0 ~0 ~0 ~31 ~63 ~15 minecraft:stone\nfill ~32 ~0 ~0 ~63 ~63 ~15 minecraft:stone\n");
  Writer single;
  emitBoxCommands({4, 5, 6}, {4, 5, 6}, "minecraft:dirt", single.state);
  EXPECT_EQ(single.state.current.bytes, "setblock ~4 ~5 ~6 minecraft:dirt\n");
  // Each axis is cell minus origin plus offset: -3 - 0 + 1 = -2, 0 - 0 + 2 = 2 and 5 - 0 + 3 = 8.
  EXPECT_EQ(relativeCoordinates({-3, 0, 5}, {0, 0, 0}, {1, 2, 3}), "~-2 ~2 ~8");
  EXPECT_EQ(emptyStructureName("minecraft:barrel"), "empty_barrel");
}

TEST(BedrockCommands, APartClosesJustBeforeLine1001) {
  Writer writer;
  // One line more than a part holds: a full part stays current until another line arrives, so
  // exactly 1,000 lines would leave finishedParts empty.
  for (int i = 0; i < 1001; ++i) writeLine(writer.state, "say " + std::to_string(i + 1));
  ASSERT_EQ(writer.state.finishedParts.size(), 1u);
  const std::string& first = writer.state.finishedParts[0].bytes;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1000);
  EXPECT_TRUE(first.ends_with("say 1000\n"));
  EXPECT_EQ(writer.state.current.bytes, "say 1001\n");
  // The count runs on across parts and does not restart with a new body.
  EXPECT_EQ(writer.state.commandCount, 1001);
}

TEST(BedrockCommands, NoLineWithABreakOrControlCharacterIsWritten) {
  // The explicit length 7 keeps the null byte, at which a plain literal would end. The later texts
  // hold DEL, U+0085, U+2028 and a byte that never occurs in UTF-8.
  const std::vector<std::string> texts{"say a\nsay b",  "say a\rb",         std::string("say a\0b", 7),
                                      "say \x7F",       "say \xC2\x85",     "say \xE2\x80\xA8",
                                      "say \xFF"};
  for (const std::string& text : texts) {
    Writer writer;
    EXPECT_EQ(TestingSupport::errorKey([&] { writeLine(writer.state, text); }),
              "worldError.export.lineBreak")
        << ::testing::PrintToString(text);
    // A refused line must leave no partial text behind in the body.
    EXPECT_TRUE(writer.state.current.bytes.empty());
    // Here the text is harmless and the break sits in the reference, so the check has to cover the
    // finished line.
    EXPECT_THROW(writeLine(writer.state, "structure load ", std::string_view("a ~0\n")),
                 MinecraftNBTError);
  }
}

TEST(BedrockCommands, WaterPiecesShareStructuresOfEqualSize) {
  const std::string slab = "minecraft:oak_slab[type=bottom,waterlogged=true]";
  // A row of 33 cells is cut into pieces of 32 and 1. The second row, at y = 5, has pieces of the
  // same sizes, so four loads need just two structures.
  BlockGrid grid = boxGrid({0, 0, 0}, {32, 0, 0}, slab);
  grid.fill({0, 5, 0}, {32, 5, 0}, BlockID(slab));
  const BedrockBuild build = buildGrid(grid);
  ASSERT_EQ(build.structures.size(), 2u);
  EXPECT_EQ(build.structures[0].name, "water_0");
  EXPECT_EQ(build.structures[1].name, "water_1");
  EXPECT_EQ(buildLines(build),
            (std::vector<std::string>{
                "structure load " + S + ":water_0 ~0 ~0 ~0", "structure load " + S + ":water_1 ~32 ~0 ~0",
                "structure load " + S + ":water_0 ~0 ~5 ~0", "structure load " + S + ":water_1 ~32 ~5 ~0"}));
}

TEST(BedrockCommands, ChestsAreGuardedAndLoadedByTheirLeftHalf) {
  const std::string left = "minecraft:chest[facing=north,type=left,waterlogged=false]";
  const std::string right = "minecraft:chest[facing=north,type=right,waterlogged=false]";
  const std::vector<std::string> lines =
      buildLines(buildGrid(bedrockGrid({{{0, 0, 0}, left}, {{1, 0, 0}, right}})));
  ASSERT_EQ(lines.size(), 1u);
  // The pair fills x = 0 and 1, so the neighbours checked are x = -1 and x = 2. A chest already
  // standing in either one stops the load.
  EXPECT_TRUE(lines[0].starts_with("execute unless block ~-1 ~0 ~0 minecraft:chest unless block "
                                   "~2 ~0 ~0 minecraft:chest unless block ~0 ~0 ~0 "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" run structure load " + S + ":chest_0 ~0 ~0 ~0")) << lines[0];

  // Facing south the partner lies west: the structure's corner is the partner's cell.
  const std::vector<std::string> south = buildLines(buildGrid(bedrockGrid(
      {{{5, 0, 0}, "minecraft:chest[facing=south,type=left,waterlogged=false]"},
       {{4, 0, 0}, "minecraft:chest[facing=south,type=right,waterlogged=false]"}})));
  ASSERT_EQ(south.size(), 1u);
  // The left half stands at x = 5, yet the load position is the lowest corner of the pair, x = 4.
  EXPECT_TRUE(south[0].ends_with(":chest_0 ~4 ~0 ~0")) << south[0];

  const std::string copper = "minecraft:copper_chest[facing=north,type=single,waterlogged=false]";
  const std::vector<std::string> copperLines = buildLines(buildGrid(bedrockGrid({{{0, 0, 0}, copper}})));
  ASSERT_EQ(copperLines.size(), 1u);
  // A single copper chest is guarded on both sides against all eight names, 16 conditions in
  // total. Searching for each one leaves their order free.
  for (const std::string& side : {std::string("~-1 ~0 ~0"), std::string("~1 ~0 ~0")}) {
    for (const std::string_view name : {"copper_chest", "exposed_copper_chest", "oxidized_copper_chest",
                                        "waxed_copper_chest", "waxed_exposed_copper_chest",
                                        "waxed_oxidized_copper_chest", "waxed_weathered_copper_chest",
                                        "weathered_copper_chest"}) {
      EXPECT_NE(copperLines[0].find("unless block " + side + " minecraft:" + std::string(name)),
                std::string::npos)
          << side << " " << name;
    }
  }
}

TEST(BedrockCommands, PairsAreWrittenByOneHalfAndSignsNeverShareAStructure) {
  const std::string foot = "minecraft:red_bed[facing=north,occupied=false,part=foot]";
  const std::string head = "minecraft:red_bed[facing=north,occupied=false,part=head]";
  const std::string base = "minecraft:piston[extended=true,facing=up]";
  const std::string arm = "minecraft:piston_head[facing=up,short=false,type=normal]";
  const BedrockBuild build = buildGrid(bedrockGrid(
      {{{0, 0, 0}, foot}, {{0, 0, -1}, head}, {{3, 0, 0}, base}, {{3, 1, 0}, arm}}));
  const std::vector<std::string> lines = buildLines(build);
  // Four blocks give two lines, as one half writes for both. The number is shared between kinds,
  // hence piston_0 and then bed_1, and the bed loads at its lower z, the head's cell.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "structure load " + S + ":piston_0 ~3 ~0 ~0");
  EXPECT_EQ(lines[1], "structure load " + S + ":bed_1 ~0 ~0 ~-1");

  const std::string sign = "minecraft:oak_sign[rotation=0,waterlogged=false]";
  BlockGrid signs = bedrockGrid({{{0, 0, 0}, sign}, {{2, 0, 0}, sign}});
  // Both signs get the same text, so equal content alone must not make them share a structure.
  for (const V3i& cell : {V3i{0, 0, 0}, V3i{2, 0, 0}}) {
    signs.blockEntities.insertOrAssign(
        cell, TestingSupport::signData(cell, TestingSupport::plainLines("Same")));
  }
  const BedrockBuild signed_ = buildGrid(signs);
  ASSERT_EQ(signed_.structures.size(), 2u);
  EXPECT_EQ(signed_.structures[0].name, "sign_0");
  EXPECT_EQ(signed_.structures[1].name, "sign_1");
}

}  // namespace
}  // namespace Tessaria
