/*
 * Drives the preview scene through its public placement fields and methods, then reads the result
 * back from the render scene: node names, transforms, shared geometry and the revision counter.
 * The placement tests set the fields first and then rebuild, because the scene reads them only
 * when it is told to. Revision checks matter as much as node checks, since the view redraws on a
 * raised revision. The tests take nodes by index straight after a call and look them up again
 * after the scene changes. The last test skips the class and renders the guide material to pixels.
 */
#include "preview/world_placement_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "catalog/block_texture_cache.hpp"
#include "preview/cover_image.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// Builds the box as a single submesh, so its geometry has one material and the tests can read
// `materials[0]`. The key string is parsed, and a suffix such as `|py` goes through the same
// parser.
MeshData boxMesh(Vec3f lo, Vec3f hi, const std::string& key) {
  MeshData mesh;
  std::vector<std::uint32_t> indices;
  TestingSupport::appendBox(mesh.positions, mesh.normals, mesh.uvs, indices, lo, hi);
  mesh.submeshes.push_back({MaterialKey::parse(key), indices});
  return mesh;
}

// Matrices are column-major, so the fourth column, elements 12 to 14, holds the offset.
Vec3f translation(const Matrix4f& m) { return {m[12], m[13], m[14]}; }

TEST(WorldPlacementScene, KeysPreviewsByEveryBlockAndTheMaterialMode) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {2, 1, 2}, BlockID("minecraft:stone"));
  const std::uint64_t key = placementPreviewKey(grid, nullptr, false);
  // A copied grid must give the same key, so the key has to come from the content and not from the
  // grid's address.
  EXPECT_EQ(placementPreviewKey(BlockGrid(grid), nullptr, false), key);
  BlockGrid changed = grid;
  changed.setBlock({1, 1, 1}, BlockID("minecraft:dirt"));  // same count, same bounds
  BlockGrid withEntity = grid;
  withEntity.blockEntities.tryEmplace(V3i{0, 0, 0}, MinecraftBlockEntityData{1, "a", 0});
  const MeshData mesh = boxMesh({0, 0, 0}, {1, 1, 1}, "minecraft:stone");
  // Each variant differs from the base in one input: a block, a block entity, the simplified flag
  // or the mesh. If one of them were left out of the key, a stale cached preview would be shown
  // for it.
  for (const std::uint64_t other :
       {placementPreviewKey(changed, nullptr, false), placementPreviewKey(withEntity, nullptr, false),
        placementPreviewKey(grid, nullptr, true), placementPreviewKey(grid, &mesh, false)}) {
    EXPECT_NE(other, key);
  }
}

