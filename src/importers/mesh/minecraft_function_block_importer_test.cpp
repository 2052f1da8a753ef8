/*
 * Feeds command text to importGrid and checks either the BlockGrid it returns or the error it
 * throws. Expected refusals run through failure(), which turns the error into its localized
 * sentence, and prefix(), which builds the German sentence for a given line, so reason and line
 * number are checked together. Limits and cancellation are tested with caps passed as arguments
 * and a stop requested beforehand. The block entity and item frame tests compare against the
 * registry and the frame catalog, which must load first. The last test also sends the exporter's
 * own line back through the importer.
 */
#include "importers/mesh/minecraft_function_block_importer.hpp"

#include <gtest/gtest.h>

#include <stop_token>

#include "export/java_commands.hpp"
#include "java/block_tables.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "localization/localizer.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace MinecraftFunctionBlockImporter;

const std::string versionHeader = "# tessaria-data-version: 5023\n";

// The worded failure of an import, in German unless told otherwise.
std::string failure(const std::string& text, const char* language = "de") {
  // Only Error is turned into text. An exception of another type leaves this helper and fails the
  // test that called it.
  try {
    importGrid(text);
    // No error sentence reads like this, so a text that imports against expectation shows up as a
    // plain mismatch. The item frame test also compares with this word to state that a line is
    // accepted.
    return "imported";
  } catch (const Error& error) {
    return localizedText(error, language);
  }
}

// Lines count from 1. The frame of the sentence is German, so checks in English write out the
// whole message instead.
std::string prefix(const std::string& reason, int line = 1) {
  return "Minecraft-Import, Zeile " + std::to_string(line) + ": " + reason;
}

const BlockID* block(const BlockGrid& grid, const V3i& cell) { return grid.blocks.find(cell); }

TEST(MinecraftFunctionBlockImporterTest, PlacesSetblockAndFillLinesAsWritten) {
  BlockGrid grid = importGrid("setblock 1 2 3 stone");
  ASSERT_EQ(grid.blocks.size(), 1u);
  EXPECT_EQ(*block(grid, {1, 2, 3}), BlockID("minecraft:stone"));
  EXPECT_EQ(grid.bounds.min, (V3i{1, 2, 3}));
  EXPECT_FALSE(grid.mayHaveLooseBounds);

  // With only relative coordinates the origin stands in for the executing position: ~ gives 0, ~1
  // gives 1 and ~-2 gives -2.
  grid = importGrid("setblock ~ ~1 ~-2 minecraft:stone");
  EXPECT_EQ(*block(grid, {0, 1, -2}), BlockID("minecraft:stone"));

  // The corners come in falling order for x and z, and both ends count: x 3 to 5, y 0 to 1 and z 3
  // to 5 give 3 * 2 * 3 = 18 cells. The bounds must come out sorted all the same.
  grid = importGrid("# comment\n\nfill 5 0 5 3 1 3 oak_planks\n");
  EXPECT_EQ(grid.blocks.size(), 18u);
  EXPECT_EQ(grid.bounds.min, (V3i{3, 0, 3}));
  EXPECT_EQ(grid.bounds.max, (V3i{5, 1, 5}));
  EXPECT_EQ(*block(grid, {4, 1, 4}), BlockID("minecraft:oak_planks"));

  // Covers three spellings at once: Windows line ends, an explicit replace mode, and several
  // spaces before the block. A carriage return left on the line would end up in the mode or the
  // block state.
  grid = importGrid(
      "setblock 1 2 3 stone replace\r\nsetblock 1 2 4   oak_stairs[facing=east,half=top]\r\n");
  EXPECT_EQ(*block(grid, {1, 2, 4}), BlockID("minecraft:oak_stairs[facing=east,half=top]"));
  // Text without commands is a valid import that gives an empty grid, not an error.
  EXPECT_TRUE(importGrid("\n# only comments\n\n").blocks.empty());
  EXPECT_TRUE(importGrid("").bounds.isEmpty());

  // A byte-order mark before the first command is no part of it.
  grid = importGrid("\xEF\xBB\xBFsetblock 1 2 3 stone\nsetblock 1 2 4 stone");
  EXPECT_EQ(grid.blocks.size(), 2u);
  EXPECT_EQ(*block(grid, {1, 2, 3}), BlockID("minecraft:stone"));
}

