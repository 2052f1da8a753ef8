#include "worlds/placement/preview_markers.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

AABBInt area(std::int64_t x0, std::int64_t x1, std::int64_t z0, std::int64_t z1) {
  AABBInt box;
  box.min = {x0, 0, z0};
  box.max = {x1, 10, z1};
  return box;
}

std::int64_t flat(std::int64_t, std::int64_t) { return 4; }

TEST(PreviewMarkersTest, UnavailableChunks) {
  // An empty area has none.
  EXPECT_TRUE(unavailablePreviewChunks(AABBInt{}, {}, {}).empty());
  // The player at x -1: local x 0 is world x -1, chunk -1, not 0.
  EXPECT_EQ(unavailablePreviewChunks(area(0, 0, 0, 0), {-1, 0, 0}, {}),
            (std::unordered_set<MinecraftWorldChunkKey>{{-1, 0}}));
  // Chunks with terrain and chunk columns captured from a Bedrock world are not unavailable.
  EXPECT_EQ(unavailablePreviewChunks(area(-16, 31, 0, 0), {}, {{0, 0}}, {{1, 0}}),
            (std::unordered_set<MinecraftWorldChunkKey>{{-1, 0}}));
}

TEST(PreviewMarkersTest, SlabsAreClippedToTheAreaAndFloatOverTheSurface) {
  // The area ends 3 columns into chunk 1: its slab is 3 wide over columns 16 to 18.
  const std::vector<RenderScene> slabs =
      makeUnavailableChunkMarkers({{1, 0}}, 0, 0, area(0, 18, 0, 15), [](std::int64_t x, std::int64_t z) {
        // The centre (7.5 rounds away from zero) and the ring of columns around the slab.
        EXPECT_TRUE((x == 17 && z == 8) || x == 15 || x == 19 || z == -1 || z == 16) << x << ", " << z;
        return std::int64_t{6};
      });
  ASSERT_EQ(slabs.size(), 1u);
  const std::int32_t slab = slabs[0].children(RenderScene::root).front();
  EXPECT_EQ(slabs[0].node(slab).name, unavailableChunkMarkerName);
  const RenderBox box = slabs[0].worldBounds(slab);
  EXPECT_FLOAT_EQ(box.min.x, 16);
  EXPECT_FLOAT_EQ(box.max.x, 19);
  EXPECT_NEAR(box.min.y, 6.28 - 0.09, 1e-5);
  EXPECT_NEAR(box.max.y, 6.28 + 0.09, 1e-5);
  EXPECT_EQ(slabs[0].node(slab).renderingOrder, 12);
  EXPECT_FALSE(slabs[0].node(slab).geometry->materials[0]->writesDepth);
  // A grey (its colour premultiplied, as the renderer blends) covering what lies under it by half
  // at least, so that it reads as grey over any ground.
  const RenderMaterial& material = *slabs[0].node(slab).geometry->materials[0];
  const float cover = material.transparency * material.diffuse.a;
  EXPECT_GE(cover, 0.5f);
  EXPECT_NEAR(material.diffuse.r / material.diffuse.a, 0.56f, 0.01f);
  EXPECT_LE(material.emission.r * material.emission.a, 0.01f);
  EXPECT_TRUE(makeUnavailableChunkMarkers({}, 0, 0, area(0, 1, 0, 1), flat).empty());
}

// A chunk without terrain among higher neighbours (a damaged chunk in a hillside) lies level with
// the highest surface around it, not at the bottom of the pit its missing terrain leaves, where
// the camera would not see it.
TEST(PreviewMarkersTest, ASlabAmongHigherNeighboursLiesLevelWithThem) {
  const auto surface = [](std::int64_t x, std::int64_t z) -> std::int64_t {
    if (x >= 0 && x <= 15 && z >= 0 && z <= 15) return -30;  // no terrain: the preview's floor
    return x > 15 ? 24 : 10;
  };
  const std::vector<RenderScene> slabs =
      makeUnavailableChunkMarkers({{0, 0}}, 0, 0, area(-32, 47, -32, 47), surface);
  ASSERT_EQ(slabs.size(), 1u);
  const RenderBox box = slabs[0].worldBounds(slabs[0].children(RenderScene::root).front());
  EXPECT_NEAR(box.min.y, 24.28 - 0.09, 1e-5);
}

TEST(PreviewMarkersTest, ArrowsStandBeyondEachSideAndCarryTheirSideName) {
  EXPECT_TRUE(makeAreaExpansionMarkers(AABBInt{}, flat).empty());
  // x from -5 to 10: the middle is 2 (integer division), west at -25, east at 30.
  const std::vector<RenderScene> arrows = makeAreaExpansionMarkers(area(-5, 10, 0, 40), flat);
  ASSERT_EQ(arrows.size(), 4u);
  const std::pair<PreviewAreaDirection, V3i> expected[] = {
      {PreviewAreaDirection::negativeX, {-25, 6, 20}},
      {PreviewAreaDirection::positiveX, {30, 6, 20}},
      {PreviewAreaDirection::negativeZ, {2, 6, -20}},
      {PreviewAreaDirection::positiveZ, {2, 6, 60}},
  };
  for (std::size_t i = 0; i < arrows.size(); ++i) {
    const RenderScene& arrow = arrows[i];
    const std::int32_t top = arrow.children(RenderScene::root).front();
    const Vec3f origin = transformPoint(arrow.worldTransform(top), {0, 0, 0});
    EXPECT_EQ(origin.x, expected[i].second.x);
    EXPECT_EQ(origin.y, expected[i].second.y);
    EXPECT_EQ(origin.z, expected[i].second.z);
    ASSERT_EQ(arrow.children(top).size(), 3u);
    for (const RenderNode& node : arrow.nodes()) {
      if (node.parent < 0) continue;
      EXPECT_EQ(areaExpansionDirection(node.name), expected[i].first) << node.name;
    }
    // The hit box is 21 wide on both horizontal axes.
    const RenderBox hit = arrow.localBounds(arrow.children(top)[2]);
    EXPECT_FLOAT_EQ(hit.max.x - hit.min.x, 21);
    EXPECT_FLOAT_EQ(hit.max.z - hit.min.z, 21);
  }
  // The tip of the east arrow points away from the area.
  const RenderBox east = arrows[1].worldBounds(arrows[1].children(RenderScene::root).front());
  EXPECT_GT(east.max.x, 30 + 10);
  EXPECT_EQ(areaExpansionDirection("minecraft-area-expand:up"), std::nullopt);
  EXPECT_EQ(areaExpansionDirection("minecraft-area-expand"), std::nullopt);
}

}  // namespace
}  // namespace Tessaria
