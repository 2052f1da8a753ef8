/*
 * Checks function files and data pack files by their exact text and counts. Most function file
 * tests build a small BlockGrid, run it through exportForWorld and take the contents apart with
 * linesOf; the refusal tests compare the message or key of the error instead. Line limits are set
 * so low that each file has room for one command, which makes the header arithmetic visible. The
 * sign test feeds in text with line breaks and relies on the line counts to show that none became
 * a command. The data pack test compares JSON text and tag contents.
 */
#include "export/function_files.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "export/datapack_files.hpp"
#include "export/export_test_support.hpp"

namespace Tessaria {
namespace {

using namespace McFunctionExporter;

const BlockID stoneName("minecraft:stone");
// An ordinary single chest, matching the "minecraft:chest" id that chestData writes into the
// record.
const BlockID enderChestName("minecraft:chest[facing=north,type=single,waterlogged=false]");
const BlockID signState("minecraft:oak_sign[rotation=0,waterlogged=false]");

// The closing "\n" adds no empty last entry, so the size equals the number of line breaks in an
// exported file. A "\r" would stay in its line.
std::vector<std::string> linesOf(const std::string& contents) {
  std::vector<std::string> lines;
  std::istringstream in(contents);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ExportOptions options(std::int64_t maxLines, std::string base = "model") {
  ExportOptions result;
  result.maxLinesPerFile = maxLines;
  result.baseFilename = std::move(base);
  return result;
}

using TestingSupport::errorKey;
using TestingSupport::unsupportedMessage;

TEST(FunctionFilesTest, RefusesInconsistentCountsAndLineLimits) {
  const std::vector<PlacementCommand> one{{{0, 0, 0}, {0, 0, 0}, stoneName, {}}};
  const AABBInt bounds{{0, 0, 0}, {0, 0, 0}};
  const std::string counts = "Java-Export: Blockzahl und Befehle widersprechen sich.";
  const std::string limit = "Java-Export: Ungültiges Zeilenlimit (5–64.000).";
  struct Case {
    std::vector<PlacementCommand> commands;
    std::int64_t blocks;
    std::int64_t maxLines;
    std::string message;
  };
  // The first three rows contradict themselves: a command with no blocks, blocks with no command,
  // a negative count. The next four sit on both sides of the limits 5 and 64,000, where "" means
  // that nothing was thrown. The last shows that 5 lines, enough for plain blocks, are too few
  // once a chest adds the data version line.
  const std::vector<Case> cases{
      {one, 0, 100, counts},
      {{}, 4, 100, counts},
      {one, -1, 100, counts},
      {one, 1, 4, limit},
      {one, 1, 64001, limit},
      {one, 1, 5, ""},
      {one, 1, 64000, ""},
      {{{{0, 0, 0}, {0, 0, 0}, enderChestName, TestingSupport::chestData({})}},
       1,
       5,
       "Java-Export mit Blockentities benötigt mindestens sechs Zeilen pro Datei."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unsupportedMessage(
                  [&] { exportCommands(c.commands, c.blocks, bounds, options(c.maxLines)); }),
              c.message);
  }

  // Nothing to place still gives one file, so a caller finds a function under the base name.
  const ExportPackage empty = exportCommands({}, 0, AABBInt::empty(), options(100));
  ASSERT_EQ(empty.files.size(), 1U);
  EXPECT_EQ(empty.files[0], (ExportedFile{"model.mcfunction", "# empty\n", 1, 0}));
  EXPECT_EQ(empty.totalCommands, 0);
}

TEST(FunctionFilesTest, WritesHeadersPartsAndCounts) {
  BlockGrid row;
  row.fill({0, 64, 0}, {3, 64, 0}, stoneName);
  const ExportPackage single = exportForWorld(row, options(64000));
  ASSERT_EQ(single.files.size(), 1U);
  EXPECT_EQ(single.files[0],
            (ExportedFile{"model.mcfunction",
                          "# Tessaria Export\n# blocks: 4\n# bounds: min=0,64,0 max=3,64,0\n"
                          "fill 0 64 0 3 64 0 minecraft:stone\n",
                          4, 1}));
  EXPECT_EQ(single.usedFillCommands, 1);
  EXPECT_EQ(single.usedSetblockCommands, 0);

  // Ten single cells at five lines per file: one command per file behind four header lines.
  BlockGrid scattered;
  // The gaps between the cells keep them from merging into a fill, so each one needs its own
  // setblock. The last cell has x = 18, which is also the upper bound in the header.
  for (int i = 0; i < 10; ++i) scattered.setBlock({2 * i, 0, 0}, stoneName);
  const ExportPackage parts = exportForWorld(scattered, options(5));
  ASSERT_EQ(parts.files.size(), 10U);
  EXPECT_EQ(parts.files[0].filename, "model_part_001.mcfunction");
  EXPECT_EQ(parts.files[9].filename, "model_part_010.mcfunction");
  EXPECT_EQ(linesOf(parts.files[9].contents),
            (std::vector<std::string>{"# Tessaria Export", "# blocks: 10",
                                      "# bounds: min=0,0,0 max=18,0,0", "# part 10 / 10",
                                      "setblock 18 0 0 minecraft:stone"}));
  for (const ExportedFile& file : parts.files) EXPECT_EQ(file.lineCount, 5);

  // With a chest every file carries the data-version line, also those without the chest.
  BlockGrid withChest = scattered;
  // The chest fills the gap at x = 1 and makes 11 commands. Six lines less three header lines, the
  // part line and the version line leave one command per file, hence 11 files. The version line is
  // the fifth line, index 4.
  withChest.setBlock({1, 0, 0}, enderChestName);
  withChest.blockEntities.insertOrAssign({1, 0, 0}, TestingSupport::chestData({1, 0, 0}));
  const ExportPackage chestParts = exportForWorld(withChest, options(6));
  ASSERT_EQ(chestParts.files.size(), 11U);
  for (const ExportedFile& file : chestParts.files) {
    EXPECT_EQ(linesOf(file.contents)[4], dataVersionLine);
    EXPECT_EQ(file.lineCount, 6);
  }

  // Frames go after every block; a 40-cube becomes two fills.
  BlockGrid cube;
  cube.fill({0, 0, 0}, {39, 39, 39}, stoneName);
  cube.setBlock({0, -1, 0}, BlockID("minecraft:item_frame[facing=up]"));
  const ExportPackage big = exportForWorld(cube, options(64000));
  EXPECT_EQ(big.totalBlocks, 64001);
  EXPECT_EQ(big.totalCommands, 3);
  EXPECT_EQ(big.usedFillCommands, 2);
  EXPECT_EQ(big.usedSetblockCommands, 1);
  const std::vector<std::string> bigLines = linesOf(big.files[0].contents);
  EXPECT_EQ(bigLines[3], "fill 0 0 0 19 39 39 minecraft:stone");
  EXPECT_TRUE(bigLines[5].starts_with("execute align xyz positioned 0 -1 0 ")) << bigLines[5];
}

TEST(FunctionFilesTest, RefusesEntitiesWithoutBlocks) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, stoneName);
  // The entry's cell holds no block, so the grid check fails before any command is made.
  // "malformed" is what the helper returns for an error that is not of the unsupported kind.
  grid.blockEntities.insertOrAssign({5, 5, 5}, TestingSupport::chestData({5, 5, 5}));
  EXPECT_EQ(unsupportedMessage([&] { exportForWorld(grid, options(100)); }), "malformed");
}

// A sign from outside whose text breaks the line and carries a command click is never a second
// command: the export either refuses it or keeps every command on its own line.
TEST(FunctionFilesTest, SignTextNeverAddsACommandLine) {
  using TestingSupport::clickText;
  using TestingSupport::plainText;
  using TestingSupport::signSide;
  BlockGrid grid;
  grid.fill({0, 0, 0}, {2, 0, 0}, stoneName);
  grid.setBlock({0, 1, 0}, signState);

  // A click that runs a command makes the whole export fail. The assignment inside the lambda is
  // then never reached, so `exported` keeps its empty file list.
  grid.blockEntities.insertOrAssign(
      {0, 1, 0},
      TestingSupport::signData(
          {0, 1, 0}, signSide({clickText("a\nsetblock 0 0 0 minecraft:tnt", "run_command", "op @a"),
                               plainText("\r\nkill @a"), plainText(""), plainText("")})));
  ExportPackage exported;
  EXPECT_EQ(errorKey([&] { exported = exportForWorld(grid, options(64000)); }),
            "worldError.export.clickCommand");
  EXPECT_TRUE(exported.files.empty());

  // Replaces the entry with the same texts but no click event, so the export goes through and the
  // handling of the line breaks can be seen.
  grid.blockEntities.insertOrAssign(
      {0, 1, 0},
      TestingSupport::signData(
          {0, 1, 0}, signSide({plainText("a\nsetblock 0 0 0 minecraft:tnt"),
                               plainText("\r\nkill @a"), plainText(""), plainText("")})));
  exported = exportForWorld(grid, options(64000));
  ASSERT_EQ(exported.files.size(), 1U);
  const std::vector<std::string> lines = linesOf(exported.files[0].contents);
  EXPECT_EQ(static_cast<std::int64_t>(lines.size()), exported.files[0].lineCount);
  // The four lines are title, block count, bounds and data version; a single file has no part
  // line. lineCount counts entries, so a raw line break in a sign text would make the split result
  // longer than both expected sizes.
  EXPECT_EQ(lines.size(), 4U + static_cast<std::size_t>(exported.totalCommands));
  // Catches a stray "kill @a" line. A stray "setblock" line would pass this prefix test, which is
  // why the counts above are needed too.
  for (std::size_t i = 4; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("fill ") || lines[i].starts_with("setblock ")) << lines[i];
  }
  EXPECT_NE(lines[5].find("a\\u000asetblock 0 0 0 minecraft:tnt"), std::string::npos) << lines[5];
}

