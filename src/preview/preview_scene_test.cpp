/*
 * Checks how a preview mesh becomes a drawable scene, from camera placement and material key
 * lookup up to rendered pixels. The early tests call the pure functions directly on small inputs;
 * the later ones build scenes and read back their nodes, materials and image. The two tests that
 * need real geometry share one cube mesh with a submesh per face, so submesh keys and material
 * slots can be matched by position. Most expectations are plain numbers that follow from the
 * fitting and fallback rules, so a change to those rules has to be carried over here.
 */
#include "preview/preview_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "catalog/block_texture_cache.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

float length(const Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Elements 12 to 14 of the transform hold the translation, as in a column-major 4 × 4 matrix.
Vec3f positionOf(const RenderNode& node) {
  return {node.transform[12], node.transform[13], node.transform[14]};
}

// A unit cube from the origin, one submesh of red wool per face.
MeshData unitCubeMesh() {
  MeshData mesh;
  std::vector<std::uint32_t> indices;
  TestingSupport::appendBox(mesh.positions, mesh.normals, mesh.uvs, indices, {0, 0, 0},
                             {1, 1, 1});
  // Six indices, two triangles, go to each face: face 2 takes indices 12 to 17. The box must
  // therefore supply 36 indices, grouped by face.
  for (std::size_t face = 0; face < 6; ++face) {
    mesh.submeshes.push_back(
        {MaterialKey(BlockID::fromRaw("minecraft:red_wool"), allVoxelFaces[face]),
         std::vector<std::uint32_t>(indices.begin() + face * 6, indices.begin() + face * 6 + 6)});
  }
  return mesh;
}

TEST(PreviewCamera, FitsEachPresetAndKeepsZFarAtLeast100) {
  struct Case {
    CameraPreset preset;
    double fieldOfView;
    float minimumDistance;
  };
  // No positions at all: the camera must still get a finite, usable placement from bounds without
  // a model.
  const MeshBounds empty = computeMeshBounds({});
  for (const Case& c : {Case{CameraPreset::standard, 40, 0.78f},
                        Case{CameraPreset::sizePreview, 40, 0.96f},
                        Case{CameraPreset::worldPreview, 34, 1.08f}}) {
    const RenderNode node = makePreviewCamera(c.preset, empty);
    ASSERT_TRUE(node.camera);
    EXPECT_EQ(node.camera->fieldOfViewDegrees, c.fieldOfView);
    EXPECT_DOUBLE_EQ(node.camera->zNear, 0.01);
    // The floor of 100 decides here, since 6 × distance and 12 × extent both stay below it for so
    // small a frame.
    EXPECT_EQ(node.camera->zFar, 100);
    const CameraFit fit = cameraFit(c.preset);
    // The factor serves as the height itself, because empty bounds are framed as if they were 1
    // high, standing on y = 0 and centred on x = z = 0.
    const Vec3f target{0, fit.targetHeightFactor, 0};
    const Vec3f eye = positionOf(node);
    const Vec3f offset{eye.x - target.x, eye.y - target.y, eye.z - target.z};
    // Only a lower bound: fitting the corners may push the camera further out than the preset's
    // least distance.
    EXPECT_GE(length(offset), c.minimumDistance);
    // The camera stands along the preset's direction from the target.
    const Vec3f w = fit.direction;
    // The preset directions are not unit vectors, so the dot product is divided by both lengths. A
    // result of 1 means the same direction; a camera on the opposite side of the target would give
    // -1.
    const float cosine = (offset.x * w.x + offset.y * w.y + offset.z * w.z) / length(offset) / length(w);
    EXPECT_NEAR(cosine, 1, 1e-5);
  }
  // The world camera looks down more steeply.
  EXPECT_GT(cameraFit(CameraPreset::worldPreview).direction.y /
                cameraFit(CameraPreset::worldPreview).direction.x,
            cameraFit(CameraPreset::standard).direction.y / cameraFit(CameraPreset::standard).direction.x);
  // A tall model: zFar grows with the distance.
  const MeshBounds tower = computeMeshBounds({{0, 0, 0}, {10, 400, 10}});
  const RenderNode far = makePreviewCamera(CameraPreset::standard, tower);
  // The extent is 400, so its term alone asks for 4800; the 1 taken off leaves room for rounding.
  EXPECT_GT(far.camera->zFar, 12 * 400 - 1);
}

TEST(PreviewCamera, ListsTheBoxCornersInOrder) {
  // The index reads as bits, 4 for max x, 2 for max y and 1 for max z, so corner 5 would be (1, 0,
  // 3). Three different sizes make a swapped axis show.
  const auto corners = previewBoxCorners({0, 0, 0}, {1, 2, 3});
  EXPECT_EQ(corners[1], (Vec3f{0, 0, 3}));
  EXPECT_EQ(corners[2], (Vec3f{0, 2, 0}));
  EXPECT_EQ(corners[4], (Vec3f{1, 0, 0}));
  EXPECT_EQ(corners[7], (Vec3f{1, 2, 3}));
}

TEST(PreviewMaterialKey, ResolvesNamesToKeysAndFaces) {
  const BlockCatalog catalog{TestingSupport::testCatalog()};
  struct Case {
    std::string name;
    std::optional<std::string> fallback;
    bool withCatalog;
    std::vector<std::string> palette;
    std::string key;
    int face;
  };
  // The explicit fallback wins over the first palette block, which wins over stone. An unknown
  // block with neither keeps its own name but loses its state. Faces are numbered separately from
  // the key: px gives 0, py 2 and nz 5, and a suffix such as "up" that names no face gives 6.
  const std::vector<Case> cases{
      {"default|px", "minecraft:dirt", false, {}, "minecraft:dirt", 0},
      {"|px", std::nullopt, false, {"minecraft:sand"}, "minecraft:sand", 0},
      {"|px", std::nullopt, false, {}, "minecraft:stone", 0},
      {"minecraft:oak_log[axis=y]|up", std::nullopt, true, {}, "minecraft:oak_log[axis=y]", 6},
      // A part after the face name makes a part of its own, which names no face.
      {"minecraft:oak_log|nz|extra", std::nullopt, true, {}, "minecraft:oak_log", 6},
      {"65535", std::nullopt, true, {}, "minecraft:stone", 6},
      {"+12|py", std::nullopt, true, {}, "minecraft:stone", 2},
      // Above 16 bits: no palette number, and no block the catalog knows.
      {"65536", std::nullopt, true, {}, "minecraft:65536", 6},
      {"tessaria:frame_sprite[glow=true]|nz", std::nullopt, true, {},
       "tessaria:frame_sprite[glow=true]", 5},
      {"tessaria:frame_sprite[glow=true]", std::nullopt, false, {}, "tessaria:frame_sprite[glow=true]", 6},
      {"minecraft:no_such_block[a=b]|py", std::nullopt, true, {}, "minecraft:no_such_block", 2},
      {"minecraft:no_such_block|py", std::nullopt, true, {"minecraft:sand"}, "minecraft:sand", 2},
      {"minecraft:no_such_block|py", "minecraft:dirt", true, {"minecraft:sand"}, "minecraft:dirt", 2},
      // Without a catalog every block falls back.
      {"minecraft:oak_log|py", std::nullopt, false, {}, "minecraft:oak_log", 2},
      {"minecraft:oak_log[axis=x]|py", std::nullopt, false, {}, "minecraft:oak_log", 2},
  };
  for (const Case& c : cases) {
    const auto [key, face] = resolvePreviewMaterialKey(MaterialKey::parse(c.name), c.fallback,
                                                       c.withCatalog ? &catalog : nullptr, c.palette);
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(face, c.face) << c.name;
  }
}

TEST(PreviewScene, NamesTheSizePreviewModelAndAddsCameraAndLights) {
  for (const CameraPreset preset :
       {CameraPreset::standard, CameraPreset::sizePreview, CameraPreset::worldPreview}) {
    const PreviewScene preview = makePreviewScene(MeshData{}, preset, std::nullopt, nullptr, {});
    const RenderScene& scene = preview.scene;
    EXPECT_EQ(scene.node(preview.modelNode).name,
              preset == CameraPreset::sizePreview ? "conversion-preview-model" : "");
    const std::vector<std::int32_t> top = scene.children(RenderScene::root);
    // An assertion rather than an expectation, since the lines below index up to top[3].
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0], preview.modelNode);
    EXPECT_TRUE(scene.node(top[1]).camera);
    EXPECT_EQ(scene.node(top[2]).light->kind, RenderLightKind::omni);
    EXPECT_EQ(scene.node(top[2]).light->intensity, 800);
    // An empty mesh has its centre at the origin and a size below the minimum of 1, so each axis
    // gets 0 + 3 × 1.
    EXPECT_EQ(positionOf(scene.node(top[2])), (Vec3f{3, 3, 3}));
    EXPECT_EQ(scene.node(top[3]).light->kind, RenderLightKind::ambient);
  }
}