TEST(MinecraftFunctionBlockImporterTest, RefusesLinesWithTheirExactReasons) {
  // Whole sentences are compared, so a change to the German wording of a reason has to be made
  // here as well. Reasons that quote input must repeat it as written, such as ~~1 or Stone.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"setblock 1 2 3 stone keep", prefix("Nicht unterstützter Befehlsmodus.")},
      {"fill 0 0 0 1 1 1 stone replace dirt", prefix("Nicht unterstützter Befehlsmodus.")},
      {"setblock 1 ~2 3 stone",
       prefix(
           "Gemischte absolute und relative Koordinaten benötigen einen expliziten Bezugspunkt.")},
      {"setblock 1 2 3 stone\nsetblock ~ ~ ~ stone",
       prefix("Gemischte absolute und relative Koordinaten benötigen einen expliziten Bezugspunkt.",
              2)},
      {"setblock 1.5 2 3 stone", prefix("Ungültige oder nicht unterstützte Koordinate: 1.5")},
      {"setblock ^ ^ ^ stone", prefix("Ungültige oder nicht unterstützte Koordinate: ^")},
      {"setblock ~~1 ~ ~ stone", prefix("Ungültige oder nicht unterstützte Koordinate: ~~1")},
      {"setblock 30000001 0 0 stone",
       prefix("Ungültige oder nicht unterstützte Koordinate: 30000001")},
      {"setblock 0 0 0 Stone", prefix("Ungültiger Blockzustand: Stone")},
      {"setblock 0 0 0 stone[]", prefix("Ungültiger Blockzustand: stone[]")},
      {"setblock 0 0 0 oak_stairs[facing=east,facing=west]",
       prefix("Doppelte Property im Blockzustand.")},
      {"setblock 0 0 0 air",
       prefix("Explizite Luft-/Löschbefehle sind im Modellformat noch nicht darstellbar.")},
      {"fill 0 0 0 1 1 1 minecraft:cave_air",
       prefix("Explizite Luft-/Löschbefehle sind im Modellformat noch nicht darstellbar.")},
      {"setblock 0 0 0 chest{CustomName:'a}b'}",
       prefix("NBT benötigt eine explizite Quellversion (# tessaria-data-version: 5023) und einen "
              "bekannten Java-26.3-Blockentity-Typ.")},
      {versionHeader + "setblock 0 0 0 stone{a:1b}",
       prefix("NBT benötigt eine explizite Quellversion (# tessaria-data-version: 5023) und einen "
              "bekannten Java-26.3-Blockentity-Typ.",
              2)},
      {"# tessaria-data-version: 4000\nsetblock 0 0 0 chest{}",
       prefix("NBT benötigt eine explizite Quellversion (# tessaria-data-version: 5023) und einen "
              "bekannten Java-26.3-Blockentity-Typ.",
              2)},
      {"setblock 0 0 0 stone]", prefix("Ungültige Blockdaten.")},
      {"setblock 0 0 0 chest{Items:[", prefix("Unvollständige Blockdaten.")},
      {"setblock 0 0 0 chest{CustomName:\"a", prefix("Unvollständige Blockdaten.")},
      {"kill @e", prefix("Nicht unterstützter Befehl: kill")},
      {"Setblock 0 0 0 stone", prefix("Nicht unterstützter Befehl: Setblock")},
      {"execute as @a run setblock 0 0 0 stone", prefix("Nicht unterstützter Befehl: execute")},
      {"setblock 1 2", prefix("Fehlende Argumente.")},
      {"fill 0 0 0 1 1 1", prefix("Fehlende Argumente.")},
      {"setblock 0 0 0 stone\n# tessaria-data-version: 5023",
       prefix("Ungültige oder verspätete Datenversion.", 2)},
      {versionHeader + "# tessaria-data-version: 4000",
       prefix("Ungültige oder verspätete Datenversion.", 2)},
      {"# tessaria-data-version: 50x", prefix("Ungültige oder verspätete Datenversion.")},
      {"summon minecraft:pig ~ ~ ~", prefix("Nicht unterstützter Bilderrahmenbefehl.")},
      {"summon item_frame ~0.25 ~ ~", prefix("Nicht unterstützter Bilderrahmenbefehl.")},
      {"summon item_frame ~ 1 ~", prefix("Nicht unterstützter Bilderrahmenbefehl.")},
      {"summon item_frame ~ ~", prefix("Nicht unterstützter Bilderrahmenbefehl.")},
      {"execute align xyz positioned 0 0 0 run say hi",
       prefix("Nicht unterstützter Bilderrahmenbefehl.")},
      {"\n# x\n\n\n\n\nsetblock 0 0 0 stone keep", prefix("Nicht unterstützter Befehlsmodus.", 7)},
  };
  // The command text is printed on a mismatch, since the loop gives no other hint which case
  // failed.
  for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.expected) << c.text;
  EXPECT_EQ(failure("setblock 1 2 3 stone keep", "en"),
            "Minecraft import, line 1: Unsupported command mode.");

  try {
    importGrid("\n\nkill @e");
    FAIL();
  } catch (const ImportError& error) {
    EXPECT_EQ(error.line(), 3);
    EXPECT_EQ(error.reason().key, "mcfunction.reason.command");
  }
  // A repeated identical header is accepted.
  EXPECT_EQ(importGrid(versionHeader + versionHeader + "setblock 0 0 0 stone").blocks.size(), 1u);
}