TEST(DatapackFilesTest, WritesPackMetaAndFrameSupportTags) {
  EXPECT_EQ(targetVersionLabel(), "Java 26.3 (data pack 121.0)");
  const nlohmann::json meta = nlohmann::json::parse(packMcmeta("x"));
  EXPECT_EQ(meta, nlohmann::json::parse(
                      R"({"pack":{"description":"x","max_format":[121,0],"min_format":[121,0]}})"));
  // Comparing parsed JSON ignores the order of the keys, so the order is checked on the raw text.
  const std::string text = packMcmeta("x");
  EXPECT_LT(text.find("description"), text.find("max_format"));
  EXPECT_LT(text.find("max_format"), text.find("min_format"));
  // The byte 0xFF never occurs in valid UTF-8, so this description is refused.
  EXPECT_THROW(packMcmeta("\xFF"), MinecraftNBTError);

  struct Case {
    BlockTableSet blocks;
    std::string plain;
    std::string wall;
  };
  // Values come out sorted whatever the order given. The wall tag adds comparator and repeater
  // even to an empty set, and a repeater already present is not listed twice.
  const std::vector<Case> cases{
      {{"minecraft:stone", "minecraft:dirt"},
       R"({"values":["minecraft:dirt","minecraft:stone"]})",
       R"({"values":["minecraft:comparator","minecraft:dirt","minecraft:repeater","minecraft:stone"]})"},
      {{"minecraft:repeater"},
       R"({"values":["minecraft:repeater"]})",
       R"({"values":["minecraft:comparator","minecraft:repeater"]})"},
      {{}, R"({"values":[]})", R"({"values":["minecraft:comparator","minecraft:repeater"]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameSupportTagFile("frame_support", c.blocks),
              (PackFile{"data/tessaria/tags/block/frame_support.json", c.plain}));
    EXPECT_EQ(frameSupportTagFile("frame_support_wall", c.blocks),
              (PackFile{"data/tessaria/tags/block/frame_support_wall.json", c.wall}));
  }
  const std::vector<PackFile> tags = frameSupportTags();
  ASSERT_EQ(tags.size(), 2U);
  EXPECT_EQ(tags[0].first, "data/tessaria/tags/block/frame_support.json");
  EXPECT_NE(tags[0].second.find("\"minecraft:stone\""), std::string::npos);
  EXPECT_EQ(tags[1].first, "data/tessaria/tags/block/frame_support_wall.json");
  // Only a frame on a wall hangs on a diode: the floor and ceiling tag holds neither.
  for (const char* diode : {"\"minecraft:repeater\"", "\"minecraft:comparator\""}) {
    EXPECT_EQ(tags[0].second.find(diode), std::string::npos) << diode;
    EXPECT_NE(tags[1].second.find(diode), std::string::npos) << diode;
  }
}

}  // namespace
}  // namespace Tessaria
