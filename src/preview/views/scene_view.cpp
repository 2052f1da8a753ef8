#include "preview/views/scene_view.hpp"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

#include "preview/render/scene_renderer.hpp"

namespace Tessaria {

PreviewSceneView::PreviewSceneView(QWidget* parent) : QOpenGLWidget(parent) {
  laterRelease_.setSingleShot(true);
  laterRelease_.setInterval(laterReleaseMs);
  connect(&laterRelease_, &QTimer::timeout, this, [this] {
    if (releaseFreeMemory_) releaseFreeMemory_();
  });
  setFormat(viewFormat());
}

QSurfaceFormat PreviewSceneView::viewFormat() {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setSamples(4);
  return format;
}

PreviewSceneView::~PreviewSceneView() {
  disconnect(contextEnds_);
  // The renderer's buffers belong to this view's context.
  makeCurrent();
  const bool held = renderer_ && renderer_->holdsGeometries();
  renderer_.reset();
  doneCurrent();
  // The screen that owned the view has let its scene go before its widgets (a view is a child),
  // and the driver has now let its copies go: all of it lies free in the heap.
  if (held && releaseFreeMemory_) releaseFreeMemory_();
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
  const bool held = renderer_->holdsGeometries();
  renderer_->releaseGeometries();
  doneCurrent();
  if (held) askForFreeMemoryBack();
}

void PreviewSceneView::releaseContext() {
  if (!renderer_) return;
  // Hidden, the view lets its context go (see hideEvent); shown again, it makes a new one.
  const bool shown = !isHidden();
  hide();
  if (shown) show();
}

void PreviewSceneView::dropContext() {
  if (!renderer_) return;
  const bool held = renderer_->holdsGeometries();
  // A QOpenGLWidget told that its window changed lets its context go; while it counts as hidden
  // it makes no new one before it shows again, and then with the format asked for again (the
  // first context took the samples from it).
  const bool hidden = isHidden();
  setAttribute(Qt::WA_WState_Hidden, true);
  QEvent changed(QEvent::WindowChangeInternal);
  QOpenGLWidget::event(&changed);
  setAttribute(Qt::WA_WState_Hidden, hidden);
  // A widget whose contexts are shared with the whole application keeps its own: its buffers go.
  if (renderer_) {
    releaseBuffers();
    return;
  }
  setFormat(viewFormat());
  if (held) askForFreeMemoryBack();
}

void PreviewSceneView::askForFreeMemoryBack() {
  if (!releaseFreeMemory_) return;
  releaseFreeMemory_();
  // What is uploaded is often the end of longer work (a world's load, a build): the jobs behind
  // it free the rest of their memory shortly after, so the view asks once more then.
  if (!laterRelease_.isActive()) laterRelease_.start();
}

void PreviewSceneView::hideEvent(QHideEvent* event) {
  QOpenGLWidget::hideEvent(event);
  // A minimised window keeps its context: it comes back as it was, at once.
  if (!event->spontaneous()) dropContext();
}

void PreviewSceneView::initializeGL() {
  renderer_ = std::make_unique<SceneRenderer>();
  // When the widget makes a new context the renderer's objects go with the old one.
  disconnect(contextEnds_);
  contextEnds_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    if (!renderer_) return;
    makeCurrent();
    renderer_.reset();
    doneCurrent();
  });
}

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
  if (renderer_->lastFrame().uploadedBytes >= largeUploadBytes) askForFreeMemoryBack();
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
