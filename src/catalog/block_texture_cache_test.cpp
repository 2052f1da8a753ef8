/*
 * Checks which picture a block id leads to, how that picture is normalised, and what is cached,
 * using small patterned PNG files written to a scratch resource folder. Each pattern file holds
 * the pixel position in red and green and its own tag in blue, so one pixel tells which file was
 * used and where a crop began. Tests write their files first, build the cache through the fixture,
 * then ask by block id, face or texture name. The order matters: a texture name that was looked up
 * too early stays missing for that cache, and some tests write a file late to prove just that.
 */
#include "catalog/block_texture_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "catalog/block_names.hpp"
#include "catalog/catalog_test_support.hpp"
#include "java/block_tables.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// Ends in a slash so that a file name can be appended directly. Files written here are meant to be
// found by bare texture name.
const std::string own = "Core/Blocks/block_ai_comic/";

// Loads the shipped block tables before any test points the resources elsewhere: they are read
// once per process, and the shaped-block and face rules need the partial states and cubes.
class ShippedBlockTables : public testing::Environment {
 public:
  // The returned tables are ignored; the calls matter for their loading alone. They have to run
  // while the resource root still points at the shipped files, which holds here because global
  // environments are set up before the first test and its scratch folder.
  void SetUp() override {
    BlockTable<MinecraftPartialBlockAppearance>::shared();
    BlockTable<MinecraftDirectionalCubeAppearance>::shared();
  }
};
// The initialiser of this namespace-scope pointer registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
testing::Environment* const shippedBlockTables =
    testing::AddGlobalTestEnvironment(new ShippedBlockTables);

// GoogleTest builds a new fixture object for each test, so files and catalogs written by one test
// are not carried over to the next through this member.
class BlockTexturesTest : public testing::Test {
 protected:
  // Writes the catalog JSON before loading it, since the catalog is read from the resource folder.
  // The default empty object gives a catalog without entries, so that lookups rest on the block
  // name rules alone.
  BlockTextureCache store(const json& catalog = json::object()) {
    resources.write("Core/Blocks/block_catalog.json", catalog.dump());
    return BlockTextureCache(BlockCatalog::loadFromResources());
  }

  // The tag (blue channel) and the position (red, green) that pixel (0, 0) came from.
  static std::array<int, 3> origin(const TextureImage& image) {
    // Channel values are bytes from 0 to 255, so -1 cannot be mistaken for a real pixel. A test
    // can thus expect "no image" with the same comparison as a position.
    if (!image) return {-1, -1, -1};
    const std::uint8_t* p = image->pixel(0, 0);
    return {p[0], p[1], p[2]};
  }

  // Has to be alive for as long as the test looks textures up, because files are read on first use
  // and not when the cache is made.
  ScratchResources resources;
};

