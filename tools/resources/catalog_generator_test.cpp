// Checks the committed catalog files: regenerating them from the pinned packages gives the same
// bytes, and the authored tables and the own art hold what the program needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "catalog/block_catalog.hpp"
#include "catalog_tables.hpp"
#include "pixel_art.hpp"
#include "platform/image.hpp"

namespace Tessaria {
namespace {

using namespace Resources;

// Holds the generator to the source tree: regenerated files must equal the committed ones byte for
// byte, sampled German names must come out as listed, bad input must be refused, and the drawn
// textures must be repeatable and large enough for the areas cut out of them. The tests share the
// three paths below and keep no other state, so they can run in any order. Only the byte
// comparison asks whether the npm packages are installed.
const std::filesystem::path sourceDir = TESSARIA_SOURCE_DIR;
// Has to stay below sourceDir: constants of one source file are initialised from top to bottom.
const std::filesystem::path resourcesDir = sourceDir / "resources";
const std::filesystem::path nodeModules = sourceDir / "tools" / "resources" / "node_modules";

bool havePackages() {
  return std::filesystem::exists(nodeModules / "minecraft-data" / "package.json") &&
         std::filesystem::exists(nodeModules / "minecraft-assets" / "package.json");
}

TEST(CatalogGenerator, RegeneratingGivesTheCommittedBytes) {
  if (!havePackages()) {
    // getenv gives null for an unset variable, so that is tested before the string_view is built.
    // Just the value "1" skips; otherwise missing packages fail the test. Both macros return from
    // it, so nothing below runs without the packages.
    const char* skip = std::getenv("TESSARIA_SKIP_RESOURCE_CHECK");
    if (skip != nullptr && std::string_view(skip) == "1") {
      GTEST_SKIP() << "TESSARIA_SKIP_RESOURCE_CHECK=1: the catalog files are not checked";
    }
    FAIL() << "the pinned npm packages are missing in " << nodeModules.string()
           << "; scripts/setup installs them (TESSARIA_SKIP_RESOURCE_CHECK=1 skips this check)";
  }
  const auto files = generateCatalogResources(
      loadSources(nodeModules), resourcesDir / "Core/Blocks/tessaria_frame_items.json");
  for (const auto& file : files) {
    const auto committed = resourcesDir / file.name;
    ASSERT_TRUE(std::filesystem::exists(committed)) << file.name << " is not committed";
    // Compared inside EXPECT_TRUE, so a mismatch prints the file name and not two whole files, and
    // the loop goes on to the next file.
    EXPECT_TRUE(readFile(committed) == file.bytes)
        << file.name << " differs from the committed file";
  }
  const auto manifest = readJSON(resourcesDir / "Core/Blocks/catalog_manifest.json");
  // The manifest lists one file fewer than the generator returns. The numbers are compared here,
  // not the names.
  EXPECT_EQ(manifest.at("files").size() + 1, files.size());
}

TEST(CatalogGenerator, GermanNamesFollowTheGameWordFormation) {
  struct Case {
    const char* id;
    const char* name;
  };
  // The rows cover the table of single names and each of the family composers. "Magenta Glas"
  // checks a colour that takes no ending, "Eingetopfte rote Tulpe" a plant name whose adjective
  // drops to lower case.
  const Case cases[] = {
      {"minecraft:stone", "Stein"},
      {"minecraft:oak_planks", "Eichenholzbretter"},
      {"minecraft:jungle_log", "Tropenbaumstamm"},
      {"minecraft:stripped_dark_oak_wood", "Entrindetes Schwarzeichenholz"},
      {"minecraft:crimson_fence_gate", "Karmesinzauntor"},
      {"minecraft:stripped_warped_hyphae", "Geschälte Wirrhyphen"},
      {"minecraft:white_wool", "Weiße Wolle"},
      {"minecraft:light_blue_concrete", "Hellblauer Beton"},
      {"minecraft:magenta_stained_glass", "Magenta Glas"},
      {"minecraft:black_glazed_terracotta", "Schwarze glasierte Keramik"},
      {"minecraft:red_candle_cake", "Kuchen mit roter Kerze"},
      {"minecraft:waxed_weathered_cut_copper_stairs",
       "Gewachste verwitterte geschnittene Kupfertreppe"},
      {"minecraft:exposed_copper", "Angelaufener Kupferblock"},
      {"minecraft:polished_granite_slab", "Polierte Granitstufe"},
      {"minecraft:cobblestone_wall", "Bruchsteinmauer"},
      {"minecraft:dead_brain_coral_block", "Abgestorbener Hirnkorallenblock"},
      {"minecraft:potted_red_tulip", "Eingetopfte rote Tulpe"},
      {"minecraft:potted_oak_sapling", "Eingetopfter Eichensetzling"},
      {"minecraft:poplar_hanging_sign", "Pappelholzhängeschild"},
  };
  for (const Case& c : cases) EXPECT_EQ(germanBlockName(c.id), c.name) << c.id;
  EXPECT_THROW(germanBlockName("minecraft:no_such_block"), GeneratorError);
  EXPECT_THROW(germanBlockName("stone"), GeneratorError);
}

TEST(CatalogGenerator, TheTagsListOnlyCataloguedBlocks) {
  EXPECT_THROW(catalogTags({"minecraft:stone"}), GeneratorError);
}

TEST(CatalogGenerator, OwnArtIsDrawnTheSameEveryTimeAndFitsTheCrops) {
  const auto first = ownArtTextures({"poplar_planks"}, {"minecraft:apple", ""});
  const auto second = ownArtTextures({"poplar_planks"}, {"minecraft:apple", ""});
  // An assertion that ends the test, because the loop indexes both lists with the same i.
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].path, second[i].path);
    EXPECT_TRUE(first[i].image == second[i].image) << first[i].path;
    EXPECT_EQ(encodePNG(first[i].image), encodePNG(second[i].image)) << first[i].path;
  }
  const auto find = [&first](const std::string& path) -> const Image& {
    for (const auto& texture : first) {
      if (texture.path == path) return texture.image;
    }
    throw GeneratorError("no own texture " + path);
  };
  // The element atlas holds 119 cells of 32 pixels, 16 to a row; chests the entity layout.
  EXPECT_TRUE(
      find("Core/Blocks/block_ai_comic/tessaria_bedrock_elements.png").cropped(192, 224, 32, 32));
  // These 14 by 10 pixels are the second side face of a single chest's body: its net starts at (0,
  // 19) with depth 14, so that face starts at (14, 33).
  EXPECT_TRUE(find("Core/Blocks/entity_chest/chest_copper_weathered.png").cropped(14, 33, 14, 10));
  // Every texel a chest's body, lid and latch sample is opaque, for single chests (14 pixels
  // wide) and both halves of a double chest (15 pixels wide, a latch of one pixel).
  struct ChestNet {
    const char* name;
    int width;
    int latchWidth;
  };
  for (const ChestNet& chest : {ChestNet{"normal", 14, 2}, ChestNet{"normal_left", 15, 1},
                                ChestNet{"trapped_right", 15, 1},
                                ChestNet{"copper_oxidized_left", 15, 1}}) {
    const Image& image = find("Core/Blocks/entity_chest/chest_" + std::string(chest.name) + ".png");
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    struct Box {
      int u, v, w, h, d;
    };
    // Lid and latch share the origin without overlapping: the lid's top rows start at x 14, and
    // the latch's net ends before x 6.
    for (const Box& box : {Box{0, 19, chest.width, 10, 14}, Box{0, 0, chest.width, 5, 14},
                           Box{0, 0, chest.latchWidth, 4, 1}}) {
      int transparent = 0;
      for (int y = box.v; y < box.v + box.d + box.h; ++y) {
        // A box's net has d rows with two faces of width w, starting d pixels in, then h rows with
        // all four sides. For the single chest's body, rows 19 to 32 cover x 14 to 41 and rows 33
        // to 42 cover x 0 to 55. The corners beside the upper faces are not checked.
        const bool capRow = y < box.v + box.d;
        const int x0 = capRow ? box.u + box.d : box.u;
        const int x1 = capRow ? box.u + box.d + 2 * box.w : box.u + 2 * box.d + 2 * box.w;
        for (int x = x0; x < x1; ++x) transparent += image.pixel(x, y)[3] != 255 ? 1 : 0;
      }
      EXPECT_EQ(transparent, 0) << chest.name << " box at v " << box.v << " width " << box.w;
    }
  }
  EXPECT_TRUE(find("Core/Blocks/block_ai_comic/tessaria_banner_red.png").cropped(0, 0, 20, 40));
  EXPECT_TRUE(find("Core/Blocks/block_ai_comic/poplar_hanging_sign.png").cropped(2, 16, 14, 10));
  EXPECT_TRUE(find("Core/Blocks/block_ai_comic/tessaria_sign_oak.png").cropped(0, 0, 24, 12));
  const Image& sheet = find("Core/Blocks/tessaria_frame_items.png");
  EXPECT_EQ(sheet.width, 32 * 16);
  EXPECT_EQ(sheet.height, 16);
}

}  // namespace
}  // namespace Tessaria
