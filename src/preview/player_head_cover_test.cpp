#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <fstream>

#include "catalog/block_texture_cache.hpp"
#include "catalog/player_head_textures.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "platform/image.hpp"
#include "preview/cover_renderer.hpp"
#include "preview/preview_materials.hpp"
#include "support/player_head_skins.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "core/task_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

TEST(PlayerHeadCover, ACoverShowsTheHeadsSkin) {
  std::atomic<int> fetches{0};
  PlayerHeadTextureStore heads(TestingSupport::testTaskRunner(), std::nullopt,
                               [&](const std::string& key) -> std::optional<std::string> {
    ++fetches;
    if (key == "name_builder") return TestingSupport::drawnSkin({200, 30, 40}, {30, 60, 230}, false);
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
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  TaskRunner runner(1);
  OffscreenCoverRenderer renderer(runner);
  const std::string plainCover = *renderer.render(grid, nullptr, catalog, 256);
  const Image plain = decodeImage(plainCover);
  if (const auto file = TestingSupport::snapshotFile("player-head-cover-default.jpg")) {
    std::ofstream(*file, std::ios::binary) << plainCover;
  }
  const std::optional<std::string> cover =
      renderer.render(grid, nullptr, catalog.withPlayerHeads(&heads), 256);
  ASSERT_TRUE(cover);
  EXPECT_EQ(fetches, 1);
  EXPECT_NE(heads.cachedImage("name_builder"), nullptr);
  if (const auto file = TestingSupport::snapshotFile("player-head-cover.jpg")) {
    std::ofstream(*file, std::ios::binary) << *cover;
  }
  // The skin's red head, not the default head.
  EXPECT_GT(TestingSupport::redPixels(decodeImage(*cover)), 2000);
  EXPECT_EQ(TestingSupport::redPixels(plain), 0);
}

// A skin that cannot be had leaves the default head, drawn from the catalogue's head textures.
TEST(PlayerHeadCover, AMissingSkinShowsTheDefaultHead) {
  PlayerHeadTextureStore heads(TestingSupport::testTaskRunner(), std::nullopt,
                               [](const std::string&) { return std::nullopt; });
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const TextureImage fallback = heads.fallbackSkinImage(catalog);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->width, 128);
  EXPECT_EQ(fallback->pixel(20, 20)[3], 255);  // the face tile
  EXPECT_EQ(fallback->pixel(4, 4)[3], 0);      // outside the head's tiles
}

// A preview built while a skin loads shows the default head; when the skin arrives it goes onto
// the shown material, and only onto materials still bound to that key.
TEST(PlayerHeadCover, ASkinArrivingLaterReplacesTheDefaultHeadOnTheShownMaterial) {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  std::vector<std::function<void()>> delivered;
  PlayerHeadTextureStore heads(TestingSupport::testTaskRunner(), std::nullopt,
                               [&](const std::string& key) -> std::optional<std::string> {
    std::unique_lock lock(mutex);
    opened.wait(lock, [&] { return open; });
    if (key == "name_builder") return TestingSupport::drawnSkin({200, 30, 40}, {30, 60, 230}, false);
    return std::nullopt;
  });
  // The program hands the work to its UI thread; here the test runs it.
  heads.setDelivery([&](std::function<void()> work) {
    std::lock_guard lock(mutex);
    delivered.push_back(std::move(work));
  });
  const BlockCatalog catalog = TestingSupport::testCatalog().withPlayerHeads(&heads);
  BlockTextureCache textures(catalog);
  PreviewMaterialOptions options;
  options.catalog = &textures;
  const std::string key = "minecraft:player_head[preview_skin=name_builder,preview_skin_layer=base,rotation=0]";
  auto shown = std::make_shared<RenderMaterial>();
  auto rebound = std::make_shared<RenderMaterial>();
  auto gone = std::make_shared<RenderMaterial>();
  for (const auto& material : {shown, rebound, gone}) configurePreviewMaterial(material, key, 6, options);
  // Nothing here may stop the test before the load is let go: the store waits for it.
  const TextureImage fallback = heads.fallbackSkinImage(textures);
  EXPECT_NE(fallback, nullptr);
  EXPECT_EQ(shown->diffuseTexture, fallback);
  // One material shows a block now, another is gone, before the skin is there.
  configurePreviewMaterial(rebound, "minecraft:stone", 2, options);
  const TextureImage stone = rebound->diffuseTexture;
  gone.reset();
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  opened.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (heads.cachedImage("name_builder") == nullptr && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const TextureImage skin = heads.cachedImage("name_builder");
  ASSERT_NE(skin, nullptr);
  // Nothing changes until the delivery runs the work where the materials are drawn.
  std::vector<std::function<void()>> work;
  while (work.empty() && std::chrono::steady_clock::now() < deadline) {
    std::lock_guard lock(mutex);
    work.swap(delivered);
  }
  EXPECT_EQ(shown->diffuseTexture, fallback);
  for (const auto& run : work) run();
  EXPECT_EQ(shown->diffuseTexture, skin);
  EXPECT_EQ(rebound->diffuseTexture, stone);
  // A material made after the skin came gets it at once.
  auto later = std::make_shared<RenderMaterial>();
  configurePreviewMaterial(later, key, 6, options);
  EXPECT_EQ(later->diffuseTexture, skin);
}

}  // namespace
}  // namespace Tessaria
