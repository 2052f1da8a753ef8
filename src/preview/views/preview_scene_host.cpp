/*
 * Shows a render scene in one of two child views, an OpenGL view where windows have OpenGL and an
 * image view elsewhere. The constructor chooses once and hides the difference behind setScene_ and
 * orbit_. show copies the scene into the host and gives the view a pointer to that copy;
 * letSceneGo takes the pointer back before it empties the copy. A camera the user has moved is
 * carried over to new revisions and across the time between letSceneGo and the next show.
 */
#include "preview/views/preview_scene_host.hpp"

#include <QMouseEvent>
#include <optional>
#include <set>
#include <utility>

#include "core/task_runner.hpp"
#include "platform/heap_memory.hpp"
#include "preview/views/scene_image_view.hpp"
#include "preview/views/scene_view.hpp"

namespace Tessaria {

namespace {

// The living hosts, touched only on the UI thread.
std::set<PreviewSceneHost*>& livingHosts() {
  static std::set<PreviewSceneHost*> hosts;
  return hosts;
}

}  // namespace

// Without this, redrawAll would reach a destroyed host.
PreviewSceneHost::~PreviewSceneHost() { livingHosts().erase(this); }

void PreviewSceneHost::redrawAll() {
  for (PreviewSceneHost* host : livingHosts()) {
    if (host->showsScene_) host->view_->update();
  }
}

// With OpenGL the memory callback keeps a reference to the runner, so the runner must outlive the
// view.
PreviewSceneHost::PreviewSceneHost(TaskRunner& runner, QWidget* parent) : QWidget(parent) {
  livingHosts().insert(this);
  if (SceneImageView::windowsHaveOpenGL()) {
    auto* view = new PreviewSceneView(this);
    // A large upload leaves its arrays, and released buffers the driver's copies, free in the
    // heap; the pool gives them back to the system.
    view->setReleaseFreeMemory([&runner] { runner.submit([] { releaseFreeHeapMemory(); }); });
    setScene_ = [view](RenderScene* scene, const Vec3f& target) { view->setScene(scene, target); };
    orbit_ = [view]() -> const OrbitCamera& { return view->orbit(); };
    view_ = view;
  } else {
    auto* view = new SceneImageView(runner, this);
    setScene_ = [view](RenderScene* scene, const Vec3f& target) { view->setScene(scene, target); };
    orbit_ = [view]() -> const OrbitCamera& { return view->orbit(); };
    view_ = view;
  }
  // The host sees the view's input first and notes camera moves in eventFilter.
  view_->installEventFilter(this);
}

void PreviewSceneHost::show(const RenderScene& scene, std::int32_t modelNode,
                            std::uint64_t revision, std::optional<Vec3f> orbitTarget) {
  // A repeated revision changes nothing, even with another orbitTarget. After letSceneGo the same
  // revision is loaded again, because showsScene_ is false.
  if (showsScene_ && revision == shownRevision_) return;
  // The camera the user moved stays where it is.
  std::optional<OrbitCamera> camera;
  if (showsScene_ && userMovedCamera_) camera = orbit_();
  // The kept camera is emptied as it is taken, so it serves one return only.
  if (!showsScene_) camera = std::exchange(keptCamera_, std::nullopt);
  showsScene_ = true;
  shownRevision_ = revision;
  scene_ = scene;
  // The preview stands on the window's background.
  const QColor window = palette().color(QPalette::Window);
  scene_.background = {static_cast<float>(window.redF()), static_cast<float>(window.greenF()),
                       static_cast<float>(window.blueF()), 1};
  Vec3f target = orbitTarget.value_or(Vec3f{0, 0, 0});
  // Without a given target the camera turns about the middle of the model's box: (0, 0, 0) to (6,
  // 6, 2) gives (3, 3, 1). An invalid node or an empty box leaves the origin.
  if (!orbitTarget && modelNode >= 0 && modelNode < scene_.nodeCount()) {
    const RenderBox bounds = scene_.worldBounds(modelNode);
    if (!bounds.empty()) {
      target = {(bounds.min.x + bounds.max.x) / 2, (bounds.min.y + bounds.max.y) / 2,
                (bounds.min.z + bounds.max.z) / 2};
    }
  }
  // A carried-over camera also brings its target, which replaces the one found above, so that
  // position and turning point belong together.
  if (camera && scene_.firstCameraNode() >= 0) {
    scene_.node(scene_.firstCameraNode()).transform = camera->transform();
    target = camera->target();
  }
  // The address of scene_ stays the same but its contents are new, so the view has to be told
  // again.
  setScene_(&scene_, target);
  view_->update();
}

void PreviewSceneHost::letSceneGo() {
  if (!showsScene_) return;
  // Read while the view still has its scene, before setScene_ takes it away.
  if (userMovedCamera_) keptCamera_ = orbit_();
  showsScene_ = false;
  shownRevision_ = 0;
  // The view must give up its pointer before scene_ is emptied.
  setScene_(nullptr, {});
  scene_ = RenderScene{};
  // Its context goes too: the driver keeps much for a context that drew a large model.
  if (auto* view = dynamic_cast<PreviewSceneView*>(view_)) view->releaseContext();
}

RenderScene PreviewSceneHost::sceneAsSeen() const {
  // The user's orbit is held by the view, so it is written into a copy and scene_ stays unchanged
  // here.
  RenderScene seen = scene_;
  if (showsScene_ && seen.firstCameraNode() >= 0) {
    seen.node(seen.firstCameraNode()).transform = orbit_().transform();
  }
  return seen;
}

void PreviewSceneHost::resizeEvent(QResizeEvent*) { view_->setGeometry(rect()); }

void PreviewSceneHost::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A hidden scene needs nothing, as show reads the palette anew.
  if (event->type() != QEvent::PaletteChange || !showsScene_) return;
  const QColor window = palette().color(QPalette::Window);
  // The view holds a pointer to scene_, so the background is changed in place and a redraw
  // follows.
  scene_.background = {static_cast<float>(window.redF()), static_cast<float>(window.greenF()),
                       static_cast<float>(window.blueF()), 1};
  view_->update();
}

bool PreviewSceneHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::MouseButtonPress) {
      pressed_ = static_cast<QMouseEvent*>(event)->position();
    } else if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      // Travel is measured from the press, not from the last move. Going from (10, 10) to (10.4,
      // 10.3) gives 0.7 and still counts as a click.
      if (move->buttons() != Qt::NoButton &&
          (move->position() - pressed_).manhattanLength() >= 1) {
        userMovedCamera_ = true;
        if (interacted_) interacted_();
      }
    } else if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture) {
      userMovedCamera_ = true;
      if (interacted_) interacted_();
    }
  }
  // The event is only observed; the base class's answer lets it go on to the view, which does the
  // turning.
  return QWidget::eventFilter(watched, event);
}

}  // namespace Tessaria
