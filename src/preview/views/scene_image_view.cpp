/*
 * Draws a scene into an image on the render thread and paints that image over the widget, turning
 * drags and wheel steps into camera moves. setScene picks the camera node and aims the orbit; the
 * mouse handlers change only the orbit and ask for a repaint. paintEvent then writes the orbit
 * into the scene's camera node, waits for the frame and draws it. The scene stays the caller's, so
 * its camera moves with each painted frame.
 */
#include "preview/views/scene_image_view.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "preview/render/offscreen_renderer.hpp"
#include "preview/render/render_thread.hpp"

namespace Tessaria {

SceneImageView::SceneImageView(TaskRunner& runner, QWidget* parent)
    : QWidget(parent), runner_(runner) {}

SceneImageView::~SceneImageView() = default;

// The answer is worked out at the first call and kept for the life of the process.
bool SceneImageView::windowsHaveOpenGL() {
  static const bool available = [] {
    // The offscreen platform may hand out a context yet cannot show an OpenGL widget.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

// A scene without a camera gives node -1: the orbit stays as it was and paintEvent stops after the
// background.
void SceneImageView::setScene(RenderScene* scene, const Vec3f& target) {
  scene_ = scene;
  cameraNode_ = scene ? scene->firstCameraNode() : -1;
  if (cameraNode_ >= 0) orbit_.reset(scene->worldTransform(cameraNode_), target);
  update();
}

void SceneImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (scene_ == nullptr) return;
  const RenderColor& background = scene_->background;
  painter.fillRect(rect(), QColor::fromRgbF(background.r, background.g, background.b, 1));
  if (cameraNode_ < 0 || width() <= 0 || height() <= 0) return;
  // One failed draw sets this for the view's whole life, and setScene does not clear it, so later
  // paints show only the background instead of trying the renderer again.
  if (rendererFailed_) return;
  const qreal ratio = devicePixelRatioF();
  // The image is sized in device pixels: 400 wide at a ratio of 1.5 gives 600. Each side is capped
  // on its own, and drawImage stretches the result over the whole widget.
  const auto w = std::min<std::int32_t>(static_cast<std::int32_t>(std::lround(width() * ratio)),
                                        OffscreenRenderer::maxSide);
  const auto h = std::min<std::int32_t>(static_cast<std::int32_t>(std::lround(height() * ratio)),
                                        OffscreenRenderer::maxSide);
  scene_->node(cameraNode_).transform = orbit_.transform();
  Image image;
  try {
    // The scene is read there while this thread waits.
    image = drawOnRenderThread(
        runner_, [&](OffscreenRenderer& renderer) { return renderer.render(*scene_, cameraNode_, w, h); });
  } catch (const std::exception&) {
    // Without a context the background stays.
    rendererFailed_ = true;
    return;
  }
  // The QImage only wraps the pixels, four bytes each, without copying them, so image has to live
  // until drawImage is done.
  const QImage shown(image.pixels.data(), image.width, image.height, image.width * 4,
                     QImage::Format_RGBA8888_Premultiplied);
  painter.drawImage(QRectF(rect()), shown);
}

void SceneImageView::mousePressEvent(QMouseEvent* event) { lastPosition_ = event->position(); }

void SceneImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF delta = event->position() - lastPosition_;
  // Kept up to date without a button held too, so that a drag is measured from the last position
  // seen.
  lastPosition_ = event->position();
  if (cameraNode_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  orbit_.orbit(static_cast<float>(delta.x()), static_cast<float>(delta.y()),
               static_cast<float>(width()));
  update();
}

void SceneImageView::wheelEvent(QWheelEvent* event) {
  // One notch (120) gives a factor of 1.1, two give 1.21, and one notch back gives about 0.91, so
  // equal steps to and fro cancel out.
  orbit_.zoom(static_cast<float>(std::pow(1.1, event->angleDelta().y() / 120.0)));
  update();
}

}  // namespace Tessaria
