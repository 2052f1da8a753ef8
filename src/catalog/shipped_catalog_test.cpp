// The catalog data the program ships, read through the real loaders from the build tree's
// resources: the palettes, names and tags are complete, and every block finds a texture once the
// block textures are extracted (the build does that when the pinned packages are installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "catalog/block_texture_cache.hpp"
#include "catalog/block_names.hpp"
#include "catalog/palette_lists.hpp"
#include "platform/resources.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

const std::filesystem::path testResources = TESSARIA_TEST_RESOURCES;

BlockCatalog shippedCatalog() {
  return BlockCatalog::load({testResources / "Core/Blocks/block_catalog.json"},
                           {testResources / "Core/Blocks/block_tags.json"});
}

TEST(ShippedCatalogTest, EveryPaletteIDHasAColourAndEveryBlockAGermanName) {
  const BlockCatalog catalog = shippedCatalog();
  ASSERT_GT(catalog.entries().size(), 1000u);
  EXPECT_EQ(catalog.standardConversionPalette().size(), standardPaletteBlockIDs.size());
  EXPECT_EQ(catalog.completeConversionPalette().size(), completePaletteBlockIDs().size());
  for (std::string_view id : colorPaletteBlockIDs) {
    const BlockCatalogEntry* entry = catalog.entry(id);
    ASSERT_TRUE(entry) << id;
    EXPECT_TRUE(entry->avgColor) << id;
  }
  const auto german = loadGermanBlockNames({testResources / "block_names_de.json"});
  ASSERT_TRUE(german);
  for (const auto& [id, entry] : catalog.entries()) {
    EXPECT_TRUE(german->contains(id)) << id;
    EXPECT_FALSE(catalog.isPlainCube(id) && !entry.avgColor) << id;
  }
  EXPECT_EQ(blockDisplayName("minecraft:white_wool", "de", *german), "Weiße Wolle");
}

TEST(ShippedCatalogTest, TheAskedForTagsAndEveryCuratedSetHaveMembers) {
  const BlockCatalog catalog = shippedCatalog();
  for (const char* tag :
       {"bauen", "modern", "romantisch", "hoelzern", "garten", "glb_farben", "mittelalter"}) {
    EXPECT_GE(catalog.blockIDs(tag).size(), 10u) << tag;
  }
  const auto sets = catalog.curatedSets("en");
  ASSERT_EQ(sets.size(), 6u);
  for (const auto& set : sets) EXPECT_GE(set.blockIDs.size(), 8u) << set.key;
}

TEST(ShippedCatalogTest, TheGermanOptionListKeepsTheOrderAndSwapsTheNames) {
  const BlockCatalog& shared = TestingSupport::testCatalog();
  const std::vector<BlockOption>& english = shared.colorSortedOptions();
  const std::vector<BlockOption>& german = shared.colorSortedOptions("de");
  ASSERT_EQ(german.size(), english.size());
  ASSERT_FALSE(german.empty());
  for (std::size_t i = 0; i < german.size(); ++i) ASSERT_EQ(german[i].id, english[i].id);
  const auto wool = std::find_if(german.begin(), german.end(), [](const BlockOption& option) {
    return option.id == "minecraft:white_wool";
  });
  ASSERT_NE(wool, german.end());
  EXPECT_EQ(wool->name, "Weiße Wolle");
  EXPECT_EQ(&shared.colorSortedOptions("en"), &english);
}

// Without the extracted textures this check cannot run: that fails, unless the developer asks to
// go without the pinned packages (as the resource generator's check does).
TEST(ShippedCatalogTest, EveryBlockFindsATexture) {
  if (!std::filesystem::exists(testResources / "Core/Blocks/block_ai_comic/.extracted")) {
    const char* skip = std::getenv("TESSARIA_SKIP_RESOURCE_CHECK");
    if (skip != nullptr && std::string_view(skip) == "1") {
      GTEST_SKIP() << "TESSARIA_SKIP_RESOURCE_CHECK=1: the block textures are not extracted";
    }
    FAIL() << "the block textures are not extracted into " << testResources.string()
           << "; scripts/setup installs the packages the build extracts them from";
  }
  setResourceRootOverride(testResources);
  BlockTextureCache catalog(shippedCatalog());
  for (const auto& [id, entry] : catalog.catalog().entries()) {
    EXPECT_TRUE(catalog.meshTexture(id)) << id;
    EXPECT_TRUE(catalog.image(id)) << id;
    if (isSet(entry.cubeish)) {
      for (VoxelFace face : allVoxelFaces) EXPECT_TRUE(catalog.faceImage(id, face)) << id;
    }
  }
  setResourceRootOverride({});
}

}  // namespace
}  // namespace Tessaria
