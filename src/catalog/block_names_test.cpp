/*
 * Checks the name, tint and repeat-removal functions with small tables of cases, and the built-in
 * palette lists by their sizes, order and overlap. The name tests print the id of a failing row,
 * so one run shows each broken case.
 */
#include "catalog/block_names.hpp"

#include <gtest/gtest.h>

#include "catalog/palette_lists.hpp"

namespace Tessaria {
namespace {

TEST(BlockNamesTest, EnglishNamesAreFormedFromTheID) {
  struct Case {
    const char* id;
    std::optional<std::string> name;
  };
  // Only "_" and a blank start a word, so "red" after the colon stays lower case, and "iPod" keeps
  // its inner capital. A doubled prefix leaves nothing and so gives no name.
  const Case cases[] = {
      {"minecraft:light_blue_wool", "Light Blue Wool"},
      {"minecraft:__a__b", "A B"},
      {"minecraft:", std::nullopt},
      {"", std::nullopt},
      {"minecraft:minecraft:", std::nullopt},
      {"example:red_stone", "Example:red Stone"},
      {"oak_log_", "Oak Log"},
      {"minecraft:tnt", "Tnt"},
      {"minecraft:iPod_touch", "IPod Touch"},
  };
  for (const Case& c : cases) EXPECT_EQ(englishBlockName(c.id), c.name) << c.id;
}

TEST(BlockNamesTest, DisplayNamesUseTheCanonicalIDAndTheLanguage) {
  const GermanBlockNames german{{"minecraft:stone", "Stein"}};
  struct Case {
    const char* id;
    const char* language;
    std::optional<std::string> name;
  };
  // The properties in brackets must be gone before the table is searched, else
  // "minecraft:stone[x=y]" would miss "Stein". "[a=b]" has no name left in either language.
  const Case cases[] = {
      {"minecraft:dark_oak_log[axis=y]", "en", "Dark Oak Log"},
      {"stone", "de", "Stein"},
      {"minecraft:stone[x=y]", "de", "Stein"},
      {"minecraft:stone", "en", "Stone"},
      {"minecraft:granite", "de", "Granite"},  // no German entry: English
      {"[a=b]", "de", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blockDisplayName(c.id, c.language, german), c.name) << c.id << " " << c.language;
  }
}

TEST(BlockNamesTest, WoodTintsMatchTheTypeExactly) {
  const auto spruce = woodTintMultipliers("spruce");
  // Stops the test here when there is no value, since the next line dereferences it.
  ASSERT_TRUE(spruce);
  EXPECT_FLOAT_EQ((*spruce)[0], 0.514156f);
  EXPECT_FLOAT_EQ((*woodTintMultipliers("pale_oak"))[2], 2.223670f);
  // A capital letter or a namespace is enough to miss: callers must pass the bare lower-case wood
  // type.
  for (const char* none : {"oak", "Spruce", "minecraft:spruce", "bamboo", ""}) {
    EXPECT_FALSE(woodTintMultipliers(none)) << none;
  }
}

TEST(BlockNamesTest, OrderedUniqueKeepsTheFirstOccurrence) {
  EXPECT_EQ(orderedUnique({"b", "a", "b", "c", "a"}), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(PaletteListsTest, TheListsHoldTheirIDsInByteOrder) {
  EXPECT_EQ(standardPaletteBlockIDs.size(), 55u);
  EXPECT_EQ(colorPaletteBlockIDs.size(), 372u);
  EXPECT_TRUE(std::is_sorted(standardPaletteBlockIDs.begin(), standardPaletteBlockIDs.end()));
  EXPECT_TRUE(std::is_sorted(colorPaletteBlockIDs.begin(), colorPaletteBlockIDs.end()));
  // Gives the position of an id in the colour list, or the list's size when the id is absent.
  const auto at = [](std::string_view id) {
    return std::find(colorPaletteBlockIDs.begin(), colorPaletteBlockIDs.end(), id) -
           colorPaletteBlockIDs.begin();
  };
  // In byte order "_" (0x5F) comes before "s" (0x73), so "black_wool" precedes "blackstone". An
  // order that skips punctuation would swap them.
  EXPECT_LT(at("minecraft:black_wool"), at("minecraft:blackstone"));
  const std::vector<std::string>& complete = completePaletteBlockIDs();
  // One fewer than the colour list's 372, the one left out being warped nylium, which the set
  // below still contains.
  EXPECT_EQ(complete.size(), 371u);
  EXPECT_EQ(std::find(complete.begin(), complete.end(), "minecraft:warped_nylium"), complete.end());
  EXPECT_EQ(colorPaletteBlockSet().size(), 372u);
  EXPECT_TRUE(colorPaletteBlockSet().contains("minecraft:warped_nylium"));
  // The standard list must stay a subset of the colour set, so an id added to the first has to be
  // in the second too.
  for (std::string_view id : standardPaletteBlockIDs) {
    EXPECT_TRUE(colorPaletteBlockSet().contains(id)) << id;
  }
}

}  // namespace
}  // namespace Tessaria