TEST(PreviewScene, MaterialsWithoutNamesTakeTheSubmeshKeysOrTheFallback) {
  const MeshData mesh = unitCubeMesh();
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  PreviewMaterialOptions options;
  options.catalog = &catalog;
  // Six agrees with the mesh's submesh count, two does not.
  for (const std::size_t materialCount : {std::size_t{6}, std::size_t{2}}) {
    RenderScene scene;
    const std::int32_t node = addMeshNode(scene, RenderScene::root, mesh);
    // A copy is edited and then put back into the node. The test keeps its own pointer to it, so
    // changes made to the materials in place can be read here afterwards.
    auto geometry = std::make_shared<RenderGeometry>(*scene.node(node).geometry);
    geometry->materials.resize(materialCount);
    for (auto& material : geometry->materials) material = std::make_shared<RenderMaterial>();
    scene.node(node).geometry = geometry;
    applyPreviewMaterials(scene, node, mesh, options);
    // With six materials each takes its submesh's key (red wool's look: its texture or its
    // average colour); with two and no fallback they stay as they were.
    const RenderMaterial& first = *geometry->materials[0];
    const bool configured = first.diffuseTexture != nullptr || first.diffuse != RenderColor{};
    EXPECT_EQ(configured, materialCount == 6);
  }
}

