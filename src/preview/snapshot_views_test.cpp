#include "preview/snapshot_views.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>

#include "platform/cancellation.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"

namespace Tessaria {
namespace {

// An L-shaped model: a tall tower beside a low wing, coloured so that views differ.
MeshData lModel() {
  MeshData mesh;
  const auto box = [&](Vec3f lo, Vec3f hi, std::string key) {
    MeshData::Submesh submesh{MaterialKey::parse(key), {}};
    TestingSupport::appendBox(mesh.positions, mesh.normals, mesh.uvs, submesh.indices, lo, hi);
    mesh.submeshes.push_back(std::move(submesh));
  };
  box({0, 0, 0}, {2, 6, 2}, "tower");
  box({2, 0, 0}, {6, 2, 2}, "wing");
  return mesh;
}

PreviewScene colouredScene(const MeshData& mesh) {
  PreviewScene preview = makePreviewScene(mesh, CameraPreset::standard, std::nullopt, nullptr, {});
  const auto& materials = preview.scene.node(preview.modelNode).geometry->materials;
  materials[0]->diffuse = {0.8f, 0.3f, 0.2f, 1};
  materials[1]->diffuse = {0.2f, 0.5f, 0.8f, 1};
  preview.scene.background = {242 / 255.0f, 244 / 255.0f, 247 / 255.0f, 1};
  return preview;
}

TEST(SnapshotViews, RendersTheEightViewsInTableOrderWithTheirRecords) {
  const MeshData mesh = lModel();
  PreviewScene preview = colouredScene(mesh);
  const MeshBounds bounds = computeMeshBounds(mesh.positions);
  const std::vector<SnapshotViewImage> images = renderSnapshotViews(
      TestingSupport::offscreen(), preview.scene, 100, std::string("abc"), std::nullopt, bounds);
  ASSERT_EQ(images.size(), 8u);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const SnapshotViewImage& image = images[i];
    EXPECT_EQ(image.id, snapshotViews[i].name);
    TestingSupport::writeBytesIfAsked(image.imageData, "snapshot_" + image.id + ".jpg");
    const Image decoded = decodeImage(image.imageData);
    EXPECT_EQ(decoded.width, 512);
    const SnapshotViewCreation& c = image.creation;
    EXPECT_EQ(c.renderSize, (std::array<double, 2>{512, 512}));
    EXPECT_EQ(c.fieldOfViewDegrees, 42);
    EXPECT_EQ(c.zNear, 0.01);
    EXPECT_GE(c.zFar, 100);
    EXPECT_EQ(c.sourceArchiveSHA256, "abc");
    EXPECT_EQ(c.provenance.createdAt, images[0].creation.provenance.createdAt);
    // The crop holds the model with its margin, inside the picture; the fit is centred.
    EXPECT_GT(c.cropRect[2], 0);
    EXPECT_LE(c.cropRect[0] + c.cropRect[2], 512);
    EXPECT_NEAR(c.fittedImageRect[0] * 2 + c.fittedImageRect[2], 512, 1e-9);
    EXPECT_NEAR(c.fittedImageRect[1] * 2 + c.fittedImageRect[3], 512, 1e-9);
  }
  // The front sees the tower beside the wing: wider than tall crops are not forced; the left
  // view sees the tower alone in front of the wing, so its crop is taller than wide.
  EXPECT_GT(images[2].creation.cropRect[3], images[2].creation.cropRect[2]);
  // One camera remains at the top level: the last view's.
  std::int32_t cameras = 0;
  for (const std::int32_t child : preview.scene.children(RenderScene::root)) {
    cameras += preview.scene.node(child).camera ? 1 : 0;
  }
  EXPECT_EQ(cameras, 1);
}

TEST(SnapshotViews, SizesAndCamerasFollowTheTable) {
  EXPECT_EQ(snapshotRenderSide(100), 512);
  EXPECT_EQ(snapshotRenderSide(513), 513);
  EXPECT_EQ(snapshotRenderSide(768), 768);
  const MeshBounds point = computeMeshBounds({{1, 1, 1}});
  for (const SnapshotView& view : snapshotViews) {
    const RenderNode camera = makeSnapshotCamera(view, point);
    EXPECT_GE(camera.camera->zFar, 100);
    const Vec3f eye{camera.transform[12], camera.transform[13], camera.transform[14]};
    const float dx = eye.x - 1, dy = eye.y - 1, dz = eye.z - 1;
    EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.98f * 0.001f * 0.999f);
  }
  // The top view keeps its own horizontal axis (-n.z, 0, n.x), not (1, 0, 0).
  const RenderNode top = makeSnapshotCamera(snapshotViews[7], point);
  EXPECT_NEAR(top.transform[0], -top.transform[2], 1e-4);
  EXPECT_LT(top.transform[0], 0.9f);
}

TEST(SnapshotViews, GivesNothingWhenTheTaskIsCancelled) {
  const MeshData mesh = lModel();
  PreviewScene preview = colouredScene(mesh);
  std::stop_source stop;
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  EXPECT_TRUE(renderSnapshotViews(TestingSupport::offscreen(), preview.scene, 512, std::nullopt,
                                  std::nullopt, computeMeshBounds(mesh.positions))
                  .empty());
}

}  // namespace
}  // namespace Tessaria