TEST(NormalizeCatalogImageTest, StripsAnimationsAndSquaresTheCanvas) {
  struct Case {
    std::int32_t w, h;
    std::int32_t side;
  };
  // The cases cover each branch: 16x48 is a strip of three frames and keeps the first; 16x40 is no
  // whole number of frames (40 % 16 = 8) and is padded to 40; 8x8 and 15x4 are below 16 both ways
  // and grow to 16; 32x16 and 20x10 take their longer side; 16x16 and 64x64 stay as they are.
  const Case cases[] = {{16, 48, 16}, {8, 8, 16},  {32, 16, 32}, {16, 16, 16},
                        {20, 10, 20}, {15, 4, 16}, {16, 40, 40}, {64, 64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Image source = ScratchResources::patternImage(c.w, c.h, 9);
    const Image result = normalizeCatalogImage(source);
    ASSERT_EQ(result.width, c.side);
    ASSERT_EQ(result.height, c.side);
    // Restates the strip rule independently of the tested function: 16x48 keeps 16 rows, while
    // 16x40 keeps all 40.
    const std::int32_t keptHeight = (c.w < c.h && c.h % c.w == 0) ? c.w : c.h;
    for (std::int32_t y = 0; y < c.side; ++y) {
      for (std::int32_t x = 0; x < c.side; ++x) {
        const bool inside = x < c.w && y < keptHeight;
        // An ASSERT ends the test at the first wrong pixel, where an EXPECT could print thousands
        // of lines. Inside the kept area the pattern is opaque; the padding must have alpha 0.
        ASSERT_EQ(result.pixel(x, y)[3], inside ? 255 : 0) << x << "," << y;
        if (inside) {
          // Green holds the source row, so this fails if the picture was centred or shifted and
          // not kept at the top left.
          ASSERT_EQ(result.pixel(x, y)[1], y);
        }
      }
    }
  }
}

TEST_F(BlockTexturesTest, CatalogTexturesAreNormalisedCachedAndMissesRemembered) {
  // 16x48 is a three-frame strip, so a height of 16 below shows that the loader normalised the
  // picture.
  resources.writePNG(own + "strip.png", 16, 48, 1);
  resources.writePNG("rooted.png", 8, 8, 2);
  BlockTextureCache catalog = store();
  const TextureImage strip = catalog.catalogTexture("strip");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->width, 16);
  EXPECT_EQ(strip->height, 16);
  // Compares the pointers and not the pixels: the second call must return the very same image
  // object, which a second decode would not.
  EXPECT_EQ(catalog.catalogTexture("strip"), strip);
  const TextureImage rooted = catalog.catalogTexture("rooted");  // from the resource root
  ASSERT_TRUE(rooted);
  EXPECT_EQ(rooted->width, 16);
  // The 8x8 picture fills only the top left quarter of its 16x16 canvas, so the last pixel lies in
  // the transparent padding.
  EXPECT_EQ(rooted->pixel(15, 15)[3], 0);

  // This first, failing lookup is part of the test: it makes the cache remember "late" as missing
  // before the file appears.
  EXPECT_FALSE(catalog.catalogTexture("late"));
  resources.writePNG(own + "late.png", 16, 16, 3);
  EXPECT_FALSE(catalog.catalogTexture("late"));  // searched once per store
  // A new cache made from the same catalog has no remembered misses, so it finds the file. This
  // shows that the miss belongs to the cache and not to the shared catalog.
  EXPECT_TRUE(BlockTextureCache(catalog.catalog()).catalogTexture("late"));

  // A damaged first file falls through to the root copy.
  resources.write(own + "damaged.png", "\x89PNG\r\n\x1a\nnot really");
  // The first file has a PNG signature but no PNG data after it, so it exists and fails only in
  // decoding. Tag 4 can come from the root copy alone.
  resources.writePNG("damaged.png", 16, 16, 4);
  EXPECT_EQ(origin(catalog.catalogTexture("damaged"))[2], 4);
}

TEST_F(BlockTexturesTest, ResourceTexturesAreRawAndRetriedAfterAMiss) {
  BlockTextureCache catalog = store();
  // Asked before the file exists. Unlike with a catalog texture, this miss must not stick: the
  // same request succeeds once the file is written.
  EXPECT_FALSE(catalog.resourceTexture("chest_normal", "Core/Blocks/entity_chest"));
  resources.writePNG("Core/Blocks/entity_chest/chest_normal.png", 64, 64, 5);
  const TextureImage chest = catalog.resourceTexture("chest_normal", "Core/Blocks/entity_chest");
  ASSERT_TRUE(chest);
  EXPECT_EQ(chest->width, 64);
  resources.writePNG("odd.png", 8, 4, 6);
  // The file lies in the resource root while the request names a subdirectory, so this also covers
  // the fallback to the root.
  const TextureImage odd = catalog.resourceTexture("odd", "Core/Blocks");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->width, 8);  // not normalised
  EXPECT_EQ(odd->height, 4);
}

