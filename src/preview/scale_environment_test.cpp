#include "preview/scale_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "preview/cover_image.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "preview/scale_environment_grid.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

const BlockGrid& environmentGrid() {
  static const BlockGrid grid = buildScaleEnvironmentGrid(scaleEnvironmentSide);
  return grid;
}

Vec3f translation(const Matrix4f& m) { return {m[12], m[13], m[14]}; }

// The id at a cell, "" for an empty one.
std::string at(std::int64_t x, std::int64_t y, std::int64_t z) {
  const BlockID* id = environmentGrid().blocks.find({x, y, z});
  return id != nullptr ? id->raw() : std::string();
}

// The y of the highest block of a column.
std::int64_t topY(std::int64_t x, std::int64_t z) {
  for (std::int64_t y = 40; y >= -4; --y) {
    if (!at(x, y, z).empty()) return y;
  }
  return std::numeric_limits<std::int64_t>::min();
}

// FNV-1a over every cell in (x, y, z) order with its id: any moved, added or renamed block
// changes it.
std::uint64_t gridChecksum(const BlockGrid& grid) {
  std::vector<std::pair<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::string>> cells;
  for (const auto& [cell, id] : grid.blocks) cells.push_back({{cell.x, cell.y, cell.z}, id.raw()});
  std::sort(cells.begin(), cells.end());
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto byte = [&h](unsigned char c) { h = (h ^ c) * 0x100000001b3ULL; };
  for (const auto& [cell, id] : cells) {
    for (const std::int64_t v : {std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)}) {
      for (int shift = 0; shift < 64; shift += 8) byte(static_cast<unsigned char>(v >> shift));
    }
    for (const char c : id) byte(static_cast<unsigned char>(c));
    byte(0);
  }
  return h;
}

TEST(ScaleEnvironmentGrid, HashAndTerrainGiveTheFixedValues) {
  EXPECT_EQ(scaleEnvironmentHash(0, 0, 19), 3359420354082812643ULL);
  EXPECT_EQ(scaleEnvironmentHash(0, 0, 19) % 1000, 643u);
  // The magnitude is taken without overflow for every input.
  EXPECT_GE(scaleEnvironmentHash(std::numeric_limits<std::int64_t>::min(), -1, -7), 0u);
  struct Case {
    std::int64_t x, z, height;
  };
  for (const Case& c : {Case{0, 0, 2}, {-70, -30, 3}, {58, 42, 2}, {72, -48, 1}, {-100, 99, 0},
                        {99, -100, 0}}) {
    EXPECT_EQ(scaleEnvironmentTerrainHeight(c.x, c.z), c.height) << c.x << ", " << c.z;
  }
}

TEST(ScaleEnvironmentGrid, IsTheSameGridInEveryProcess) {
  const BlockGrid& grid = environmentGrid();
  EXPECT_EQ(gridChecksum(grid), 5849485422937657765ULL);
  EXPECT_FALSE(grid.mayHaveLooseBounds);
  EXPECT_EQ(grid.bounds.min, (V3i{-100, -4, -100}));
  EXPECT_EQ(grid.bounds.max.x, 99);
  EXPECT_EQ(grid.bounds.max.z, 99);
  EXPECT_EQ(grid.blockEntities.size(), 0u);
}

TEST(ScaleEnvironmentGrid, LaysOutRoadHouseAndTerrain) {
  // The road's centre line is dashed in runs of six; its other rows are grey throughout.
  struct Run {
    std::int64_t from, to;
    const char* block;
  };
  for (const Run& run : {Run{0, 5, "minecraft:yellow_concrete"},
                         {12, 17, "minecraft:yellow_concrete"},
                         {-12, -7, "minecraft:yellow_concrete"},
                         {-96, -91, "minecraft:yellow_concrete"},
                         {6, 11, "minecraft:light_gray_concrete"},
                         {-6, -1, "minecraft:light_gray_concrete"},
                         {-100, -97, "minecraft:light_gray_concrete"}}) {
    for (std::int64_t x = run.from; x <= run.to; ++x) {
      EXPECT_EQ(at(x, topY(x, -84), -84), run.block) << x;
      EXPECT_EQ(at(x, topY(x, -83), -83), "minecraft:light_gray_concrete") << x;
    }
  }
  // Terrain columns: grass on dirt down to y −4, the grass top at the terrain height.
  EXPECT_EQ(at(0, 1, 0), "minecraft:grass_block");
  EXPECT_EQ(at(0, -4, 0), "minecraft:dirt");
  EXPECT_EQ(at(0, 2, 0), "");
  // The second footpath's clearing takes the annex roof's overhang above its last row only.
  for (std::int64_t x = -43; x <= -38; ++x) EXPECT_EQ(at(x, 5, 23), "") << x;
  EXPECT_EQ(at(-44, 5, 23), "minecraft:dark_oak_planks");
  EXPECT_EQ(at(-37, 5, 23), "minecraft:dark_oak_planks");
  // The roof's ridge, a gable and the water layer of the tower.
  EXPECT_EQ(at(-64, 14, 34), "minecraft:dark_oak_planks");
  EXPECT_EQ(at(-79, 10, 34), "minecraft:oak_planks");
  const std::int64_t g = topY(58, 42) - 22;
  EXPECT_EQ(at(58, g + 19, 42), "minecraft:water");
  EXPECT_EQ(at(58, g + 16, 42), "minecraft:light_blue_concrete");
}

