#include "preview/cover_renderer.hpp"

#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "catalog/block_catalog.hpp"
#include "core/task_runner.hpp"
#include "platform/image.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

TEST(OffscreenCoverRenderer, DrawsTheSavedGridAsA512CoverAndNothingWithoutBlocks) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 2, 1}, BlockID("minecraft:bricks"));
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  TaskRunner runner(1);
  OffscreenCoverRenderer renderer(runner);
  // Tests before this one in the same process may have drawn on this thread themselves.
  const EGLContext callersContext = eglGetCurrentContext();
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
  // Drawn on the render thread: the calling thread never gets a context of the renderer's, which
  // on a desktop would meet the window's.
  EXPECT_EQ(eglGetCurrentContext(), callersContext);
}

// A render thread that can make no context: the cover renderer says so, and a save's cover comes
// out as the placeholder instead of failing.
TEST(OffscreenCoverRenderer, WithoutAContextTheCoverIsThePlaceholder) {
  ::setenv("TESSARIA_OFFSCREEN_GL", "off", 1);
  {
    TaskRunner runner(1);
    BlockGrid grid;
    grid.fill({0, 0, 0}, {1, 1, 1}, BlockID("minecraft:stone"));
    const BlockCatalog& catalog = TestingSupport::testCatalog();
    OffscreenCoverRenderer renderer(runner);
    try {
      renderer.render(grid, nullptr, catalog, 512);
      ADD_FAILURE() << "a cover without a context";
    } catch (const Error& error) {
      EXPECT_EQ(error.key(), "error.render.context");
    }
    const ModelExportService::DrawnCover cover =
        ModelExportService::drawCover(renderer, grid, nullptr, catalog, 512);
    EXPECT_TRUE(cover.placeholder);
    EXPECT_EQ(cover.data, ModelExportService::placeholderCoverImage());
    EXPECT_EQ(decodeImage(*cover.data).width, 512);
    EXPECT_FALSE(ModelExportService::drawCover(renderer, BlockGrid{}, nullptr, catalog, 512).data);
  }
  ::unsetenv("TESSARIA_OFFSCREEN_GL");
}

}  // namespace
}  // namespace Tessaria
