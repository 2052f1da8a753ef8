// The 3D view for windows without OpenGL (Qt's offscreen platform among them): the scene is drawn
// on the render thread into an image that the widget paints, with orbit (drag) and
// zoom (wheel) about the model.
#pragma once

#include <QWidget>

#include "preview/orbit_camera.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class TaskRunner;

class SceneImageView : public QWidget {
 public:
  // Draws on `runner`'s render thread; the runner outlives the view.
  explicit SceneImageView(TaskRunner& runner, QWidget* parent = nullptr);
  ~SceneImageView() override;

  // Shows `scene` (which must outlive the view or be replaced first) from its first camera,
  // orbiting about `target`. Null shows the background only.
  void setScene(RenderScene* scene, const Vec3f& target);
  // Where the user's orbit, pan and zoom have put the camera.
  const OrbitCamera& orbit() const { return orbit_; }

  // Whether this process's windows can host an OpenGL widget.
  static bool windowsHaveOpenGL();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  TaskRunner& runner_;
  bool rendererFailed_ = false;
  RenderScene* scene_ = nullptr;
  std::int32_t cameraNode_ = -1;
  OrbitCamera orbit_;
  QPointF lastPosition_;
};

}  // namespace Tessaria
