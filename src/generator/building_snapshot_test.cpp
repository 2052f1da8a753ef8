// The sample buildings rendered offscreen as the preview draws any model: one picture per roof
// type and one of the rooms cut open above the ground floor, to look at after changing a pass
// (written as building_*.png when TESSARIA_WRITE_SNAPSHOTS names a folder).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "catalog/block_texture_cache.hpp"
#include "generator/building_compiler.hpp"
#include "preview/cover_image.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/building_plans.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// The cover's view, or one from the given direction.
Image render(const BlockGrid& grid, std::optional<CameraFit> fit = std::nullopt) {
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(nullptr, grid);
  RenderScene scene = makeCoverScene(prepared, &catalog);
  if (fit) {
    RenderNode& camera = scene.node(scene.firstCameraNode());
    const RenderNode fitted = makeFittedCamera(*fit, prepared.bounds);
    camera.camera = fitted.camera;
    camera.transform = fitted.transform;
  }
  return TestingSupport::offscreen().render(scene, scene.firstCameraNode(), 640, 640);
}

// Part of the picture is not background.
void expectBuildingShows(const Image& image, const std::string& name) {
  const auto corner = TestingSupport::pixelAt(image, 0, 0);
  std::size_t drawn = 0;
  for (std::int32_t y = 0; y < image.height; y += 8)
    for (std::int32_t x = 0; x < image.width; x += 8)
      if (TestingSupport::pixelAt(image, x, y) != corner) ++drawn;
  EXPECT_GT(drawn, static_cast<std::size_t>(image.width / 8 * image.height / 8 / 20)) << name;
}

TEST(BuildingSnapshots, RoofTypesAndACutOpenInterior) {
  for (const auto& sample : TestingSupport::samplePlans()) {
    const bool roofSample = sample.plan.massing.empty() && !sample.plan.yard &&
                            !sample.plan.interiorPlan && sample.name != "round tower";
    const bool wanted = roofSample || sample.name == "rooms and stairs" ||
                        sample.name == "round tower" || sample.name == "terrace" ||
                        sample.name == "rounded";
    if (!wanted) continue;
    const BuildingBuildResult built = BuildingCompiler::compile(sample.plan, {}, 7);
    std::string file = "building_" + sample.name;
    for (char& c : file) c = c == ' ' ? '_' : c;
    // The terrace lies on the south side, which the cover's view does not show.
    const Image image =
        sample.name == "terrace"
            ? render(built.grid, CameraFit{{-0.88F, 0.6F, -1.0F}, 0.4F, 42, 0.95F, 1.08F})
            : render(built.grid);
    TestingSupport::writeSnapshotIfAsked(image, file);
    expectBuildingShows(image, sample.name);
    if (sample.name == "rooms and stairs") {
      // Everything above the ground floor's third wall row taken away: partitions, doorways,
      // the stair and the furniture seen steeply from above, from the south-west where the door
      // is.
      BlockGrid cut;
      for (const auto& [cell, id] : built.grid.blocks) {
        if (cell.y <= 3) cut.setBlock(cell, id);
      }
      const Image open = render(cut, CameraFit{{-0.5F, 2.2F, -0.8F}, 0.0F, 40, 0.2F, 1.0F});
      TestingSupport::writeSnapshotIfAsked(open, "building_interior_cut");
      expectBuildingShows(open, "interior cut");
    }
  }
}

}  // namespace
}  // namespace Tessaria