TEST_F(BlockTexturesTest, NamesThatCouldLeaveTheTextureFolderAreRefused) {
  // A real picture is put where "../escape" would lead from the block texture folder. The lookups
  // below therefore fail because the name is refused and not because there is no file.
  resources.writePNG("Core/Blocks/escape.png", 16, 16, 7);
  resources.writePNG("Core/escape.png", 16, 16, 7);
  // The catalog maps face texture "x" to "../escape", so that a name coming from catalog data, and
  // not from the caller, has to pass the same check.
  BlockTextureCache catalog =
      store({{"minecraft:stone", {{"tessariaFaceTextures", {{"x", "../escape"}}}}}});
  // The explicit length 7 keeps the zero byte inside the string; without it the constructor would
  // stop at "esc". "x..y" is no path step, yet it is refused too, because the rule looks for ".."
  // anywhere in the name.
  for (const std::string& name :
       {std::string("../escape"), std::string("..\\escape"), std::string("a/b"), std::string(),
        std::string("esc\0ape", 7), std::string(".."), std::string("x..y")}) {
    EXPECT_FALSE(isSafeTextureName(name)) << name;
    EXPECT_FALSE(catalog.catalogTexture(name)) << name;
    EXPECT_FALSE(catalog.resourceTexture(name, "Core/Blocks/block_ai_comic")) << name;
  }
  // The name is fine here, so these two calls test the subdirectory on its own: one climbs out
  // with "..", the other is absolute.
  EXPECT_FALSE(catalog.resourceTexture("escape", "../Core"));
  EXPECT_FALSE(catalog.resourceTexture("escape", "/etc"));
  EXPECT_FALSE(catalog.faceTexture("minecraft:stone", "x"));
  // The counter-check: the same file is found when it is asked for by a plain name and its proper
  // folder.
  EXPECT_TRUE(catalog.resourceTexture("escape", "Core/Blocks"));
  EXPECT_TRUE(isSafeTextureName("tessaria_head_player_face"));
}

TEST_F(BlockTexturesTest, NameCandidates) {
  // Only the catalog is needed, so it is copied out of a temporary cache. The name rules work on
  // strings and entries, and no texture file is written in this test.
  const BlockCatalog catalog =
      store({{"minecraft:crafting_table",
              {{"texturesForColor",
                {"crafting_table_front", "crafting_table_side", "crafting_table_top",
                 "oak_planks"}}}},
             {"minecraft:grass_block",
              {{"texturesForColor", {"grass_block_side"}},
               {"texturePathsForColor", {"minecraft:block/grass_block_top.PNG", "//"}}}}})
          .catalog();
  using Names = std::vector<std::string>;
  struct Case {
    const char* id;
    Names candidates;
  };
  // Worked examples of the rules: "minecraft:block/grass_block_top.PNG" loses namespace, folder
  // and ending; "//" has no piece between its slashes and stays as it is; "[axis=x]" is dropped
  // before the "_log" rule applies; "oak_fence_gate" also tries "oak", its name without the shape
  // suffix.
  const Case cases[] = {
      {"minecraft:white_bed", {"white_wool", "white_bed"}},
      {"minecraft:grass_block", {"grass_block_side", "grass_block_top", "//", "grass_block"}},
      {"minecraft:infested_stone", {"infested_stone", "stone"}},
      {"minecraft:dirt_path", {"dirt_path", "dirt_path_top", "dirt_path_side"}},
      {"minecraft:stripped_oak_wood",
       {"stripped_oak_wood", "stripped_oak_log", "stripped_oak_log_top"}},
      {"minecraft:crimson_hyphae", {"crimson_hyphae", "crimson_stem", "crimson_stem_top"}},
      {"minecraft:oak_log[axis=x]", {"oak_log", "oak_log_top"}},
      {"minecraft:oak_fence_gate", {"oak_fence_gate", "oak"}},
      {"minecraft:tessaria_bedrock_camera",
       {"tessaria_bedrock_camera_front", "tessaria_bedrock_camera"}},
      {"minecraft:block/tessaria_head_player_face", {"tessaria_head_player_face"}},
  };
  // Compares whole lists, so both the order and the removal of duplicates count. The order decides
  // which of several existing files becomes the picture.
  for (const Case& c : cases) EXPECT_EQ(catalog.textureNameCandidates(c.id), c.candidates) << c.id;
  // For colours the side comes before the top, the reverse of the picture order above, and the
  // plain block name is not added.
  EXPECT_EQ(catalog.colorTextureCandidates("minecraft:dirt_path"),
            (Names{"dirt_path_side", "dirt_path_top"}));

  // The underside of a crafting table prefers the planks, although they are the last of its four
  // colour textures. The empty check comes first because front() on an empty vector is undefined.
  const Names ny = catalog.faceTextureCandidates("minecraft:crafting_table", VoxelFace::ny);
  ASSERT_FALSE(ny.empty());
  EXPECT_EQ(ny.front(), "oak_planks");
  EXPECT_EQ(catalog.faceTextureCandidates("minecraft:crafting_table", VoxelFace::py).front(),
            "crafting_table_top");
  EXPECT_EQ(catalog.faceTextureCandidates("minecraft:crafting_table", VoxelFace::pz).front(),
            "crafting_table_front");
  // Side, top and bottom from the first three colour textures.
  EXPECT_EQ(catalog.faceTextureCandidates("minecraft:grass_block", VoxelFace::py),
            (Names{"grass_block_top", "grass_block_side", "//", "grass_block"}));
  // The colour list is side, top, "//", so the downward face takes the third, then the second,
  // then the first. The block name from the general rules follows at the end.
  EXPECT_EQ(catalog.faceTextureCandidates("minecraft:grass_block", VoxelFace::ny),
            (Names{"//", "grass_block_top", "grass_block_side", "grass_block"}));
  // Stone has no entry in this catalog and thus no colour textures, so the face falls back to the
  // general name list.
  EXPECT_EQ(catalog.faceTextureCandidates("minecraft:stone", VoxelFace::px), (Names{"stone"}));
}

