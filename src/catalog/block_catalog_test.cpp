/*
 * Each test writes JSON files through a ScratchResources, builds a catalog from them with
 * storeFrom and compares its answers with values worked out by hand from those files. The decoding
 * tests also call the decoders directly, since loading turns a decoding error into an empty
 * catalog while the decoder throws. A built catalog is a snapshot, so tests that rewrite a file
 * build a new one before asking again. Later tests cover lookups, flags, tags, palettes and
 * curated sets, and the last two cover copying and use from several threads.
 */
#include "catalog/block_catalog.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "catalog/catalog_test_support.hpp"
#include "catalog/palette_lists.hpp"
#include "catalog/player_head_textures.hpp"
#include "platform/error.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// The argument is not read: loadFromResources takes no path and looks in the resource folders, so
// the parameter only makes sure the caller has a ScratchResources alive at that moment.
BlockCatalog storeFrom(const ScratchResources&) { return BlockCatalog::loadFromResources(); }

// Sets the average colour and nothing else. With no cube flag the entry is not a plain cube, but
// it is enough for the palettes and the colour order.
json colored(int r, int g, int b) {
  return {{"avgColor", {{"r", r}, {"g", g}, {"b", b}, {"a", 255}}}};
}

// With cubeAll set and no transparent or tinted flag, the entry counts as a plain cube unless its
// name rules it out.
json cube(int r, int g, int b) {
  json entry = colored(r, g, b);
  entry["cubeAll"] = true;
  return entry;
}

// Existence picks the file, not validity: once a candidate exists, a failure to decode it ends the
// search.
TEST(BlockCatalogFilesTest, OnlyTheFirstExistingLocationIsRead) {
  ScratchResources resources;
  resources.write("Core/Blocks/block_catalog.json", "{ broken");
  // This file is valid but sits in the last folder of the lookup order. An empty catalog below
  // therefore shows that the broken file was chosen and nothing was tried after it.
  resources.write("block_catalog.json", R"({"minecraft:stone": {}})");
  EXPECT_TRUE(storeFrom(resources).entries().empty());

  // The block_catalog folder comes before Core/Blocks in the lookup order, so this file wins
  // although the broken one is still there.
  resources.write("Core/Blocks/block_catalog/block_catalog.json", R"({"minecraft:dirt": {}})");
  const BlockCatalog store = storeFrom(resources);
  ASSERT_EQ(store.entries().size(), 1u);
  EXPECT_TRUE(store.entry("minecraft:dirt"));

  // German names are looked up in the resource root only. The second file carries a different name
  // for the same id, so reading it by mistake would show up as "Falsch".
  resources.write("block_names_de.json", R"({"minecraft:dirt": "Erde"})");
  resources.write("Core/Blocks/block_names_de.json", R"({"minecraft:dirt": "Falsch"})");
  const auto names = loadGermanBlockNames(germanBlockNamesCandidates());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->at("minecraft:dirt"), "Erde");
}

TEST(BlockCatalogFilesTest, ATypeErrorAnywhereFailsTheWholeFile) {
  // A valid entry goes into every document, so an empty catalog proves that the whole file was
  // dropped and not just the bad entry.
  const json good = {{"minecraft:stone", cube(125, 125, 125)}};
  struct Case {
    const char* name;
    json entry;
  };
  // Null is accepted as the value of an optional field, but not as a colour channel and not as a
  // whole entry, hence the two null cases here.
  const Case cases[] = {
      {"avgColor without a", {{"avgColor", {{"r", 1}, {"g", 2}, {"b", 3}}}}},
      {"fractional channel", {{"avgColor", {{"r", 1.5}, {"g", 2}, {"b", 3}, {"a", 4}}}}},
      {"null channel", {{"avgColor", {{"r", nullptr}, {"g", 2}, {"b", 3}, {"a", 4}}}}},
      {"avgColor not an object", {{"avgColor", 7}}},
      {"text flag", {{"tinted", "yes"}}},
      {"texture list of numbers", {{"texturesForColor", {1, 2}}}},
      {"texture list not a list", {{"texturePathsForColor", "a/b"}}},
      {"face map of numbers", {{"tessariaFaceTextures", {{"px", 1}}}}},
      {"cube texture not text", {{"tessariaCubeTexture", false}}},
      {"entry not an object", json::array()},
      {"entry null", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json document = good;
    document["minecraft:broken"] = c.entry;
    // The same document is checked on both paths: the decoder throws, while loading it from a file
    // ends in an empty catalog without an exception.
    EXPECT_THROW(blockCatalogFromJson(document), Error);
    ScratchResources resources;
    resources.write("Core/Blocks/block_catalog.json", document.dump());
    const BlockCatalog store = storeFrom(resources);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.options().empty());
  }
  EXPECT_THROW(blockCatalogFromJson(json::array()), Error);
}

