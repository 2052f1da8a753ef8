#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "catalog/block_catalog_store.hpp"
#include "catalog/player_head_textures.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "platform/image.hpp"
#include "preview/cover_renderer.hpp"
#include "support/snapshots.hpp"

namespace tessaria {
namespace {

// A skin of our own art: a face of blue and white on a red head, the hat layer clear.
std::string ownSkin() {
  Image skin = Image::transparent(64, 64);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = skin.pixel(x, y);
      const bool face = x >= 8 && x < 16 && y >= 8;
      const bool eye = face && y >= 11 && y < 13 && (x == 9 || x == 10 || x == 13 || x == 14);
      p[0] = eye ? 30 : face ? 240 : 200;
      p[1] = eye ? 60 : face ? 220 : 30;
      p[2] = eye ? 230 : face ? 200 : 40;
      p[3] = 255;
    }
  }
  return encodePNG(skin);
}

// Pixels of the skin's red: only a skinned head has them.
int redPixels(const Image& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      if (p[0] > p[1] + 80 && p[0] > p[2] + 80) ++count;
    }
  }
  return count;
}

TEST(PlayerHeadCover, ACoverShowsTheHeadsSkin) {
  std::atomic<int> fetches{0};
  PlayerHeadTextureStore heads(std::nullopt, [&](const std::string& key) -> std::optional<std::string> {
    ++fetches;
    if (key == "name_builder") return ownSkin();
    return std::nullopt;
  });
  ASSERT_TRUE(PlayerHeadTextureStore::normalizedSkinImage(ownSkin()));
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:player_head[rotation=8]"));
  grid.setBlock({0, -1, 0}, BlockID("minecraft:stone"));
  grid.blockEntities.insertOrAssign(
      {0, 0, 0}, MinecraftBlockEntityData{
                     4189, NBTWriter::encodeRoot(parseSNBT("{id:\"minecraft:skull\",x:0,y:0,z:0,"
                                                           "profile:\"Builder\"}"), false),
                     0});
  BlockCatalogStore catalog;
  OffscreenCoverRenderer renderer;
  const std::string plainCover = *renderer.render(grid, nullptr, catalog, 256);
  const Image plain = decodeImage(plainCover);
  if (const auto file = testing_support::snapshotFile("player-head-cover-default.jpg")) {
    std::ofstream(*file, std::ios::binary) << plainCover;
  }
  PlayerHeadTextureStore::setActive(&heads);
  const std::optional<std::string> cover = renderer.render(grid, nullptr, catalog, 256);
  PlayerHeadTextureStore::setActive(nullptr);
  ASSERT_TRUE(cover);
  EXPECT_EQ(fetches, 1);
  EXPECT_NE(heads.cachedImage("name_builder"), nullptr);
  if (const auto file = testing_support::snapshotFile("player-head-cover.jpg")) {
    std::ofstream(*file, std::ios::binary) << *cover;
  }
  // The skin's red head, not the default head.
  EXPECT_GT(redPixels(decodeImage(*cover)), 2000);
  EXPECT_EQ(redPixels(plain), 0);
}

}  // namespace
}  // namespace tessaria
