/*
 * Checks a Java block table from its JSON bytes up to the answers it gives about single states,
 * block entity data and structures of two blocks. The small tables come from the shared test
 * support. Loading tests damage or re-version a JSON document and write it into scratch candidate
 * folders, while the later tests query a finished registry directly. Refused states surface as
 * validation errors whose English and German wording is compared in full, whereas unreadable block
 * entity data surfaces as a separate NBT error. The last test turns from the small tables to the
 * two shipped ones and checks that their own entries agree with each other.
 */
#include "java/java_state_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "java/registry_test_support.hpp"
#include "localization/localizer.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using TestingSupport::defaultEntityNBT;
using TestingSupport::registryDocument;
using TestingSupport::ScratchResources;
using TestingSupport::testRegistry;

// The English and German reasons of a failed call; empty texts when it did not fail.
struct Failure {
  std::string en;
  std::string de;
};

// Catches validation errors and nothing else, so an NBT error or a standard exception escapes and
// fails the calling test. Two empty texts therefore mean the call was accepted, which the
// table-driven tests rely on when they expect "".
Failure failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const MinecraftJavaStateRegistry::ValidationError& error) {
    return {error.reason("en"), error.reason("de")};
  }
  return {};
}

// Writes three candidates in search order: one lacking a required key, a valid one with data
// version 4440, and a valid one with the default version. Getting 4440 back shows both halves of
// the rule: a refused file does not end the search, and a later valid file does not replace the
// first that decodes.
TEST(JavaStateRegistryTest, LoadsTheFirstCandidateThatDecodes) {
  ScratchResources resources;
  const auto name = MinecraftJavaStateRegistry::resourceName26_3;
  nlohmann::json missingKey = registryDocument();
  missingKey.erase("sourceSHA256");
  resources.writeJSON("Core/Blocks", name, missingKey);
  // Differs from the third document in its version, since otherwise the result could not tell
  // which of the two valid files was taken.
  nlohmann::json older = registryDocument(4440, "1.21.10");
  resources.writeJSON("Blocks", name, older);
  resources.writeJSON("", name, registryDocument());

  const auto loaded = MinecraftJavaStateRegistry::loadFrom(resources.candidates(name));
  ASSERT_TRUE(loaded.has_value());
  // The name of the file is not compared with the table's version.
  EXPECT_EQ(loaded->minecraftVersion, "1.21.10");
  EXPECT_EQ(loaded->dataVersion, 4440);
  EXPECT_EQ(loaded->blocks.size(), testRegistry().blocks.size());
}

TEST(JavaStateRegistryTest, RejectsWrongTypesAndBrokenBase64) {
  // Each entry breaks one thing in an otherwise valid document, so a load that succeeds points at
  // the one check that let it through. The label names that check in the failure output.
  std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> damages{
      {"dataVersion as text", [](nlohmann::json& d) { d["dataVersion"] = "5023"; }},
      {"fractional dataVersion", [](nlohmann::json& d) { d["dataVersion"] = 5023.5; }},
      {"blocks as array", [](nlohmann::json& d) { d["blocks"] = nlohmann::json::array(); }},
      {"entry without defaultState",
       [](nlohmann::json& d) { d["blocks"]["minecraft:stone"].erase("defaultState"); }},
      {"entry without properties",
       [](nlohmann::json& d) { d["blocks"]["minecraft:stone"].erase("properties"); }},
      {"property values not strings",
       [](nlohmann::json& d) {
         // The value is still an array, as the field requires. It is the numbers inside it that
         // must be refused, so checking the outer type is not enough.
         d["blocks"]["minecraft:chest"]["properties"]["facing"] = nlohmann::json::array({1, 2});
       }},
      {"blockEntity as number",
       [](nlohmann::json& d) { d["blocks"]["minecraft:chest"]["blockEntity"] = 3; }},
      {"NBT not Base64",
       [](nlohmann::json& d) { d["blocks"]["minecraft:chest"]["defaultBlockEntityNBT"] = "a b"; }},
  };
  ScratchResources resources;
  for (auto& [label, damage] : damages) {
    // A fresh copy for each round keeps the damages from piling up. With a shared document, the
    // second round would be refused because of the first damage and prove nothing.
    nlohmann::json document = registryDocument();
    damage(document);
    // Overwrites the same file each round. No other candidate is written in this test, so the
    // search has no valid table to fall back on.
    resources.writeJSON("Core/Blocks", "registry", document);
    EXPECT_FALSE(MinecraftJavaStateRegistry::loadFrom(resources.candidates("registry")).has_value())
        << label;
  }
  // A null blockEntity and a missing one both mean none.
  const MinecraftJavaStateRegistry registry = testRegistry();
  EXPECT_FALSE(registry.blocks.at("minecraft:copper_chest").blockEntity.has_value());
  EXPECT_FALSE(registry.blocks.at("minecraft:exposed_copper_chest").blockEntity.has_value());
  EXPECT_EQ(registry.blocks.at("minecraft:chest").blockEntity, "minecraft:chest");
}

