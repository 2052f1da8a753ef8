#include "preview/views/scene_view.hpp"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

#include "preview/render/scene_renderer.hpp"

namespace Tessaria {

PreviewSceneView::PreviewSceneView(QWidget* parent) : QOpenGLWidget(parent) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setSamples(4);
  setFormat(format);
}

PreviewSceneView::~PreviewSceneView() {
  // The renderer's buffers belong to this view's context.
  makeCurrent();
  renderer_.reset();
  doneCurrent();
}

void PreviewSceneView::setScene(RenderScene* scene, const Vec3f& target) {
  scene_ = scene;
  cameraNode_ = scene ? scene->firstCameraNode() : -1;
  if (cameraNode_ >= 0) orbit_.reset(scene->worldTransform(cameraNode_), target);
  update();
}

void PreviewSceneView::releaseBuffers() {
  if (!renderer_) return;
  makeCurrent();
  renderer_->releaseGeometries();
  doneCurrent();
}

void PreviewSceneView::hideEvent(QHideEvent* event) {
  QOpenGLWidget::hideEvent(event);
  // A minimised window keeps them: it comes back as it was, at once.
  if (!event->spontaneous()) releaseBuffers();
}

void PreviewSceneView::initializeGL() { renderer_ = std::make_unique<SceneRenderer>(); }

void PreviewSceneView::paintGL() {
  if (!renderer_) return;
  const qreal ratio = devicePixelRatioF();
  const RenderViewport viewport{static_cast<std::int32_t>(std::lround(width() * ratio)),
                                static_cast<std::int32_t>(std::lround(height() * ratio)),
                                defaultFramebufferObject()};
  if (scene_ == nullptr) {
    static const RenderScene empty;
    renderer_->render(empty, -1, viewport);
    return;
  }
  // The camera node stands at the scene's top level, so its own transform is its world one.
  if (cameraNode_ >= 0) scene_->node(cameraNode_).transform = orbit_.transform();
  renderer_->render(*scene_, cameraNode_, viewport);
}

void PreviewSceneView::mousePressEvent(QMouseEvent* event) { lastPosition_ = event->position(); }

void PreviewSceneView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF delta = event->position() - lastPosition_;
  lastPosition_ = event->position();
  if (cameraNode_ < 0) return;
  const bool panning = (event->buttons() & (Qt::RightButton | Qt::MiddleButton)) ||
                       ((event->buttons() & Qt::LeftButton) &&
                        (event->modifiers() & Qt::ShiftModifier));
  if (panning) {
    orbit_.pan(static_cast<float>(delta.x()), static_cast<float>(delta.y()),
               static_cast<float>(height()), scene_->node(cameraNode_).camera->fieldOfViewDegrees);
  } else if (event->buttons() & Qt::LeftButton) {
    orbit_.orbit(static_cast<float>(delta.x()), static_cast<float>(delta.y()),
                 static_cast<float>(width()));
  } else {
    return;
  }
  update();
}

void PreviewSceneView::wheelEvent(QWheelEvent* event) {
  // A wheel notch (120) zooms by 10 %; trackpads send smaller steps.
  const double steps = event->angleDelta().y() / 120.0;
  orbit_.zoom(static_cast<float>(std::pow(1.1, steps)));
  update();
}

bool PreviewSceneView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      orbit_.zoom(static_cast<float>(1.0 + gesture->value()));
      update();
      return true;
    }
  }
  return QOpenGLWidget::event(event);
}

}  // namespace Tessaria
