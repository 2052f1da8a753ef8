/*
 * Checks the colour of a material key against a table of keys and expected CSS texts: keyword
 * matches, the hue used when no keyword fits, and input that is empty or not valid UTF-8.
 */
#include "meshing/materials/swatch_colors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tessaria {
namespace {

TEST(SwatchColors, KeywordsInOrderThenAStableHue) {
  // stone_bricks is grey because stone is tested before brick, and waterlogged=false still matches
  // water, as the search looks for plain substrings. An empty text leaves the hash at 0; a lone
  // bar has code 124 and so hue 124.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"minecraft:redstone_block", "#b8324a"},
      {"minecraft:stone_bricks", "#8b929a"},
      {"minecraft:polished_deepslate", "#59616a"},
      {"minecraft:oak_stairs[waterlogged=false]|px", "#3b82f6"},
      {"|minecraft:gold_block", "#f5c542"},
      {"MINECRAFT:GLASS", "#9dd8ff"},
      {"minecraft:purpur_block|glass", "hsl(" + std::to_string([] {
                                         // h × 31 + c over "minecraft:purpur_block", wrapping in 64
                                         // bits.
                                         std::uint64_t h = 0;
                                         // The part after the bar is neither hashed nor searched
                                         // for glass, since this key has a state.
                                         for (const char c : std::string("minecraft:purpur_block"))
                                           h = h * 31 + static_cast<std::uint64_t>(c);
                                         return std::llabs(static_cast<std::int64_t>(h) % 360);
                                       }()) +
                                           " 38% 58%)"},
      {"", "hsl(0 38% 58%)"},
      {"|", "hsl(" + std::to_string(static_cast<int>('|') % 360) + " 38% 58%)"},
  };
  for (const auto& [key, colour] : cases)
    EXPECT_EQ(Materials::materialSwatchColor(key), colour) << key;
  // Stable, and different texts usually differ.
  EXPECT_EQ(Materials::materialSwatchColor("minecraft:purpur_block"),
            Materials::materialSwatchColor("minecraft:purpur_block"));
  // Bytes that are no UTF-8 still give a colour.
  EXPECT_EQ(Materials::materialSwatchColor("\xff\xfe").substr(0, 4), "hsl(");
}

}  // namespace
}  // namespace Tessaria
