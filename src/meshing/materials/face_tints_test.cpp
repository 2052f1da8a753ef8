/*
 * Checks the tint selection and the material predicates against literal block states, with colours
 * compared as text. Most colours go through faceTint with no catalog entry, so they are decided by
 * name, properties and face alone. Small hand-built entries cover what depends on the catalog:
 * eligibility by the tinted flag and the average colour of stained glass. No test needs a loaded
 * catalog or shares state with another.
 */
#include "meshing/materials/face_tints.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tessaria {
namespace {

using Materials::Tint;

// Folds the optional into one string, so a missing tint and a wrong channel both fail as a
// readable difference, such as "none" against "255,50,0,255".
std::string text(const std::optional<Tint>& tint) {
  if (!tint) return "none";
  return std::to_string(tint->r) + "," + std::to_string(tint->g) + "," + std::to_string(tint->b) +
         "," + std::to_string(tint->a);
}

// The table pins order as well as colours: "tall_grass" must hit the fern group before the grass
// words, and "cherry_leaves" must be dropped before the leaves match. Power 20, power "high" and
// age 9 cover clamping and unreadable numbers.
TEST(FaceTints, WireStemPlantAndWaterColours) {
  struct Case {
    std::string state;
    std::optional<VoxelFace> face;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"minecraft:redstone_wire[power=15,preview_tint=0]", std::nullopt, "255,50,0,255"},
      {"minecraft:redstone_wire[power=14,preview_tint=0]", std::nullopt, "244,27,0,255"},
      {"minecraft:redstone_wire[power=1,preview_tint=0]", std::nullopt, "112,0,0,255"},
      {"minecraft:redstone_wire[power=20,preview_tint=0]", std::nullopt, "255,50,0,255"},
      {"minecraft:redstone_wire[power=high,preview_tint=0]", std::nullopt, "76,0,0,255"},
      {"minecraft:redstone_wire[power=15]", std::nullopt, "none"},
      {"minecraft:pumpkin_stem[age=9]", std::nullopt, "224,199,28,255"},
      {"minecraft:melon_stem", std::nullopt, "0,255,0,255"},
      {"minecraft:attached_melon_stem", std::nullopt, "224,199,28,255"},
      {"minecraft:grass_block[snowy=false]", VoxelFace::py, "123,173,73,255"},
      {"minecraft:grass_block[snowy=false]", VoxelFace::px, "none"},
      {"minecraft:grass_block[snowy=true]", VoxelFace::py, "none"},
      {"minecraft:oak_leaves", VoxelFace::px, "106,166,73,255"},
      {"minecraft:spruce_leaves", VoxelFace::px, "97,153,97,255"},
      {"minecraft:cherry_leaves", VoxelFace::px, "none"},
      {"minecraft:short_grass", std::nullopt, "106,166,73,255"},
      {"minecraft:tall_grass[half=upper]", std::nullopt, "124,189,107,255"},
      {"minecraft:large_fern", std::nullopt, "124,189,107,255"},
      {"minecraft:vine", VoxelFace::nz, "106,166,73,255"},
      {"minecraft:pink_petals[preview_tint=1]", std::nullopt, "124,189,107,255"},
      {"minecraft:pink_petals", std::nullopt, "none"},
      {"minecraft:leaf_litter", std::nullopt, "92,60,50,255"},
      {"minecraft:water[level=0]", VoxelFace::py, "72,116,255,255"},
      {"minecraft:bubble_column", VoxelFace::nx, "72,116,255,255"},
      {"minecraft:poppy", std::nullopt, "none"},
      {"minecraft:short_dry_grass", std::nullopt, "none"},
      {"minecraft:stone", VoxelFace::py, "none"},
  };
  for (const Case& c : cases) {
    // The null entry leaves eligibility to the name, and the default switches have plants on and
    // stained glass off. The state is appended to a failure message to tell which row broke.
    EXPECT_EQ(text(Materials::faceTint(c.state, c.face, nullptr)), c.expected) << c.state;
  }
  // A tinted catalog entry makes a block eligible, but moss never takes a colour.
  BlockCatalogEntry tinted;
  // Both calls below share this entry, so the differing results come from the names alone.
  tinted.tinted = true;
  EXPECT_EQ(text(Materials::plantTint("minecraft:moss_carpet", VoxelFace::py, &tinted)), "none");
  EXPECT_EQ(text(Materials::plantTint("minecraft:mangrove_leaves", VoxelFace::py, &tinted)),
            "106,166,73,255");
  // Plants only with the biome switch on.
  EXPECT_EQ(text(Materials::faceTint("minecraft:oak_leaves", VoxelFace::py, nullptr,
                                     {.stainedGlassTint = false, .biomeTint = false})),
            "none");
}