TEST(JavaStateRegistryTest, RegistryForAnUnknownDataVersionIsNothing) {
  EXPECT_EQ(MinecraftJavaStateRegistry::registry(-7), nullptr);
  // Both shipped tables loaded, so that is a real "no".
  EXPECT_TRUE(MinecraftJavaStateRegistry::lookup(-7).isKnownAbsent());
  // These two checks belong to the one above: an absence counts as known when no table was
  // refused. Had either shipped table failed to load, the wanted version might have been in it.
  EXPECT_TRUE(MinecraftJavaStateRegistry::loadStatus26_3().isAvailable());
  EXPECT_TRUE(MinecraftJavaStateRegistry::loadStatus1_21_10().isAvailable());
}

TEST(JavaStateRegistryTest, LookupTellsARefusedTableFromAMissingVersion) {
  ScratchResources resources;
  nlohmann::json missingKey = registryDocument();
  missingKey.erase("sourceSHA256");
  resources.writeJSON("Core/Blocks", "registry", missingKey);
  const LoadedBlockTable<MinecraftJavaStateRegistry> refused =
      MinecraftJavaStateRegistry::search(resources.candidates("registry"));
  ASSERT_FALSE(refused.table.has_value());
  // One file was written, yet three refusals are reported: candidates that yield no table are
  // recorded as well. The list follows the search order, so index 0 is the damaged file in
  // Core/Blocks.
  ASSERT_EQ(refused.status.refusals.size(), 3U);
  EXPECT_EQ(refused.status.refusals[0].reason,
            "field \"sourceSHA256\" missing or of the wrong type");
  // Assembled by hand, because lookup needs just a table and its status and does not care whether
  // a file search produced them.
  LoadedBlockTable<MinecraftJavaStateRegistry> loaded;
  loaded.table = testRegistry();
  loaded.status.source = "registry.json";

  // The refused table comes first in the list on purpose. A match in a later table must still be
  // found, and the earlier refusal is then left out of the answer.
  const auto found =
      MinecraftJavaStateRegistry::lookup(safePlacementDataVersion, {&refused, &loaded});
  // The result points into the caller's table instead of holding its own, so the loaded table has
  // to outlive whatever lookup returns.
  EXPECT_EQ(found.registry, &*loaded.table);
  EXPECT_TRUE(found.refused.empty());
  // The same version -7 is asked twice. With just the loaded table the answer is a firm no; with
  // the refused table beside it the answer is open, because that table might have held the
  // version.
  EXPECT_TRUE(MinecraftJavaStateRegistry::lookup(-7, {&loaded}).isKnownAbsent());
  const auto unknown = MinecraftJavaStateRegistry::lookup(-7, {&refused, &loaded});
  EXPECT_EQ(unknown.registry, nullptr);
  EXPECT_FALSE(unknown.isKnownAbsent());
  ASSERT_EQ(unknown.refused.size(), 1U);
  // Compares addresses, not contents: the answer refers to the caller's status object, which must
  // stay alive as long as the answer is used.
  EXPECT_EQ(unknown.refused[0], &refused.status);

  // The bytes of a file read and decode on their own, as the generator checks its output.
  EXPECT_EQ(MinecraftJavaStateRegistry::fromBytes(registryDocument().dump()), testRegistry());
  // Decoding bytes directly throws for the same document that a candidate search merely records as
  // a refusal, since here there is no next candidate to try.
  EXPECT_THROW(MinecraftJavaStateRegistry::fromBytes(missingKey.dump()), BlockTableError);
}

// The result starts from the block's default state, lays the given properties over it and writes
// the keys in alphabetical order. For oak_stairs[half=top], facing=north, shape=straight and
// waterlogged=false come from the default and only half changes. Two spellings of one state thus
// end up as the same text and can be compared as strings.
TEST(JavaStateRegistryTest, NormalizesStatesToTheirFullSortedForm) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  // Keys starting with preview_ are dropped even when the block does not know them. Stone has no
  // properties of its own, so after the drop no brackets remain at all.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"minecraft:oak_stairs",
       "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]"},
      {"minecraft:oak_stairs[waterlogged=false,shape=straight,half=bottom,facing=east]",
       "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]"},
      {"minecraft:oak_stairs[half=top]",
       "minecraft:oak_stairs[facing=north,half=top,shape=straight,waterlogged=false]"},
      {"oak_stairs[facing=east]",
       "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]"},
      {"minecraft:oak_stairs[preview_texture=x,facing=west]",
       "minecraft:oak_stairs[facing=west,half=bottom,shape=straight,waterlogged=false]"},
      {"minecraft:stone", "minecraft:stone"},
      {"minecraft:stone[preview_bedrock_water=true]", "minecraft:stone"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(registry.normalizedState(input), expected) << input;
  }
}