TEST(WorldPlacementScene, ReusesBuiltPreviewsAndPlacesTheContainer) {
  WorldPlacementScene world;
  BlockGrid grid;
  grid.fill({0, 0, 0}, {9, 0, 3}, BlockID("minecraft:stone"));
  world.placementGrid = std::make_shared<const BlockGrid>(std::move(grid));
  world.placementBaseOrigin = {100, 64, 200};
  world.rebuildPlacementNode();
  const std::int32_t container = world.placementContainerNode();
  ASSERT_GE(container, 0);
  const auto inner = world.scene().children(container);
  ASSERT_EQ(inner.size(), 1u);
  // The grid is 10 by 4 cells, so the inner node is shifted by -10/2 and -4/2. That puts the
  // middle of the footprint at the container's origin, and the container then turns about that
  // middle.
  EXPECT_EQ(translation(world.scene().node(inner[0]).transform), (Vec3f{-5, 0, -2}));
  const auto geometry = world.scene().node(inner[0]).geometry;
  // Rebuilding for the same placement reuses the cached geometry; the carve guide only changes
  // the container's opacity.
  world.usesCarveGuide = true;
  world.rebuildPlacementNode();
  // The root still has one child, so the second rebuild replaced the old container instead of
  // adding another beside it.
  EXPECT_EQ(world.scene().children(RenderScene::root).size(), 1u);
  const std::int32_t again = world.placementContainerNode();
  EXPECT_FLOAT_EQ(world.scene().node(again).opacity, 0.22f);
  EXPECT_EQ(world.scene().node(world.scene().children(again)[0]).geometry, geometry);

  struct Case {
    std::int32_t turns;
    bool direct;
    Vec3f position;
    float angle;
  };
  constexpr float quarter = 3.1415925f / 2;
  // Unturned, the container stands at the base plus half the footprint: 100 + 5 and 200 + 2. In a
  // direct world an odd turn swaps the sides to 4 by 10, giving 100 + 2 and 200 + 5, so the base
  // stays the low corner of the turned model. Outside it the position ignores the turn, as the -1
  // case shows. Five turns count as one.
  for (const Case& c : {Case{0, false, {105, 64, 202}, 0}, {1, true, {102, 64, 205}, -quarter},
                        {5, true, {102, 64, 205}, -quarter}, {-1, false, {105, 64, 202}, quarter}}) {
    if (c.direct) {
      world.showDirectWorldScene({{0, 0, 0}, {15, 15, 15}}, std::nullopt, true, {});
    } else {
      world.showScene(RenderScene(), -1);
    }
    world.rebuildPlacementNode();
    world.placementRotationQuarterTurns = c.turns;
    // The turn is set after the rebuild, so this call alone has to apply it to the existing
    // container.
    world.updatePlacementTransform();
    const Matrix4f& m = world.scene().node(world.placementContainerNode()).transform;
    EXPECT_EQ(translation(m), c.position) << c.turns;
    // For a turn about y, elements 8 and 0 hold the sine and cosine. A positive quarter turn comes
    // out as a negative angle.
    EXPECT_NEAR(std::atan2(m[8], m[0]), c.angle, 1e-6) << c.turns;
  }
  world.placementUsesWorldCoordinates = true;
  world.placementOffset = {7, 7, 7};
  world.updatePlacementTransform();
  // A grid already in world coordinates needs no move: the base, the offset of 7 and the turn of
  // -1 left by the last case must all be ignored.
  EXPECT_EQ(world.scene().node(world.placementContainerNode()).transform, identityMatrix4f);

  const std::uint64_t revision = world.revision();
  world.clearPlacement();
  EXPECT_EQ(world.placementContainerNode(), -1);
  EXPECT_FALSE(world.placementGrid);
  EXPECT_GT(world.revision(), revision);
  // No grid, or an empty one: no container.
  world.placementGrid = std::make_shared<const BlockGrid>();
  world.rebuildPlacementNode();
  EXPECT_EQ(world.placementContainerNode(), -1);
}

TEST(WorldPlacementScene, WidensTheFocusAndKeepsTheWorldSceneUnlessRebuilt) {
  struct Case {
    AABBInt focus;
    Vec3f min, max;
  };
  // A single cell at 0 grows by 12 each way to cells -12 to 12, and the far corner is one more,
  // 13. A side of 30 cells grows by only 3, from -3 to 33. Height is not widened: cells 5 to 9
  // give corners 5 and 10.
  for (const Case& c : {Case{{{0, 0, 0}, {0, 0, 0}}, {-12, 0, -12}, {13, 1, 13}},
                        {{{0, 5, 0}, {29, 9, 1}}, {-3, 5, -11}, {33, 10, 13}},
                        {{{0, 0, 0}, {18, 0, 19}}, {-3, 0, -3}, {22, 1, 23}}}) {
    const auto [min, max] = directWorldFocusCorners(c.focus);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
  }
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  WorldPlacementScene world(&catalog);
  world.showDirectWorldScene({{-32, 0, -32}, {31, 63, 31}}, std::nullopt, false, {});
  EXPECT_TRUE(world.usesDirectWorldPlacement());
  // Without a focus the camera orbits the middle of the cell at the origin, not the middle of the
  // area, which would be (0, 32, 0).
  EXPECT_EQ(world.directOrbitTarget(), (Vec3f{0.5f, 0.5f, 0.5f}));
  const std::int32_t camera = world.scene().firstCameraNode();
  ASSERT_GE(camera, 0);
  // The far plane has to reach at least 12 times the area's side of 64 cells, or distant chunks
  // could be clipped.
  EXPECT_GE(world.scene().node(camera).camera->zFar, 12 * 64.0);

  const MeshData stone = boxMesh({0, 0, 0}, {16, 4, 16}, "minecraft:stone|py");
  std::vector<DirectChunkMesh> chunks{{{-2, 3}, "r1", stone, false}, {{0, 0}, "r1", stone, true}};
  const std::uint64_t before = world.revision();
  world.replaceDirectChunkNodes(chunks);
  EXPECT_EQ(world.revision(), before + 1);
  world.replaceDirectChunkNode({{-2, 3}, "r2", stone, true});
  EXPECT_EQ(world.revision(), before + 1);
  const auto table = world.directChunkNodeTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at({-2, 3}), (DirectChunkState{"r2", true}));
  // One node per chunk; every chunk shares one material per name.
  const RenderScene& scene = world.scene();
  // The name joins both coordinates with dashes, so x = -2 gives a double dash.
  const std::int32_t a = scene.find("direct-world--2-3");
  const std::int32_t b = scene.find("direct-world-0-0");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(scene.find("direct-world--2-3"), scene.indexOf(scene.node(a).id));
  EXPECT_EQ(scene.node(a).geometry->materials[0], scene.node(b).geometry->materials[0]);
  EXPECT_TRUE(scene.node(a).geometry->materials[0]->diffuseTexture);

  // Without a rebuild the scene stays and only the chunks not kept go.
  const std::int32_t model = world.modelNode();
  // The id is remembered instead of the index, because an index belongs to one state of the scene
  // and could match by chance after a rebuild.
  const RenderNodeID modelID = world.scene().node(model).id;
  world.showDirectWorldScene({{0, 0, 0}, {1, 1, 1}}, std::nullopt, false, {{0, 0}});
  EXPECT_EQ(world.scene().node(world.modelNode()).id, modelID);
  EXPECT_EQ(world.directChunkNodeTable().size(), 1u);
  EXPECT_EQ(world.scene().find("direct-world--2-3"), -1);
  // Keeping {0, 0} does not save its node here: a rebuild drops the old scene, and the chunk table
  // must empty with it so that the chunk is sent again.
  world.showDirectWorldScene({{0, 0, 0}, {1, 1, 1}}, std::nullopt, true, {{0, 0}});
  EXPECT_TRUE(world.directChunkNodeTable().empty());
  EXPECT_NE(world.scene().node(world.modelNode()).id, modelID);
}