TEST(BlockCatalogFilesTest, OptionalFieldsAcceptAbsenceAndNull) {
  // Comparing with a default-constructed entry checks every field at once: the nulls and the
  // unknown key, nested value included, must leave no trace.
  const BlockCatalogEntries entries = blockCatalogFromJson(json::parse(R"({
    "minecraft:empty": {},
    "minecraft:null_tint": {"tinted": null, "avgColor": null, "unknown": [1, {"x": 2}]},
    "minecraft:full": {"avgColor": {"r": 1, "g": 2, "b": 3, "a": 4}, "transparentOrCutout": false,
      "tinted": true, "cubeAll": true, "cubeish": false, "tessariaCubeTexture": "a",
      "tessariaFaceTextures": {"px": "b"}, "texturesForColor": ["c"],
      "texturePathsForColor": ["block/d.png"], "blockstateFile": "e.json"}
  })"));
  EXPECT_EQ(entries.at("minecraft:empty"), BlockCatalogEntry{});
  EXPECT_EQ(entries.at("minecraft:null_tint"), BlockCatalogEntry{});
  const BlockCatalogEntry& full = entries.at("minecraft:full");
  EXPECT_EQ(full.avgColor, (BlockCatalogEntry::RGBA{1, 2, 3, 4}));
  // An unset optional does not equal false, so this holds only if the written false was stored.
  // isSet, used below, treats unset and false alike.
  EXPECT_EQ(full.transparentOrCutout, false);
  EXPECT_TRUE(isSet(full.tinted));
  EXPECT_FALSE(isSet(full.cubeish));
  EXPECT_EQ(full.tessariaFaceTextures->at("px"), "b");
  EXPECT_EQ(full.texturePathsForColor, std::vector<std::string>{"block/d.png"});
  EXPECT_EQ(full.blockstateFile, "e.json");
}

TEST(BlockCatalogTest, KeysAreTakenAsWrittenAndLookupsCanonicalise) {
  ScratchResources resources;
  resources.write("Core/Blocks/block_catalog.json", json{{"stone", colored(1, 1, 1)},
                                                         {"minecraft:granite", colored(2, 2, 2)},
                                                         {"minecraft:dirt", json::object()}}
                                                        .dump());
  const BlockCatalog store = storeFrom(resources);
  // A lookup turns "stone" into "minecraft:stone", but the file's key stays "stone". Neither
  // spelling reaches that entry, although it is still listed in options() and sortedBlockIDs().
  EXPECT_FALSE(store.entry("stone"));
  EXPECT_FALSE(store.entry("minecraft:stone"));
  EXPECT_TRUE(store.entry("granite"));
  EXPECT_TRUE(store.entry("minecraft:granite[a=b]"));
  // An empty list gives false, not the "true for nothing" that a plain all-of test would return.
  const std::vector<std::string> none;
  EXPECT_FALSE(store.allHaveAverageColor(none));
  EXPECT_TRUE(
      store.allHaveAverageColor(std::vector<std::string>{"granite", "minecraft:granite[x=y]"}));
  // minecraft:dirt is catalogued but has no colour, and one such id is enough for false.
  EXPECT_FALSE(store.allHaveAverageColor(std::vector<std::string>{"granite", "minecraft:dirt"}));
  EXPECT_EQ(store.sortedBlockIDs(),
            (std::vector<std::string>{"minecraft:dirt", "minecraft:granite", "stone"}));
  EXPECT_EQ(store.options(),
            (std::vector<BlockOption>{
                {"minecraft:dirt", "Dirt"}, {"minecraft:granite", "Granite"}, {"stone", "Stone"}}));
  // Coloured first (dark granite before dark stone by lightness), the uncoloured dirt last.
  EXPECT_EQ(store.colorSortedOptions().back().id, "minecraft:dirt");
  // Unlike entry(), the sort key looks the id up as written: "stone" finds its colour here and
  // "minecraft:stone" does not.
  EXPECT_EQ(store.colorSortKey({"stone", "Stone"}).family, 0);
  EXPECT_FALSE(store.colorSortKey({"minecraft:stone", "Stone"}).hasColor);
}