TEST(JavaStateRegistryTest, RefusesInvalidStatesWithTheirTexts) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  // Every refusal starts with this sentence, which carries the table's version. The cases below
  // list just the part that follows it.
  const std::string en = "Invalid block state for Java 26.3: ";
  const std::string de = "Ungültiger Blockzustand für Java 26.3: ";
  const std::string frameEn =
      "Item frames are Java entities. Save the model as a world function and run it in Minecraft.";
  const std::string frameDe =
      "Bilderrahmen sind Java-Entities. Bitte das Modell als Weltfunktion speichern und in "
      "Minecraft ausführen.";
  struct Case {
    std::string state;
    std::string detailEn;
    std::string detailDe;
  };
  // The detail depends on what went wrong. Item frames get their own sentence, an unknown block is
  // named without its properties, broken bracket syntax repeats the whole input, and a key or
  // value the block does not allow is shown as block, key and value. Matching is exact: "Facing"
  // and " east" are refused, neither lowercased nor trimmed. A key given twice is refused even if
  // both values are equal, and also for preview keys. Bare "stone" is refused although the
  // normalising test accepts "oak_stairs[facing=east]" without a namespace.
  const std::vector<Case> cases{
      {"minecraft:item_frame", frameEn, frameDe},
      {"minecraft:glow_item_frame[facing=up]", frameEn, frameDe},
      {"stone", "stone", "stone"},
      {"minecraft:Stone", "Unknown block: minecraft:Stone", "Unbekannter Block: minecraft:Stone"},
      {"minecraft:oak stairs", "Unknown block: minecraft:oak stairs",
       "Unbekannter Block: minecraft:oak stairs"},
      {"minecraft:nothing[a=b]", "Unknown block: minecraft:nothing",
       "Unbekannter Block: minecraft:nothing"},
      // A "]" before the first "[" belongs to the name, which then cannot be a block.
      {"minecraft:oak]_stairs[facing=east]", "Unknown block: minecraft:oak]_stairs",
       "Unbekannter Block: minecraft:oak]_stairs"},
      {"minecraft:oak_stairs[]", "minecraft:oak_stairs[]", "minecraft:oak_stairs[]"},
      {"minecraft:oak_stairs[facing=east]x", "minecraft:oak_stairs[facing=east]x",
       "minecraft:oak_stairs[facing=east]x"},
      {"minecraft:oak_stairs[facing=east,]", "minecraft:oak_stairs[facing=east,]",
       "minecraft:oak_stairs[facing=east,]"},
      {"minecraft:oak_stairs[facing]", "minecraft:oak_stairs[facing]",
       "minecraft:oak_stairs[facing]"},
      {"minecraft:oak_stairs[facing=east=west]", "minecraft:oak_stairs[facing=east=west]",
       "minecraft:oak_stairs[facing=east=west]"},
      // The grammar reads properties up to the first "]": text after it is refused, never read.
      {"minecraft:oak_stairs[preview_x=a]b,facing=south]",
       "minecraft:oak_stairs[preview_x=a]b,facing=south]",
       "minecraft:oak_stairs[preview_x=a]b,facing=south]"},
      {"minecraft:oak_stairs[facing=east]]", "minecraft:oak_stairs[facing=east]]",
       "minecraft:oak_stairs[facing=east]]"},
      {"minecraft:oak_stairs[=facing=east]", "minecraft:oak_stairs[=facing=east]",
       "minecraft:oak_stairs[=facing=east]"},
      {"minecraft:oak_stairs[half=top,=facing]", "minecraft:oak_stairs[half=top,=facing]",
       "minecraft:oak_stairs[half=top,=facing]"},
      {"minecraft:oak_stairs[facing=east,facing=east]", "Duplicate property: facing",
       "Doppelte Property: facing"},
      {"minecraft:stone[preview_a=1,preview_a=1]", "Duplicate property: preview_a",
       "Doppelte Property: preview_a"},
      {"minecraft:oak_stairs[facing=up]", "minecraft:oak_stairs: facing=up",
       "minecraft:oak_stairs: facing=up"},
      {"minecraft:oak_stairs[Facing=east]", "minecraft:oak_stairs: Facing=east",
       "minecraft:oak_stairs: Facing=east"},
      {"minecraft:oak_stairs[facing= east]", "minecraft:oak_stairs: facing= east",
       "minecraft:oak_stairs: facing= east"},
  };
  for (const Case& c : cases) {
    const Failure failure = failureOf([&] { (void)registry.normalizedState(c.state); });
    // Comparing the full text in both languages also catches a case that is wrongly accepted,
    // because failureOf then returns empty texts.
    EXPECT_EQ(failure.en, en + c.detailEn) << c.state;
    EXPECT_EQ(failure.de, de + c.detailDe) << c.state;
  }
}

