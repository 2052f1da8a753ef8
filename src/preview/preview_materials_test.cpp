/*
 * Checks how configurePreviewMaterial turns a block state key into a finished material: texture,
 * wrap modes, blending, depth writes, shading, emission and tint. The fixture owns a texture cache
 * over the test catalog and configures a fresh material per call, so several tests are tables of
 * keys with the fields expected for them, followed by single checks that need their own setup. The
 * helpers solidWireLook and seaPickleEmissionIntensity are also called directly. Whole materials
 * built from different keys have their names blanked before they are compared, because the fixture
 * writes the key into the name.
 */
#include "preview/preview_materials.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "catalog/block_texture_cache.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// Google Test builds a new fixture for each test, so the texture cache starts anew every time.
// Within one test the materials draw on the same cache, which is what lets two of them be compared
// by their textures.
class PreviewMaterials : public ::testing::Test {
 protected:
  // The material as the geometry builder hands it over, configured for the key.
  RenderMaterial configured(const std::string& key, int face = 6, bool simplified = false,
                            bool worldPreview = false) {
    RenderMaterial material;
    material.name = key;
    PreviewMaterialOptions options;
    options.catalog = &catalog_;
    options.simplified = simplified;
    options.worldPreview = worldPreview;
    // Face 6 stands for a key without a face part, the value resolvePreviewMaterialKey also gives
    // in that case. The tests below pass 2 for a block's top.
    configurePreviewMaterial(material, key, face, options);
    return material;
  }

  // The options hold a plain pointer to this cache, so it has to outlive the call that configures
  // the material.
  BlockTextureCache catalog_{TestingSupport::testCatalog()};
};

TEST_F(PreviewMaterials, RedirectsBubbleColumnsAndCauldronFluids) {
  struct Case {
    const char* key;
    const char* drawnAs;
  };
  // The pairs must give equal materials, so whatever belongs to the source block alone may not
  // show: drag has no influence on a bubble column and level=3 none on a cauldron's water. A
  // bubble column with preview_waterlogged=true has to look like water carrying the same property.
  for (const Case& c : {
           Case{"minecraft:bubble_column[drag=true]", "minecraft:water[level=0]"},
           {"minecraft:bubble_column[drag=false,preview_waterlogged=true]",
            "minecraft:water[level=0,preview_waterlogged=true]"},
           {"minecraft:lava_cauldron[preview_texture=lava_still]",
            "minecraft:lava[preview_texture=lava_still]"},
           {"minecraft:water_cauldron[level=3,preview_texture=water_still]",
            "minecraft:water[preview_texture=water_still]"},
       }) {
    RenderMaterial redirected = configured(c.key);
    RenderMaterial direct = configured(c.drawnAs);
    // The two names hold different keys and would make the materials unequal by themselves. With
    // both blank, the comparison covers the remaining fields.
    redirected.name = direct.name = "";
    EXPECT_EQ(redirected, direct) << c.key;
  }
  // The cauldron's own faces stay the cauldron's.
  RenderMaterial wall = configured("minecraft:lava_cauldron[preview_texture=cauldron_side]");
  // The wall shares its block name with the redirected lava above and differs in preview_texture,
  // so this fails if the redirect goes by the block name alone.
  RenderMaterial lava = configured("minecraft:lava[preview_texture=lava_still]");
  EXPECT_NE(wall.diffuseTexture, lava.diffuseTexture);
}

TEST_F(PreviewMaterials, LeavesAMaterialAloneWithoutACatalog) {
  RenderMaterial material;
  material.name = "minecraft:stone";
  // Configured stone comes out one-sided, as the blending test below expects. A true that survives
  // the call therefore shows that the material was not touched, which a default value could not
  // show.
  material.doubleSided = true;
  const RenderMaterial before = material;
  configurePreviewMaterial(material, "minecraft:stone", 2, PreviewMaterialOptions{});
  EXPECT_EQ(material, before);
}

