#include "preview/cover_renderer.hpp"

#include <gtest/gtest.h>

#include "catalog/block_catalog_store.hpp"
#include "platform/image.hpp"

namespace tessaria {
namespace {

TEST(OffscreenCoverRenderer, DrawsTheSavedGridAsA512CoverAndNothingWithoutBlocks) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 2, 1}, BlockID("minecraft:bricks"));
  BlockCatalogStore catalog;
  OffscreenCoverRenderer renderer;
  EXPECT_FALSE(renderer.render(BlockGrid{}, nullptr, catalog, 512));
  EXPECT_FALSE(renderer.render(grid, nullptr, catalog, 0));
  // The context made for the first cover serves the next one too.
  for (int round = 0; round < 2; ++round) {
    const std::optional<std::string> cover = renderer.render(grid, nullptr, catalog, 512);
    ASSERT_TRUE(cover);
    const Image decoded = decodeImage(*cover);
    EXPECT_EQ(decoded.width, 512);
    EXPECT_EQ(decoded.height, 512);
  }
}

}  // namespace
}  // namespace tessaria