// A state the registry accepts means what the grammar reads from it: the block's defaults with the
// pairs the grammar finds (but the preview-only ones) over them.
TEST(JavaStateRegistryTest, HostileStatesAreRefusedOrReadAsTheGrammarReadsThem) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  // The inputs are files, so a new hostile state is covered by adding a fixture, with no expected
  // result to write down: the expectation is computed from the grammar below.
  const auto files = TestingSupport::fixtureFiles("fuzz/block_state", ".txt");
  for (const auto& [path, state] : files) {
    std::string normalized;
    try {
      normalized = registry.normalizedState(state);
    } catch (const MinecraftJavaStateRegistry::ValidationError&) {
      // A refusal is a fine outcome for any of these inputs. Another kind of exception is not
      // caught here and fails the test.
      continue;
    }
    // The defaults with the grammar's pairs over them, preview-only keys left out.
    const std::string name = canonicalBlockName(state);
    // The lookup by name throws if an accepted state names a block outside the table, so accepting
    // an unknown block cannot go unnoticed.
    BlockStateProperties expected =
        parseBlockStateProperties(registry.blocks.at(name).defaultState);
    for (const auto& [key, value] : parseBlockStateProperties(state)) {
      if (!key.starts_with("preview_")) expected.insert_or_assign(key, value);
    }
    EXPECT_EQ(normalized, formatBlockState(name, expected)) << path;
  }
  // Without this, a missing or nearly empty fixture folder would let the loop above pass without
  // having checked anything.
  EXPECT_GT(files.size(), 10U);
  // Reading this one up to the first "]" would find just preview_x=a, which is dropped. The stairs
  // would silently take their default facing and lose the facing=south the text asks for, so it
  // has to be refused.
  EXPECT_THROW((void)registry.normalizedState("minecraft:oak_stairs[preview_x=a]b,facing=south]"),
               MinecraftJavaStateRegistry::ValidationError);
}

// The error carries a message key with its details instead of a finished sentence, so the same
// caught error can be worded in English and in German afterwards.
TEST(JavaStateRegistryTest, ValidationErrorCarriesTheMessageKeyForTheShell) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  try {
    (void)registry.normalizedState("minecraft:oak_stairs[facing=up]");
    // Reached when nothing was thrown. Without it the test would pass silently, since all the
    // checks sit in the catch block.
    FAIL() << "expected a validation error";
  } catch (const MinecraftJavaStateRegistry::ValidationError& error) {
    EXPECT_EQ(error.key(), "worldError.state.invalid");
    EXPECT_EQ(localizedText(error, "en"),
              "Invalid block state for Java 26.3: minecraft:oak_stairs: facing=up");
    EXPECT_EQ(error.minecraftVersion(), "26.3");
  }
  // A keyed detail stays a key until shown, so each language words the whole message.
  try {
    (void)registry.normalizedState("minecraft:oak_stairs[facing=north,facing=south]");
    FAIL() << "expected a validation error";
  } catch (const MinecraftJavaStateRegistry::ValidationError& error) {
    EXPECT_EQ(localizedText(error, "en"),
              "Invalid block state for Java 26.3: Duplicate property: facing");
    EXPECT_EQ(localizedText(error, "de"),
              "Ungültiger Blockzustand für Java 26.3: Doppelte Property: facing");
  }
}

// Builds the expected block entity data for a cell from raw NBT, unturned and at the data version
// that safe placement requires. Comparing against it shows that the registry changed nothing but
// the position.
JavaNBTCompound decodeAt(const std::string& nbt, const V3i& cell) {
  return blockEntityRelocated({safePlacementDataVersion, nbt, 0}, cell);
}

TEST(JavaStateRegistryTest, BlockEntityDataFromDefaultsAndGivenData) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  // A chest without data gets the table default at the target cell.
  const auto chest =
      registry.blockEntityData("minecraft:chest[facing=east]", std::nullopt, 5, 64, -3);
  ASSERT_TRUE(chest.has_value());
  EXPECT_EQ(*chest->stringValue("id"), "minecraft:chest");
  EXPECT_EQ(chest->intValue("x"), 5);
  EXPECT_EQ(chest->intValue("y"), 64);
  EXPECT_EQ(chest->intValue("z"), -3);
  EXPECT_TRUE(chest->contains("Items"));

  // Given data is moved to the target cell and otherwise kept.
  JavaNBTCompound extra;
  // A field added on top of the default data, so the checks can tell data that was kept from data
  // replaced by the table's default.
  extra.set("CustomName", JavaNBT::ofString("Loot"));
  const MinecraftBlockEntityData given{safePlacementDataVersion,
                                       defaultEntityNBT("minecraft:chest", extra), 0};
  const auto moved = registry.blockEntityData("minecraft:chest", given, 1, 2, 3);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(*moved->stringValue("CustomName"), "Loot");
  EXPECT_EQ(moved->intValue("x"), 1);

  // A block without a block entity gives an empty result, not an error, as long as no data was
  // passed in. Passing data for the same block is refused in the next test.
  EXPECT_FALSE(registry.blockEntityData("minecraft:stone", std::nullopt, 0, 0, 0).has_value());

  // The end portal's data may only be its default, wherever it was read.
  const MinecraftBlockEntityData portal{
      safePlacementDataVersion,
      NBTWriter::encodeRoot(decodeAt(defaultEntityNBT("minecraft:end_portal"), {9, 9, 9}), false),
      0};
  // The data was stored for cell 9, 9, 9 and is placed at 4, 5, 6. It still counts as the default,
  // so the position must be left out when the two are compared.
  const auto placedPortal = registry.blockEntityData("minecraft:end_portal", portal, 4, 5, 6);
  ASSERT_TRUE(placedPortal.has_value());
  // Compares the encoded bytes, which covers every field at once, including any that a check by
  // name would miss.
  EXPECT_EQ(
      NBTWriter::encodeRoot(*placedPortal, false),
      NBTWriter::encodeRoot(decodeAt(defaultEntityNBT("minecraft:end_portal"), {4, 5, 6}), false));
  EXPECT_TRUE(
      registry.blockEntityData("minecraft:sculk_catalyst[bloom=false]", std::nullopt, 0, 0, 0)
          .has_value());
}