// Whole cubes repeat their texture across a merged face (the meshers merge faces several blocks
// wide), states that their properties make cubes among them; a slab's half block does not.
TEST_F(PreviewMaterials, WholeCubesRepeatTheirTexture) {
  struct Case {
    const char* key;
    RenderWrapMode wrap;
  };
  // The property decides, not the block: the same stone brick slab repeats as type=double and
  // clamps as type=bottom, and snow repeats at layers=8, a full cube, but clamps at layers=2, a
  // quarter of one.
  for (const Case& c : {
           Case{"minecraft:stone", RenderWrapMode::repeat},
           {"minecraft:stone_brick_slab[type=double,waterlogged=false]", RenderWrapMode::repeat},
           {"minecraft:cut_copper_slab[type=double,waterlogged=false]", RenderWrapMode::repeat},
           {"minecraft:smooth_stone_slab[type=double,waterlogged=false]", RenderWrapMode::repeat},
           {"minecraft:snow[layers=8]", RenderWrapMode::repeat},
           {"minecraft:stone_brick_slab[type=bottom,waterlogged=false]", RenderWrapMode::clamp},
           {"minecraft:snow[layers=2]", RenderWrapMode::clamp},
       }) {
    // Two faces are tried, since a double slab may take its side and its top from different
    // textures and both have to repeat.
    for (const int face : {0, 2}) {
      const RenderMaterial material = configured(c.key, face);
      EXPECT_EQ(material.wrapS, c.wrap) << c.key << " " << face;
      EXPECT_EQ(material.wrapT, c.wrap) << c.key << " " << face;
    }
  }
}

TEST_F(PreviewMaterials, SetsBlendingAndDepthOfLayeredBlocks) {
  struct Case {
    const char* key;
    RenderBlendMode blend;
    bool writesDepth;
    bool doubleSided;
  };
  // A surface that blends without writing depth does not hide what is drawn behind it later. That
  // is expected of water, slime and the outer layers of honey and beacon, while honey's inner
  // layer blends and still writes depth. A beacon without preview_layer counts as its solid part.
  for (const Case& c : {
           Case{"minecraft:water[level=0,preview_waterlogged=true]", RenderBlendMode::alpha, false,
                false},
           {"minecraft:honey_block[preview_layer=inner]", RenderBlendMode::alpha, true, false},
           {"minecraft:honey_block[preview_layer=outer]", RenderBlendMode::alpha, false, false},
           {"minecraft:slime_block", RenderBlendMode::alpha, false, false},
           {"minecraft:beacon", RenderBlendMode::replace, true, false},
           {"minecraft:beacon[preview_layer=outer]", RenderBlendMode::alpha, false, false},
           {"minecraft:stone", RenderBlendMode::replace, true, false},
           {"minecraft:oak_leaves", RenderBlendMode::alpha, true, true},
           // The bamboo's leaves are cut out of their texture, its stalk is solid.
           {"minecraft:bamboo[age=1,leaves=large,stage=0,preview_texture=bamboo_large_leaves]",
            RenderBlendMode::alpha, true, false},
           {"minecraft:bamboo[leaves=small,preview_texture=bamboo_small_leaves]",
            RenderBlendMode::alpha, true, false},
           {"minecraft:bamboo[age=1,leaves=large,stage=0,preview_texture=bamboo_stalk]",
            RenderBlendMode::replace, true, false},
           // Crossed sheets bring their own backs: one-sided, whether claimed by a family or not.
           {"minecraft:short_grass", RenderBlendMode::alpha, true, false},
           {"minecraft:cobweb", RenderBlendMode::alpha, true, false},
           {"minecraft:poppy", RenderBlendMode::alpha, true, false},
       }) {
    const RenderMaterial material = configured(c.key, 2);
    EXPECT_EQ(material.blend, c.blend) << c.key;
    EXPECT_EQ(material.writesDepth, c.writesDepth) << c.key;
    EXPECT_EQ(material.doubleSided, c.doubleSided) << c.key;
  }
  // Clear-or-opaque leaves are cut out; glass, partly clear, is blended after the opaque scene.
  EXPECT_EQ(configured("minecraft:oak_leaves", 2).effect, RenderShaderEffect::alphaCutout);
  EXPECT_TRUE(configured("minecraft:white_stained_glass", 2).translucent);
}

