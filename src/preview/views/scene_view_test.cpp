// The 3D view on Qt's offscreen platform: it draws the scene through the renderer in the widget's
// own framebuffer. Skipped where the offscreen platform offers no OpenGL context.
#include "preview/views/scene_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "preview/preview_scene.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

TEST(PreviewSceneView, DrawsTheSceneInTheWidget) {
  const std::unique_ptr<QApplication> application(
      TestingSupport::makeOffscreenApplication("tessaria_preview_views_tests"));
  // Qt's offscreen platform may offer no OpenGL at all; a widget shown there would crash in its
  // first flush.
  QOpenGLContext probe;
  if (!probe.create()) GTEST_SKIP() << "no OpenGL context on the offscreen platform";

  MeshData mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                    {0, 1, 1}};
  // The two faces toward the preset camera (+z and +x) and the top.
  mesh.submeshes.push_back({MaterialKey::parse("front"), {4, 5, 6, 4, 6, 7, 1, 2, 6, 1, 6, 5, 3, 7, 6, 3, 6, 2}});
  PreviewScene preview = makePreviewScene(mesh, CameraPreset::standard, std::nullopt, nullptr, {});
  preview.scene.node(preview.modelNode).geometry->materials[0]->diffuse = {1, 0, 0, 1};
  preview.scene.node(preview.modelNode).geometry->materials[0]->lighting =
      RenderLightingModel::constant;
  preview.scene.background = {242 / 255.0f, 244 / 255.0f, 247 / 255.0f, 1};

  PreviewSceneView view;
  view.resize(160, 160);
  view.setScene(&preview.scene, {0.5f, 0.56f, 0.5f});
  view.show();
  QApplication::processEvents();
  const QImage image = view.grabFramebuffer();
  if (const auto file = TestingSupport::snapshotFile("scene_view.png")) {
    image.save(QString::fromStdString(file->string()));
  }
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(1, 1), QColor(242, 244, 247));
}

}  // namespace
}  // namespace Tessaria