TEST(JavaStateRegistryTest, BlockEntityDataRefusals) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  const MinecraftJavaStateRegistry older = testRegistry(4440);
  const std::string en = "Invalid block state for Java 26.3: ";
  JavaNBTCompound extra;
  // One additional field is enough to make the portal's data differ from its default, which must
  // then be refused.
  extra.set("Secret", JavaNBT::ofByte(1));
  const MinecraftBlockEntityData chestData{safePlacementDataVersion,
                                           defaultEntityNBT("minecraft:chest"), 0};
  // The bytes match the valid chest data and just the version differs, so the refusal can come
  // from nothing but the version.
  const MinecraftBlockEntityData oldChestData{4440, defaultEntityNBT("minecraft:chest"), 0};
  const MinecraftBlockEntityData changedPortal{safePlacementDataVersion,
                                               defaultEntityNBT("minecraft:end_portal", extra), 0};
  struct Case {
    std::string label;
    // Points at one of the two registries above, which live until the test ends. Most cases use
    // the current table, and one needs the older.
    const MinecraftJavaStateRegistry* table;
    std::string state;
    std::optional<MinecraftBlockEntityData> data;
    std::string en;
    std::string de;
  };
  // The messages name the block entity type, not the block: a spawner block is reported as
  // mob_spawner. The allowed type depends on the table too, as the older one refuses a plain
  // chest. A trapped chest passes the type check but has no default to fall back on, and the
  // barrel's default in the test table carries another type's id, which gives the same message as
  // chest data handed to a furnace. The catalyst is refused only while bloom=true.
  const std::vector<Case> cases{
      {"unknown block", &registry, "minecraft:nothing", std::nullopt, "minecraft:nothing",
       "minecraft:nothing"},
      {"data on a plain block", &registry, "minecraft:stone", chestData,
       "The block has block entity data but does not support a block entity.",
       "Blockentity-Daten für einen Block ohne Blockentity."},
      {"table of another data version", &older, "minecraft:chest", std::nullopt,
       "Safe placement is unsupported for block entity type minecraft:chest.",
       "Blockentity-Typ noch nicht für sichere Platzierung freigegeben: minecraft:chest."},
      {"unsafe type", &registry, "minecraft:spawner", std::nullopt,
       "Safe placement is unsupported for block entity type minecraft:mob_spawner.",
       "Blockentity-Typ noch nicht für sichere Platzierung freigegeben: minecraft:mob_spawner."},
      {"blooming catalyst", &registry, "minecraft:sculk_catalyst[bloom=true]", std::nullopt,
       "Safe placement is unsupported for block entity type minecraft:sculk_catalyst.",
       "Blockentity-Typ noch nicht für sichere Platzierung freigegeben: minecraft:sculk_catalyst."},
      {"old data", &registry, "minecraft:chest", oldChestData,
       "The block entity data requires a verified version migration.",
       "Blockentity-Daten benötigen eine geprüfte Versionsmigration."},
      {"no default", &registry, "minecraft:trapped_chest", std::nullopt,
       "No verified default data is available for minecraft:trapped_chest.",
       "Keine geprüften Standarddaten für minecraft:trapped_chest."},
      {"default of another type", &registry, "minecraft:barrel", std::nullopt,
       "The block and block entity types do not match.",
       "Block und Blockentity-Typ passen nicht zusammen."},
      {"chest data on a furnace", &registry, "minecraft:furnace", chestData,
       "The block and block entity types do not match.",
       "Block und Blockentity-Typ passen nicht zusammen."},
      {"changed end portal", &registry, "minecraft:end_portal", changedPortal,
       "This block can only be placed with its original default data.",
       "Dieser Sonderblock kann nur mit unveränderten Standarddaten platziert werden."},
  };
  for (const Case& c : cases) {
    const Failure failure =
        failureOf([&] { (void)c.table->blockEntityData(c.state, c.data, 0, 0, 0); });
    // Taken from the table of the case, because the message names the version of the registry that
    // refused and not a fixed one.
    const std::string version = c.table->minecraftVersion;
    EXPECT_EQ(failure.en, "Invalid block state for Java " + version + ": " + c.en) << c.label;
    EXPECT_EQ(failure.de, "Ungültiger Blockzustand für Java " + version + ": " + c.de) << c.label;
  }
  // Damaged data is an NBT failure, passed on unchanged.
  const MinecraftBlockEntityData damaged{safePlacementDataVersion, "\x0a\x00", 0};
  // An NBT error is not a validation error, so failureOf would let it through. That is why the
  // thrown type is checked directly here.
  EXPECT_THROW((void)registry.blockEntityData("minecraft:chest", damaged, 0, 0, 0),
               MinecraftNBTError);
  // Everything but the last field is valid chest data. A turn count of 4 lies outside the accepted
  // range and is refused, not wrapped round to 0.
  const MinecraftBlockEntityData turnedTooFar{safePlacementDataVersion,
                                              defaultEntityNBT("minecraft:chest"), 4};
  EXPECT_THROW((void)registry.blockEntityData("minecraft:chest", turnedTooFar, 0, 0, 0),
               MinecraftNBTError);
}