TEST_F(PreviewMaterials, GivesSolidWiresAndGlowingBlocksTheirColours) {
  struct Case {
    const char* key;
    RenderColor color;
    float emission;  // intensity; 0 for none
  };
  // Power is held to 0 through 15 before it picks a colour: -3 looks like 0, 22 looks like 15, and
  // text that is no number, such as x, looks like 0. Tripwire ignores power, so its power=15 gives
  // neither the red nor the glow.
  for (const Case& c : {
           Case{"minecraft:redstone_wire[power=15,preview=solid_wire]",
                {0.92f, 0.145f, 0.015f, 1},
                0.5f},
           {"minecraft:redstone_wire[power=0,preview=solid_wire]", {0.44f, 0.025f, 0.015f, 1}, 0},
           {"minecraft:redstone_wire[power=-3,preview=solid_wire]", {0.44f, 0.025f, 0.015f, 1}, 0},
           {"minecraft:redstone_wire[power=22,preview=solid_wire]",
            {0.92f, 0.145f, 0.015f, 1},
            0.5f},
           {"minecraft:redstone_wire[power=x,preview=solid_wire]", {0.44f, 0.025f, 0.015f, 1}, 0},
           {"minecraft:tripwire[preview=solid_wire,preview_wire_kind=tripwire,power=15]",
            {0.62f, 0.64f, 0.66f, 1},
            0},
       }) {
    const SolidWireLook look = solidWireLook(c.key);
    EXPECT_NEAR(look.color.r, c.color.r, 1e-5) << c.key;
    EXPECT_NEAR(look.color.g, c.color.g, 1e-5) << c.key;
    EXPECT_NEAR(look.color.b, c.color.b, 1e-5) << c.key;
    // Emission is the wire's own colour times the intensity, so full power gives a red of 0.92 *
    // 0.5 = 0.46 and an intensity of 0 gives none.
    EXPECT_NEAR(look.emission.r, c.color.r * c.emission, 1e-5) << c.key;
    // A wire is drawn in its flat colour, so the material must have no texture even though the
    // catalog is at hand.
    const RenderMaterial material = configured(c.key);
    EXPECT_FALSE(material.diffuseTexture) << c.key;
    EXPECT_TRUE(material.doubleSided) << c.key;
    EXPECT_EQ(material.blend, RenderBlendMode::replace) << c.key;
  }
  struct Pickle {
    const char* key;
    std::optional<float> intensity;
  };
  // The count is limited as well: 9 pickles glow like 4, and an unreadable count glows like 1.
  // Only an explicit waterlogged=false puts the light out; a key that leaves the property away
  // still glows.
  for (const Pickle& c : {Pickle{"minecraft:sea_pickle[pickles=4,waterlogged=true]", 0.5f},
                          {"minecraft:sea_pickle[pickles=9]", 0.5f},
                          {"minecraft:sea_pickle[pickles=1]", 0.26f},
                          {"minecraft:sea_pickle[pickles=many]", 0.26f},
                          {"minecraft:sea_pickle[pickles=4,waterlogged=false]", std::nullopt}}) {
    const std::optional<float> intensity = seaPickleEmissionIntensity(c.key);
    // This has to be an ASSERT: it ends the test on a mismatch, so the expected value read below
    // is known to exist whenever the actual one does.
    ASSERT_EQ(intensity.has_value(), c.intensity.has_value()) << c.key;
    if (intensity) {
      EXPECT_NEAR(*intensity, *c.intensity, 1e-6) << c.key;
    }
  }
  // The green channel of the glow is 0.42 scaled by an intensity of 0.45, which makes 0.189.
  EXPECT_NEAR(configured("minecraft:glow_lichen").emission.g, 0.42f * 0.45f, 1e-6);
  EXPECT_EQ(configured("minecraft:stone", 2).emission, (RenderColor{0, 0, 0, 0}));
}

TEST_F(PreviewMaterials, GivesSpecialBlocksTheirShadingAndPortalsTheStarfield) {
  EXPECT_EQ(configured("tessaria:frame_sprite[glow=true]").lighting, RenderLightingModel::constant);
  EXPECT_EQ(configured("tessaria:frame_sprite").lighting, RenderLightingModel::lambert);
  EXPECT_FALSE(configured("tessaria:frame_sprite").writesDepth);
  // A framed item's own picture: the item texture, a plant's block texture, the sheet otherwise.
  const auto sheet = configured("tessaria:frame_sprite").diffuseTexture;
  const auto apple = configured("tessaria:frame_sprite[item=apple]").diffuseTexture;
  const auto poppy = configured("tessaria:frame_sprite[glow=true,block=poppy]").diffuseTexture;
  // The sizes of two of these textures are read below, so a missing one must end the test here.
  ASSERT_TRUE(sheet && apple && poppy);
  EXPECT_NE(apple, sheet);
  EXPECT_EQ(apple->width, apple->height);
  EXPECT_EQ(poppy->width, 16);
  // An item without a picture falls back to the same sheet that a sprite without any item uses.
  EXPECT_EQ(configured("tessaria:frame_sprite[item=made_up]").diffuseTexture, sheet);
  RenderMaterial portal = configured("minecraft:end_portal");
  RenderMaterial gateway = configured("minecraft:end_gateway");
  EXPECT_EQ(portal.effect, RenderShaderEffect::endPortal);
  EXPECT_FALSE(portal.diffuseTexture);
  portal.name = gateway.name = "";
  // Portal and gateway share one look, so apart from their names nothing may differ.
  EXPECT_EQ(portal, gateway);
  // The flower comes in two layers told apart by preview_texture. The emissive one is unlit and
  // takes the normalPush effect, while the plain one is cut out like other plants.
  const RenderMaterial blossom =
      configured("minecraft:open_eyeblossom[preview_texture=open_eyeblossom_emissive]");
  EXPECT_EQ(blossom.lighting, RenderLightingModel::constant);
  EXPECT_EQ(blossom.effect, RenderShaderEffect::normalPush);
  EXPECT_EQ(configured("minecraft:open_eyeblossom[preview_texture=open_eyeblossom]").effect,
            RenderShaderEffect::alphaCutout);
  EXPECT_EQ(configured("minecraft:fire[age=0]").lighting, RenderLightingModel::constant);
}

