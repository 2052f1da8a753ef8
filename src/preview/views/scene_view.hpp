// The preview's 3D view: draws a render scene in the window through the scene renderer, with
// orbit (left drag), pan (right or middle drag, or shift and left drag) and zoom (wheel, trackpad
// scroll and pinch) about the model.
#pragma once

#include <QOpenGLWidget>

#include <memory>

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
  // the next frame uploads them again from the scene. A view that is hidden does this itself;
  // its window calls it for views that another screen covers.
  void releaseBuffers();

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<SceneRenderer> renderer_;
  RenderScene* scene_ = nullptr;
  std::int32_t cameraNode_ = -1;
  OrbitCamera orbit_;
  QPointF lastPosition_;
};

}  // namespace Tessaria
