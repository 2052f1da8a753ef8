// The live terrain set from the shipped tables, and the undo-backup check against capture
// templates.
#include "worlds/bedrock/capture/live_terrain.hpp"

#include <gtest/gtest.h>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::ScratchFolder;

// The cases compare whole messages, so this has to match the text behind the undoBackup key word
// for word.
const std::string backupText = "The original terrain could not be read for Undo.";
// Shared by the stored keys and the calls: a template is found only when both use the same edit
// ID.
const std::string edit = "0f8e2a44-5c1b-4d7e-9a36-b2c4e6f80a13";

// Tries the finished set first, then the rule itself with hand-made state lists.
TEST(BedrockLiveTerrain, HoldsPlainBlocksOnly) {
  const auto& types = bedrockLiveTerrainTypes();
  // An empty set would satisfy all the refusals below, so the test stops here if the tables are
  // absent.
  ASSERT_FALSE(types.empty()) << "the shipped state tables did not load";
  EXPECT_TRUE(types.contains("minecraft:air"));
  EXPECT_TRUE(types.contains("minecraft:stone"));
  EXPECT_TRUE(types.contains("minecraft:dirt"));
  // The flower pot and the sculk sensor are on the list of excluded names, and the copper chest
  // and the statue have their own name tests. The other four are on neither path and rest on the
  // remaining checks of the rule.
  for (const char* name : {"minecraft:chest", "minecraft:oak_stairs", "minecraft:farmland",
                           "minecraft:flower_pot", "minecraft:copper_chest", "minecraft:lodestone",
                           "minecraft:sculk_sensor", "minecraft:copper_golem_statue"}) {
    EXPECT_FALSE(types.contains(name)) << name;
  }
  // Three lists for one name: no states at all, a state with a property other than pillar_axis,
  // and the plain state that passes.
  EXPECT_FALSE(qualifiesAsLiveTerrain("minecraft:stone", {}));
  EXPECT_FALSE(qualifiesAsLiveTerrain("minecraft:stone", {BlockID("minecraft:stone[foo=1]")}));
  EXPECT_TRUE(qualifiesAsLiveTerrain("minecraft:stone", {BlockID("minecraft:stone")}));
}

// With `water` the entry gets liquid_depth 0; otherwise its states compound is empty, as for stone
// and dirt.
JavaNBT paletteEntry(const char* name, bool water = false) {
  JavaNBTCompound entry;
  entry.set("name", JavaNBT::ofString(name));
  JavaNBTCompound states;
  if (water) states.set("liquid_depth", JavaNBT::ofInt(0));
  entry.set("states", JavaNBT::ofCompound(std::move(states)));
  entry.set("version", JavaNBT::ofInt(18100000));
  return JavaNBT::ofCompound(std::move(entry));
}

// Narrows to 32 bits because the list is declared with int elements. The order is x, y, z, the
// order in which threeIntegers results are used.
JavaNBT ints(std::int64_t a, std::int64_t b, std::int64_t c) {
  return JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(static_cast<std::int32_t>(a)),
                                        JavaNBT::ofInt(static_cast<std::int32_t>(b)),
                                        JavaNBT::ofInt(static_cast<std::int32_t>(c))});
}

// A template of `size` at `origin` whose first layer is stone (palette 0) everywhere but at
// `dirtAt` (palette 1), and whose second layer, when `waterAt` is set, holds water there.
std::string captureTemplate(V3i size, V3i origin, std::optional<std::size_t> dirtAt = {},
                            std::optional<std::size_t> waterAt = {}) {
  const auto length = static_cast<std::size_t>(size.x * size.y * size.z);
  std::vector<std::int32_t> first(length, 0);
  if (dirtAt) first[*dirtAt] = 1;
  std::vector<JavaNBT> layers{JavaNBT::ofIntArray(first)};
  if (waterAt) {
    // The second layer starts as -1, which is no palette position; a single cell then points at
    // entry 2, the water.
    std::vector<std::int32_t> second(length, -1);
    second[*waterAt] = 2;
    layers.push_back(JavaNBT::ofIntArray(second));
  }
  JavaNBTCompound defaults;
  // The order of these entries gives the indices used above their meaning: 0 is stone, 1 dirt, 2
  // water.
  defaults.set("block_palette", JavaNBT::ofList(NBTTag::compound,
                                                {paletteEntry("minecraft:stone"),
                                                 paletteEntry("minecraft:dirt"),
                                                 paletteEntry("minecraft:water", true)}));
  JavaNBTCompound palette;
  palette.set("default", JavaNBT::ofCompound(std::move(defaults)));
  JavaNBTCompound structure;
  structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, std::move(layers)));
  structure.set("palette", JavaNBT::ofCompound(std::move(palette)));
  JavaNBTCompound root;
  root.set("format_version", JavaNBT::ofInt(1));
  root.set("size", ints(size.x, size.y, size.z));
  root.set("structure_world_origin", ints(origin.x, origin.y, origin.z));
  root.set("structure", JavaNBT::ofCompound(std::move(structure)));
  return TestingSupport::littleEndianNBT(root);
}

