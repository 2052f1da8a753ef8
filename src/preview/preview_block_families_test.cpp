/*
 * Checks the family flags, the two drawing decisions and the registry name sets with tables of
 * block names and states. Each row is parsed into properties, passed through previewFamilyTraits
 * and compared with the expected result; the last test queries the name sets directly and needs a
 * loaded Java state registry.
 */
#include "preview/preview_block_families.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

// Many rows come in pairs that differ in one property or one part of the name, so that a failure
// points at the condition that changed.
TEST(PreviewBlockFamilies, SortsBlocksByNameAndTexture) {
  struct Case {
    const char* shortName;
    // The leading "x" only gives the parser a block name to read past; the name under test is
    // shortName.
    const char* state;  // the properties, as a state of any block
    // A pointer to a member, so each row picks the one flag it checks. Other flags the block may
    // set are not looked at.
    bool PreviewFamilyTraits::*flag;
    bool expected;
  };
  using T = PreviewFamilyTraits;
  // The first entry spells out Case because the bare braces after it have no type from which the
  // list's element type could be deduced.
  for (const Case& c : {
           Case{"potted_poplar_sapling", "x[preview_texture=poplar_sapling]", &T::crossPlant, true},
           {"potted_poplar_sapling", "x[preview_texture=flower_pot]", &T::crossPlant, false},
           {"potted_golden_dandelion", "x[preview_texture=golden_dandelion]", &T::crossPlant, true},
           {"small_amethyst_bud", "x", &T::crossPlant, true},
           {"small_dripleaf", "x[preview_dripleaf_model=native]", &T::dripleaf, true},
           {"small_dripleaf", "x[preview_texture=small_dripleaf_top]", &T::dripleaf, false},
           {"small_dripleaf", "x[preview_texture=small_dripleaf_top]", &T::smallDripleafTexture,
            true},
           {"small_dripleaf", "x[preview_dripleaf_model=native,preview_texture=small_dripleaf_top]",
            &T::smallDripleafTexture, false},
           {"dead_tube_coral_wall_fan", "x[preview_texture=dead_tube_coral_fan]", &T::coral, true},
           {"dead_tube_coral_wall_fan", "x", &T::coral, false},
           {"tube_coral_block", "x[preview_texture=tube_coral_block]", &T::coral, false},
           {"exposed_copper_lantern", "x", &T::lantern, true},
           {"exposed_copper_chain", "x", &T::rodOrChain, true},
           {"cake", "x[preview_texture=cake_top]", &T::fixture, false},
           {"candle_cake", "x[preview_texture=cake_top]", &T::fixture, true},
           {"candle_cake", "x", &T::fixture, false},
           {"water_cauldron", "x", &T::cauldron, true},
           {"red_bed", "x[preview_texture=tessaria_bed_red]", &T::ownBed, true},
           {"straw_bed", "x[preview_texture=tessaria_bed_red]", &T::ownBed, false},
           {"poplar_door", "x[half=upper]", &T::poplarUpper, true},
           {"poplar_door", "x[half=lower]", &T::poplarUpper, false},
           {"soul_campfire", "x[preview_texture=soul_campfire_fire]", &T::campfireFlame, true},
           {"campfire", "x[preview_texture=soul_campfire_fire]", &T::campfireFlame, false},
       }) {
    const PreviewFamilyTraits traits =
        previewFamilyTraits(c.shortName, parseBlockStateProperties(c.state));
    // The name and state are printed on failure, since the loop would otherwise not show which row
    // was wrong.
    EXPECT_EQ(traits.*c.flag, c.expected) << c.shortName << " " << c.state;
  }
}

// Both decisions are checked from the same traits, which shows where they part: the cauldron is
// single-sided and loses its texture, while oak leaves are double-sided and keep theirs.
TEST(PreviewBlockFamilies, DecidesDoubleSidedFacesAndSimplifiedTextures) {
  struct Case {
    const char* name;
    const char* properties;
    // The render kind as a plain number, as the function takes it. Zero matters most: such a block
    // needs a cut-out texture to be double-sided, as the stone and glass rows show.
    int kind;
    bool cutout;
    bool doubleSided;
    bool keepsTexture;
  };
  // The two powder snow rows differ only in "preview_texture": without it the block is claimed and
  // single-sided, with it the cut-out makes the face double-sided. The oak door rows show that the
  // top texture is kept and the bottom one is not.
  for (const Case& c : {
           // A shaped block with its own look is drawn from both sides; plain cubes are not.
           Case{"minecraft:oak_fence", "", 60, false, true, false},
           {"minecraft:stone", "", 0, false, false, false},
           {"minecraft:glass", "", 0, true, true, false},
           // Families and named groups stay single-sided.
           {"minecraft:poppy", "", 4, true, false, true},
           {"minecraft:rail", "", 35, true, false, true},
           {"minecraft:redstone_wire", "", 21, true, false, true},
           {"minecraft:brick_stairs", "", 60, false, false, false},
           {"minecraft:powder_snow", "", 0, true, false, false},
           {"minecraft:powder_snow", "[preview_texture=powder_snow]", 0, true, true, false},
           {"minecraft:oak_leaves", "", 0, true, true, true},
           // Cauldrons are single-sided but simplified to a flat colour.
           {"minecraft:cauldron", "", 60, true, false, false},
           {"minecraft:oak_door", "[preview_texture=oak_door_top]", 50, true, true, true},
           {"minecraft:oak_door", "[preview_texture=oak_door_bottom]", 50, true, true, false},
           {"minecraft:oak_trapdoor", "", 60, true, true, true},
           {"minecraft:iron_trapdoor", "", 60, false, true, false},
           {"minecraft:white_banner", "[preview_banner=base]", 60, false, true, true},
           {"minecraft:chest", "[preview_chest_texture=normal]", 60, false, true, true},
       }) {
    const std::string name = c.name;
    // Cuts the ten characters of "minecraft:", so every row's name must begin with that namespace.
    const std::string shortName = name.substr(std::string("minecraft:").size());
    // The properties column holds its own brackets or is empty, so joining it to the name gives a
    // complete state such as "minecraft:chest[preview_chest_texture=normal]".
    const BlockStateProperties properties = parseBlockStateProperties(name + c.properties);
    const PreviewFamilyTraits traits = previewFamilyTraits(shortName, properties);
    EXPECT_EQ(isDoubleSidedPreviewFace(traits, shortName, properties, c.kind, c.cutout),
              c.doubleSided)
        << name << c.properties;
    EXPECT_EQ(keepsTextureWhenSimplified(traits, name, shortName, properties, c.cutout),
              c.keepsTexture)
        << name << c.properties;
  }
}

// The sets may already have been filled by the test above, so the registry has to be available
// before either one runs.
TEST(PreviewBlockFamilies, ReadsNameSetsFromTheStateRegistry) {
  EXPECT_TRUE(isCopperGrateBlockName("minecraft:waxed_exposed_copper_grate"));
  EXPECT_FALSE(isCopperGrateBlockName("minecraft:copper_block"));
  EXPECT_TRUE(isStandingSignBlockName("minecraft:oak_sign"));
  EXPECT_FALSE(isStandingSignBlockName("minecraft:oak_wall_sign"));
  // A wall hanging sign belongs to the hanging set, although the standing set leaves wall signs
  // out.
  EXPECT_TRUE(isHangingSignBlockName("minecraft:oak_wall_hanging_sign"));
  EXPECT_FALSE(isHangingSignBlockName("minecraft:oak_sign"));
  EXPECT_FALSE(isCopperGolemStatueBlockName("minecraft:oak_sign"));
}

}  // namespace
}  // namespace Tessaria