TEST(BlockCatalogTest, FlagsAndThePlainCubeTest) {
  ScratchResources resources;
  // Nearly every entry exercises a different reason for passing or failing. In oak_planks, a false
  // cubeAll and a null cubeish both count as not set, so it is no cube despite its ordinary name.
  json catalog = {
      {"minecraft:stone", cube(1, 1, 1)},
      {"minecraft:glass", {{"cubeAll", true}, {"transparentOrCutout", true}}},
      {"minecraft:grass_block", {{"cubeAll", true}, {"tinted", true}}},
      {"minecraft:oak_log", {{"cubeish", true}}},
      {"minecraft:oak_slab", {{"cubeish", true}}},
      {"minecraft:iron_ore", {{"cubeAll", true}}},
      {"minecraft:deepslate_iron_ore", {{"cubeAll", true}}},
      {"minecraft:raw_iron_block", {{"cubeAll", true}}},
      {"minecraft:snow_block", {{"cubeAll", true}}},
      {"minecraft:brain_coral_block", {{"cubeAll", true}}},
      {"minecraft:torch", json::object()},
      {"minecraft:oak_planks", {{"cubeAll", false}, {"cubeish", nullptr}}},
  };
  resources.write("Core/Blocks/block_catalog.json", catalog.dump());
  const BlockCatalog store = storeFrom(resources);
  struct Case {
    const char* id;
    bool plain, special, transparent;
  };
  // Plain and special are not opposites. Glass and grass_block are neither, because a transparent
  // or tinted block is excluded from both, and ids without an entry are neither as well.
  const Case cases[] = {
      {"minecraft:stone", true, false, false},
      {"stone[foo=bar]", true, false, false},
      {"minecraft:glass", false, false, true},
      {"minecraft:grass_block", false, false, false},
      {"minecraft:oak_log", true, false, false},
      {"minecraft:oak_slab", false, true, false},
      {"minecraft:iron_ore", false, true, false},
      {"minecraft:deepslate_iron_ore", false, true, false},
      {"minecraft:raw_iron_block", true, false, false},
      {"minecraft:snow_block", false, true, false},
      {"minecraft:brain_coral_block", false, true, false},
      {"minecraft:torch", false, true, false},
      {"minecraft:oak_planks", false, true, false},
      {"minecraft:oak_door", false, false, true},  // not catalogued, transparent by name
      {"minecraft:oak_trapdoor[open=true]", false, false, true},
      {"minecraft:unknown", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(store.isPlainCube(c.id), c.plain);
    EXPECT_EQ(store.isSpecialBlock(c.id), c.special);
    EXPECT_EQ(store.isTransparent(c.id), c.transparent);
  }
  // The static test needs no catalog. With cubeAll as the only flag set, each result below depends
  // on the name alone.
  BlockCatalogEntry full;
  full.cubeAll = true;
  EXPECT_FALSE(BlockCatalog::isPlainCubeBlock("minecraft:crafting_table", full));
  EXPECT_FALSE(BlockCatalog::isPlainCubeBlock("minecraft:powder_snow", full));
  EXPECT_FALSE(BlockCatalog::isPlainCubeBlock("minecraft:red_candle", full));
  // The letters "ore" are not enough to exclude a name: orestone passes, while x_ore_y fails
  // although its "ore" part is not at the end.
  EXPECT_TRUE(BlockCatalog::isPlainCubeBlock("minecraft:orestone", full));
  EXPECT_FALSE(BlockCatalog::isPlainCubeBlock("minecraft:x_ore_y", full));
}

TEST(BlockCatalogTest, TagsAreTrimmedDeduplicatedAndQueried) {
  ScratchResources resources;
  // Inside the raw string, \n is a JSON escape, so the decoded tag name really ends in a line
  // break that trimming has to remove.
  resources.write("Core/Blocks/block_tags.json", R"({
    "tags": {
      " bauen\n": [" minecraft:stone", "minecraft:stone", "", "  "],
      "garten": ["minecraft:dirt", "minecraft:stone", "minecraft:moss_block"],
      "  ": ["minecraft:ignored"],
      "leer": []
    },
    "blockTags": {" minecraft:dirt ": [" extra ", ""], "": ["x"], "minecraft:moss_block": ["bauen"]}
  })");
  const BlockCatalog store = storeFrom(resources);
  // The four written members shrink to one: the two spellings of minecraft:stone are equal after
  // trimming, and the two blank ones are dropped.
  EXPECT_EQ(store.blockIDs("bauen"), std::vector<std::string>{"minecraft:stone"});
  // Stored names are trimmed but the name asked for is not, so the spelling used in the file finds
  // nothing.
  EXPECT_TRUE(store.blockIDs(" bauen\n").empty());
  EXPECT_TRUE(store.blockIDs("leer").empty());
  EXPECT_TRUE(store.tagToBlockIDs().contains("leer"));
  // bauen, garten and leer remain. The blank tag name is dropped together with its members, while
  // a tag with an empty list is kept.
  EXPECT_EQ(store.tagToBlockIDs().size(), 3u);
  EXPECT_EQ(store.tags("minecraft:dirt"), (std::vector<std::string>{"extra", "garten"}));
  // blockTags adds tags to a block, not the block to the tag's members.
  EXPECT_EQ(store.tags("minecraft:moss_block"), (std::vector<std::string>{"bauen", "garten"}));
  // Tag queries take the block id exactly, so the short form that entry() would accept finds
  // nothing here.
  EXPECT_TRUE(store.tags("dirt").empty());

  using Tags = std::vector<std::string>;
  // The list form does trim its tags. If only blank ones are left, the answer is empty, not every
  // block.
  EXPECT_TRUE(store.blockIDs(Tags{" ", ""}, false, {}).empty());
  EXPECT_EQ(store.blockIDs(Tags{"bauen", " garten "}, false, {}),
            (Tags{"minecraft:dirt", "minecraft:moss_block", "minecraft:stone"}));
  EXPECT_EQ(store.blockIDs(Tags{"bauen", "garten"}, true, {}), Tags{"minecraft:stone"});
  // An unknown tag is not skipped like a blank one: it has no members, so the intersection is
  // empty.
  EXPECT_TRUE(store.blockIDs(Tags{"bauen", "unknown"}, true, {}).empty());
  // Of garten's three members, stone goes because it is in bauen's list, and moss_block goes
  // because blockTags gives it that tag. Exclusion thus follows the tags of the block, not the
  // member list of the tag.
  EXPECT_EQ(store.blockIDs(Tags{"garten"}, false, Tags{"bauen"}), Tags{"minecraft:dirt"});
  // Excluded tags are compared as written, so " bauen" matches nothing and all three members stay.
  EXPECT_EQ(store.blockIDs(Tags{"garten"}, false, Tags{" bauen"}).size(), 3u);
}