// The cell starts with air as its earlier block, which neither test template holds at the cells
// read, so a replaced `before` is easy to tell from an untouched one.
BedrockUndoCell liveCell(V3i p, std::int64_t part) {
  BedrockUndoCell cell = TestingSupport::undoCell(p, "minecraft:air", "minecraft:gold_block");
  cell.liveTerrainPart = part;
  return cell;
}

// Composes the key exactly as applyUndoBackup does, from the shared prefix and partName.
std::string undoTemplateKey(std::int64_t part) {
  return std::string(BedrockJobKeys::undoTemplatePrefix) + partName(edit, part);
}

// Covers two parts with different origins, one of them with negative height, beside a cell that
// has no part and must come through unchanged.
TEST(BedrockUndoBackup, PutsTheCapturedBlocksIntoTheRecord) {
  ScratchFolder scratch("bedrock-backup");
  // Part 0 at the origin; part 2 elsewhere; its far corner holds dirt.
  const V3i size{2, 3, 4};
  // Index 23, the offset 1, 2, 3 in a template of size 2, 3, 4.
  const std::size_t corner = 2 * 3 * 4 - 1;
  const auto db = TestingSupport::openDatabase(
      scratch.path() / "db",
      {{undoTemplateKey(0), captureTemplate(size, {0, 0, 0})},
       {undoTemplateKey(2), captureTemplate(size, {100, -64, 100}, corner)}});
  BedrockUndoRecord record;
  record.dimension = "minecraft:overworld";
  // A count of 3 makes part 2 valid. No template is stored for part 1, which does no harm because
  // no cell asks for it.
  record.templateCount = 3;
  BedrockUndoCell ordinary = liveCell({9, 9, 9}, 0);
  ordinary.liveTerrainPart.reset();
  // The second cell lies at 101 - 100, -62 + 64, 103 - 100, so at offset 1, 2, 3: the corner that
  // holds dirt.
  record.cells = {liveCell({0, 0, 0}, 0), liveCell({101, -62, 103}, 2), ordinary};
  BedrockUndo::applyUndoBackup(record, edit, *db);
  EXPECT_EQ(record.cells[0].before.name(), "minecraft:stone");
  EXPECT_EQ(record.cells[1].before.name(), "minecraft:dirt");
  EXPECT_FALSE(record.cells[0].liveTerrainPart);
  EXPECT_FALSE(record.cells[1].liveTerrainPart);
  EXPECT_EQ(record.cells[2], ordinary);

  // Without live cells nothing is read, even from a closed database.
  db->close();
  // The first call cleared both parts, which is why the same record now counts as one without live
  // cells.
  BedrockUndo::applyUndoBackup(record, edit, *db);
}

// Each case changes one thing about a one-cell record and compares the error text; the empty text
// of the last case means the call must succeed.
TEST(BedrockUndoBackup, RefusesTemplatesThatDoNotHoldTheCell) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // the part-0 template, none when missing
    V3i cell;
    std::string text;
    std::int64_t part = 0;
  };
  const V3i size{2, 2, 2};
  // Water sits at index 7 because the cell 1, 1, 1 of a 2, 2, 2 template gives (1 * 2 + 1) * 2 +
  // 1. The wrong sizes keep the cell at 0, 0, 0 and go one step past a limit, so it is the size
  // check that refuses them. The largest size is read at its far corner, index (63 * 256 + 255) *
  // 64 + 63 = 1048575, the last entry.
  const std::vector<Case> cases = {
      {"missing template", std::nullopt, {0, 0, 0}, backupText},
      {"a cell one block beyond", captureTemplate(size, {0, 0, 0}), {2, 1, 1}, faultText(WorldFault::captureTemplate)},
      {"water in the second layer", captureTemplate(size, {0, 0, 0}, {}, 7), {1, 1, 1}, backupText},
      {"a part beyond the template count", captureTemplate(size, {0, 0, 0}), {0, 0, 0}, faultText(WorldFault::captureTemplate), 1},
      {"size 65 wide", captureTemplate({65, 1, 1}, {0, 0, 0}), {0, 0, 0}, faultText(WorldFault::captureTemplate)},
      {"size 257 high", captureTemplate({1, 257, 1}, {0, 0, 0}), {0, 0, 0}, faultText(WorldFault::captureTemplate)},
      {"size 0 deep", captureTemplate({1, 1, 0}, {0, 0, 0}), {0, 0, 0}, faultText(WorldFault::captureTemplate)},
      {"the largest size", captureTemplate({64, 256, 64}, {0, 0, 0}), {63, 255, 63}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("bedrock-backup-bad");
    std::map<std::string, std::string> entries;
    // With no stored text the database stays empty, which is the missing template case.
    if (c.stored) entries[undoTemplateKey(0)] = *c.stored;
    const auto db = TestingSupport::openDatabase(scratch.path() / "db", entries);
    // templateCount is left unset and so counts as 1; that is what puts part 1 beyond the end.
    BedrockUndoRecord record;
    record.dimension = "minecraft:overworld";
    record.cells = {liveCell(c.cell, c.part)};
    EXPECT_EQ(errorText([&] { BedrockUndo::applyUndoBackup(record, edit, *db); }), c.text);
  }
}

}  // namespace
}  // namespace Tessaria
