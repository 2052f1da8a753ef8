#include "worlds/views/area_hit_test.hpp"

#include <gtest/gtest.h>

#include "worlds/placement/preview_markers.hpp"

namespace Tessaria {
namespace {

// The four arrows around a 40 × 40 area and a wall of terrain between the camera and the north
// arrow; the camera stands south of the area, high, looking at the north arrow.
struct Fixture {
  RenderScene scene;
  Matrix4f camera;

  Fixture() {
    AABBInt area;
    area.min = {-20, 0, -20};
    area.max = {20, 10, 20};
    for (const RenderScene& arrow : makeAreaExpansionMarkers(area, [](std::int64_t, std::int64_t) { return 0; })) {
      scene.addSubtree(arrow, arrow.children(RenderScene::root).front(), RenderScene::root);
    }
    // A terrain block in front of the north arrow.
    RenderScene wall = makeAreaExpansionMarker(PreviewAreaDirection::negativeZ, 0, -25, 7);
    const std::int32_t copy = scene.addSubtree(wall, wall.children(RenderScene::root).front(), RenderScene::root);
    for (std::int32_t i = copy; i < scene.nodeCount(); ++i) scene.node(i).name.clear();
    scene.node(copy).name = "chunk 0 -1";
    camera = lookAtTransform({0, 60, 80}, {0, 2, -40});
  }
};

TEST(AreaHitTest, TheNearestArrowUnderThePixelWinsThroughTerrain) {
  Fixture f;
  // The middle of the view looks straight at the north arrow's origin.
  EXPECT_EQ(areaExpansionHit(f.scene, f.camera, 60, 800, 600, 400, 300), PreviewAreaDirection::negativeZ);
  // The top corner of the view sees nothing named.
  EXPECT_EQ(areaExpansionHit(f.scene, f.camera, 60, 800, 600, 0, 0), std::nullopt);
  // An empty view answers nothing.
  EXPECT_EQ(areaExpansionHit(f.scene, f.camera, 60, 0, 600, 0, 0), std::nullopt);
}

TEST(AreaHitTest, AnAncestorsNameCountsAndOtherNamesDoNot) {
  Fixture f;
  // The arrow's children lose their names: the parent's still counts.
  const std::int32_t north = f.scene.find(areaExpansionMarkerName(PreviewAreaDirection::negativeZ));
  for (const std::int32_t child : f.scene.children(north)) f.scene.node(child).name.clear();
  EXPECT_EQ(areaExpansionHit(f.scene, f.camera, 60, 800, 600, 400, 300), PreviewAreaDirection::negativeZ);
  // A name with the prefix but another side is passed over.
  f.scene.node(north).name = "minecraft-area-expand:up";
  EXPECT_EQ(areaExpansionHit(f.scene, f.camera, 60, 800, 600, 400, 300), std::nullopt);
}

}  // namespace
}  // namespace Tessaria
