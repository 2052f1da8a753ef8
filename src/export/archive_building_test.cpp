/*
 * Checks that grids survive the way into an archive and back, and that archives with overlaps,
 * carve boxes, block entities and frame states expand or normalize as expected. Most round trips
 * go through encode, which derives the placement commands from the grid itself, then decodeArchive
 * and one of the two expanding functions, and end in expectSameGrid. Hand-made archives from
 * archiveOf reach cases that encode would not produce, such as air entries and bad indexes. Cases
 * with item frames need the shared frame catalog to be loaded, and the refusal cases compare the
 * German error texts word for word.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "export/block_archive.hpp"
#include "export/export_test_support.hpp"
#include "java/block_tables.hpp"
#include "java/frames_and_banners.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using namespace BlockArchiveCodec;

using McFunctionExporter::PlacementCommand;
using McFunctionExporter::placementCommands;

const BlockID stoneName("minecraft:stone");
const BlockID glassName("minecraft:glass");
// A chest state with its properties spelled out, used where a cell has to carry chest data.
const BlockID enderChestName("minecraft:chest[facing=north,type=single,waterlogged=false]");

Metadata metadataTemplate() {
  Metadata metadata;
  metadata.createdAt = *parseISO8601("2024-05-01T10:20:30Z");
  metadata.sourceFilename = "castle.glb";
  metadata.inputKind = "glb";
  metadata.targetMaxEdgeBlocks = 64;
  metadata.totalBlocks = 999;  // ignored: the counts are computed
  return metadata;
}

// Commands and grid agree here by construction. Cases that need commands in another order, or with
// data of their own, call encodeGrid directly.
EncodedArchive encode(const BlockGrid& grid) {
  return encodeGrid(grid, metadataTemplate(), placementCommands(grid));
}

// Returns an empty string when nothing was thrown, so a missing refusal shows up as a text
// mismatch. Exceptions other than ArchiveError pass through and fail the test.
std::string invalidText(const std::function<void()>& run) {
  try {
    run();
  } catch (const ArchiveError& error) {
    return localizedText(error, "de");
  }
  return "";
}

// Compares the bounds and the loose-bounds flag as well as the cells, so an expansion that carved
// but did not shrink its bounds fails.
void expectSameGrid(const BlockGrid& actual, const BlockGrid& expected) {
  EXPECT_EQ(actual.blocks, expected.blocks);
  EXPECT_EQ(actual.blockEntities, expected.blockEntities);
  EXPECT_EQ(actual.bounds.min, expected.bounds.min);
  EXPECT_EQ(actual.bounds.max, expected.bounds.max);
  EXPECT_FALSE(actual.mayHaveLooseBounds);
}

// Fixture grids: solid and hollow parts of several states, block entities, item frames in their
// canonical form, negative coordinates.
std::vector<BlockGrid> fixtureGrids() {
  std::vector<BlockGrid> grids;
  // The empty grid comes first, so the round trip also covers an archive without boxes.
  grids.emplace_back();

  BlockGrid house;
  // A 9 × 5 × 9 block of stone whose inner 7 × 3 × 7 cells are then set to air, with a glass
  // window of four cells in the wall at x = -4.
  house.fill({-4, 0, -4}, {4, 4, 4}, stoneName);
  for (int x = -3; x <= 3; ++x) {
    for (int y = 1; y <= 3; ++y) {
      for (int z = -3; z <= 3; ++z) house.setBlock({x, y, z}, BlockID("minecraft:air"));
    }
  }
  house.fill({-4, 2, 0}, {-4, 3, 1}, glassName);
  house.setBlock({0, 1, 0}, enderChestName);
  // The data needs the chest in the same cell: encodeGrid refuses a block entity without a
  // matching block.
  house.blockEntities.insertOrAssign({0, 1, 0}, TestingSupport::chestData({0, 1, 0}));
  const BlockID sign("minecraft:oak_sign[rotation=4,waterlogged=false]");
  house.setBlock({1, 1, 0}, sign);
  house.blockEntities.insertOrAssign(
      {1, 1, 0}, TestingSupport::signData({1, 1, 0}, TestingSupport::plainLines("Hello")));
  const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
  if (catalog) {
    // The frame is put in already in preview form. encodeGrid would turn any other form into it,
    // and the expanded grid would then differ from this one.
    house.setBlock({0, 2, -4},
                   BlockID(itemFramePreviewState("minecraft:item_frame[facing=north]", *catalog)));
  }
  // Expansion returns tight bounds with the flag cleared, so the expected grid has to be brought
  // into the same condition after the edits above.
  house.bounds = AABBInt::empty();
  for (const auto [cell, id] : house.blocks) house.bounds.include(cell);
  house.mayHaveLooseBounds = false;
  grids.push_back(house);

  // The height (x + z) % 3 changes with each step in x or z, so no two of the 144 blocks share a
  // face and none can join a neighbour in a larger box.
  BlockGrid checker;
  for (int x = 0; x < 12; ++x) {
    for (int z = 0; z < 12; ++z)
      checker.setBlock({x, (x + z) % 3, z}, (x + z) % 2 ? stoneName : glassName);
  }
  grids.push_back(checker);
  return grids;
}

TEST(ArchiveBuildingTest, GridsRoundTripThroughTheArchive) {
  for (const BlockGrid& grid : fixtureGrids()) {
    const EncodedArchive encoded = encode(grid);
    const Archive decoded = decodeArchive(encoded.data);
    EXPECT_EQ(decoded, encoded.archive);
    int checks = 0;
    expectSameGrid(expandToGrid(decoded, [&checks] { ++checks; }), grid);
    // Even the empty grid gives two checks, one before validation and one before the return.
    EXPECT_GE(checks, 2);
    expectSameGrid(expandForExport(decoded), grid);
  }
}

TEST(ArchiveBuildingTest, CarvedArchivesRoundTripThroughTheirGrid) {
  // An archive from elsewhere with carve boxes: the grid it expands to builds an archive of its
  // own that expands to the same grid.
  Archive carved;
  carved.version = 2;
  carved.blockTable = {"minecraft:stone", "minecraft:cave_air", "minecraft:chest", "air"};
  // In order: a stone block of 10 × 5 × 10, a carve of its inside up to the top, two chests, a
  // carve that removes the second chest, and a carve of the whole layer y = 4.
  carved.boxes = {{{0, 0, 0}, {9, 4, 9}, 0}, {{1, 1, 1}, {8, 4, 8}, 1}, {{4, 1, 4}, {4, 1, 4}, 2},
                  {{5, 1, 5}, {5, 1, 5}, 2}, {{5, 1, 5}, {5, 1, 5}, 3}, {{0, 4, 0}, {9, 4, 9}, 3}};
  carved.blockEntities =
      std::vector<BlockEntityRecord>{{{4, 1, 4}, TestingSupport::chestData({4, 1, 4})},
                                     {{5, 1, 5}, TestingSupport::chestData({5, 1, 5})}};
  const BlockGrid grid = expandForExport(carved);
  // Layers y = 0 to 3 hold 400 cells, the carve takes 192 of them in y = 1 to 3, and the remaining
  // chest adds one: 209.
  EXPECT_EQ(grid.blocks.size(), 10U * 10 * 4 - 8 * 8 * 3 + 1);
  // The record at 5, 1, 5 went with its chest; the one at 4, 1, 4 stays.
  EXPECT_EQ(grid.blockEntities.size(), 1U);
  // The stone reached y = 4 until the last carve, so a maximum of 3 shows that the bounds were
  // computed anew.
  EXPECT_EQ(grid.bounds.max, (V3i{9, 3, 9}));
  const EncodedArchive again = encode(grid);
  expectSameGrid(expandToGrid(decodeArchive(again.data), [] {}), grid);
}

TEST(ArchiveBuildingTest, BuildsCountsTablesAndVersions) {
  const EncodedArchive empty = encode(BlockGrid{});
  EXPECT_TRUE(empty.archive.blockTable.empty());
  EXPECT_TRUE(empty.archive.boxes.empty());
  EXPECT_EQ(empty.archive.origin, (V3i{}));
  EXPECT_EQ(empty.archive.size, (V3i{}));
  EXPECT_EQ(empty.archive.version, 1);
  EXPECT_EQ(empty.archive.metadata.totalBlocks, 0);
  // The template's descriptive fields are copied even when there is nothing to store.
  EXPECT_EQ(empty.archive.metadata.targetMaxEdgeBlocks, 64);

  // Commands out of order are stored sorted, the table in first use after sorting; totalBlocks
  // counts grid cells, not command cells.
  BlockGrid grid;
  grid.fill({0, 0, 0}, {1, 0, 0}, stoneName);
  grid.setBlock({0, 1, 0}, glassName);
  grid.setBlock({5, 0, 0}, glassName);
  const std::vector<PlacementCommand> commands{{{0, 1, 0}, {0, 1, 0}, glassName, {}},
                                               {{5, 0, 0}, {5, 0, 0}, glassName, {}},
                                               {{0, 0, 0}, {1, 0, 0}, stoneName, {}}};
  const Archive built = encodeGrid(grid, metadataTemplate(), commands).archive;
  EXPECT_EQ(built.blockTable, (std::vector<std::string>{"minecraft:stone", "minecraft:glass"}));
  // Sorting brings the stone box at y = 0 forward, so stone gets index 0 although glass came first
  // in the input. Both glass boxes then share index 1.
  EXPECT_EQ(built.boxes,
            (std::vector<Box>{
                {{0, 0, 0}, {1, 0, 0}, 0}, {{5, 0, 0}, {5, 0, 0}, 1}, {{0, 1, 0}, {0, 1, 0}, 1}}));
  EXPECT_EQ(built.metadata.totalCommands, 3);
  EXPECT_EQ(built.metadata.fillCommands, 1);
  EXPECT_EQ(built.metadata.setblockCommands, 2);
  EXPECT_EQ(built.metadata.totalBlocks, 4);
  EXPECT_EQ(built.origin, (V3i{0, 0, 0}));
  // Both ends count: x runs from 0 to 5, which makes 6.
  EXPECT_EQ(built.size, (V3i{6, 2, 1}));

  BlockGrid withChest;
  withChest.setBlock({0, 0, 0}, enderChestName);
  withChest.blockEntities.insertOrAssign({0, 0, 0}, TestingSupport::chestData({0, 0, 0}));
  const EncodedArchive two = encode(withChest);
  EXPECT_EQ(two.archive.version, 2);
  ASSERT_TRUE(two.archive.blockEntities.has_value());
  EXPECT_EQ(two.archive.blockEntities->size(), 1U);
  withChest.blockEntities.clear();
  const EncodedArchive one = encode(withChest);
  EXPECT_EQ(one.archive.version, 1);
  // Looks into the inflated text, because a decoded archive would not tell an absent key from one
  // that the reader ignored.
  EXPECT_EQ(inflateArchive(one.data, maxJSONBytes).find("blockEntities"), std::string::npos);
}

TEST(ArchiveBuildingTest, RefusesEntitiesWithoutTheirBlockAndSharesFrameEntries) {
  BlockGrid orphan;
  orphan.setBlock({0, 0, 0}, stoneName);
  orphan.blockEntities.insertOrAssign({1, 0, 0}, TestingSupport::chestData({1, 0, 0}));
  EXPECT_EQ(invalidText([&] { encode(orphan); }), "Blockentity ohne passenden Block.");
  // Here the cell does hold a block, but an item frame may not carry a block entity in the grid.
  BlockGrid onFrame;
  onFrame.setBlock({0, 0, 0}, BlockID("minecraft:item_frame"));
  onFrame.blockEntities.insertOrAssign({0, 0, 0}, TestingSupport::chestData({0, 0, 0}));
  EXPECT_EQ(invalidText([&] { encode(onFrame); }), "Blockentity ohne passenden Block.");

  // encodeGrid reports a missing catalog with the same error as a frame command that carries data.
  // Without this line the last expectation below could pass for the wrong reason.
  ASSERT_TRUE(BlockTable<TessariaFrameItemCatalog>::shared().has_value());
  BlockGrid frames;
  frames.setBlock({0, 0, 0}, BlockID("minecraft:item_frame"));
  frames.setBlock({1, 0, 0}, BlockID("minecraft:item_frame[facing=north]"));
  const Archive archive = encode(frames).archive;
  // Both frames turn into the same preview state, so they share one entry while keeping a box
  // each.
  EXPECT_EQ(archive.blockTable.size(), 1U);
  EXPECT_EQ(archive.boxes.size(), 2U);
  // The grid itself has no block entities, so its opening check passes and the refusal comes from
  // the data on the command.
  const std::vector<PlacementCommand> entityFrame{
      {{0, 0, 0}, {0, 0, 0}, BlockID("minecraft:item_frame"), TestingSupport::chestData({})}};
  EXPECT_EQ(invalidText([&] { encodeGrid(frames, metadataTemplate(), entityFrame); }),
            "Ungültige Bilderrahmendaten.");
}

// Sets just the table and the boxes and checks nothing, so it can also build archives that
// validation has to refuse.
Archive archiveOf(std::vector<std::string> table, std::vector<Box> boxes) {
  Archive archive;
  archive.blockTable = std::move(table);
  archive.boxes = std::move(boxes);
  return archive;
}

TEST(ArchiveBuildingTest, ExpandsOverlapsAndCarves) {
  // A later box overwrites; entries without namespace arrive with it.
  const BlockGrid overlap = expandForExport(archiveOf(
      {"stone", "minecraft:glass"}, {{{0, 0, 0}, {3, 0, 0}, 0}, {{2, 0, 0}, {5, 0, 0}, 1}}));
  EXPECT_EQ(*overlap.blocks.find({1, 0, 0}), stoneName);
  EXPECT_EQ(*overlap.blocks.find({2, 0, 0}), glassName);

  // Every air name carves, "minecraft:air" too, and the bounds shrink to what remains; a carve
  // before any block or outside the bounds does nothing.
  for (const std::string air :
       {"minecraft:cave_air", "minecraft:void_air", "minecraft:air", "air"}) {
    const BlockGrid carved =
        expandToGrid(archiveOf({"minecraft:stone", air}, {{{0, 0, 0}, {0, 0, 0}, 1},
                                                          {{0, 0, 0}, {9, 0, 0}, 0},
                                                          {{5, 0, 0}, {12, 3, 3}, 1},
                                                          {{20, 20, 20}, {21, 21, 21}, 1}}),
                     [] {});
    // Stone covers x = 0 to 9 and the carve from 5 to 12 removes 5 to 9, which leaves five cells
    // ending at x = 4.
    EXPECT_EQ(carved.blocks.size(), 5U) << air;
    EXPECT_EQ(carved.bounds.max, (V3i{4, 0, 0})) << air;
    EXPECT_FALSE(carved.mayHaveLooseBounds);
  }

  // Records whose cell a carve box emptied are dropped; the others arrive.
  Archive withRecords = archiveOf({"minecraft:chest", "minecraft:cave_air"},
                                  {{{0, 0, 0}, {1, 0, 0}, 0}, {{1, 0, 0}, {1, 0, 0}, 1}});
  withRecords.version = 2;
  withRecords.blockEntities =
      std::vector<BlockEntityRecord>{{{0, 0, 0}, TestingSupport::chestData({0, 0, 0})},
                                     {{1, 0, 0}, TestingSupport::chestData({1, 0, 0})}};
  const BlockGrid expanded = expandForExport(withRecords);
  EXPECT_EQ(expanded.blockEntities.size(), 1U);
  EXPECT_TRUE(expanded.blockEntities.contains({0, 0, 0}));
  // The reader refuses such an archive outright.
  EXPECT_EQ(invalidText([&] { decodeArchive(encodeArchive(withRecords)); }),
            "Luft kann keine Blockentity enthalten.");
}

TEST(ArchiveBuildingTest, ExpansionStopsAtTheCheck) {
  // A cube of 100 × 100 × 100 gives a single box with a million cells, so a hundred checks can be
  // reached just from inside the fill, not from the loop over boxes.
  const Archive big = archiveOf({"minecraft:stone"}, {{{0, 0, 0}, {99, 99, 99}, 0}});
  int calls = 0;
  EXPECT_THROW(expandToGrid(big,
                            [&calls] {
                              if (++calls == 100) throw std::runtime_error("cancelled");
                            }),
               std::runtime_error);
  // Index 0 points past the end of an empty table, which validation has to catch before the table
  // is read.
  EXPECT_THROW(expandToGrid(archiveOf({}, {{{0, 0, 0}, {0, 0, 0}, 0}}), [] {}), ArchiveError);
}

TEST(ArchiveBuildingTest, NormalizesFrameAndPreviewStates) {
  // Gives each table entry one cell of its own along x, so every index is in use. The optional
  // chest sits apart at y = 5 and brings version 2 and a record with it.
  const auto data = [](std::vector<std::string> table, bool withChest = false) {
    Archive archive = archiveOf(std::move(table), {});
    for (std::size_t i = 0; i < archive.blockTable.size(); ++i) {
      archive.boxes.push_back({{static_cast<std::int64_t>(i), 0, 0},
                               {static_cast<std::int64_t>(i), 0, 0},
                               static_cast<std::int64_t>(i)});
    }
    if (withChest) {
      archive.blockTable.push_back("minecraft:chest");
      archive.boxes.push_back(
          {{0, 5, 0}, {0, 5, 0}, static_cast<std::int64_t>(archive.blockTable.size() - 1)});
      archive.version = 2;
      archive.blockEntities =
          std::vector<BlockEntityRecord>{{{0, 5, 0}, TestingSupport::chestData({0, 5, 0})}};
    }
    return encodeArchive(archive);
  };
  const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
  ASSERT_TRUE(catalog.has_value());
  const std::string canonicalFrame = itemFramePreviewState("minecraft:item_frame", *catalog);

  const std::string plain = data({"minecraft:stone"});
  const NormalizedArchive unchanged = normalizeFrameStates(plain);
  EXPECT_EQ(unchanged.data, plain);
  EXPECT_FALSE(unchanged.changedOrHasFrames);

  const std::string framed = data({"minecraft:stone", canonicalFrame});
  const NormalizedArchive kept = normalizeFrameStates(framed);
  // A frame already in preview form leaves the bytes alone, yet the flag reports that frames are
  // present.
  EXPECT_EQ(kept.data, framed);
  EXPECT_TRUE(kept.changedOrHasFrames);

  // One entry per kind of rewrite: a frame without namespace, a preview property among others that
  // must stay in order, and a preview property that was the only one, so its brackets go too.
  const NormalizedArchive rewritten = normalizeFrameStates(
      data({"item_frame", "minecraft:oak_stairs[preview_texture=a,facing=east,half=top]",
            "minecraft:stone[preview_only=1]"}));
  EXPECT_TRUE(rewritten.changedOrHasFrames);
  EXPECT_EQ(rewritten.archive.blockTable,
            (std::vector<std::string>{canonicalFrame, "minecraft:oak_stairs[facing=east,half=top]",
                                      "minecraft:stone"}));
  EXPECT_EQ(decodeArchive(rewritten.data), rewritten.archive);

  // The table needs no change here; the record alone forces the rewrite.
  const NormalizedArchive noEntities = normalizeFrameStates(data({"minecraft:stone"}, true));
  EXPECT_TRUE(noEntities.changedOrHasFrames);
  EXPECT_FALSE(noEntities.archive.blockEntities.has_value());
  EXPECT_EQ(noEntities.archive.version, 2);
}

}  // namespace
}  // namespace Tessaria
