#include "catalog/block_picker_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "catalog/block_catalog.hpp"
#include "catalog/catalog_test_support.hpp"
#include "catalog/palette_lists.hpp"
#include "localization/text_case.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// A small catalog with one block of each kind the filters tell apart, and the option list the
// tests search: the catalog's blocks in a fixed order, a state form, and ids without an entry.
class BlockPickerRulesTest : public ::testing::Test {
 protected:
  static json entry(bool cube, bool transparent, bool tinted) {
    return {{"avgColor", {{"r", 100}, {"g", 100}, {"b", 100}, {"a", 255}}},
            {"cubeAll", cube},
            {"transparentOrCutout", transparent},
            {"tinted", tinted}};
  }

  BlockCatalog catalog() const {
    const json document = {
        {"minecraft:stone", entry(true, false, false)},
        {"minecraft:andesite", entry(true, false, false)},
        {"minecraft:light_blue_wool", entry(true, false, false)},
        {"minecraft:moss_block", entry(true, false, false)},
        {"minecraft:stone_brick_stairs", entry(false, false, false)},
        {"minecraft:iron_ore", entry(true, false, false)},
        // Not marked transparent: doors count as transparent by their name.
        {"minecraft:oak_door", entry(false, false, false)},
        {"minecraft:glass", entry(true, true, false)},
        {"minecraft:oak_leaves", entry(true, true, true)},
        {"minecraft:grass_block", entry(false, false, true)},
    };
    resources_.write("Core/Blocks/block_catalog.json", document.dump());
    return BlockCatalog::loadFromResources();
  }

  const std::vector<BlockOption> source_{
      {"minecraft:stone", "Stone"},
      {"minecraft:andesite", "Andesite"},
      {"minecraft:light_blue_wool", "Light Blue Wool"},
      {"minecraft:moss_block", "Moss Block"},
      {"minecraft:stone_brick_stairs", "Staircase"},
      {"minecraft:oak_door", "Oak Door"},
      {"minecraft:glass", "Glass"},
      {"minecraft:glass[waterlogged=true]", "Wet Pane"},
      {"minecraft:oak_leaves", "Oak Leaves"},
      {"minecraft:grass_block", "Grass Block"},
      {"minecraft:iron_ore", "Iron Ore"},
      {"minecraft:mystery", "Mystery"},
      {"example:twin__gap", "Twin Gap"},
      {"example:MixedCase", "Plain"},
  };
  ScratchResources resources_;
};

std::vector<std::string> ids(const std::vector<BlockOption>& options) {
  std::vector<std::string> result;
  for (const BlockOption& option : options) result.push_back(option.id);
  return result;
}

TEST_F(BlockPickerRulesTest, FiltersThinTheListAndNeverDropBlocksWithoutAnEntry) {
  const BlockCatalog store = catalog();
  const BlockPickerFilters allOn;
  const BlockPickerFilters allOff{false, false, false};
  const std::vector<std::string> withoutEntry = {"minecraft:mystery", "example:twin__gap",
                                                 "example:MixedCase"};
  struct Case {
    const char* name;
    BlockPickerFilters filters;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"all on: plain cubes and blocks without an entry",
       allOn,
       {"minecraft:stone", "minecraft:andesite", "minecraft:light_blue_wool",
        "minecraft:moss_block", "minecraft:mystery", "example:twin__gap", "example:MixedCase"}},
      {"all off: everything", allOff, ids(source_)},
      // The door is not marked transparent, so it is special; transparent and tinted blocks
      // have filters of their own.
      {"special only",
       {true, false, false},
       {"minecraft:stone", "minecraft:andesite", "minecraft:light_blue_wool",
        "minecraft:moss_block", "minecraft:glass", "minecraft:glass[waterlogged=true]",
        "minecraft:oak_leaves", "minecraft:grass_block", "minecraft:mystery",
        "example:twin__gap", "example:MixedCase"}},
      // The state form is judged by the entry of the id without its properties.
      {"transparent only",
       {false, true, false},
       {"minecraft:stone", "minecraft:andesite", "minecraft:light_blue_wool",
        "minecraft:moss_block", "minecraft:stone_brick_stairs", "minecraft:grass_block",
        "minecraft:iron_ore", "minecraft:mystery", "example:twin__gap", "example:MixedCase"}},
      {"tinted only",
       {false, false, true},
       {"minecraft:stone", "minecraft:andesite", "minecraft:light_blue_wool",
        "minecraft:moss_block", "minecraft:stone_brick_stairs", "minecraft:oak_door",
        "minecraft:glass", "minecraft:glass[waterlogged=true]", "minecraft:iron_ore",
        "minecraft:mystery", "example:twin__gap", "example:MixedCase"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(filteredOptions(source_, store, "", c.filters)), c.expected);
  }
}