// The answer belongs to the state, not just to the name: the catalyst counts as default-only in
// its default state but no longer with bloom=true.
TEST(JavaStateRegistryTest, DefaultOnlyBlocks) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  EXPECT_TRUE(registry.isDefaultOnlyBlock("minecraft:end_portal"));
  EXPECT_TRUE(registry.isDefaultOnlyBlock("minecraft:sculk_catalyst"));
  EXPECT_FALSE(registry.isDefaultOnlyBlock("minecraft:sculk_catalyst[bloom=true]"));
  // The broken brackets do not matter for a chest, whose answer is no whatever its properties are,
  // so no error is raised.
  EXPECT_FALSE(registry.isDefaultOnlyBlock("minecraft:chest[nonsense]"));
  // For the catalyst the value of bloom decides the answer, so the state has to be read, and an
  // impossible value raises an error instead of counting as no.
  EXPECT_THROW((void)registry.isDefaultOnlyBlock("minecraft:sculk_catalyst[bloom=maybe]"),
               MinecraftJavaStateRegistry::ValidationError);
}

TEST(JavaStateRegistryTest, BlockEntityIDMustMatchTheBlock) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  // Stands in for the search through the loaded tables: it knows the version of the test table and
  // returns null for any other, which lets the cases below reach the path without a table.
  const auto lookup = [&registry](std::int64_t version) -> const MinecraftJavaStateRegistry* {
    return version == registry.dataVersion ? &registry : nullptr;
  };
  const MinecraftBlockEntityData chest{safePlacementDataVersion,
                                       defaultEntityNBT("minecraft:chest"), 0};
  EXPECT_NO_THROW(
      MinecraftJavaStateRegistry::checkBlockEntityID(chest, "minecraft:chest[type=left]", lookup));
  // A block the table does not know gives nothing to compare the id with, so the data passes. This
  // check is about matching types, not about whether the block exists.
  EXPECT_NO_THROW(
      MinecraftJavaStateRegistry::checkBlockEntityID(chest, "minecraft:nothing", lookup));
  // Stone is known and has no block entity, so any id contradicts it. The furnace below does have
  // one, but of another type. Both end in an NBT error, not in a validation error.
  EXPECT_THROW(MinecraftJavaStateRegistry::checkBlockEntityID(chest, "minecraft:stone", lookup),
               MinecraftNBTError);
  EXPECT_THROW(MinecraftJavaStateRegistry::checkBlockEntityID(chest, "minecraft:furnace", lookup),
               MinecraftNBTError);
  // Without a table of that data version the data is accepted, once it is valid at all.
  const MinecraftBlockEntityData otherVersion{77, defaultEntityNBT("minecraft:chest"), 0};
  EXPECT_NO_THROW(
      MinecraftJavaStateRegistry::checkBlockEntityID(otherVersion, "minecraft:stone", lookup));
  // Shares version 77 with the data accepted above, so no table is found here either. It must fail
  // all the same, which shows that the bytes are decoded before the absent table excuses the
  // comparison.
  const MinecraftBlockEntityData broken{77, "not nbt", 0};
  try {
    MinecraftJavaStateRegistry::checkBlockEntityID(broken, "minecraft:stone", lookup);
    FAIL() << "expected an NBT error";
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isMalformed());
    EXPECT_EQ(error.errorDescription("en"),
              "The Minecraft NBT data is invalid or cannot be represented without data loss.");
  }
}

// Builds a small world from cells and state texts. If a cell is listed twice, the later state
// replaces the earlier one.
CellMap<BlockID> placed(std::initializer_list<std::pair<V3i, std::string_view>> cells) {
  CellMap<BlockID> map;
  for (const auto& [cell, state] : cells) map.insertOrAssign(cell, BlockID(state));
  return map;
}