TEST(BlockCatalogTest, ABrokenTagsFileLeavesBothMapsEmptyAndABrokenCatalogKeepsTheTags) {
  {
    ScratchResources resources;
    resources.write("Core/Blocks/block_catalog.json", R"({"minecraft:stone": {}})");
    // "tags" is required, so without it the file is rejected as a whole and its otherwise valid
    // blockTags are lost too.
    resources.write("Core/Blocks/block_tags.json", R"({"blockTags": {"minecraft:stone": ["a"]}})");
    const BlockCatalog store = storeFrom(resources);
    EXPECT_TRUE(store.tagToBlockIDs().empty());
    EXPECT_TRUE(store.blockIDToTags().empty());
    EXPECT_EQ(store.entries().size(), 1u);
  }
  ScratchResources resources;
  resources.write("Core/Blocks/block_catalog.json", "[]");
  resources.write("Core/Blocks/block_tags.json", R"({"tags": {"a": ["minecraft:stone"]}})");
  const BlockCatalog store = storeFrom(resources);
  EXPECT_TRUE(store.entries().empty());
  // Tag members are not checked against the catalog: the id is returned although no entry was
  // loaded.
  EXPECT_EQ(store.blockIDs("a").size(), 1u);
}

TEST(BlockCatalogTest, PalettesExistOnlyWhenEveryIDHasAColour) {
  ScratchResources resources;
  json catalog = json::object();
  for (std::string_view id : standardPaletteBlockIDs) catalog[std::string(id)] = colored(1, 2, 3);
  resources.write("Core/Blocks/block_catalog.json", catalog.dump());
  BlockCatalog store = storeFrom(resources);
  EXPECT_EQ(
      store.standardConversionPalette(),
      std::vector<std::string>(standardPaletteBlockIDs.begin(), standardPaletteBlockIDs.end()));
  // The standard ids alone do not cover the complete palette, and a palette with a gap is empty
  // rather than shortened.
  EXPECT_TRUE(store.completeConversionPalette().empty());

  for (std::string_view id : colorPaletteBlockIDs) catalog[std::string(id)] = colored(1, 2, 3);
  catalog["minecraft:warped_nylium"] = json::object();  // not in the complete palette
  // This has to follow the loop, which would otherwise give the id its colour back. red_wool
  // belongs to both palettes, so this one colourless entry empties both.
  catalog["minecraft:red_wool"] = json::object();
  resources.write("Core/Blocks/block_catalog.json", catalog.dump());
  store = storeFrom(resources);
  EXPECT_TRUE(store.standardConversionPalette().empty());
  EXPECT_TRUE(store.completeConversionPalette().empty());

  catalog["minecraft:red_wool"] = colored(200, 30, 30);
  resources.write("Core/Blocks/block_catalog.json", catalog.dump());
  store = storeFrom(resources);
  // Both palettes return although warped_nylium still has no colour, as only the ids a palette
  // lists matter to it.
  EXPECT_EQ(store.standardConversionPalette().size(), 55u);
  EXPECT_EQ(store.completeConversionPalette(), completePaletteBlockIDs());
}

