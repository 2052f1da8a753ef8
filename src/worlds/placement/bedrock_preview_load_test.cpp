// The Bedrock side of the preview's load: a player record read from a preview copy through the
// area read into the screen's snapshot.
#include <gtest/gtest.h>

#include <vector>

#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/placement/preview_load.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;

// The game keeps a Bedrock player's "Pos" at eye height, 1.62 above the feet. The store, the area
// read and the preview all stand the player on the block under the feet.
TEST(PreviewLoadTest, ABedrockPlayerStandsOnTheBlockUnderTheFeet) {
  struct Row {
    float eyes;
    std::int64_t feetBlock;
  };
  const std::vector<Row> rows = {{66.62F, 65}, {71.62F, 70}, {70.9F, 69}, {64.12F, 62}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.eyes);
    auto entries = testWorld();
    entries["~local_player"] = playerAtEyes(8.5F, row.eyes, 8.5F);
    const BedrockPreviewCopy copy = copyOf(entries);
    const BedrockAreaRead read = readBedrockArea(copy, 4, {}, {1, 1, 1}, false);
    const MinecraftPlayerSnapshot& player = read.environment.player;
    EXPECT_EQ(flooredBlockPosition(player.x, player.y, player.z), (V3i{8, row.feetBlock, 8}));
    // The area reaches 48 blocks above and below the feet's block.
    EXPECT_EQ(read.blocks.bounds.min.y, row.feetBlock - 48);
    const BedrockPreviewLoad preview = bedrockPreviewLoad(read);
    EXPECT_EQ(preview.snapshot.playerBlock(), (V3i{8, row.feetBlock, 8}));
  }
}

}  // namespace
}  // namespace Tessaria