TEST(MinecraftFunctionBlockImporterTest, BoundsBoxesAndModelsByTheBlockLimit) {
  EXPECT_EQ(failure("fill 0 0 0 1023 1023 0 stone\nfill 0 0 1 0 0 1 stone"),
            prefix("Das Modell überschreitet die Importgrenze.", 2));
  // One column more gives 1025 * 1024 = 1,049,600 cells, so the box alone is refused, with the
  // reason for a range and not the one for the model.
  EXPECT_EQ(failure("fill 0 0 0 1024 1023 0 stone"),
            prefix("Der Bereich überschreitet die Importgrenze."));
  // Each side spans 60,000,001 cells, whose cube is about 2.16e23 and overflows 64 bits. The size
  // check must hold without a wrapped product. The coordinates themselves are still in range,
  // unlike 30000001 above.
  EXPECT_EQ(failure("fill -30000000 -30000000 -30000000 30000000 30000000 30000000 stone"),
            prefix("Der Bereich überschreitet die Importgrenze."));
  // Each box has 100 * 100 * 60 = 600,000 cells and fits alone. They do not overlap, so together
  // they make 1,200,000 and the second line fails.
  EXPECT_EQ(failure("fill 0 0 0 99 99 59 stone\nfill 0 0 60 99 99 119 dirt"),
            prefix("Das Modell überschreitet die Importgrenze.", 2));
  // The limit is inclusive: 1,000 cells pass a limit of 1,000.
  EXPECT_EQ(importGrid("fill 0 0 0 9 9 9 stone", 1000).blocks.size(), 1000u);
}