TEST(BlockCatalogTest, CuratedSets) {
  {
    // With no resource files every set would be empty, and empty sets are left out of the result.
    ScratchResources resources;
    EXPECT_TRUE(storeFrom(resources).curatedSets("en").empty());
  }
  ScratchResources resources;
  resources.write("Core/Blocks/block_catalog.json",
                  json{{"minecraft:stone", cube(1, 1, 1)},
                       {"minecraft:andesite", cube(2, 2, 2)},
                       {"minecraft:glass", {{"cubeAll", true}, {"transparentOrCutout", true}}},
                       {"minecraft:oak_log", {{"cubeish", false}}},
                       {"minecraft:oak_planks", cube(3, 3, 3)},
                       {"minecraft:white_concrete", cube(4, 4, 4)}}
                      .dump());
  // Without a tags file every set but "basis" holds only its catalogued listed ids.
  const std::vector<BlockCatalog::CuratedBlockSet> untagged =
      storeFrom(resources).curatedSets("en");
  ASSERT_EQ(untagged.size(), 6u);
  EXPECT_EQ(untagged[0].key, "basis");
  EXPECT_EQ(untagged[0].title, "Basic blocks");
  // "basis" is built from the plain cubes in ascending order, so glass (transparent) and oak_log
  // (cubeish false) are missing.
  EXPECT_EQ(untagged[0].blockIDs,
            (std::vector<std::string>{"minecraft:andesite", "minecraft:oak_planks",
                                      "minecraft:stone", "minecraft:white_concrete"}));
  EXPECT_EQ(untagged[1].key, "haeuserbau");
  EXPECT_EQ(untagged[1].blockIDs, std::vector<std::string>{"minecraft:oak_planks"});
  // A listed log that is no plain cube still appears.
  EXPECT_EQ(untagged[2].blockIDs,
            (std::vector<std::string>{"minecraft:oak_log", "minecraft:oak_planks"}));
  EXPECT_EQ(untagged[3].key, "kunst");
  EXPECT_EQ(untagged[3].blockIDs, std::vector<std::string>{"minecraft:white_concrete"});

  // Only stone and oak_planks can enter a set through "hoelzern": glass is not a plain cube and
  // minecraft:nope is not in the catalog.
  resources.write("Core/Blocks/block_tags.json", R"({"tags": {
    "hoelzern": ["minecraft:stone", "minecraft:glass", "minecraft:oak_planks", "minecraft:nope"],
    "glb_farben": ["minecraft:white_concrete", "minecraft:andesite"]}})");
  const std::vector<BlockCatalog::CuratedBlockSet> sets = storeFrom(resources).curatedSets("de");
  // The result is dereferenced without a check against end(), so call this only with the key of a
  // set that is present, meaning one that is not empty.
  const auto find = [&sets](std::string_view key) {
    return *std::find_if(sets.begin(), sets.end(), [&](const auto& set) { return set.key == key; });
  };
  // The tag part (plain cubes, ascending) first, then the listed ids not yet in it.
  EXPECT_EQ(
      find("holzoptik").blockIDs,
      (std::vector<std::string>{"minecraft:oak_planks", "minecraft:stone", "minecraft:oak_log"}));
  EXPECT_EQ(find("holzoptik").title, "Holzoptik");
  // andesite comes in through "glb_farben" alone. white_concrete is both tagged and listed, yet
  // appears once.
  EXPECT_EQ(find("kunst").blockIDs,
            (std::vector<std::string>{"minecraft:andesite", "minecraft:white_concrete"}));
  // The same tag also feeds this set: stone was absent from it without the tags file. oak_log
  // stays out, as it is no plain cube and not among this set's listed ids.
  EXPECT_EQ(find("haeuserbau").blockIDs,
            (std::vector<std::string>{"minecraft:oak_planks", "minecraft:stone"}));
}

