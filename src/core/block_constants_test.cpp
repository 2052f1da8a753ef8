/*
 * Compares each preset with literal block texts, role by role, so that neither a swapped role nor
 * a changed constant goes unnoticed.
 */
#include "core/block_constants.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace Tessaria {
namespace {

TEST(MaterialPalette, ThePresetsHoldTheGeneratorsMaterials) {
  struct Case {
    // A reference suffices because the presets are statics that outlive the cases.
    const MaterialPalette& palette;
    std::array<std::string_view, 5> raw;  // wall, trim, floor, roof, glass
  };
  const Case cases[] = {
      {MaterialPalette::standard(),
       {"minecraft:stone_bricks", "minecraft:polished_andesite", "minecraft:oak_planks",
        "minecraft:dark_oak_planks", "minecraft:glass"}},
      {MaterialPalette::modernBright(),
       {"minecraft:smooth_quartz", "minecraft:stone", "minecraft:birch_planks",
        "minecraft:smooth_stone", "minecraft:glass"}},
      {MaterialPalette::industrialDark(),
       {"minecraft:deepslate_bricks", "minecraft:iron_block", "minecraft:stone",
        "minecraft:deepslate_tiles", "minecraft:tinted_glass"}},
  };
  for (const Case& c : cases) {
    const MaterialPalette& p = c.palette;
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::array<std::string_view, 5>{p.wall.raw(), p.trim.raw(), p.floor.raw(),
                                               p.roof.raw(), p.glass.raw()}),
              c.raw);
  }
  EXPECT_NE(MaterialPalette::standard(), MaterialPalette::modernBright());
  // Ties a preset's field back to the accessor it was copied from.
  EXPECT_EQ(MaterialPalette::industrialDark().trim, ironBlockID());
}

}  // namespace
}  // namespace Tessaria