TEST(ScaleEnvironmentGrid, TreesAndTheDoorAreWhole) {
  // The spruce at (72, −48) stands on a column the scatter picks: its trunk still starts right
  // above the grass.
  EXPECT_EQ(scaleEnvironmentHash(72, -48, 101) % 100, 0u);
  EXPECT_EQ(at(72, 0, -48), "minecraft:grass_block");
  for (std::int64_t y = 1; y <= 3; ++y) EXPECT_EQ(at(72, y, -48), "minecraft:spruce_log") << y;
  // Every tree trunk reaches the ground below the crown.
  for (const auto& [x, z] : {std::pair{-76, -54}, {-54, -60}, {-90, 58}, {48, -72}, {-30, 72},
                             {22, 80}, {78, 76}, {92, 18}, {-8, -48}}) {
    const std::int64_t h = scaleEnvironmentTerrainHeight(x, z) - 1;
    for (std::int64_t y = h + 1; y <= h + 3; ++y) {
      EXPECT_TRUE(at(x, y, z).ends_with("_log")) << x << ", " << y << ", " << z;
    }
  }
  // Both door cells of each leaf say which half they are.
  for (const std::int64_t x : {-65, -64}) {
    EXPECT_NE(at(x, 2, 22).find("half=lower"), std::string::npos) << at(x, 2, 22);
    EXPECT_NE(at(x, 3, 22).find("half=upper"), std::string::npos) << at(x, 3, 22);
    EXPECT_EQ(at(x, 1, 22), "minecraft:oak_planks");
  }
}

TEST(ScaleEnvironment, MapsOnlyTheMossTop) {
  struct Case {
    const char* key;
    const char* mapped;
  };
  for (const Case& c : {Case{"minecraft:moss_block|py", "minecraft:moss_block|terrain_sides"},
                        {"minecraft:moss_block|px", "minecraft:moss_block|px"},
                        {"minecraft:moss_block|py|x", "minecraft:moss_block|py|x"},
                        {"minecraft:moss_block", "minecraft:moss_block"},
                        {"minecraft:grass_block|py", "minecraft:grass_block|py"}}) {
    EXPECT_EQ(scaleEnvironmentMaterialKey(MaterialKey::parse(c.key)).text(), c.mapped) << c.key;
  }
}

TEST(ScaleEnvironment, PlacesTheEnvironmentUnderTheModel) {
  // The environment's own box is centred in x and z.
  RenderBox environment;
  environment.include({-100, -4, -100});
  environment.include({100, 30, 100});
  struct Case {
    Vec3f center;
    float bottom;
    Vec3f position;
  };
  for (const Case& c : {Case{{0, 0, 0}, 0, {0, -2, 0}},
                        {{10.5f, 3, -10.5f}, 3, {11, 1, -11}},
                        {{-10.5f, 0, 2.4f}, -1.5f, {-11, -3.5f, 2}}}) {
    const Vec3f p = scaleEnvironmentPosition(environment, {c.center, c.bottom});
    EXPECT_EQ(p.x, c.position.x);
    EXPECT_FLOAT_EQ(p.y, c.position.y);
    EXPECT_EQ(p.z, c.position.z);
  }

  RenderScene scene;
  MeshData model;
  std::vector<std::uint32_t> indices;
  TestingSupport::appendBox(model.positions, model.normals, model.uvs, indices, {-3.5f, 0, -3.5f},
                             {3.5f, 7, 3.5f});
  model.submeshes.push_back({MaterialKey::parse("minecraft:stone"), indices});
  RenderNode container;
  container.transform = translationMatrix({20, 5, 0});
  const std::int32_t parent = scene.addNode(container);
  const std::int32_t node = addMeshNode(scene, parent, model);
  EXPECT_EQ(scaleEnvironmentAnchor(scene, node), (ScaleEnvironmentAnchor{{20, 5, 0}, 5}));
  // No node, a node without geometry, a box with a NaN corner: the origin.
  EXPECT_EQ(scaleEnvironmentAnchor(scene, -1), ScaleEnvironmentAnchor{});
  EXPECT_EQ(scaleEnvironmentAnchor(scene, scene.addNode({})), ScaleEnvironmentAnchor{});
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(isFiniteOrderedBox(0, 0, 0, nan, 1, 1));
  EXPECT_FALSE(isFiniteOrderedBox(0, 2, 0, 1, 1, 1));
  EXPECT_TRUE(isFiniteOrderedBox(0, 1, 0, 0, 1, 0));
}