TEST(BlockCatalogTest, CopiesShareTheDataAndKeepTheHeads) {
  ScratchResources resources;
  resources.write("Core/Blocks/block_catalog.json",
                  json{{"minecraft:stone", cube(1, 1, 1)}}.dump());
  const BlockCatalog original = storeFrom(resources);
  EXPECT_EQ(original.playerHeads(), nullptr);
  BlockCatalog copy(original);
  // The addresses are compared, not the contents: both catalogs must refer to the very same map.
  EXPECT_EQ(&copy.entries(), &original.entries());
  EXPECT_EQ(copy.options(), original.options());
  // A moved-from catalog is a copy, still loaded.
  BlockCatalog moved(std::move(copy));
  EXPECT_EQ(&copy.entries(), &original.entries());
  EXPECT_EQ(&moved.entries(), &original.entries());
  // Declared before withHeads, so it is destroyed after it. The catalog holds a bare pointer, and
  // the store has to outlive every catalog that carries it.
  PlayerHeadTextureStore store(TestingSupport::testTaskRunner(), std::nullopt,
                               [](const std::string&) { return std::optional<std::string>(); });
  PlayerHeadTextureStore* const heads = &store;
  // withPlayerHeads returns a new catalog and leaves the original without heads, which the last
  // line checks.
  const BlockCatalog withHeads = original.withPlayerHeads(heads);
  EXPECT_EQ(withHeads.playerHeads(), heads);
  EXPECT_EQ(BlockCatalog(withHeads).playerHeads(), heads);
  EXPECT_EQ(&withHeads.entries(), &original.entries());
  EXPECT_EQ(original.playerHeads(), nullptr);
}

// One catalog answers several threads at once: every query is a read of the shared data.
TEST(BlockCatalogTest, ThreadsQueryOneCatalogAtOnce) {
  ScratchResources resources;
  resources.write("Core/Blocks/block_catalog.json",
                  json{{"minecraft:stone", cube(1, 1, 1)},
                       {"minecraft:oak_planks", cube(3, 3, 3)},
                       {"minecraft:oak_log", {{"cubeish", false}}}}
                      .dump());
  resources.write("Core/Blocks/block_tags.json",
                  R"({"tags": {"hoelzern": ["minecraft:oak_planks", "minecraft:oak_log"]}})");
  resources.write("block_names_de.json", R"({"minecraft:stone": "Stein"})");
  const BlockCatalog catalog = storeFrom(resources);
  // Flattens the answers of several kinds of query into one list of strings, so that a whole round
  // can be compared with a single ==.
  const auto answers = [&catalog] {
    std::vector<std::string> lines;
    for (const BlockCatalog::CuratedBlockSet& set : catalog.curatedSets("de")) {
      lines.push_back(set.key + ":" + std::to_string(set.blockIDs.size()));
    }
    for (const BlockOption& option : catalog.colorSortedOptions("de")) lines.push_back(option.name);
    for (const std::string& id : catalog.blockIDs({"hoelzern"}, false, {})) lines.push_back(id);
    for (const std::string& name : catalog.faceTextureCandidates("oak_log", VoxelFace::py)) {
      lines.push_back(name);
    }
    lines.push_back(catalog.isPlainCube("minecraft:stone") ? "cube" : "-");
    lines.push_back(catalog.averageColor("oak_planks") ? "colour" : "-");
    return lines;
  };
  // Computed before any thread starts, as the single-threaded reference.
  const std::vector<std::string> expected = answers();
  // Sized up front and not resized afterwards, so the reference each thread holds stays valid, and
  // each thread writes only to its own element.
  std::vector<std::vector<std::string>> seen(4);
  {
    // The inner block matters: std::jthread joins in its destructor, so all threads have finished
    // when the vector goes out of scope, before seen is read.
    std::vector<std::jthread> threads;
    for (std::vector<std::string>& result : seen) {
      threads.emplace_back([&answers, &result] {
        // Repeating the queries makes the threads overlap. Each round overwrites the one before,
        // so the comparison below sees the last.
        for (int round = 0; round < 50; ++round) result = answers();
      });
    }
  }
  for (const std::vector<std::string>& result : seen) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace Tessaria
