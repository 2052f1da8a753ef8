// The 3D view on Qt's offscreen platform: it draws the scene through the renderer in the widget's
// own framebuffer. Skipped where the offscreen platform offers no OpenGL context.
#include "preview/views/scene_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QOpenGLContext>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "preview/preview_scene.hpp"
#include "support/desktop_application.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"
#include "support/virtual_display.hpp"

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

// On an X server through Qt's xcb platform with its default GLX, as the program's windows draw:
// hidden, a view gives its buffers back and uploads them again from the scene when shown; a view
// that another screen covers does so when its window asks, and one whose scene went lets its
// context go. Each way it draws what it drew.
// The application on Xvfb through xcb with GLX, made once for the process (it stays until the
// process ends, with the platform plugin and the drivers it loaded); null without Xvfb.
QApplication* xcbApplication() {
  static TestingSupport::VirtualDisplay display;
  static QApplication* application =
      display.start() ? TestingSupport::startXcbApplication(display, "tessaria_preview_views_tests")
                      : nullptr;
  return application;
}

TEST(PreviewSceneView, HiddenAndShownAgainDrawsWhatItDrewAfterGivingItsBuffersBack) {
  if (xcbApplication() == nullptr) GTEST_SKIP() << "Xvfb (package xvfb) did not start";

  MeshData mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                    {0, 1, 1}};
  mesh.submeshes.push_back({MaterialKey::parse("front"), {4, 5, 6, 4, 6, 7, 1, 2, 6, 1, 6, 5}});
  mesh.submeshes.push_back({MaterialKey::parse("top"), {3, 7, 6, 3, 6, 2}});
  // The window's two looks.
  const RenderColor light{242 / 255.0f, 244 / 255.0f, 247 / 255.0f, 1};
  const RenderColor dark{30 / 255.0f, 31 / 255.0f, 34 / 255.0f, 1};
  for (const auto& [background, look] : {std::pair{light, "light"}, std::pair{dark, "dark"}}) {
    PreviewScene preview =
        makePreviewScene(mesh, CameraPreset::standard, std::nullopt, nullptr, {});
    const auto& materials = preview.scene.node(preview.modelNode).geometry->materials;
    ASSERT_EQ(materials.size(), 2u);
    materials[0]->diffuse = {1, 0, 0, 1};
    materials[1]->diffuse = {0.2f, 0.5f, 1, 1};
    preview.scene.background = background;

    PreviewSceneView view;
    view.resize(160, 160);
    view.setScene(&preview.scene, {0.5f, 0.56f, 0.5f});
    view.show();
    QApplication::processEvents();
    const QImage before = view.grabFramebuffer();
    view.hide();
    QApplication::processEvents();
    view.show();
    QApplication::processEvents();
    const QImage shownAgain = view.grabFramebuffer();
    view.releaseBuffers();
    view.update();
    QApplication::processEvents();
    const QImage released = view.grabFramebuffer();
    // A new context: the renderer and the scene's buffers are made again in it.
    view.releaseContext();
    view.update();
    QApplication::processEvents();
    const QImage newContext = view.grabFramebuffer();
    for (const auto& [image, step] :
         {std::pair{&before, "before"}, {&shownAgain, "shown_again"}, {&released, "released"},
          {&newContext, "new_context"}}) {
      if (const auto file = TestingSupport::snapshotFile(std::string("scene_view_") + look + "_" +
                                                         step + ".png")) {
        image->save(QString::fromStdString(file->string()));
      }
    }
    ASSERT_FALSE(before.isNull()) << look;
    EXPECT_NE(before.pixelColor(before.width() / 2, before.height() / 2), before.pixelColor(1, 1))
        << look;
    EXPECT_EQ(shownAgain, before) << look;
    EXPECT_EQ(released, before) << look;
    EXPECT_EQ(newContext, before) << look;
  }
}

// The view asks for the heap's free memory to be given back where an upload or a release has just
// left much of it free: after a frame that handed the driver largeUploadBytes or more, after its
// buffers were released, and when it goes with buffers uploaded; not after small frames, nor for
// a release with nothing uploaded. After an upload or a release it asks once more a while later.
TEST(PreviewSceneView, AsksForFreeMemoryBackAfterLargeUploadsAndReleases) {
  if (xcbApplication() == nullptr) GTEST_SKIP() << "Xvfb (package xvfb) did not start";
  const auto sceneOf = [](std::size_t vertices) {
    MeshData mesh;
    mesh.positions.assign(vertices, Vec3f{0, 0, 0});
    mesh.positions[0] = {0, 0, 1};
    mesh.positions[1] = {1, 0, 1};
    mesh.positions[2] = {1, 1, 1};
    mesh.submeshes.push_back({MaterialKey::parse("front"), {0, 1, 2}});
    return makePreviewScene(mesh, CameraPreset::standard, std::nullopt, nullptr, {});
  };
  PreviewScene small = sceneOf(3);
  // 1.5 million positions: 18 MB of vertex arrays.
  PreviewScene large = sceneOf(1'500'000);
  const auto runEventsFor = [](int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  int asked = 0;
  {
    // The second ask an hour later: none comes while this part runs.
    PreviewSceneView view;
    view.setReleaseFreeMemory([&asked] { ++asked; }, 3'600'000);
    view.resize(64, 64);
    view.setScene(&small.scene, {0.5f, 0.5f, 1});
    view.show();
    QApplication::processEvents();
    (void)view.grabFramebuffer();
    EXPECT_EQ(asked, 0) << "a small upload";
    view.releaseBuffers();
    EXPECT_EQ(asked, 1) << "buffers released";
    view.releaseBuffers();
    EXPECT_EQ(asked, 1) << "a release with nothing uploaded";
    view.setScene(&large.scene, {0.5f, 0.5f, 1});
    (void)view.grabFramebuffer();
    EXPECT_EQ(asked, 2) << "a large upload";
    view.update();
    (void)view.grabFramebuffer();
    EXPECT_EQ(asked, 2) << "a frame that uploads nothing";
  }
  EXPECT_EQ(asked, 3) << "the view gone with its buffers";

  asked = 0;
  PreviewSceneView view;
  view.setReleaseFreeMemory([&asked] { ++asked; }, 50);
  view.resize(64, 64);
  view.setScene(&large.scene, {0.5f, 0.5f, 1});
  view.show();
  (void)view.grabFramebuffer();
  EXPECT_EQ(asked, 1) << "the upload";
  // Frames drawn meanwhile upload nothing more.
  runEventsFor(400);
  EXPECT_EQ(asked, 2) << "once more, a while after";
  runEventsFor(200);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