TEST(WorldPlacementScene, ShowsCarveGuideSupportsAndExpansionNodes) {
  WorldPlacementScene world;
  world.showDirectWorldScene({{0, 0, 0}, {3, 3, 3}}, std::nullopt, true, {});
  std::uint64_t revision = world.revision();
  world.showCarveGuide(boxMesh({0, 0, 0}, {1, 1, 1}, "minecraft:stone"));
  ASSERT_GE(world.carveNode(), 0);
  const RenderNode& carve = world.scene().node(world.carveNode());
  EXPECT_EQ(carve.renderingOrder, 100);
  EXPECT_FALSE(carve.geometry->materials[0]->readsDepth);
  EXPECT_FLOAT_EQ(carve.geometry->materials[0]->transparency, 0.48f);
  EXPECT_EQ(world.revision(), revision + 1);
  world.showCarveGuide(std::nullopt);
  EXPECT_EQ(world.carveNode(), -1);
  EXPECT_EQ(world.revision(), revision + 1);
  world.showDirectWorldSupports(boxMesh({0, 0, 0}, {1, 3, 1}, "minecraft:oak_log|px"));
  EXPECT_EQ(world.scene().node(world.supportsNode()).name, "direct-world-supports");
  world.showDirectWorldSupports(std::nullopt);
  EXPECT_EQ(world.supportsNode(), -1);
  // Three raises in total: showing the guide, showing the supports and removing the supports.
  // Removing the guide adds none.
  EXPECT_EQ(world.revision(), revision + 3);

  std::vector<RenderScene> expansion(2);
  for (RenderScene& fragment : expansion) {
    RenderNode node;
    node.name = "area-edge";
    fragment.addNode(node);
  }
  world.setWorldAreaExpansionNodes(std::move(expansion));
  // Counts only direct children of the root, where the expansion nodes are attached. Each
  // comparison adds 0 or 1.
  const auto edges = [&world] {
    int count = 0;
    for (const std::int32_t child : world.scene().children(RenderScene::root)) {
      count += world.scene().node(child).name == "area-edge";
    }
    return count;
  };
  EXPECT_EQ(edges(), 2);
  // Attaching again must find both nodes already in the scene and add no duplicates.
  world.attachWorldAreaExpansionNodes();
  EXPECT_EQ(edges(), 2);
  // A new scene gets them again.
  world.showDirectWorldScene({{0, 0, 0}, {3, 3, 3}}, std::nullopt, true, {});
  EXPECT_EQ(edges(), 2);
  world.setWorldAreaExpansionNodes({});
  EXPECT_EQ(edges(), 0);
}

