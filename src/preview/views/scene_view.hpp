// The preview's 3D view: draws a render scene in the window through the scene renderer, with
// orbit (left drag), pan (right or middle drag, or shift and left drag) and zoom (wheel, trackpad
// scroll and pinch) about the model.
#pragma once

#include <QOpenGLWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include "preview/orbit_camera.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class SceneRenderer;

class PreviewSceneView : public QOpenGLWidget {
 public:
  explicit PreviewSceneView(QWidget* parent = nullptr);
  ~PreviewSceneView() override;

  // Shows `scene` (which must outlive the view or be replaced first) from its first camera,
  // orbiting about `target`. Null shows the background only.
  void setScene(RenderScene* scene, const Vec3f& target);
  // Where the user's orbit, pan and zoom have put the camera.
  const OrbitCamera& orbit() const { return orbit_; }
  // Frees the buffers uploaded for the scene (the driver keeps a copy of each in the process);
  // the next frame uploads them again from the scene. Its window calls it for views that another
  // screen covers.
  void releaseBuffers();
  // Lets the view's OpenGL context go, and with it all the driver keeps for the view beside its
  // buffers (the shaders compiled for its draws, the working memory of its frames); the widget
  // makes a new one at once, and the next frame uploads the scene into it. For a view whose scene
  // has gone while another screen covers it; a view that is hidden does this itself.
  void releaseContext();
  // Called on the UI thread after a frame handed the driver largeUploadBytes or more, and after
  // the buffers were released or the view went with buffers uploaded: the arrays the upload made
  // and the driver's copies it let go lie free in the heap, which `release` (a job elsewhere)
  // can give back to the system. After an upload or a release it is called again `laterMs`
  // later, once.
  void setReleaseFreeMemory(std::function<void()> release, int laterMs = laterReleaseMs) {
    releaseFreeMemory_ = std::move(release);
    laterRelease_.setInterval(laterMs);
  }
  static constexpr std::int64_t largeUploadBytes = std::int64_t{16} << 20;
  static constexpr int laterReleaseMs = 2000;

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static QSurfaceFormat viewFormat();
  void dropContext();
  void askForFreeMemoryBack();

  std::unique_ptr<SceneRenderer> renderer_;
  RenderScene* scene_ = nullptr;
  std::int32_t cameraNode_ = -1;
  OrbitCamera orbit_;
  QPointF lastPosition_;
  std::function<void()> releaseFreeMemory_;
  QTimer laterRelease_;
  QMetaObject::Connection contextEnds_;
};

}  // namespace Tessaria
