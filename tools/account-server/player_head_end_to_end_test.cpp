// Player-head skins through the stand-in's skin services: a head in a saved model's cover shows
// the stand-in's skin, and the second request is served from the disk cache.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "catalog/block_catalog.hpp"
#include "catalog/player_head_downloader.hpp"
#include "catalog/player_head_textures.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "platform/http.hpp"
#include "preview/cover_renderer.hpp"
#include "stand_in_test_support.hpp"
#include "support/player_head_skins.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"
#include "support/snapshots.hpp"
#include "core/task_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

namespace fs = std::filesystem;

// Runs the head lookup three times over one cache folder, each time through a new texture store,
// so nothing held in a store's memory carries over. The first store gets keys that yield no image,
// the second supplies the skin while a cover is rendered, and the third has to find that skin on
// disk. A shared counter in the fetch callback tells a download from a cache hit.
TEST(PlayerHeadEndToEndTest, ACoverShowsTheStandInsSkinAndTheCacheServesItAgain) {
  const auto server = startTestServer();
  const std::string root = server->rootURL();
  auto downloader = std::make_shared<PlayerHeadDownloader>(
      PlayerHeadDownloader::Hosts{root, root, root},
      std::make_shared<CurlTransport>(CurlTransport::Options{fs::path(standInAuthority())}));
  const TestingSupport::ScratchFolder folder("player-head-stand-in");
  // The stores are handed a task runner as well as this callback, so the count is atomic in case
  // downloads run off the test's thread.
  std::atomic<int> downloads{0};
  const auto fetch = [&](const std::string& key) {
    ++downloads;
    return downloader->download(key);
  };
  // Unknown players and bad keys give the default head.
  {
    PlayerHeadTextureStore store(TestingSupport::testTaskRunner(), folder.path() / "heads", fetch);
    EXPECT_EQ(store.image("name_Nobody"), nullptr);
    EXPECT_EQ(store.image("texture_" + std::string(64, '0')), nullptr);
  }

  BlockGrid grid;
  // Head rotation goes in sixteenths of a turn, so 8 is 8 × 22.5 = 180 degrees.
  grid.setBlock({0, 0, 0}, BlockID("minecraft:player_head[rotation=8]"));
  grid.setBlock({0, -1, 0}, BlockID("minecraft:stone"));
  // The block entity must sit at the head's own position, since the block state carries no
  // profile.
  grid.blockEntities.insertOrAssign(
      {0, 0, 0},
      MinecraftBlockEntityData{
          4189,
          NBTWriter::encodeRoot(
              parseSNBT("{id:\"minecraft:skull\",x:0,y:0,z:0,profile:\"Builder\"}"), false),
          0});
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  TaskRunner runner(1);
  OffscreenCoverRenderer renderer(runner);
  std::optional<std::string> cover;
  {
    PlayerHeadTextureStore store(TestingSupport::testTaskRunner(), folder.path() / "heads", fetch);
    cover = renderer.render(grid, nullptr, catalog.withPlayerHeads(&store), 512);
  }
  ASSERT_TRUE(cover);
  // Written before the pixel check, so a cover that fails it can still be looked at.
  if (const auto file = TestingSupport::snapshotFile("player-head-stand-in-cover.jpg")) {
    std::ofstream(*file, std::ios::binary) << *cover;
  }
  EXPECT_GT(TestingSupport::redPixels(decodeImage(*cover)), 2000);
  const int afterFirst = downloads;

  // A new run finds the skin on disk without asking the services.
  PlayerHeadTextureStore again(TestingSupport::testTaskRunner(), folder.path() / "heads", fetch);
  // The profile above says "Builder", so this holds only if both spellings lead to the same cached
  // skin.
  EXPECT_NE(again.image("name_builder"), nullptr);
  EXPECT_EQ(downloads, afterFirst);
}

}  // namespace
}  // namespace Tessaria
