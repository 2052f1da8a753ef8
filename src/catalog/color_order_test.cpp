/*
 * Tests the colour keys, the hue bands and the final order of the options. Known colours go
 * through averageColorSortKey and are checked field by field, and colorFamily is probed directly
 * at and between its limits. The last two tests run colorSorted as a whole, once with mixed
 * entries and once with none.
 */
#include "catalog/color_order.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Tessaria {
namespace {

AverageColorSortKey keyOf(std::int64_t r, std::int64_t g, std::int64_t b) {
  return averageColorSortKey(BlockCatalogEntry::RGBA{r, g, b, 255});
}

TEST(ColorOrderTest, KeysOfTheEdgeColours) {
  struct Case {
    std::int64_t r, g, b;
    std::int64_t family, tone;
    double hue, lightnessRank, saturationRank;
  };
  // A NaN in the table marks a field that is not checked for that colour.
  const double nan = std::nan("");
  const Case cases[] = {
      {255, 255, 255, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 4, 0, 1, 0},
      {128, 128, 128, 0, 2, 0, nan, 0},
      {255, 0, 0, 1, 2, 0, 0.5, 0},
      {0, 0, 255, 6, 2, 2.0 / 3.0, 0.5, 0},
      {160, 80, 40, 2, 2, 1.0 / 18.0, nan, nan},
      // A hue of about 0.906, but dark and greyish: brown, not magenta.
      {115, 85, 102, 2, 2, nan, nan, nan},
      // Pale: lightness above 0.78, saturation below 0.34.
      {230, 220, 200, 0, 0, 0, nan, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    const AverageColorSortKey key = keyOf(c.r, c.g, c.b);
    EXPECT_TRUE(key.hasColor);
    EXPECT_EQ(key.family, c.family);
    EXPECT_EQ(key.tone, c.tone);
    if (!std::isnan(c.hue)) {
      EXPECT_NEAR(key.hue, c.hue, 1e-12);
    }
    if (!std::isnan(c.lightnessRank)) {
      EXPECT_NEAR(key.lightnessRank, c.lightnessRank, 1e-2);
    }
    if (!std::isnan(c.saturationRank)) {
      EXPECT_NEAR(key.saturationRank, c.saturationRank, 1e-12);
    }
  }
  // The table leaves this hue out because 0.906 is rounded and would fail its 1e-12 tolerance.
  EXPECT_NEAR(keyOf(115, 85, 102).hue, 0.906, 1e-3);
  const AverageColorSortKey none = averageColorSortKey(std::nullopt);
  EXPECT_FALSE(none.hasColor);
  EXPECT_EQ(none.family, 99);
  EXPECT_EQ(none.tone, 99);
  EXPECT_EQ(none.hue, 1.0);
}

TEST(ColorOrderTest, FamiliesFollowTheHueBands) {
  EXPECT_EQ(colorFamily(0.0, 1, 0.5), 1);
  EXPECT_EQ(colorFamily(0.96, 1, 0.5), 1);
  EXPECT_EQ(colorFamily(1.0, 1, 0.5), 1);
  // Lower limits belong to the band they open, so 0.035 is already family 2.
  EXPECT_EQ(colorFamily(0.035, 1, 0.5), 2);
  EXPECT_EQ(colorFamily(0.15, 1, 0.5), 3);
  EXPECT_EQ(colorFamily(0.3, 1, 0.5), 4);
  EXPECT_EQ(colorFamily(0.5, 1, 0.5), 5);
  EXPECT_EQ(colorFamily(0.6, 1, 0.5), 6);
  EXPECT_EQ(colorFamily(0.75, 1, 0.5), 7);
  EXPECT_EQ(colorFamily(0.9, 1, 0.5), 8);
  EXPECT_EQ(colorFamily(0.9, 0.29, 0.41), 2);
  // The saturation limit is strict: 0.3 stays in family 8, while 0.29 above moves to 2.
  EXPECT_EQ(colorFamily(0.9, 0.3, 0.41), 8);
}

// White and pale share family 0 and tone 0, so lightnessRank separates them (0 against about
// 0.16). The two reds have equal keys and are given in reverse, so their order comes from the
// names: "Red" is a prefix of "red second".
TEST(ColorOrderTest, SortsNeutralsThenFamiliesThenUncolouredByName) {
  BlockCatalogEntries entries;
  const auto add = [&](const std::string& id, std::optional<BlockCatalogEntry::RGBA> color) {
    BlockCatalogEntry entry;
    entry.avgColor = color;
    entries[id] = entry;
  };
  add("a:blue", BlockCatalogEntry::RGBA{0, 0, 255, 255});
  add("a:black", BlockCatalogEntry::RGBA{0, 0, 0, 255});
  add("a:red", BlockCatalogEntry::RGBA{255, 0, 0, 255});
  add("a:white", BlockCatalogEntry::RGBA{255, 255, 255, 255});
  add("a:pale", BlockCatalogEntry::RGBA{230, 220, 200, 255});
  add("a:red2", BlockCatalogEntry::RGBA{255, 0, 0, 255});
  add("a:none_b", std::nullopt);
  add("a:none_a", std::nullopt);
  // "a:unknown" has no entry and sorts among the colourless blocks. Their names Alpha, beta, Gamma
  // mix upper and lower case, so a case-sensitive comparison would put beta last.
  const std::vector<BlockOption> options{
      {"a:blue", "Blue"},       {"a:black", "Black"},   {"a:none_b", "beta"},
      {"a:red2", "red second"}, {"a:unknown", "Alpha"}, {"a:red", "Red"},
      {"a:white", "White"},     {"a:pale", "Pale"},     {"a:none_a", "Gamma"}};
  std::vector<std::string> ids;
  for (const BlockOption& option : colorSorted(options, entries)) ids.push_back(option.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a:white", "a:pale", "a:black", "a:red", "a:red2",
                                           "a:blue", "a:unknown", "a:none_b", "a:none_a"}));
}

// With no entries all three keys are equal, and the names differ only in case, so nothing but the
// input order is left to decide. A case-sensitive comparison would move "x:2" to the end.
TEST(ColorOrderTest, TheSortIsStableForEqualNames) {
  const BlockCatalogEntries entries;
  const std::vector<BlockOption> options{{"x:1", "Same"}, {"x:2", "same"}, {"x:3", "Same"}};
  EXPECT_EQ(colorSorted(options, entries), options);
}

}  // namespace
}  // namespace Tessaria
