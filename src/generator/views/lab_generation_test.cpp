// The lab's computations without widgets: the floor cut, the preview scene's framing, the block
// tags and textures from the catalog, and the prompt card's summary.
#include "generator/views/lab_generation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/matrix4.hpp"
#include "support/scratch_folder.hpp"
#include "catalog/block_texture_cache.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Lab;

// A column of stone at x = z = 0 from y = 0 to `height` - 1, as the compiled grid of a plan with
// the given floors.
AITessariaV2Result towerResult(const Floors& floors, std::int64_t height) {
  AITessariaV2Result result;
  result.build.plan.floors = floors;
  for (std::int64_t y = 0; y < height; ++y) result.build.grid.setBlock({0, y, 0}, BlockID("minecraft:stone"));
  // The entity sits in the bottom cell, which lies below the cuts made here. Its absence
  // afterwards therefore shows that a cut grid was built anew, not that the cell was removed.
  result.build.grid.blockEntities.insertOrAssign(V3i{0, 0, 0}, MinecraftBlockEntityData{});
  return result;
}

// Gives -1 for an empty grid, which no real top row here can equal, since the blocks start at y 0.
std::int64_t topY(const BlockGrid& grid) { return grid.bounds.isEmpty() ? -1 : grid.bounds.max.y; }

TEST(LabFloorCut, KeepsTheLowestFloorsUpToTheirTopWallRow) {
  Floors even;
  even.count = 3;
  even.wallHeight = 4;
  const AITessariaV2Result plain = towerResult(even, 20);
  struct Case {
    std::int64_t stories, top;
  };
  // With wall height 4 the walls of floor 0 end at y 4 and those of floor 1 at y 9, five rows
  // further because of the slab between them. Counts 3 and 7 return the whole column up to y 19,
  // and 0 and -3 are treated as one floor.
  for (const auto& c : std::vector<Case>{{1, 4}, {2, 9}, {3, 19}, {7, 19}, {0, 4}, {-3, 4}}) {
    const BlockGrid cut = visibleGrid(plain, c.stories);
    EXPECT_EQ(topY(cut), c.top) << c.stories;
  }
  EXPECT_TRUE(visibleGrid(plain, 1).blockEntities.empty());
  EXPECT_FALSE(visibleGrid(plain, 3).blockEntities.empty()) << "the whole grid as it is";

  // Per-floor heights win; the entry height counts only for floor 0 without per-floor heights.
  Floors mixed = even;
  mixed.entryWallHeight = 6;
  // Floor 0 now ends at y 6, the slab takes y 7, and the four wall rows of floor 1 end at y 11.
  EXPECT_EQ(topY(visibleGrid(towerResult(mixed, 20), 2)), 11);
  // The list covers floor 0 only. Its height of 2 replaces the entry height of 6, and floor 1
  // falls back to the common height of 4, so the cut is 2 + 1 + 4 = 7.
  mixed.perFloorWallHeights = std::vector<std::int64_t>{2};
  EXPECT_EQ(topY(visibleGrid(towerResult(mixed, 20), 2)), 7);

  Floors single;
  single.count = 1;
  // A plan of one floor has nothing to cut away, so even a count of 0 keeps all nine rows.
  EXPECT_EQ(topY(visibleGrid(towerResult(single, 9), 0)), 8);
  Floors five = even;
  five.count = 5;
  // With more than one floor, 0 means the ground floor alone, whatever the floor count.
  EXPECT_EQ(topY(visibleGrid(towerResult(five, 30), 0)), 4);

  // A cut that keeps nothing has empty bounds.
  AITessariaV2Result floating = towerResult(even, 0);
  // The only block lies at y 15, well above the cut at y 4 for one story.
  floating.build.grid.setBlock({0, 15, 0}, BlockID("minecraft:stone"));
  EXPECT_TRUE(visibleGrid(floating, 1).bounds.isEmpty());
}

// Finds the first node with a camera and maps its local origin through the node's own transform.
// The fallback of (-1, -1, -1) matches none of the expected positions, which are all positive, so
// a scene without a camera fails the test.
Vec3f cameraPosition(const LabScene& scene) {
  for (const RenderNode& node : scene.scene.nodes()) {
    if (node.camera) return transformPoint(node.transform, {0, 0, 0});
  }
  return {-1, -1, -1};
}

TEST(LabScene, CameraAndCentringFollowTheBounds) {
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  struct Case {
    AABBInt bounds;
    Vec3f camera;
  };
  // The expected positions are (1.6, 1.1, 1.8) times 20 for empty bounds, times 10 for a longest
  // edge of 5, and times 30 for x from 0 to 29, as both end cells count.
  const std::vector<Case> cases{
      {AABBInt::empty(), {32, 22, 36}},
      {AABBInt{{0, 0, 0}, {4, 2, 3}}, {16, 11, 18}},
      {AABBInt{{0, 0, 0}, {29, 5, 7}}, {48, 33, 54}},
  };
  for (const auto& c : cases) {
    // An empty mesh is enough, because framing and centring depend on the bounds passed beside it.
    const LabScene scene = makePreviewScene({}, c.bounds, catalog);
    const Vec3f at = cameraPosition(scene);
    EXPECT_NEAR(at.x, c.camera.x, 1e-3);
    EXPECT_NEAR(at.y, c.camera.y, 1e-3);
    EXPECT_NEAR(at.z, c.camera.z, 1e-3);
    // The model's origin must land on the negated centre, which brings the centre of the bounds to
    // the scene's origin.
    const Vec3f model = transformPoint(scene.scene.node(scene.modelNode).transform, {0, 0, 0});
    const Vec3f centre = c.bounds.isEmpty() ? Vec3f{0, 0, 0} : c.bounds.center();
    EXPECT_NEAR(model.x, -centre.x, 1e-5);
    EXPECT_NEAR(model.z, -centre.z, 1e-5);
  }
}