TEST(JavaStateRegistryTest, ValidatesTwoBlockStructures) {
  const MinecraftJavaStateRegistry registry = testRegistry();
  const std::string bedFoot = "minecraft:red_bed[facing=north,occupied=false,part=foot]";
  const std::string bedHead = "minecraft:red_bed[facing=north,occupied=false,part=head]";
  const std::string doorLower =
      "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false]";
  const std::string doorUpper =
      "minecraft:oak_door[facing=east,half=upper,hinge=left,open=false,powered=false]";
  struct Case {
    std::string label;
    CellMap<BlockID> map;
    // The cell from which the check starts. The same pair is tested from either half, because each
    // must find its partner on its own.
    V3i cell;
    std::string en;  // empty: accepted
  };
  const std::string bed = "Incomplete or inconsistent bed.";
  const std::string chest = "Incomplete or inconsistent double chest.";
  std::vector<Case> cases;
  // The head lies one step from the foot in the facing direction. North is -z, so a foot at 0, 0,
  // 0 expects its head at 0, 0, -1; the case with the head at z = 1 is refused.
  cases.push_back(
      {"bed pair", placed({{{0, 0, 0}, bedFoot}, {{0, 0, -1}, bedHead}}), {0, 0, 0}, ""});
  cases.push_back({"bed head finds its foot",
                   placed({{{0, 0, 0}, bedFoot}, {{0, 0, -1}, bedHead}}),
                   {0, 0, -1},
                   ""});
  cases.push_back({"bed head on the wrong side",
                   placed({{{0, 0, 0}, bedFoot}, {{0, 0, 1}, bedHead}}),
                   {0, 0, 0},
                   bed});
  // Both halves must agree on the properties they share. The head is in the right place, but its
  // occupied value differs from the foot's.
  cases.push_back(
      {"bed occupancy differs",
       placed({{{0, 0, 0}, bedFoot},
               {{0, 0, -1}, "minecraft:red_bed[facing=north,occupied=true,part=head]"}}),
       {0, 0, 0},
       bed});
  // Without facing there is no direction in which to look for the partner, so the message repeats
  // the state itself instead of calling the bed incomplete. The chest half without facing is
  // treated alike.
  cases.push_back({"bed without facing",
                   placed({{{0, 0, 0}, "minecraft:red_bed[part=foot]"}}),
                   {0, 0, 0},
                   "minecraft:red_bed[part=foot]"});
  // Facing north, the left half has its partner one step towards +x. The right half at x = 1 looks
  // the opposite way and finds the left one at x = 0.
  cases.push_back({"left chest with its right half",
                   placed({{{0, 0, 0}, "minecraft:chest[facing=north,type=left]"},
                           {{1, 0, 0}, "minecraft:chest[facing=north,type=right]"}}),
                   {0, 0, 0},
                   ""});
  cases.push_back({"right chest with its left half",
                   placed({{{0, 0, 0}, "minecraft:chest[facing=north,type=left]"},
                           {{1, 0, 0}, "minecraft:chest[facing=north,type=right]"}}),
                   {1, 0, 0},
                   ""});
  // Copper chests may pair although their block names differ. An ordinary and a trapped chest may
  // not, so comparing names alone would be too strict and ignoring them too lax.
  cases.push_back({"copper chests of two ages pair",
                   placed({{{0, 0, 0}, "minecraft:copper_chest[facing=north,type=left]"},
                           {{1, 0, 0}, "minecraft:exposed_copper_chest[facing=north,type=right]"}}),
                   {0, 0, 0},
                   ""});
  cases.push_back({"chest and trapped chest do not pair",
                   placed({{{0, 0, 0}, "minecraft:chest[facing=north,type=left]"},
                           {{1, 0, 0}, "minecraft:trapped_chest[facing=north,type=right]"}}),
                   {0, 0, 0},
                   chest});
  cases.push_back({"single chest",
                   placed({{{0, 0, 0}, "minecraft:chest[facing=north,type=single]"}}),
                   {0, 0, 0},
                   ""});
  // A chest that names no type is taken as a single one and needs no partner.
  cases.push_back({"bare chest", placed({{{0, 0, 0}, "minecraft:chest"}}), {0, 0, 0}, ""});
  cases.push_back({"chest half facing nowhere",
                   placed({{{0, 0, 0}, "minecraft:chest[type=left]"}}),
                   {0, 0, 0},
                   "minecraft:chest[type=left]"});
  cases.push_back(
      {"door halves", placed({{{4, 10, 4}, doorLower}, {{4, 11, 4}, doorUpper}}), {4, 10, 4}, ""});
  // The upper half is where it belongs, at y + 1, but its hinge differs. That is reported as
  // inconsistent, while a half without any partner is reported as incomplete; both name the
  // checked cell.
  cases.push_back(
      {"door halves hinged apart",
       placed(
           {{{4, 10, 4}, doorLower},
            {{4, 11, 4},
             "minecraft:oak_door[facing=east,half=upper,hinge=right,open=false,powered=false]"}}),
       {4, 10, 4},
       "Inconsistent multiblock states at 4, 10, 4."});
  cases.push_back({"lonely upper flower half",
                   placed({{{2, 7, -1}, "minecraft:sunflower[half=upper]"}}),
                   {2, 7, -1},
                   "Incomplete multiblock at 2, 7, -1."});
  // The crop's age decides how many halves it needs. At age 1 the lower half stands alone and an
  // upper half is an error in itself; at age 3 both halves must be there and have the same age.
  cases.push_back({"young pitcher lower half",
                   placed({{{0, 0, 0}, "minecraft:pitcher_crop[age=1,half=lower]"}}),
                   {0, 0, 0},
                   ""});
  cases.push_back({"young pitcher upper half",
                   placed({{{0, 1, 0}, "minecraft:pitcher_crop[age=1,half=upper]"}}),
                   {0, 1, 0},
                   "A young pitcher crop cannot have an upper half."});
  cases.push_back({"grown pitcher needs both halves",
                   placed({{{0, 0, 0}, "minecraft:pitcher_crop[age=3,half=lower]"}}),
                   {0, 0, 0},
                   "Incomplete multiblock at 0, 0, 0."});
  cases.push_back({"grown pitcher halves of two ages",
                   placed({{{0, 0, 0}, "minecraft:pitcher_crop[age=3,half=lower]"},
                           {{0, 1, 0}, "minecraft:pitcher_crop[age=4,half=upper]"}}),
                   {0, 0, 0},
                   "Inconsistent multiblock states at 0, 0, 0."});
  cases.push_back({"grown pitcher pair",
                   placed({{{0, 0, 0}, "minecraft:pitcher_crop[age=3,half=lower]"},
                           {{0, 1, 0}, "minecraft:pitcher_crop[age=3,half=upper]"}}),
                   {0, 1, 0},
                   ""});
  for (const Case& c : cases) {
    // The starting cell must be part of the map. A mistyped cell stops the test here, before the
    // null pointer is used below.
    const BlockID* state = c.map.find(c.cell);
    ASSERT_NE(state, nullptr) << c.label;
    const Failure failure = failureOf(
        [&] { registry.validatePair(state->raw(), c.cell.x, c.cell.y, c.cell.z, c.map); });
    // An empty expectation means acceptance, so the prefix must not be added to it: failureOf then
    // returns an empty text too.
    EXPECT_EQ(failure.en, c.en.empty() ? "" : "Invalid block state for Java 26.3: " + c.en)
        << c.label;
  }
  // German texts of the multiblock details.
  const Failure incomplete = failureOf([&] {
    registry.validatePairs(placed({{{2, 7, -1}, "minecraft:sunflower[half=upper]"}}));
  });
  EXPECT_EQ(incomplete.de,
            "Ungültiger Blockzustand für Java 26.3: Unvollständiger Mehrblock bei 2, 7, -1.");
  const Failure young = failureOf([&] {
    registry.validatePairs(placed({{{0, 1, 0}, "minecraft:pitcher_crop[age=1,half=upper]"}}));
  });
  EXPECT_EQ(young.de,
            "Ungültiger Blockzustand für Java 26.3: Eine junge Kannenpflanze besitzt nur eine "
            "untere Hälfte.");
  // Two separate structures in one map must not disturb each other: each half finds its own
  // partner.
  EXPECT_NO_THROW(registry.validatePairs(placed({{{0, 0, 0}, bedFoot},
                                                 {{0, 0, -1}, bedHead},
                                                 {{4, 10, 4}, doorLower},
                                                 {{4, 11, 4}, doorUpper}})));
}