TEST_F(PreviewMaterials, ChoosesTextureWrapAndFlatColours) {
  // A plain cube repeats its texture; a shaped block clamps it.
  const RenderMaterial stone = configured("minecraft:stone", 2);
  ASSERT_TRUE(stone.diffuseTexture);
  EXPECT_EQ(stone.wrapS, RenderWrapMode::repeat);
  EXPECT_EQ(configured("minecraft:oak_stairs[facing=north]", 2).wrapS, RenderWrapMode::clamp);
  // Simplified: plain blocks become their average colour, leaves keep their texture.
  const RenderMaterial flat = configured("minecraft:stone", 2, true);
  EXPECT_FALSE(flat.diffuseTexture);
  // White is what a block without an image gets, as checked further down, so a colour other than
  // white shows that an average was really taken from the texture.
  EXPECT_NE(flat.diffuse, (RenderColor{1, 1, 1, 1}));
  EXPECT_EQ(flat.wrapS, RenderWrapMode::clamp);
  EXPECT_TRUE(configured("minecraft:oak_leaves", 2, true).diffuseTexture);
  // A block the catalog has no image for is white.
  const RenderMaterial unknown = configured("tessaria:no_such_block", 2);
  EXPECT_FALSE(unknown.diffuseTexture);
  EXPECT_EQ(unknown.diffuse, (RenderColor{1, 1, 1, 1}));
  // Textures are flipped upright unless the block keeps its orientation.
  EXPECT_EQ(stone.contentsTransform[13], 1);
  // The identity matrix has 0 at element 13, where the flipped stone has 1, so a door's texture is
  // left as it is.
  EXPECT_EQ(configured("minecraft:oak_door[preview_texture=oak_door_top]").contentsTransform,
            identityMatrix4f);
}

TEST_F(PreviewMaterials, TintsGrassLeavesAndWater) {
  // The mean colour of a material's texture.
  const auto mean = [](const RenderMaterial& material) {
    std::array<double, 3> sum{};
    double weight = 0;
    const Image& image = *material.diffuseTexture;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      for (int c = 0; c < 3; ++c) sum[c] += image.pixels[i + c];
      // Alpha is the weight, so clear pixels do not darken the mean: an opaque pixel with green
      // 100 beside a clear one with 0 gives 100 / 1 = 100, not 50. The texture needs at least one
      // pixel that is not fully clear, or the weight stays 0.
      weight += image.pixels[i + 3] / 255.0;
    }
    return std::array<double, 3>{sum[0] / weight, sum[1] / weight, sum[2] / weight};
  };
  struct Case {
    const char* key;
    int face;
    int strongest;  // 0 red, 1 green, 2 blue
  };
  // Grass and leaves must lean to green and water to blue.
  for (const Case& c : {Case{"minecraft:grass_block[snowy=false]", 2, 1},
                        {"minecraft:oak_leaves", 2, 1},
                        {"minecraft:short_grass", 6, 1},
                        {"minecraft:water[level=0]", 2, 2}}) {
    const RenderMaterial material = configured(c.key, c.face);
    ASSERT_TRUE(material.diffuseTexture) << c.key;
    const auto m = mean(material);
    for (int other = 0; other < 3; ++other) {
      if (other == c.strongest) continue;
      // The margin of 10 out of 255 rules out a grey texture that was never tinted, whose channels
      // lie close together.
      EXPECT_GT(m[c.strongest], m[other] + 10) << c.key << " " << other;
    }
  }
  // A snowy grass top takes no tint.
  const auto top = mean(configured("minecraft:grass_block[snowy=false]", 2));
  const auto snowy = configured("minecraft:grass_block[snowy=true]", 2);
  ASSERT_TRUE(snowy.diffuseTexture);
  EXPECT_NE(mean(snowy)[1], top[1]);
}

}  // namespace
}  // namespace Tessaria
