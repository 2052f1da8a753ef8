/*
 * Checks the cover picture end to end, from a small grid through the offscreen renderer to the
 * decoded JPEG, and the size, render-side and camera helpers on their own. The picture tests share
 * one renderer from the test support, while each makes its own texture cache over the test
 * catalog. Pixels are compared within tolerances or against a minimum difference, not with a
 * stored picture.
 */
#include "preview/cover_image.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "catalog/block_texture_cache.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "preview/snapshot_images.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// A small house on a lawn: a stone floor, brick walls with glass windows, an oak roof, a pond,
// a bush and flowers.
BlockGrid houseGrid() {
  BlockGrid grid;
  grid.fill({-3, -1, -3}, {9, -1, 7}, BlockID("minecraft:grass_block"));
  // The pond lies inside the lawn's layer at y = -1, so it has to be filled after the grass.
  grid.fill({7, -1, 5}, {8, -1, 6}, BlockID("minecraft:water"));
  grid.fill({-2, 0, 5}, {-1, 1, 6}, BlockID("minecraft:oak_leaves"));
  grid.setBlock({8, 0, 0}, BlockID("minecraft:poppy"));
  grid.setBlock({8, 0, 1}, BlockID("minecraft:short_grass"));
  grid.fill({0, 0, 0}, {6, 0, 4}, BlockID("minecraft:stone"));
  for (std::int64_t y = 1; y <= 3; ++y) {
    grid.fill({0, y, 0}, {6, y, 0}, BlockID("minecraft:bricks"));
    grid.fill({0, y, 4}, {6, y, 4}, BlockID("minecraft:bricks"));
    grid.fill({0, y, 0}, {0, y, 4}, BlockID("minecraft:bricks"));
    grid.fill({6, y, 0}, {6, y, 4}, BlockID("minecraft:bricks"));
  }
  grid.fill({0, 4, 0}, {6, 4, 4}, BlockID("minecraft:oak_planks"));
  // The windows take cells of the brick walls at y = 2, so they come after the loop that builds
  // the walls.
  grid.fill({2, 2, 4}, {4, 2, 4}, BlockID("minecraft:glass"));
  grid.fill({2, 2, 0}, {4, 2, 0}, BlockID("minecraft:light_blue_stained_glass"));
  return grid;
}

TEST(CoverImage, GivesNothingForNoSizeOrNoBlocks) {
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  EXPECT_FALSE(renderStaticCoverImage(TestingSupport::offscreen(), houseGrid(), nullptr,
                                      &catalog, 0));
  // The size is valid here, so only the empty grid can be the reason for no cover.
  EXPECT_FALSE(
      renderStaticCoverImage(TestingSupport::offscreen(), BlockGrid{}, nullptr, &catalog, 512));
}

TEST(CoverImage, RendersAtLeast1024AndGivesA512SquareJpeg) {
  EXPECT_EQ(coverRenderSide(300), 1024);
  EXPECT_EQ(coverRenderSide(2048), 2048);
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  // The requested 300 only picks the render side (1024); the JPEG is 512 wide and high whatever
  // was asked.
  const std::optional<std::string> cover =
      renderStaticCoverImage(TestingSupport::offscreen(), houseGrid(), nullptr, &catalog, 300);
  ASSERT_TRUE(cover);
  TestingSupport::writeBytesIfAsked(*cover, "cover_house.jpg");
  EXPECT_EQ(detectImageFormat(*cover), ImageFormat::jpeg);
  const Image decoded = decodeImage(*cover);
  EXPECT_EQ(decoded.width, 512);
  EXPECT_EQ(decoded.height, 512);
  // The model fills the middle; the corners stay near the background (JPEG is lossy).
  const std::uint8_t* corner = decoded.pixel(2, 2);
  EXPECT_NEAR(corner[0], 242, 6);
  EXPECT_NEAR(corner[2], 247, 6);
  const std::uint8_t* middle = decoded.pixel(256, 256);
  // The three channel differences are summed: a pixel within the corner's tolerance of 6 per
  // channel reaches at most 18, so more than 40 means the model was drawn.
  EXPECT_GT(std::abs(middle[0] - 242) + std::abs(middle[1] - 244) + std::abs(middle[2] - 247), 40);
}

TEST(CoverImage, SizesPrebuiltMeshesByTheirBounds) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<Vec3f> positions;
    PrebuiltMeshSize expected;
  };
  // No positions still count as a 1 × 1 × 1 box. A side of 3.2 rounds up to 4, while one flat side
  // (height 0) clears all three sizes. In the last case each coordinate is finite, but the width
  // of 6e38 is beyond the float range and a signed 64-bit integer.
  for (const Case& c : {Case{{}, {1, 1, 1}},
                        Case{{{nan, nan, nan}, {nan, nan, nan}}, {0, 0, 0}},
                        Case{{{0, 0, 0}, {3.2f, 2, 1}}, {4, 2, 1}},
                        Case{{{0, 0, 0}, {3, 0, 1}}, {0, 0, 0}},
                        Case{{{-3e38f, 0, 0}, {3e38f, 1, 1}}, {0, 0, 0}}}) {
    EXPECT_EQ(prebuiltMeshSize(computeMeshBounds(c.positions)), c.expected);
  }
}

TEST(CoverImage, FramesWiderThanThePreviewCamera) {
  const MeshBounds bounds = computeMeshBounds({{0, 0, 0}, {4, 6, 2}});
  RenderNode camera = makePreviewCamera(CameraPreset::standard, bounds);
  // Elements 12 to 14 of the transform hold the camera's position.
  const Vec3f before{camera.transform[12], camera.transform[13], camera.transform[14]};
  refitCoverCamera(camera, bounds);
  EXPECT_EQ(camera.camera->fieldOfViewDegrees, 42);
  const Vec3f after{camera.transform[12], camera.transform[13], camera.transform[14]};
  EXPECT_NE(before, after);
  // A node without a camera must pass through without gaining one.
  RenderNode empty;
  refitCoverCamera(empty, bounds);
  EXPECT_FALSE(empty.camera);
}

}  // namespace
}  // namespace Tessaria
