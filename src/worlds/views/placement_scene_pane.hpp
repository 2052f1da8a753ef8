// The 3D pane of the placement screen: the preview's scene host showing the placement scene, the
// camera's focus reported every 0.35 s when it enters another 16 × 16 column, and a click on one
// of the expansion arrows turned into the side to grow. The pane takes the keyboard focus.
#pragma once

#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/geometry.hpp"
#include "worlds/placement/placement_rules.hpp"

class QTimer;

namespace Tessaria {

class PreviewSceneHost;
class WorldPlacementScene;
class TaskRunner;

class PlacementScenePane : public QWidget {
 public:
  struct Callbacks {
    std::function<void(const V3i&)> cameraFocusChanged;
    std::function<void(PreviewAreaDirection)> areaExpansionTapped;
  };

  // `runner`: see PreviewSceneHost.
  PlacementScenePane(TaskRunner& runner, Callbacks callbacks, QWidget* parent = nullptr);

  // Shows the scene's current revision, orbiting about its focus.
  void showScene(const WorldPlacementScene& scene);
  PreviewSceneHost* host() const { return host_; }
  // One tick of the camera poll (the timer's; public for the tests).
  void pollCameraFocus();
  // A click at a point of the view (the mouse's; public for the tests).
  void clickAt(const QPointF& point);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Callbacks callbacks_;
  PreviewSceneHost* host_;
  QTimer* cameraTimer_;
  std::optional<std::pair<std::int64_t, std::int64_t>> lastFocusChunk_;
  QPointF pressed_;
};

}  // namespace Tessaria
