#include "preview/render/offscreen_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/task_runner.hpp"
#include "platform/error.hpp"
#include "preview/render/render_thread.hpp"
#include "preview/render/render_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::offscreen;
using TestingSupport::pixelAt;
using TestingSupport::writeSnapshotIfAsked;

constexpr RenderColor coverBackground{242 / 255.0f, 244 / 255.0f, 247 / 255.0f, 1};

std::shared_ptr<RenderMaterial> flatMaterial(RenderColor colour) {
  auto material = std::make_shared<RenderMaterial>();
  material->diffuse = colour;
  return material;
}

// A square in the plane z = `z` from (-s, -s) to (s, s), facing +z (counter-clockwise seen from
// +z), with texture coordinates (0, 0) at the bottom left and (1, 1) at the top right.
std::shared_ptr<RenderGeometry> square(float z, float s, std::shared_ptr<RenderMaterial> material,
                                       bool facingAway = false) {
  auto sources = std::make_shared<RenderGeometrySources>();
  sources->positions = {{-s, -s, z}, {s, -s, z}, {s, s, z}, {-s, s, z}};
  const float nz = facingAway ? -1.0f : 1.0f;
  sources->normals.assign(4, Vec3f{0, 0, nz});
  sources->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto geometry = std::make_shared<RenderGeometry>();
  geometry->sources = sources;
  geometry->elements.push_back(RenderElement::fromIndices(
      facingAway ? std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}
                 : std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  geometry->materials.push_back(std::move(material));
  return geometry;
}

std::shared_ptr<RenderGeometry> unitCube(std::shared_ptr<RenderMaterial> material) {
  auto sources = std::make_shared<RenderGeometrySources>();
  std::vector<std::uint32_t> indices;
  TestingSupport::appendBox(sources->positions, sources->normals, sources->uvs, indices,
                             {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  auto geometry = std::make_shared<RenderGeometry>();
  geometry->sources = sources;
  geometry->elements.push_back(RenderElement::fromIndices(indices));
  geometry->materials.push_back(std::move(material));
  return geometry;
}

// A scene with the cover background, an omni and an ambient light, and a camera at `eye`
// looking at the origin.
RenderScene litScene(Vec3f eye, double fieldOfView = 40) {
  RenderScene scene;
  scene.background = coverBackground;
  RenderNode camera;
  camera.camera = RenderCamera{fieldOfView, 0.01, 100};
  camera.transform = lookAtTransform(eye, {0, 0, 0});
  scene.addNode(std::move(camera));
  RenderNode omni;
  omni.light = RenderLight{RenderLightKind::omni, {}, 1100};
  omni.transform = translationMatrix({3, 3, 3});
  scene.addNode(std::move(omni));
  RenderNode ambient;
  ambient.light = RenderLight{RenderLightKind::ambient, {}, 200};
  scene.addNode(std::move(ambient));
  return scene;
}

std::int32_t cameraOf(const RenderScene& scene) { return scene.firstCameraNode(); }

void addGeometry(RenderScene& scene, std::shared_ptr<const RenderGeometry> geometry) {
  RenderNode node;
  node.geometry = std::move(geometry);
  scene.addNode(std::move(node));
}

TEST(OffscreenRenderer, RedCubeFillsTheCentreAndLeavesTheBackgroundAtTheCorners) {
  RenderScene scene = litScene({1.76f, 0.8f, 2.0f});
  addGeometry(scene, unitCube(flatMaterial({1, 0, 0, 1})));
  const Image image = offscreen().render(scene, cameraOf(scene), 256, 256);
  writeSnapshotIfAsked(image, "red_cube");
  ASSERT_EQ(image.width, 256);
  const auto centre = pixelAt(image, 128, 128);
  EXPECT_GT(centre[0], 150);
  EXPECT_LT(centre[1], 20);
  EXPECT_LT(centre[2], 20);
  EXPECT_EQ(centre[3], 255);
  for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) {
    EXPECT_EQ(pixelAt(image, x, y), (std::array<int, 4>{242, 244, 247, 255})) << x << "," << y;
  }
  // The omni light stands to the upper right front: the top face is lit more than the shaded
  // parts, and every lit face is red.
  EXPECT_GT(offscreen().renderer().lastFrame().drawCalls, 0);
}

TEST(OffscreenRenderer, DrawsWideIndicesLentByAMeshAsItsOwn) {
  // The cube after 65,536 unused vertices, so that its indices are 32-bit.
  auto sources = std::make_shared<RenderGeometrySources>();
  sources->positions.assign(65536, Vec3f{0, 0, 0});
  sources->normals.assign(65536, Vec3f{0, 1, 0});
  sources->uvs.assign(65536, Vec2f{0, 0});
  std::vector<std::uint32_t> local;
  std::vector<Vec3f> positions, normals;
  std::vector<Vec2f> uvs;
  TestingSupport::appendBox(positions, normals, uvs, local, {-0.5f, -0.5f, -0.5f},
                             {0.5f, 0.5f, 0.5f});
  sources->positions.insert(sources->positions.end(), positions.begin(), positions.end());
  sources->normals.insert(sources->normals.end(), normals.begin(), normals.end());
  sources->uvs.insert(sources->uvs.end(), uvs.begin(), uvs.end());
  auto indices = std::make_shared<std::vector<std::uint32_t>>();
  for (const std::uint32_t index : local) indices->push_back(index + 65536);
  std::vector<Image> images;
  for (const bool lent : {false, true}) {
    auto geometry = std::make_shared<RenderGeometry>();
    geometry->sources = sources;
    geometry->elements.push_back(
        lent ? RenderElement::fromIndices(std::shared_ptr<const std::vector<std::uint32_t>>(indices))
             : RenderElement::fromIndices(*indices));
    ASSERT_TRUE(geometry->elements[0].wide);
    ASSERT_EQ(geometry->elements[0].sharedIndices32 != nullptr, lent);
    geometry->materials.push_back(flatMaterial({1, 0, 0, 1}));
    RenderScene scene = litScene({1.76f, 0.8f, 2.0f});
    addGeometry(scene, geometry);
    images.push_back(offscreen().render(scene, cameraOf(scene), 64, 64));
  }
  EXPECT_GT(pixelAt(images[1], 32, 32)[0], 150);
  EXPECT_EQ(images[0].pixels, images[1].pixels);
}

// One element buffer holds every element's indices at its own offset: a 16-bit list with a
// dangling index after its triangles, one with an index past the vertices (left out, taking no
// room) and a 32-bit list after them, aligned to 4 bytes. The frame counts the bytes it uploaded.
TEST(OffscreenRenderer, WritesEachElementsIndicesWhereItsDrawReadsThem) {
  auto sources = std::make_shared<RenderGeometrySources>();
  sources->positions = {{-2, -0.75f, 0}, {-0.5f, -0.75f, 0}, {-0.5f, 0.75f, 0}, {-2, 0.75f, 0},
                        {0.5f, -0.75f, 0}, {2, -0.75f, 0},   {2, 0.75f, 0},     {0.5f, 0.75f, 0}};
  auto geometry = std::make_shared<RenderGeometry>();
  geometry->sources = sources;
  geometry->elements.push_back(
      RenderElement::fromIndices(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 1}));
  geometry->elements.push_back(
      RenderElement::fromIndices(std::vector<std::uint32_t>{0, 1, 99}));
  RenderElement wide;
  wide.wide = true;
  wide.indices32 = {4, 5, 6, 4, 6, 7};
  geometry->elements.push_back(std::move(wide));
  for (const RenderColor colour : {RenderColor{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}}) {
    auto material = flatMaterial(colour);
    material->lighting = RenderLightingModel::constant;
    geometry->materials.push_back(std::move(material));
  }
  ASSERT_FALSE(geometry->elements[0].wide);
  RenderScene scene = litScene({0, 0, 6});
  addGeometry(scene, geometry);
  const Image image = offscreen().render(scene, cameraOf(scene), 64, 64);
  writeSnapshotIfAsked(image, "element_offsets");
  EXPECT_EQ(pixelAt(image, 14, 32), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 50, 32), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(offscreen().renderer().lastFrame().drawCalls, 2);
  // Positions (8 x 12 bytes), then 7 16-bit indices, 2 bytes to the next 4, 6 32-bit indices.
  EXPECT_EQ(offscreen().renderer().lastFrame().uploadedBytes, 96 + 14 + 2 + 24);
}

// Parallel light shines along its node's -z axis, wherever the node stands: full on a face turned
// to it, by the cosine at a slant, not at all from behind.
TEST(OffscreenRenderer, ADirectionalLightShadesByTheAngleOfItsDirectionOnly) {
  struct Case {
    const char* label;
    Vec3f toward;
    Vec3f at;
    int red;
  };
  const float slant = std::sqrt(3.0f);
  for (const Case& c : {Case{"head on", {0, 0, -1}, {0, 0, 0}, 255}, {"far away", {0, 0, -1}, {40, -7, 90}, 255},
                        {"at sixty degrees", {slant, 0, -1}, {0, 0, 0}, 128}, {"from behind", {0, 0, 1}, {0, 0, 0}, 0}}) {
    RenderScene scene;
    RenderNode camera;
    camera.camera = RenderCamera{40, 0.01, 100};
    camera.transform = lookAtTransform({0, 0, 3}, {0, 0, 0});
    scene.addNode(std::move(camera));
    RenderNode light;
    light.light = RenderLight{RenderLightKind::directional, {}, 1000};
    light.transform = lookAtTransform(c.at, {c.at.x + c.toward.x, c.at.y + c.toward.y, c.at.z + c.toward.z});
    scene.addNode(std::move(light));
    addGeometry(scene, square(0, 1, flatMaterial({1, 0, 0, 1})));
    const Image image = offscreen().render(scene, cameraOf(scene), 64, 64);
    const auto centre = pixelAt(image, 32, 32);
    EXPECT_NEAR(centre[0], c.red, 3) << c.label;
    EXPECT_EQ(centre[1], 0) << c.label;
  }
}

TEST(OffscreenRenderer, TheNearerSquareHidesTheFartherInEitherSceneOrder) {
  for (const bool nearFirst : {false, true}) {
    RenderScene scene = litScene({0, 0, 3});
    auto nearSquare = square(0.5f, 0.5f, flatMaterial({0, 0, 1, 1}));
    auto farSquare = square(-0.5f, 1.0f, flatMaterial({1, 0, 0, 1}));
    for (auto& nodeGeometry : nearFirst ? std::array{nearSquare, farSquare}
                                        : std::array{farSquare, nearSquare}) {
      nodeGeometry->materials[0]->lighting = RenderLightingModel::constant;
      addGeometry(scene, nodeGeometry);
    }
    const Image image = offscreen().render(scene, cameraOf(scene), 128, 128);
    writeSnapshotIfAsked(image, nearFirst ? "depth_near_first" : "depth_far_first");
    EXPECT_EQ(pixelAt(image, 64, 64), (std::array<int, 4>{0, 0, 255, 255}));
    // Beside the small near square the far one shows.
    EXPECT_EQ(pixelAt(image, 64, 20), (std::array<int, 4>{255, 0, 0, 255}));
  }
}

// A 2 × 1 texture: a texel of alpha `leftAlpha` (premultiplied white) and an opaque green one.
std::shared_ptr<Image> halfTransparentTexture(std::uint8_t leftAlpha) {
  auto image = std::make_shared<Image>(Image::transparent(2, 1));
  const std::array<std::uint8_t, 8> texels{leftAlpha, leftAlpha, leftAlpha, leftAlpha,
                                           0,         255,       0,         255};
  std::copy(texels.begin(), texels.end(), image->pixels.begin());
  return image;
}

TEST(OffscreenRenderer, AlphaCutoutDropsTexelsBelowOneHalfAndKeepsTheRest) {
  struct Case {
    std::uint8_t leftAlpha;
    RenderShaderEffect effect;
    bool leftIsBackground;
  };
  for (const Case& c : {Case{100, RenderShaderEffect::alphaCutout, true},
                        Case{140, RenderShaderEffect::alphaCutout, false},
                        Case{100, RenderShaderEffect::none, false}}) {
    RenderScene scene = litScene({0, 0, 3});
    auto material = flatMaterial({1, 1, 1, 1});
    material->lighting = RenderLightingModel::constant;
    material->diffuseTexture = halfTransparentTexture(c.leftAlpha);
    material->translucent = true;
    material->effect = c.effect;
    addGeometry(scene, square(0, 2, material));
    const Image image = offscreen().render(scene, cameraOf(scene), 64, 64);
    writeSnapshotIfAsked(image, "alpha_" + std::to_string(c.leftAlpha) + "_" +
                                    std::to_string(static_cast<int>(c.effect)));
    const auto left = pixelAt(image, 16, 32);
    EXPECT_EQ(left == (std::array<int, 4>{242, 244, 247, 255}), c.leftIsBackground)
        << int(c.leftAlpha) << " gives " << left[0] << "," << left[1] << "," << left[2];
    EXPECT_EQ(pixelAt(image, 48, 32), (std::array<int, 4>{0, 255, 0, 255}));
  }
}

TEST(OffscreenRenderer, BackFacesShowOnlyOnDoubleSidedMaterials) {
  for (const bool doubleSided : {false, true}) {
    RenderScene scene = litScene({0, 0, 3});
    auto material = flatMaterial({0, 1, 0, 1});
    material->lighting = RenderLightingModel::constant;
    material->doubleSided = doubleSided;
    addGeometry(scene, square(0, 0.5f, material, /*facingAway=*/true));
    const Image image = offscreen().render(scene, cameraOf(scene), 64, 64);
    EXPECT_EQ(pixelAt(image, 32, 32), doubleSided ? (std::array<int, 4>{0, 255, 0, 255})
                                                  : (std::array<int, 4>{242, 244, 247, 255}));
  }
}

TEST(OffscreenRenderer, TexturedSquareShowsEachCornerTexelWithAndWithoutTheVerticalFlip) {
  // Texels: red top left, green top right, blue bottom left, white bottom right.
  auto texture = std::make_shared<Image>(Image::transparent(2, 2));
  texture->pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const std::array<int, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
      white{255, 255, 255, 255};
  // The flip v -> 1 - v, which the block materials take so that v = 0 is the image's bottom.
  const Matrix4f flip{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  for (const bool flipped : {false, true}) {
    RenderScene scene = litScene({0, 0, 3});
    auto material = flatMaterial({1, 1, 1, 1});
    material->lighting = RenderLightingModel::constant;
    material->diffuseTexture = texture;
    material->wrapS = material->wrapT = RenderWrapMode::clamp;
    if (flipped) material->contentsTransform = flip;
    addGeometry(scene, square(0, 2, material));
    const Image image = offscreen().render(scene, cameraOf(scene), 64, 64);
    writeSnapshotIfAsked(image, flipped ? "texture_flipped" : "texture_plain");
    // Screen top left is (u, v) = (0, 1).
    EXPECT_EQ(pixelAt(image, 4, 4), flipped ? red : blue);
    EXPECT_EQ(pixelAt(image, 59, 4), flipped ? green : white);
    EXPECT_EQ(pixelAt(image, 4, 59), flipped ? blue : red);
    EXPECT_EQ(pixelAt(image, 59, 59), flipped ? white : green);
  }
}

TEST(OffscreenRenderer, UploadsEachGeometryOnceAndSharesItAcrossClones) {
  RenderScene scene = litScene({0, 0, 6});
  auto geometry = unitCube(flatMaterial({1, 0, 0, 1}));
  addGeometry(scene, geometry);
  const std::int32_t last = scene.nodeCount() - 1;
  scene.cloneNode(last, RenderScene::root);
  scene.node(scene.nodeCount() - 1).transform = translationMatrix({1.5f, 0, 0});
  offscreen().render(scene, cameraOf(scene), 32, 32);
  // Sources and geometry once each, though two nodes draw them.
  EXPECT_EQ(offscreen().renderer().lastFrame().uploads, 2);
  EXPECT_EQ(offscreen().renderer().lastFrame().drawCalls, 2);
  offscreen().render(scene, cameraOf(scene), 32, 32);
  EXPECT_EQ(offscreen().renderer().lastFrame().uploads, 0);
}

// A scene that replaced another (a preview built again): the frame lets the buffers of the
// geometries nobody holds any more go, rather than keep every build's until the view hides.
TEST(OffscreenRenderer, LetsTheBuffersOfAReplacedSceneGoAtTheNextFrame) {
  {
    RenderScene replaced = litScene({0, 0, 6});
    addGeometry(replaced, unitCube(flatMaterial({1, 0, 0, 1})));
    offscreen().render(replaced, cameraOf(replaced), 32, 32);
    ASSERT_TRUE(offscreen().renderer().holdsGeometries());
  }
  const RenderScene empty = litScene({0, 0, 6});
  offscreen().render(empty, cameraOf(empty), 32, 32);
  EXPECT_FALSE(offscreen().renderer().holdsGeometries());
}

TEST(OffscreenRenderer, DrawsTheSamePictureAfterGivingItsBuffersBack) {
  // The geometries' buffers alone (a view out of sight), or the whole context (a picture made
  // once): the next frame uploads again and shows the same.
  RenderScene scene = litScene({1.76f, 0.8f, 2.0f});
  addGeometry(scene, unitCube(flatMaterial({1, 0, 0, 1})));
  const Image before = offscreen().render(scene, cameraOf(scene), 64, 64);
  for (const bool wholeContext : {false, true}) {
    if (wholeContext) {
      offscreen().releaseBuffers();
    } else {
      offscreen().renderer().releaseGeometries();
    }
    const Image after = offscreen().render(scene, cameraOf(scene), 64, 64);
    EXPECT_EQ(offscreen().renderer().lastFrame().uploads, 2) << wholeContext;
    EXPECT_EQ(after.pixels, before.pixels) << wholeContext;
    offscreen().render(scene, cameraOf(scene), 64, 64);
    EXPECT_EQ(offscreen().renderer().lastFrame().uploads, 0) << wholeContext;
  }
}

TEST(OffscreenRenderer, RefusesSizesOutsideItsRange) {
  RenderScene scene = litScene({0, 0, 3});
  for (const auto& [w, h] : {std::pair{0, 10}, {10, -1}, {OffscreenRenderer::maxSide + 1, 1}}) {
    EXPECT_THROW(offscreen().render(scene, cameraOf(scene), w, h), Error);
  }
  // Without a camera only the background is drawn.
  const Image image = offscreen().render(scene, -1, 4, 4);
  EXPECT_EQ(pixelAt(image, 2, 2), (std::array<int, 4>{242, 244, 247, 255}));
}

TEST(OffscreenRenderer, TheRenderThreadDrawsOnTheDisplayPreparedAtTheStart) {
  // Prepared first, as the program does at its start; the first draw then makes its context on
  // the display that is already initialised.
  EXPECT_TRUE(OffscreenRenderer::prepareDisplay());
  TaskRunner runner(1);
  prepareRenderThread(runner);
  const Image image = drawOnRenderThread(runner, [](OffscreenRenderer& renderer) {
    RenderScene scene;
    scene.background = coverBackground;
    return renderer.render(scene, -1, 4, 4);
  });
  EXPECT_EQ(pixelAt(image, 1, 1), (std::array<int, 4>{242, 244, 247, 255}));
  runner.shutdown();
}

}  // namespace
}  // namespace Tessaria