// A directional key light of 900 from the Euler angles (-0.9, 0.6, 0) and an ambient light of 250.
TEST(LabScene, IsLitByADirectionalKeyLightAndAnAmbientLight) {
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const LabScene scene = makePreviewScene({}, AABBInt{{0, 0, 0}, {4, 2, 3}}, catalog);
  std::vector<RenderLight> lights;
  Vec3f shines{};
  for (const RenderNode& node : scene.scene.nodes()) {
    if (!node.light) continue;
    lights.push_back(*node.light);
    if (node.light->kind == RenderLightKind::directional) {
      const Matrix4f& m = node.transform;
      // Elements 8 to 10 are the third column of the transform, the node's z axis. The light
      // shines along -z, hence the signs.
      shines = {-m[8], -m[9], -m[10]};
    }
  }
  // Comparing the whole list also fixes the order, key light first, and rules out a further light.
  EXPECT_EQ(lights, (std::vector<RenderLight>{{RenderLightKind::directional, {}, 900},
                                              {RenderLightKind::ambient, {}, 250}}));
  // Down, away from the camera and to the left: (-cos 0.9 sin 0.6, sin -0.9, -cos 0.9 cos 0.6).
  EXPECT_NEAR(shines.x, -0.3510, 1e-3);
  EXPECT_NEAR(shines.y, -0.7833, 1e-3);
  EXPECT_NEAR(shines.z, -0.5130, 1e-3);
}

TEST(LabCatalog, TagsKeepTheirOrderAndGainTheNamespace) {
  TestingSupport::ScratchFolder folder;
  const auto tags = folder.path() / "tags.json";
  // One id lacks a namespace and one has its own, so the test can tell that the prefix is added
  // only where it is missing.
  std::ofstream(tags) << R"({"tags":{"mixed":["oak_planks","other:thing"],"empty":[]}})";
  const auto catalog = BlockCatalog::load(
      {std::filesystem::path(TESSARIA_TEST_RESOURCES) / "Core/Blocks/block_catalog.json"}, {tags});
  EXPECT_EQ(resolveBlockTag(catalog, "mixed"),
            (std::vector<BlockID>{BlockID("minecraft:oak_planks"), BlockID("other:thing")}));
  // A tag without members and an unknown tag give the same empty list, so a caller cannot tell
  // them apart by the result.
  EXPECT_TRUE(resolveBlockTag(catalog, "empty").empty());
  EXPECT_TRUE(resolveBlockTag(catalog, "missing").empty());
}

TEST(LabCatalog, MaterialKeysPickTheFaceImage) {
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const TextureImage top = catalog.faceImage("minecraft:grass_block", VoxelFace::py);
  const TextureImage whole = catalog.image("minecraft:grass_block");
  EXPECT_EQ(previewTexture(catalog, MaterialKey::parse("minecraft:grass_block|py")), top);
  // "top" is not one of the face names, so the key falls back to the block's general image instead
  // of failing.
  EXPECT_EQ(previewTexture(catalog, MaterialKey::parse("minecraft:grass_block|top")), whole);
  EXPECT_EQ(previewTexture(catalog, MaterialKey::parse("minecraft:grass_block")), whole);
  // A valid face does not help an unknown block: the lookup yields null.
  EXPECT_EQ(previewTexture(catalog, MaterialKey::parse("minecraft:no_such_block|px")), nullptr);
}

TEST(LabTexts, PromptSummaryAndFloorLine) {
  EXPECT_EQ(promptSummary(" \n ", "en"), "No prompt set yet.");
  EXPECT_EQ(promptSummary("", "de"), "Noch kein Prompt gesetzt.");
  // Exactly at the limit the text comes back untouched; one more character brings the cut and the
  // dots.
  const std::string exact(140, 'a');
  EXPECT_EQ(promptSummary(exact, "en"), exact);
  EXPECT_EQ(promptSummary(exact + "b", "en"), exact + " ...");
  // Characters as the reader sees them: an e with a combining accent counts once.
  std::string accented;
  // Each round adds three bytes and two code points that form one character, so 420 bytes still
  // count as 140 and nothing is cut.
  for (int i = 0; i < 140; ++i) accented += "e\xCC\x81";
  EXPECT_EQ(promptSummary(accented, "en"), accented);
  EXPECT_EQ(floorVisibilityText(3, 3, "en"), "All 3 floors visible.");
  // Zero of zero takes the "all visible" branch, since the visible count is not below the floor
  // count.
  EXPECT_EQ(floorVisibilityText(0, 0, "de"), "Alle 0 Etagen sichtbar.");
  EXPECT_EQ(floorVisibilityText(1, 4, "en"),
            "1 of 4 floors visible. Only the roof of the highest visible floor is removed.");
}

}  // namespace
}  // namespace Tessaria