TEST(MinecraftFunctionBlockImporterTest, EndsFilesThatRefillTheSameBoxAgainAndAgain) {
  // Scaled down a thousandfold from the conversion's limits: boxes of 1,000 cells, 16,000 visits.
  std::string text;
  // Refilling one box keeps the model at 1,000 blocks, so the block limit never ends this text.
  // Only the count of cells visited grows with each line.
  for (int i = 0; i < 10'000; ++i) text += "fill 0 0 0 9 9 9 stone\n";
  try {
    importGrid(text, 1000, 0, true, 16'000);
    FAIL() << "imported";
  } catch (const WorkLimit& error) {
    EXPECT_EQ(error.line(), 17);
  }
  // The stop is requested before the import starts, so even a single command has to notice it.
  // This part comes last because the scope stays in force to the end of the test and would cancel
  // a later import too.
  std::stop_source source;
  source.request_stop();
  const CancellationScope scope(source.get_token());
  EXPECT_THROW(importGrid("setblock 0 0 0 stone"), CancellationError);
}

TEST(MinecraftFunctionBlockImporterTest, KeepsBlockEntityDataAfterTheVersionHeader) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::registry(5023);
  // Stops the test here when the resource did not load, since the registry is dereferenced below.
  ASSERT_NE(registry, nullptr) << "the 26.3 registry resource";
  BlockGrid grid = importGrid(versionHeader + "setblock 0 0 0 chest{Items:[]}");
  ASSERT_EQ(grid.blockEntities.size(), 1u);
  const MinecraftBlockEntityData& data = *grid.blockEntities.find({0, 0, 0});
  EXPECT_EQ(data.dataVersion, 5023);
  EXPECT_EQ(data.rotationQuarterTurns, 0);
  // The command gives neither an id nor a position, yet the root compound must hold both: the id
  // the registry lists for a chest, and the cell as x, y and z.
  const JavaNBTCompound root = blockEntityRootCompound(data);
  const auto id = root.stringValue("id");
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, *registry->blocks.at("minecraft:chest").blockEntity);
  EXPECT_EQ(root.intValue("x"), 0);
  EXPECT_EQ(root.intValue("y"), 0);
  EXPECT_EQ(root.intValue("z"), 0);

  // Every cell of a box gets its own position; a later line without data clears them.
  grid = importGrid(versionHeader + "fill 1 0 0 2 0 0 barrel{Items:[]}");
  EXPECT_EQ(blockEntityRootCompound(*grid.blockEntities.find({2, 0, 0})).intValue("x"), 2);
  // The second line must replace the block and also drop the chest's data; otherwise the stone
  // would carry a chest's contents.
  grid = importGrid(versionHeader + "setblock 0 0 0 chest{Items:[]}\nsetblock 0 0 0 stone");
  EXPECT_TRUE(grid.blockEntities.empty());
  EXPECT_EQ(*block(grid, {0, 0, 0}), BlockID("minecraft:stone"));

  // An id in the data is accepted only if it fits the block. A wrong name and a value that is no
  // string get the same reason.
  EXPECT_EQ(failure(versionHeader + "setblock 0 0 0 chest{id:\"minecraft:barrel\"}"),
            prefix("Falscher Blockentity-Typ.", 2));
  EXPECT_EQ(failure(versionHeader + "setblock 0 0 0 chest{id:5}"),
            prefix("Falscher Blockentity-Typ.", 2));
}

TEST(MinecraftFunctionBlockImporterTest, RefusesDataTheJavaExportWouldNotPlace) {
  EXPECT_EQ(failure(versionHeader + "setblock 0 0 0 command_block{Command:\"op @a\"}", "en"),
            "Minecraft import, line 2: Block entity data of command blocks is not imported, since "
            "it can hold commands.");
  EXPECT_EQ(failure(versionHeader + "setblock 0 0 0 repeating_command_block{Command:\"say\"}"),
            prefix("Blockentity-Daten von Befehlsblöcken werden nicht importiert, da sie Befehle "
                   "enthalten können.",
                   2));
  // Here the click action sits inside a string that itself holds JSON, under the key clickEvent,
  // so a search through the NBT tags alone would not see it.
  const std::string sign =
      "setblock 0 0 0 oak_sign{front_text:{messages:['{\"text\":\"a\",\"clickEvent\":{\"action\":"
      "\"run_command\",\"value\":\"/op @a\"}}','\"\"','\"\"','\"\"']}}";
  // Here the action is plain NBT under the key click_event, deep inside the components of the book
  // item that the lectern holds. The check has to descend into nested items as well.
  const std::string lectern =
      "setblock 0 0 0 lectern{Book:{id:\"minecraft:written_book\",count:1,components:{"
      "\"minecraft:written_book_content\":{title:{raw:\"t\"},author:\"a\",pages:[{raw:{text:\"x\","
      "click_event:{action:\"run_command\",command:\"op @a\"}}}]}}}}";
  for (const std::string& line : {sign, lectern}) {
    EXPECT_EQ(failure(versionHeader + line, "en"),
              "Minecraft import, line 2: The block entity holds text with a click action that "
              "runs or suggests a command. Such data is not imported.")
        << line;
  }
  // Types the game is not handed safely fail with the registry's own reason.
  EXPECT_THROW(importGrid(versionHeader + "setblock 0 0 0 spawner{Delay:1s}"),
               MinecraftJavaStateRegistry::ValidationError);
  // A plain sign is kept.
  EXPECT_EQ(
      importGrid(versionHeader + "setblock 0 0 0 oak_sign{front_text:{messages:['\"hi\"','\"\"',"
                                 "'\"\"','\"\"']}}")
          .blockEntities.size(),
      1u);
}