TEST(JavaStateRegistryTest, NameSets) {
  // The list and the set both hold 30 names, so the list contains no duplicate. The first and last
  // name are pinned as well, since the list, unlike the set, promises an order.
  EXPECT_EQ(safePlacementBlockEntityIDList().size(), 30u);
  EXPECT_EQ(safePlacementBlockEntityIDList().front(), "minecraft:chest");
  EXPECT_EQ(safePlacementBlockEntityIDList().back(), "minecraft:copper_golem_statue");
  EXPECT_EQ(safePlacementBlockEntityIDs().size(), 30u);
  EXPECT_EQ(copperChestBlocks().size(), 8u);
  EXPECT_EQ(doubleChestBlocks().size(), 10u);
  // One more than the double chests: the ender chest is a chest but never forms a pair, as the two
  // checks below show.
  EXPECT_EQ(chestBlocks().size(), 11u);
  EXPECT_TRUE(chestBlocks().contains("minecraft:ender_chest"));
  EXPECT_FALSE(doubleChestBlocks().contains("minecraft:ender_chest"));
}

}  // namespace
}  // namespace Tessaria

namespace Tessaria {
namespace {

// The shipped tables agree with themselves: every default state names only allowed values, and
// normalising a bare name gives exactly the default state in the grammar's sorted form.
TEST(JavaStateRegistryTest, ShippedRegistriesNormaliseTheirDefaults) {
  // Holds pointers to the optional tables so that they are not copied. A table that failed to load
  // stops the test at the next line instead of being skipped.
  for (const auto* table :
       {&MinecraftJavaStateRegistry::load26_3(), &MinecraftJavaStateRegistry::load1_21_10()}) {
    ASSERT_TRUE(table->has_value());
    const MinecraftJavaStateRegistry& registry = **table;
    for (const auto& [name, entry] : registry.blocks) {
      const BlockStateProperties defaults = parseBlockStateProperties(entry.defaultState);
      for (const auto& [key, value] : defaults) {
        const auto allowed = entry.properties.find(key);
        // Has to stop the test, because the following check reads through this iterator and it
        // must not be the end.
        ASSERT_NE(allowed, entry.properties.end())
            << registry.minecraftVersion << " " << name << " " << key;
        EXPECT_NE(std::find(allowed->second.begin(), allowed->second.end(), value),
                  allowed->second.end())
            << registry.minecraftVersion << " " << entry.defaultState;
      }
      EXPECT_EQ(registry.normalizedState(name), formatBlockState(name, defaults)) << name;
      // A block without properties formats to its bare name, which has just been checked. For the
      // others, the full sorted form must come back unchanged, so normalising a second time alters
      // nothing.
      if (!defaults.empty()) {
        EXPECT_EQ(registry.normalizedState(formatBlockState(name, defaults)),
                  formatBlockState(name, defaults));
      }
    }
  }
}

}  // namespace
}  // namespace Tessaria