TEST(ScaleEnvironment, KeepsOneNodeAcrossUpdates) {
  PreviewMeshResult environment;
  std::vector<std::uint32_t> indices;
  TestingSupport::appendBox(environment.mesh.positions, environment.mesh.normals,
                             environment.mesh.uvs, indices, {-4, 0, -4}, {4, 2, 4});
  environment.mesh.submeshes.push_back({MaterialKey::parse("minecraft:grass_block|py"), indices});
  RenderScene scene;
  MeshData model = environment.mesh;
  const std::int32_t modelNode = addMeshNode(scene, RenderScene::root, model);
  ScaleEnvironmentNode node;
  const auto named = [&scene] {
    std::vector<std::int32_t> found;
    for (const std::int32_t child : scene.children(RenderScene::root)) {
      if (scene.node(child).name == scaleEnvironmentNodeName) found.push_back(child);
    }
    return found;
  };
  for (int i = 0; i < 3; ++i) node.update(scene, modelNode, &environment, nullptr);
  ASSERT_EQ(named().size(), 1u);
  // The clone shares the template's geometry across updates.
  const auto geometry = scene.node(named().front()).geometry;
  node.update(scene, modelNode, &environment, nullptr);
  EXPECT_EQ(scene.node(named().front()).geometry, geometry);
  EXPECT_EQ(scene.worldBounds(named().front()).max.y, 0);
  EXPECT_EQ(node.update(scene, modelNode, nullptr, nullptr), -1);
  EXPECT_TRUE(named().empty());
}

TEST(ScaleEnvironment, RendersAroundAModel) {
  const std::shared_ptr<const PreviewMeshResult> environment =
      awaitScaleEnvironment(TestingSupport::testTaskRunner());
  ASSERT_TRUE(environment);
  EXPECT_EQ(environment->blockCount,
            static_cast<std::int64_t>(environmentGrid().blocks.size()));
  EXPECT_EQ(environment, readyScaleEnvironment());
  BlockGrid house;
  house.fill({0, 0, 0}, {6, 0, 4}, BlockID("minecraft:stone"));
  house.fill({0, 1, 0}, {6, 6, 0}, BlockID("minecraft:bricks"));
  house.fill({0, 1, 0}, {0, 6, 4}, BlockID("minecraft:bricks"));
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(nullptr, house);
  PreviewScene preview =
      makePreviewScene(prepared.mesh(), CameraPreset::standard, std::nullopt, &catalog,
                       prepared.paletteBlockIDs);
  ScaleEnvironmentNode node;
  const std::int32_t clone =
      node.update(preview.scene, preview.modelNode, environment.get(), &catalog);
  ASSERT_GE(clone, 0);
  // The grass at the middle is level with the model's base.
  const RenderBox box = preview.scene.worldBounds(clone);
  EXPECT_LT(box.min.x, -90);
  EXPECT_GT(box.max.x, 90);
  // A sky no block colour comes near, textured or plain white as without the game's textures.
  constexpr RenderColor sky{40 / 255.0f, 90 / 255.0f, 200 / 255.0f, 1};
  preview.scene.background = sky;
  // A wider view that shows the house, the road and the trees around it.
  RenderNode camera;
  camera.camera = RenderCamera{50, 0.1, 1000};
  camera.transform = lookAtTransform({60, 45, 70}, {-20, 0, -10});
  const std::int32_t wide = preview.scene.addNode(camera);
  // Close views of the house's door and of the spruce whose column the scatter picks (the
  // environment lies shifted by whole blocks under the model's middle).
  const Vec3f shift = translation(preview.scene.node(clone).transform);
  const auto at = [&shift](float x, float y, float z) {
    return Vec3f{x + shift.x, y + shift.y, z + shift.z};
  };
  camera.transform = lookAtTransform(at(-64, 4, 12), at(-64, 2.5f, 22));
  const std::int32_t door = preview.scene.addNode(camera);
  camera.transform = lookAtTransform(at(72.5f, 8, -30), at(72.5f, 5, -48));
  const std::int32_t spruce = preview.scene.addNode(camera);
  for (const auto& [name, cameraNode] :
       {std::pair{"scale_environment_model", preview.scene.firstCameraNode()},
        std::pair{"scale_environment_wide", wide}, std::pair{"scale_environment_door", door},
        std::pair{"scale_environment_spruce", spruce}}) {
    const Image image = TestingSupport::offscreen().render(preview.scene, cameraNode, 800, 600);
    TestingSupport::writeSnapshotIfAsked(image, name);
    // The ground fills the lower edge: no background there.
    const auto bottom = TestingSupport::pixelAt(image, 400, 595);
    EXPECT_GT(std::abs(bottom[0] - 40) + std::abs(bottom[1] - 90) + std::abs(bottom[2] - 200), 30)
        << name;
  }
}

}  // namespace
}  // namespace Tessaria
