#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "catalog/block_texture_cache.hpp"
#include "catalog/player_head_textures.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "platform/image.hpp"
#include "preview/cover_renderer.hpp"
#include "support/player_head_skins.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "core/task_runner.hpp"
#include "support/test_catalog.hpp"

namespace tessaria {
namespace {

TEST(PlayerHeadCover, ACoverShowsTheHeadsSkin) {
  std::atomic<int> fetches{0};
  PlayerHeadTextureStore heads(testing_support::testTaskRunner(), std::nullopt,
                               [&](const std::string& key) -> std::optional<std::string> {
    ++fetches;
    if (key == "name_builder") return testing_support::drawnSkin({200, 30, 40}, {30, 60, 230}, false);
    return std::nullopt;
  });
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:player_head[rotation=8]"));
  grid.setBlock({0, -1, 0}, BlockID("minecraft:stone"));
  grid.blockEntities.insertOrAssign(
      {0, 0, 0}, MinecraftBlockEntityData{
                     4189, NBTWriter::encodeRoot(parseSNBT("{id:\"minecraft:skull\",x:0,y:0,z:0,"
                                                           "profile:\"Builder\"}"), false),
                     0});
  const BlockCatalog& catalog = testing_support::testCatalog();
  TaskRunner runner(1);
  OffscreenCoverRenderer renderer(runner);
  const std::string plainCover = *renderer.render(grid, nullptr, catalog, 256);
  const Image plain = decodeImage(plainCover);
  if (const auto file = testing_support::snapshotFile("player-head-cover-default.jpg")) {
    std::ofstream(*file, std::ios::binary) << plainCover;
  }
  const std::optional<std::string> cover =
      renderer.render(grid, nullptr, catalog.withPlayerHeads(&heads), 256);
  ASSERT_TRUE(cover);
  EXPECT_EQ(fetches, 1);
  EXPECT_NE(heads.cachedImage("name_builder"), nullptr);
  if (const auto file = testing_support::snapshotFile("player-head-cover.jpg")) {
    std::ofstream(*file, std::ios::binary) << *cover;
  }
  // The skin's red head, not the default head.
  EXPECT_GT(testing_support::redPixels(decodeImage(*cover)), 2000);
  EXPECT_EQ(testing_support::redPixels(plain), 0);
}

// A skin that cannot be had leaves the default head, drawn from the catalogue's head textures.
TEST(PlayerHeadCover, AMissingSkinShowsTheDefaultHead) {
  PlayerHeadTextureStore heads(testing_support::testTaskRunner(), std::nullopt,
                               [](const std::string&) { return std::nullopt; });
  BlockTextureCache catalog{testing_support::testCatalog()};
  const TextureImage fallback = heads.fallbackSkinImage(catalog);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->width, 128);
  EXPECT_EQ(fallback->pixel(20, 20)[3], 255);  // the face tile
  EXPECT_EQ(fallback->pixel(4, 4)[3], 0);      // outside the head's tiles
}

}  // namespace
}  // namespace tessaria