TEST(WorldPlacementScene, TogglesTheScaleEnvironmentUnderThePlacement) {
  // The shared environment has to be ready before the switch is turned on. Otherwise no node would
  // appear and the lookup below would fail.
  ASSERT_TRUE(awaitScaleEnvironment(TestingSupport::testTaskRunner()));
  WorldPlacementScene world;
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 2, 3}, BlockID("minecraft:stone"));
  world.placementGrid = std::make_shared<const BlockGrid>(std::move(grid));
  world.placementBaseOrigin = {10, 5, 10};
  world.rebuildPlacementNode();
  const std::uint64_t revision = world.revision();
  world.setScaleEnvironmentEnabled(false);
  // The environment starts switched off, so switching it off again is no change and raises
  // nothing.
  EXPECT_EQ(world.revision(), revision);
  world.setScaleEnvironmentEnabled(true);
  EXPECT_EQ(world.revision(), revision + 1);
  const std::int32_t environment = world.scene().find(scaleEnvironmentNodeName);
  ASSERT_GE(environment, 0);
  // Under the container's middle, its grass level with the model's base.
  const Matrix4f& m = world.scene().node(environment).transform;
  // The middle is 10 + 4/2 = 12 in x and z. The node's origin lies at 3, two below the model's
  // base at 5.
  EXPECT_EQ(translation(m), (Vec3f{12, 3, 12}));
  world.updateScaleEnvironment();
  world.updateScaleEnvironment();
  int count = 0;
  for (const RenderNode& node : world.scene().nodes()) count += node.name == scaleEnvironmentNodeName;
  EXPECT_EQ(count, 1);
  world.setScaleEnvironmentEnabled(false);
  EXPECT_EQ(world.scene().find(scaleEnvironmentNodeName), -1);
  // Only the two switches count: the refits in between moved the node without raising the
  // revision.
  EXPECT_EQ(world.revision(), revision + 2);
}

TEST(WorldPlacementScene, DrawsTheCarveGuideOverTheScene) {
  RenderScene scene;
  scene.background = coverBackgroundColor;
  const MeshData blue = boxMesh({-1, -1, -1}, {1, 1, 1}, "blue");
  const std::int32_t model = addMeshNode(scene, RenderScene::root, blue);
  // Constant lighting keeps the box pure blue whatever lights there are, so the pixel comparisons
  // below depend on the guide alone.
  scene.node(model).geometry->materials[0]->diffuse = {0, 0, 1, 1};
  scene.node(model).geometry->materials[0]->lighting =
      RenderLightingModel::constant;
  RenderNode camera;
  camera.camera = RenderCamera{40, 0.1, 100};
  camera.transform = lookAtTransform({0, 0, 8}, {0, 0, 0});
  const std::int32_t eye = scene.addNode(camera);
  // Rendered before the guide joins the same scene, as the reference for the second image.
  const Image plain = TestingSupport::offscreen().render(scene, eye, 64, 64);
  // The guide lies inside the blue box, yet shows through it.
  const std::int32_t guide =
      addMeshNode(scene, RenderScene::root, boxMesh({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, "c"));
  // The guide's front face is at z = 0.5, behind the box's face at z = 1 as seen from z = 8. With
  // depth reading on, it would be hidden.
  applyCarveGuideMaterial(scene, guide, std::make_shared<RenderMaterial>(carveGuideMaterial()));
  const Image carved = TestingSupport::offscreen().render(scene, eye, 64, 64);
  TestingSupport::writeSnapshotIfAsked(carved, "carve_guide");
  const auto before = TestingSupport::pixelAt(plain, 32, 32);
  const auto after = TestingSupport::pixelAt(carved, 32, 32);
  EXPECT_LT(before[0], 10);
  EXPECT_GT(after[0], 100);
  // Blue drops but red does not replace it fully, since the guide is blended over the box.
  EXPECT_LT(after[2], before[2]);
  // Outside the guide the box is untouched.
  EXPECT_EQ(TestingSupport::pixelAt(carved, 32, 8), TestingSupport::pixelAt(plain, 32, 8));
}

}  // namespace
}  // namespace Tessaria