// With alpha 128 the channels 100 and 50 become 25564 / 128 = 199 and 12814 / 128 = 100, both cut
// to whole numbers, and the resulting alpha is 255.
TEST(FaceTints, StainedGlassColourIsUnpremultiplied) {
  BlockCatalogEntry glass;
  glass.avgColor = BlockCatalogEntry::RGBA{100, 50, 0, 128};
  EXPECT_EQ(text(Materials::stainedGlassColor("minecraft:red_stained_glass", &glass)),
            "199,100,0,255");
  // The plain glass texture switches the divisor to 255, so the same average comes back unchanged.
  EXPECT_EQ(text(Materials::stainedGlassColor("minecraft:red_stained_glass[preview_texture=glass]",
                                              &glass)),
            "100,50,0,255");
  // "glass" lacks the "_stained_glass" ending, so having an average colour is not enough.
  EXPECT_EQ(text(Materials::stainedGlassColor("minecraft:glass", &glass)), "none");
  // The same entry through the full chain: stained glass is off by default and must be switched
  // on, while biomeTint keeps its default of true.
  EXPECT_EQ(text(Materials::faceTint("minecraft:red_stained_glass", VoxelFace::py, &glass,
                                     {.stainedGlassTint = true})),
            "199,100,0,255");
  EXPECT_EQ(Materials::unpremultiplyChannel(100, 128), 199);
  // The quotient is 510 here and is capped to fit a byte.
  EXPECT_EQ(Materials::unpremultiplyChannel(200, 100), 255);
  EXPECT_EQ(Materials::unpremultiplyChannel(0, 1), 0);
}

TEST(FaceTints, MaterialPredicates) {
  EXPECT_TRUE(Materials::needsHardAlphaMask("minecraft:cactus_flower"));
  EXPECT_TRUE(Materials::needsHardAlphaMask("minecraft:red_candle_cake[lit=true]"));
  EXPECT_FALSE(Materials::needsHardAlphaMask("minecraft:candle"));
  EXPECT_TRUE(Materials::isSpecialFaceTextureBlock("minecraft:sniffer_egg", VoxelFace::px));
  EXPECT_TRUE(Materials::isSpecialFaceTextureBlock("minecraft:ender_chest", VoxelFace::py));
  EXPECT_FALSE(Materials::isSpecialFaceTextureBlock("minecraft:ender_chest", VoxelFace::pz));
  // A missing face does not count as the top.
  EXPECT_FALSE(Materials::isSpecialFaceTextureBlock("minecraft:enchanting_table", std::nullopt));
  EXPECT_TRUE(Materials::isCakeBlock("candle_cake"));
  // The predicate takes a bare name, so a namespaced one must not match.
  EXPECT_FALSE(Materials::isCakeBlock("minecraft:cake"));
  // A name without a namespace is completed before comparing, another namespace passes by its
  // "_water" ending, and "waterlily" shows that merely containing "water" does not count.
  EXPECT_TRUE(Materials::isWaterOrBubbleColumn("water[level=3]"));
  EXPECT_TRUE(Materials::isWaterOrBubbleColumn("tessaria:river_water"));
  EXPECT_FALSE(Materials::isWaterOrBubbleColumn("minecraft:waterlily"));
}

}  // namespace
}  // namespace Tessaria