TEST(MinecraftFunctionBlockImporterTest, PlacesItemFramesInBothForms) {
  const std::optional<TessariaFrameItemCatalog>& catalog =
      BlockTable<TessariaFrameItemCatalog>::shared();
  // Must precede the uses of *catalog below, which need a loaded table.
  ASSERT_TRUE(catalog) << "the frame item resource";
  JavaNBTCompound facingUp;
  facingUp.set("Facing", JavaNBT::ofByte(1));
  // The expected state is computed from the same NBT and catalog instead of being spelled out, so
  // the test follows the table when its states change.
  const std::string upState =
      *itemFramePreviewStateFromNBT("minecraft:item_frame", facingUp, *catalog);
  BlockGrid grid = importGrid("summon minecraft:item_frame 3.5 4.5 5.5 {Facing:1b}");
  EXPECT_EQ(*block(grid, {3, 4, 5}), BlockID(upState));

  JavaNBTCompound facingDown;
  facingDown.set("Facing", JavaNBT::ofByte(0));
  const std::string downState =
      *itemFramePreviewStateFromNBT("minecraft:item_frame", facingDown, *catalog);
  // A frame without data counts as Facing 0, the downward state.
  grid = importGrid("summon item_frame ~ ~ ~");
  EXPECT_EQ(*block(grid, {0, 0, 0}), BlockID(downState));
  // Fractions round down, not toward zero: -0.5 falls in cell -1, and 1.5 in cell 1.
  EXPECT_EQ(parseFrameCommand("summon item_frame ~-0.5 ~1.5 ~2", 1).cell, (V3i{-1, 1, 2}));

  // One sentence covers several causes, so the cases below differ in cause but not in text.
  const std::string overlap = "Überlappender Bilderrahmen, gemischte Koordinaten oder Größenlimit.";
  EXPECT_EQ(failure("setblock 0 0 0 stone\nsummon item_frame 0 0 0"), prefix(overlap, 2));
  // 0.5 rounds down to 0, so both frames claim the same cell.
  EXPECT_EQ(failure("summon item_frame 0 0 0\nsummon item_frame 0.5 0 0"), prefix(overlap, 2));
  // The cells differ here, (5, 5, 5) and (0, 0, 0); the refusal comes from mixing absolute with
  // relative coordinates across block and frame lines.
  EXPECT_EQ(failure("setblock 5 5 5 stone\nsummon item_frame ~ ~ ~"), prefix(overlap, 2));
  // The frame comes first this time and the box from x 0 to 9 runs over its cell at x 4. This
  // order has a reason of its own.
  EXPECT_EQ(failure("summon item_frame 4 0 0\nfill 0 0 0 9 0 0 stone"),
            prefix("Block und Bilderrahmen überlappen.", 2));

  // The export's own line, exactly as it writes it, and nothing else in that form.
  for (const bool relative : {false, true}) {
    McFunctionExporter::ExportOptions options;
    options.relative = relative;
    options.baseFilename = "model";
    const McFunctionExporter::PlacementCommand command{
        {2, 3, -4}, {2, 3, -4}, BlockID(upState), std::nullopt};
    const std::string line = McFunctionExporter::commandLine(
        options, McFunctionExporter::validateBlockState(upState), command);
    // Makes sure the exporter chose the execute form; with another form the checks below would
    // pass without testing it.
    ASSERT_TRUE(line.starts_with("execute align xyz positioned ")) << line;
    grid = importGrid(line);
    EXPECT_EQ(*block(grid, {2, 3, -4}), BlockID(upState)) << line;
    EXPECT_EQ(failure(line + " "), "imported") << "trimmed lines compare";
    // Alters one offset of an otherwise exact line, to show that the importer compares the whole
    // form and does not just read the position out of it.
    std::string changed = line;
    changed.replace(changed.find("~0.5 ~0.5 ~0.5"), 3, "~0.6");
    EXPECT_EQ(failure(changed), prefix("Nicht unterstützter Bilderrahmenbefehl.")) << changed;
  }
}

}  // namespace
}  // namespace Tessaria