TEST(PreviewScene, RendersARedCubeFromTheStandardPreset) {
  const MeshData mesh = unitCubeMesh();
  PreviewScene preview = makePreviewScene(mesh, CameraPreset::standard, std::nullopt, nullptr, {});
  // Without a catalog the materials keep the geometry's look, so they are painted here. The scene
  // holds the same material objects, which makes the change visible to the renderer.
  for (const auto& material : preview.scene.node(preview.modelNode).geometry->materials) {
    material->diffuse = {1, 0, 0, 1};
  }
  // Written as fractions of 255 so that the corner pixels can be compared with exact bytes.
  preview.scene.background = {242 / 255.0f, 244 / 255.0f, 247 / 255.0f, 1};
  const Image image = TestingSupport::offscreen().render(
      preview.scene, preview.scene.firstCameraNode(), 200, 200);
  TestingSupport::writeSnapshotIfAsked(image, "preview_red_cube_standard");
  const auto centre = TestingSupport::pixelAt(image, 100, 100);
  // Lighting scales the red, so the bound is loose; green and blue stay near zero because the
  // diffuse colour has none.
  EXPECT_GT(centre[0], 150);
  EXPECT_LT(centre[1], 30);
  EXPECT_LT(centre[2], 30);
  // The outermost pixels must show plain background, which fails if the cube is framed so closely
  // that it reaches a corner.
  for (const auto& [x, y] : {std::pair{0, 0}, {199, 0}, {0, 199}, {199, 199}}) {
    EXPECT_EQ(TestingSupport::pixelAt(image, x, y), (std::array<int, 4>{242, 244, 247, 255}));
  }
}

}  // namespace
}  // namespace Tessaria