TEST_F(BlockTexturesTest, OwnArtRules) {
  resources.writePNG(own + "tessaria_bed_white_head.png", 16, 16, 10);
  // A sheet of 16 columns and 8 rows of 32-pixel cells.
  resources.writePNG(own + "tessaria_bedrock_elements.png", 512, 256, 11);
  // Number 119 is past the last element taken from the sheet, so this separate file must be found
  // under the block name.
  resources.writePNG(own + "element_119.png", 16, 16, 12);
  resources.writePNG(own + "piston_head.png", 16, 16, 13);
  resources.writePNG(own + "tessaria_head_player_face.png", 16, 16, 14);
  resources.writePNG(own + "tessaria_bars_weathered_preview.png", 16, 16, 15);
  resources.writePNG(own + "tessaria_bars_fresh_preview.png", 16, 16, 16);
  resources.writePNG("Core/Blocks/entity_chest/chest_copper.png", 64, 64, 17);
  resources.writePNG(own + "tessaria_campfire_bark.png", 16, 16, 18);
  resources.writePNG(own + "tessaria_fence_oak_grain.png", 16, 16, 19);
  resources.writePNG(own + "poplar_hanging_sign.png", 64, 32, 20);
  resources.writePNG(own + "tessaria_sign_oak.png", 64, 32, 21);
  resources.writePNG(own + "tessaria_banner_red.png", 64, 64, 22);
  resources.writePNG(own + "tessaria_head_wither_face.png", 16, 16, 23);
  resources.writePNG(own + "tessaria_head_dragon_eye.png", 16, 16, 24);
  resources.writePNG(own + "tessaria_golem_oxidized_face.png", 16, 16, 25);
  resources.writePNG(own + "tessaria_pot_band.png", 16, 16, 26);
  resources.writePNG(own + "poplar_shelf.png", 32, 32, 27);
  resources.writePNG(own + "tessaria_scaffold_pole.png", 16, 16, 28);
  resources.writePNG(own + "poplar_sign.png", 64, 32, 29);
  BlockTextureCache catalog = store();
  struct Case {
    const char* id;
    std::array<int, 3> origin;  // x, y and tag of the first pixel; tag -1: no image
    std::int32_t width;
  };
  // Two cases traced: element_118 is in column 118 % 16 = 6 and row 118 / 16 = 7, so its cell
  // begins at (192, 224); "+17" parses as 17 and gives (32, 32). For chests, signs and banners the
  // origin and width show the cropped part, such as 14 pixels from (14, 33) for a chest.
  const Case cases[] = {
      {"minecraft:white_bed", {0, 0, 10}, 16},
      {"minecraft:element_118", {192, 224, 11}, 32},
      {"minecraft:element_0", {0, 0, 11}, 32},
      {"minecraft:element_+17", {32, 32, 11}, 32},
      {"minecraft:element_119", {0, 0, 12}, 16},
      {"minecraft:element_-1", {-1, -1, -1}, 0},
      {"minecraft:piston_head", {0, 0, 13}, 16},
      {"minecraft:player_head", {0, 0, 14}, 16},
      {"minecraft:wither_skeleton_wall_skull", {0, 0, 23}, 16},
      {"minecraft:dragon_head", {0, 0, 24}, 16},
      {"minecraft:waxed_weathered_copper_bars", {0, 0, 15}, 16},
      {"minecraft:copper_bars", {0, 0, 16}, 16},
      {"minecraft:waxed_copper_chest", {14, 33, 17}, 14},
      {"minecraft:soul_campfire", {0, 0, 18}, 16},
      {"minecraft:oak_fence", {0, 0, 19}, 16},
      {"minecraft:poplar_wall_hanging_sign", {2, 16, 20}, 14},
      {"minecraft:oak_sign", {0, 0, 21}, 24},
      {"minecraft:poplar_sign", {0, 2, 29}, 24},
      {"minecraft:red_wall_banner", {0, 0, 22}, 20},
      {"minecraft:oxidized_copper_golem_statue", {0, 0, 25}, 16},
      {"minecraft:potted_cactus", {0, 0, 26}, 16},
      {"minecraft:poplar_shelf", {0, 0, 27}, 16},
      {"minecraft:bamboo_fence_gate", {0, 0, 28}, 16},
      {"minecraft:block/tessaria_head_player_face", {0, 0, 14}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const TextureImage image = catalog.image(c.id);
    EXPECT_EQ(origin(image), c.origin);
    if (image) {
      EXPECT_EQ(image->width, c.width);
    }
    // The availability answer must agree with the lookup: true when there is a picture and false
    // when there is none, as for element_-1.
    EXPECT_EQ(catalog.meshTexture(c.id), image != nullptr);
  }
}

TEST_F(BlockTexturesTest, WoodFencesAreTheOakGrainTimesTheWoodTint) {
  // The grain and end pictures get different tags, 200 and 100, so that mixing up the two parts
  // would show in blue.
  resources.writePNG(own + "tessaria_fence_oak_grain.png", 16, 16, 200);
  resources.writePNG(own + "tessaria_fence_oak_end.png", 16, 16, 100);
  BlockTextureCache catalog = store();
  const TextureImage gate = catalog.image("minecraft:spruce_fence_gate");
  const TextureImage end = catalog.image("minecraft:block/tessaria_fence_cherry_end");
  ASSERT_TRUE(gate);
  ASSERT_TRUE(end);
  const std::array<float, 3> spruce = *woodTintMultipliers("spruce");
  const std::array<float, 3> cherry = *woodTintMultipliers("cherry");
  // A pixel away from the edges is used because red and green hold the position: at (0, 0) both
  // would be 0 under any multiplier.
  const std::uint8_t* p = gate->pixel(9, 5);
  EXPECT_EQ(p[0], std::lround(9 * static_cast<double>(spruce[0])));
  EXPECT_EQ(p[1], std::lround(5 * static_cast<double>(spruce[1])));
  EXPECT_EQ(p[2], std::lround(200 * static_cast<double>(spruce[2])));
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(end->pixel(0, 0)[2], 177);  // 100 × 1.7707, rounded
  EXPECT_EQ(std::lround(100 * static_cast<double>(cherry[2])), 177);
  EXPECT_EQ(origin(catalog.image("minecraft:oak_fence"))[2], 200);  // oak has no tint
  // This wood has no tint and no file matches its name, so the oak grain must not be used untinted
  // for it.
  EXPECT_FALSE(catalog.image("minecraft:unknownwood_fence"));
}

TEST_F(BlockTexturesTest, ShapedBlocksAndStructureBlocks) {
  resources.writePNG(own + "poplar_door_top.png", 16, 16, 30);
  resources.writePNG(own + "poplar_door_bottom.png", 16, 16, 31);
  resources.writePNG(own + "dirt_path_top.png", 16, 16, 32);
  resources.writePNG(own + "dirt_path_side.png", 16, 16, 33);
  resources.writePNG(own + "structure_block_save.png", 16, 16, 34);
  resources.writePNG(own + "structure_block_load.png", 16, 16, 35);
  BlockTextureCache catalog = store();
  // The half property chooses the picture. The next line leaves both the property and the
  // namespace out and must get the bottom.
  EXPECT_EQ(origin(catalog.image("minecraft:poplar_door[half=upper,facing=north]"))[2], 30);
  EXPECT_EQ(origin(catalog.image("poplar_door[facing=north]"))[2], 31);
  // Without a face the path shows its upward side; the px face must get the side texture.
  EXPECT_EQ(origin(catalog.image("minecraft:dirt_path"))[2], 32);
  EXPECT_EQ(origin(catalog.faceImage("minecraft:dirt_path", VoxelFace::px))[2], 33);
  EXPECT_EQ(origin(catalog.image("minecraft:structure_block[mode=save]"))[2], 34);
  // Without a mode property the "load" picture is used, for any face.
  EXPECT_EQ(origin(catalog.faceImage("minecraft:structure_block", VoxelFace::nz))[2], 35);
  // Although image finds a picture for this block, the availability check does not count
  // structure-block pictures and answers false.
  EXPECT_FALSE(catalog.meshTexture("minecraft:structure_block"));
}

TEST_F(BlockTexturesTest, FaceImagesAndRedirection) {
  resources.writePNG(own + "log_side.png", 16, 16, 40);
  resources.writePNG(own + "log_top.png", 16, 16, 41);
  resources.writePNG(own + "cube.png", 16, 16, 42);
  resources.writePNG(own + "stone_alt.png", 16, 16, 43);
  resources.writePNG(own + "pumpkin_top.png", 16, 16, 44);
  // No file is written for pumpkin_side, so a picture for carved_pumpkin can only come through the
  // directional-cube table.
  BlockTextureCache catalog = store(
      {{"minecraft:my_log", {{"texturesForColor", {"log_side", "log_top"}}}},
       {"minecraft:cubed", {{"tessariaCubeTexture", "cube"}, {"texturesForColor", {"log_side"}}}},
       {"minecraft:stone", {{"tessariaFaceTextures", {{"stone", "stone_alt"}}}}},
       {"minecraft:carved_pumpkin", {{"texturesForColor", {"pumpkin_side"}}}}});
  // With two colour textures the first goes on the sides and the second on top. The underside
  // wants a third and takes the second instead.
  EXPECT_EQ(origin(catalog.faceImage("minecraft:my_log", VoxelFace::px))[2], 40);
  EXPECT_EQ(origin(catalog.faceImage("minecraft:my_log", VoxelFace::py))[2], 41);
  EXPECT_EQ(origin(catalog.faceImage("minecraft:my_log", VoxelFace::ny))[2], 41);
  // log_side.png exists as well, so this shows that the cube texture is tried before the colour
  // textures.
  EXPECT_EQ(origin(catalog.faceImage("minecraft:cubed", VoxelFace::px))[2], 42);
  EXPECT_EQ(origin(catalog.image("minecraft:cubed"))[2], 42);
  // There is no stone.png: the face texture map has to turn the candidate "stone" into
  // "stone_alt".
  EXPECT_EQ(origin(catalog.image("minecraft:stone"))[2], 43);
  EXPECT_EQ(origin(catalog.faceTexture("minecraft:stone", "stone"))[2], 43);
  // The directional-cube table names pumpkin_top for the upward face.
  EXPECT_EQ(origin(catalog.faceImage("minecraft:carved_pumpkin[facing=east]", VoxelFace::py))[2],
            44);
  // No face candidate exists: the whole-block picture stands in, and is kept.
  resources.writePNG(own + "plain.png", 16, 16, 45);
  EXPECT_EQ(origin(catalog.faceImage("minecraft:plain", VoxelFace::nz))[2], 45);
  EXPECT_FALSE(catalog.faceImage("minecraft:nothing", VoxelFace::nz));
}

// Caches made from copies of one catalog share its data, not their textures: each decodes its own,
// and both find the same pictures by the same rules.
TEST_F(BlockTexturesTest, CachesOfCatalogCopiesFindTheSameTextures) {
  resources.writePNG(own + "cube_art.png", 16, 16, 60);
  // Has its own tag, 61, so that a lookup which missed the map from "stone" to "mapped" would be
  // noticed.
  resources.writePNG(own + "stone.png", 16, 16, 61);
  resources.writePNG(own + "mapped.png", 16, 16, 62);
  resources.writePNG(own + "tessaria_fence_oak_grain.png", 16, 16, 63);
  const BlockCatalog catalog =
      store({{"minecraft:cubed", {{"tessariaCubeTexture", "cube_art"}}},
             {"minecraft:stone", {{"tessariaFaceTextures", {{"stone", "mapped"}}}}}})
          .catalog();
  const BlockCatalog copy = catalog;
  // Compares addresses: a copied catalog refers to the same entries object.
  EXPECT_EQ(&copy.entries(), &catalog.entries());
  BlockTextureCache first(catalog);
  BlockTextureCache second(copy);
  // The ids take different routes: cube texture, face texture map, tinted fence, untinted oak art,
  // and no picture at all.
  for (const char* id : {"minecraft:cubed", "minecraft:stone", "minecraft:spruce_fence",
                         "minecraft:oak_fence", "minecraft:missing"}) {
    SCOPED_TRACE(id);
    const TextureImage a = first.image(id);
    const TextureImage b = second.image(id);
    ASSERT_EQ(a == nullptr, b == nullptr);
    EXPECT_EQ(first.meshTexture(id), second.meshTexture(id));
    if (!a) continue;
    // Different objects with equal pixels: each cache decoded its own copy of the same file.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->pixels, b->pixels);
    EXPECT_EQ(origin(first.faceImage(id, VoxelFace::px)),
              origin(second.faceImage(id, VoxelFace::px)));
  }
  EXPECT_EQ(origin(second.faceTexture("minecraft:stone", "stone"))[2], 62);
}

TEST_F(BlockTexturesTest, EachCacheKeepsItsOwnTextures) {
  resources.writePNG(own + "stone.png", 16, 16, 7);
  BlockTextureCache original = store({{"minecraft:stone", {{"cubeAll", true}}}});
  ASSERT_TRUE(original.image("minecraft:stone"));
  // With the file gone, only a cached image can still answer.
  std::filesystem::remove(resources.root() / (own + "stone.png"));
  EXPECT_TRUE(original.image("minecraft:stone"));  // cached
  BlockTextureCache other(original.catalog());
  EXPECT_FALSE(other.image("minecraft:stone"));  // its own, empty caches
  // A move must take the cached textures along; original is not used after this.
  BlockTextureCache moved(std::move(original));
  EXPECT_TRUE(moved.image("minecraft:stone"));
}

TEST_F(BlockTexturesTest, AvailabilityIsCachedFalseAnswersIncluded) {
  BlockTextureCache catalog = store();
  // The first answer is false and is kept, so the file written next is not noticed by this cache.
  EXPECT_FALSE(catalog.meshTexture("minecraft:gold_block"));
  resources.writePNG(own + "gold_block.png", 16, 16, 50);
  // The block state is not part of the cache key, so this id shares the answer given for the plain
  // one.
  EXPECT_FALSE(catalog.meshTexture("minecraft:gold_block[x=y]"));
  BlockTextureCache fresh(catalog.catalog());
  EXPECT_TRUE(fresh.meshTexture("gold_block"));
}

}  // namespace
}  // namespace Tessaria
