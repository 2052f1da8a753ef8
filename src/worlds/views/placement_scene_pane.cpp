/*
 * Hosts the 3D preview and turns what happens in it into two callbacks. A repeating timer samples
 * the camera's target and reports the block column under it once its chunk differs from the last
 * one reported. Mouse events of the host's view come through an event filter, which keeps the
 * press position and passes a nearly still left release on to the arrow hit test. Both paths end
 * quietly while the shown scene has no camera.
 */
#include "worlds/views/placement_scene_pane.hpp"

#include <QMouseEvent>
#include <QTimer>
#include <cmath>

#include "preview/views/preview_scene_host.hpp"
#include "preview/world_placement_scene.hpp"
#include "worlds/views/area_hit_test.hpp"

namespace Tessaria {

PlacementScenePane::PlacementScenePane(TaskRunner& runner, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  setFocusPolicy(Qt::StrongFocus);
  host_ = new PreviewSceneHost(runner, this);
  host_->view()->setFocusProxy(this);
  host_->view()->installEventFilter(this);
  cameraTimer_ = new QTimer(this);
  cameraTimer_->setInterval(350);
  connect(cameraTimer_, &QTimer::timeout, this, [this] { pollCameraFocus(); });
  cameraTimer_->start();
}

void PlacementScenePane::showScene(const WorldPlacementScene& scene) {
  host_->show(scene.scene(), scene.modelNode(), scene.revision(), scene.directOrbitTarget());
}

void PlacementScenePane::resizeEvent(QResizeEvent*) { host_->setGeometry(rect()); }

void PlacementScenePane::pollCameraFocus() {
  if (host_->shownScene().firstCameraNode() < 0) return;
  const Vec3f target = host_->camera().target();
  // Casting NaN or infinity to an integer is undefined, so such a target is dropped here.
  if (!std::isfinite(target.x) || !std::isfinite(target.z)) return;
  // Floor, not truncation: x = -0.5 gives block -1 and chunk -1, where a bare cast would give
  // block 0 and chunk 0.
  const auto fx = static_cast<std::int64_t>(std::floor(target.x));
  const auto fz = static_cast<std::int64_t>(std::floor(target.z));
  const std::pair chunk{fx >> 4, fz >> 4};
  // Empty before the first report, so the first valid poll gets through.
  if (lastFocusChunk_ == chunk) return;
  lastFocusChunk_ = chunk;
  if (callbacks_.cameraFocusChanged) callbacks_.cameraFocusChanged({fx, 0, fz});
}

void PlacementScenePane::clickAt(const QPointF& point) {
  const RenderScene& scene = host_->shownScene();
  const std::int32_t camera = scene.firstCameraNode();
  if (camera < 0 || !scene.node(camera).camera) return;
  const std::optional<PreviewAreaDirection> side =
      areaExpansionHit(scene, host_->camera().transform(), scene.node(camera).camera->fieldOfViewDegrees,
                       host_->view()->width(), host_->view()->height(), point.x(), point.y());
  if (side && callbacks_.areaExpansionTapped) callbacks_.areaExpansionTapped(*side);
}

bool PlacementScenePane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_->view()) {
    if (event->type() == QEvent::MouseButtonPress) {
      setFocus(Qt::MouseFocusReason);
      pressed_ = static_cast<QMouseEvent*>(event)->position();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const auto* release = static_cast<QMouseEvent*>(event);
      // A click, not the end of an orbit.
      if (release->button() == Qt::LeftButton && (release->position() - pressed_).manhattanLength() < 4) {
        // A drift of 2 across and 1 down sums to 3 and still clicks; 2 and 2 make 4 and do not.
        clickAt(release->position());
      }
    }
  }
  // The base returns false, so the view still receives the events watched here.
  return QWidget::eventFilter(watched, event);
}

}  // namespace Tessaria