TEST_F(BlockPickerRulesTest, SearchesNamesIgnoringCaseAndIdsThroughUnderscores) {
  const BlockCatalog store = catalog();
  struct Case {
    const char* search;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Blanks and line breaks alone are no search.
      {" \t\n\r\xC2\xA0",
       {"minecraft:stone", "minecraft:andesite", "minecraft:light_blue_wool",
        "minecraft:moss_block", "minecraft:mystery", "example:twin__gap", "example:MixedCase"}},
      {"  LIGHT Blue\n", {"minecraft:light_blue_wool"}},
      // Two words find the id that joins them by "_", though the name is another, and though
      // the special filter hides the block.
      {"brick stairs", {"minecraft:stone_brick_stairs"}},
      // Visible matches first, then the hidden ones in list order.
      {"ss",
       {"minecraft:moss_block", "minecraft:glass", "minecraft:glass[waterlogged=true]",
        "minecraft:grass_block"}},
      // Each inner blank is one underscore: two blanks find "twin__gap" through the id, while
      // the name "Twin Gap" holds only one blank.
      {"twin  gap", {"example:twin__gap"}},
      {"twin gap", {"example:twin__gap"}},
      {"win__g", {"example:twin__gap"}},
      // Ids are compared as stored and the query is lower-cased, so capitals in an id are never
      // found; the name still is.
      {"MixedCase", {}},
      {"PLAIN", {"example:MixedCase"}},
      {"waterlogged=", {"minecraft:glass[waterlogged=true]"}},
      {"minecraft:",
       {"minecraft:stone", "minecraft:andesite", "minecraft:light_blue_wool",
        "minecraft:moss_block", "minecraft:mystery", "minecraft:stone_brick_stairs",
        "minecraft:oak_door", "minecraft:glass", "minecraft:glass[waterlogged=true]",
        "minecraft:oak_leaves", "minecraft:grass_block", "minecraft:iron_ore"}},
      {"no such block", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(ids(filteredOptions(source_, store, c.search, {})), c.expected);
  }
}

TEST_F(BlockPickerRulesTest, AHiddenMatchShowsOnlyWhileSearchedFor) {
  const BlockCatalog store = catalog();
  const auto has = [&](std::string_view search) {
    const std::vector<std::string> found = ids(filteredOptions(source_, store, search, {}));
    return std::find(found.begin(), found.end(), "minecraft:grass_block") != found.end();
  };
  EXPECT_TRUE(has("grass"));
  EXPECT_FALSE(has(""));
  // A chosen id that is shown once already is not repeated after the visible matches.
  std::vector<BlockOption> twice = source_;
  twice.push_back({"minecraft:stone", "Stone Again"});
  EXPECT_EQ(ids(filteredOptions(twice, store, "stone", {})),
            (std::vector<std::string>{"minecraft:stone", "minecraft:stone",
                                      "minecraft:stone_brick_stairs"}));
}

TEST_F(BlockPickerRulesTest, TraitSubtitlesNameTheTraitsOrShowTheBareID) {
  const BlockCatalog store = catalog();
  struct Case {
    const char* id;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {"minecraft:stone", "stone", "stone"},
      {"minecraft:stone[facing=up]", "stone[facing=up]", "stone[facing=up]"},
      {"example:thing", "example:thing", "example:thing"},
      {"minecraft:oak_door", "transparent", "transparent"},
      {"minecraft:grass_block", "tinted", "getönt"},
      {"minecraft:oak_leaves", "transparent \u2022 tinted", "transparent \u2022 getönt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(blockTraitSubtitle(c.id, store, "en"), c.english);
    EXPECT_EQ(blockTraitSubtitle(c.id, store, "de"), c.german);
  }
}

TEST_F(BlockPickerRulesTest, CountLinesAndChipOrder) {
  EXPECT_EQ(selectedCountText(3, "en"), "Selected: 3");
  EXPECT_EQ(selectedCountText(0, "de"), "Ausgewählt: 0");
  // Grouped in the language's number format, and one block is one.
  EXPECT_EQ(optionCountText(1215, "en"), "1,215 blocks");
  EXPECT_EQ(optionCountText(1215, "de"), "1.215 Blöcke");
  EXPECT_EQ(optionCountText(7, "de"), "7 Blöcke");
  EXPECT_EQ(optionCountText(1, "en"), "1 block");
  EXPECT_EQ(optionCountText(1, "de"), "1 Block");
  EXPECT_EQ(optionCountText(0, "en"), "0 blocks");
  // By display name, not by id; an id without a name stands as itself. German names come from
  // the names table of the catalog given, English where it has none.
  resources_.write("block_names_de.json", R"({"minecraft:stone": "Stein"})");
  const BlockCatalog store = catalog();
  const std::set<std::string> chosen{"minecraft:stone", "minecraft:andesite", "minecraft:",
                                     "minecraft:beacon"};
  const auto names = [](const std::vector<BlockOption>& chips) {
    std::vector<std::string> result;
    for (const BlockOption& chip : chips) result.push_back(chip.name);
    return result;
  };
  EXPECT_EQ(names(chipOptions(store, chosen, "en")),
            (std::vector<std::string>{"Andesite", "Beacon", "minecraft:", "Stone"}));
  EXPECT_EQ(names(chipOptions(store, chosen, "de")),
            (std::vector<std::string>{"Andesite", "Beacon", "minecraft:", "Stein"}));
  EXPECT_TRUE(chipOptions(store, {}, "en").empty());
}

TEST(PalettePresets, SelectedOnlyOnSetEqualityAndNeverToggledOff) {
  const std::vector<std::string> standard(standardPaletteBlockIDs.begin(),
                                          standardPaletteBlockIDs.end());
  const PalettePreset standardPreset{"convert.standardPalette", standard};
  const PalettePreset more{"convert.moreColors", completePaletteBlockIDs()};
  const std::set<std::string> standardSet(standard.begin(), standard.end());

  EXPECT_EQ(standardPreset.title("en"), "Standard palette (55)");
  EXPECT_EQ(standardPreset.title("de"), "Standardpalette (55)");
  // The complete palette leaves warped nylium out of the colour palette's 372.
  EXPECT_EQ(more.title("en"), "More colors (371)");
  EXPECT_EQ(colorPaletteBlockSet().size(), 372u);

  std::set<std::string> oneMore = standardSet;
  oneMore.insert("minecraft:stone");
  EXPECT_TRUE(standardPreset.isSelected(standardSet));
  EXPECT_FALSE(standardPreset.isSelected(oneMore));
  EXPECT_FALSE(more.isSelected(oneMore));
  EXPECT_EQ(standardPreset.pressed(oneMore), standardSet);

  const std::set<std::string> once = more.pressed(oneMore);
  EXPECT_EQ(once.size(), 371u);
  EXPECT_TRUE(more.isSelected(once));
  EXPECT_EQ(more.pressed(once), once);

  // Order and repeats of the preset do not matter.
  const std::vector<std::string> repeated = {"minecraft:b", "minecraft:a", "minecraft:b"};
  const PalettePreset small{"convert.standardPalette", repeated};
  EXPECT_TRUE(small.isSelected({"minecraft:a", "minecraft:b"}));
  EXPECT_EQ(small.title("en"), "Standard palette (3)");

  const PalettePreset empty{"convert.standardPalette", {}};
  EXPECT_FALSE(empty.isSelected({}));
  EXPECT_EQ(empty.title("en"), "Standard palette (0)");
}

TEST(BlockSelectionEdits, ToggleAddAndObserve) {
  const std::set<std::string> chosen = {"minecraft:stone"};
  EXPECT_EQ(toggled(chosen, "minecraft:stone"), std::set<std::string>{});
  EXPECT_EQ(toggled(toggled(chosen, "minecraft:stone"), "minecraft:stone"), chosen);
  EXPECT_EQ(toggled(chosen, "minecraft:dirt").size(), 2u);
  const std::vector<std::string> set = {"minecraft:dirt", "minecraft:stone", "minecraft:dirt"};
  EXPECT_EQ(withBlocksAdded(chosen, set),
            (std::set<std::string>{"minecraft:dirt", "minecraft:stone"}));

  BlockSelection selection(chosen);
  int notified = 0;
  selection.changes().observe([&] { ++notified; });
  selection.replace(selection.ids());
  selection.replace({});
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(selection.ids().empty());
}

// The shipped catalog in German: German names are listed and searched, English ids still match.
TEST(ShippedPickerOptions, GermanNamesAreSearchedAndIdsStayEnglish) {
  const BlockCatalog& store = TestingSupport::testCatalog();
  ASSERT_GT(store.entries().size(), 1000u);
  const auto named = [](const std::vector<BlockOption>& options, std::string_view id) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const BlockOption& option) { return option.id == id; });
    return found == options.end() ? std::string() : found->name;
  };
  const std::vector<BlockOption> all = filteredOptions(store, "de", "", {});
  EXPECT_LT(all.size(), store.colorSortedOptions().size());
  EXPECT_EQ(named(all, "minecraft:stone_bricks"), "Steinziegel");
  const std::vector<BlockOption> stein = filteredOptions(store, "de", "STEINZIEGEL", {});
  EXPECT_EQ(named(stein, "minecraft:stone_bricks"), "Steinziegel");
  for (const BlockOption& option : stein) {
    EXPECT_NE(unicodeLowercased(option.name).find("steinziegel"), std::string::npos);
  }
  // The English words of an id find the block under its German name.
  const std::vector<BlockOption> byID = filteredOptions(store, "de", "light blue wool", {});
  EXPECT_EQ(named(byID, "minecraft:light_blue_wool"), "Hellblaue Wolle");
  EXPECT_EQ(named(filteredOptions(store, "en", "light blue wool", {}), "minecraft:light_blue_wool"),
            "Light Blue Wool");
  // Capital umlauts find the lower-case ones of the names.
  const std::vector<BlockOption> doors = filteredOptions(store, "de", "EICHENHOLZTÜR", {});
  EXPECT_EQ(named(doors, "minecraft:oak_door"), "Eichenholztür");
}

}  // namespace
}  // namespace Tessaria
