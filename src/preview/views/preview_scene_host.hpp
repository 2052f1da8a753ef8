// A 3D preview area that draws a copy of a preview's scene: through the OpenGL view where the
// windows have OpenGL, else through the offscreen renderer's image view. The user's orbit moves
// the copy's camera only; a new scene revision replaces the copy, aimed at the model until the
// user has moved the camera, and from then on seen from where the user left the camera.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "preview/orbit_camera.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class TaskRunner;

class PreviewSceneHost : public QWidget {
 public:
  // `runner`: whose render thread draws the scene where the windows have no OpenGL; it outlives
  // the host.
  explicit PreviewSceneHost(TaskRunner& runner, QWidget* parent = nullptr);
  ~PreviewSceneHost() override;

  // Every host draws its scene again (after its shared materials changed in place: a skin that
  // arrived). On the UI thread.
  static void redrawAll();

  // Shows a copy of `scene` unless `revision` is the one shown already. The camera orbits about
  // `orbitTarget` when given, else about the middle of the model node.
  void show(const RenderScene& scene, std::int32_t modelNode, std::uint64_t revision,
            std::optional<Vec3f> orbitTarget = std::nullopt);
  // Lets the copy go (and with it the scene's arrays, when the preview let them go too) while
  // another screen covers the host; the next show() draws from the camera as it stood.
  void letSceneGo();
  // The copy on screen.
  const RenderScene& shownScene() const { return scene_; }
  // The copy seen as it is now: its camera where the user's orbit, pan and zoom put it (a
  // cover captured from the preview shows what the user sees).
  RenderScene sceneAsSeen() const;
  // Where the user's orbit, pan and zoom have put the camera of the copy.
  const OrbitCamera& camera() const { return orbit_(); }
  // The widget that draws (and takes the pointer).
  QWidget* view() const { return view_; }
  // Runs at every drag of a point or more and at every zoom over the view.
  void onInteraction(std::function<void()> interacted) { interacted_ = std::move(interacted); }

 protected:
  // A change of theme stands the shown scene on the new window colour.
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* view_;
  std::function<void(RenderScene*, const Vec3f&)> setScene_;
  std::function<const OrbitCamera&()> orbit_;
  RenderScene scene_;
  std::uint64_t shownRevision_ = 0;
  bool showsScene_ = false;
  bool userMovedCamera_ = false;
  // The camera the user moved, kept while the scene was let go.
  std::optional<OrbitCamera> keptCamera_;
  QPointF pressed_;
  std::function<void()> interacted_;
};

}  // namespace Tessaria
