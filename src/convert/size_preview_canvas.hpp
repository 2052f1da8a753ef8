// The size step's preview area over its preview view model: the 3D scene, the move hint, the
// loading plate while a build runs and the toggle of the scale environment; and the statistics
// line under the size title, which reports each new statistics value to its host.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/model_statistics.hpp"
#include "preview/preview_build_inputs.hpp"

class QPushButton;

namespace Tessaria {
class PreviewPipelineViewModel;
class PreviewSceneHost;
namespace UI {
class PreviewInteractionHint;
}  // namespace UI
}  // namespace Tessaria

namespace Tessaria::Convert {

using UI::PreviewInteractionHint;

// A rounded plate with the loading indicator and its title, centred over a preview.
QWidget* makeLoadingPlate(const QString& title, QWidget* parent);
// The green toggle of the scale environment ("leaf" or "leaf.fill" by the state).
QPushButton* makeEnvironmentToggle(std::string_view languageCode, QWidget* parent);
void showEnvironmentState(QPushButton* toggle, bool enabled);

class SizePreviewCanvas : public QWidget {
 public:
  SizePreviewCanvas(PreviewPipelineViewModel& vm, std::string languageCode,
                    QWidget* parent = nullptr);
  // Follows the view model's published state.
  void refresh();
  // Work of the host's own that keeps the loading plate up too.
  void setHostBusy(bool busy);

  PreviewSceneHost* sceneHost() const { return host_; }
  PreviewInteractionHint* hint() const { return hint_; }
  QWidget* loadingPlate() const { return loading_; }
  QPushButton* environmentToggle() const { return toggle_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  PreviewPipelineViewModel& vm_;
  std::string languageCode_;
  PreviewSceneHost* host_;
  PreviewInteractionHint* hint_;
  QWidget* loading_;
  QPushButton* toggle_;
  bool hostBusy_ = false;
};

// The statistics text, "—" while it is empty.
class PreviewStatsLabel : public QLabel {
 public:
  PreviewStatsLabel(PreviewPipelineViewModel& vm,
                    std::function<void(const std::optional<ModelStatistics>&)> onStatsChanged,
                    QWidget* parent = nullptr);
  // Reads the view model; reports the statistics when they changed (and the first time).
  void refresh();

 private:
  PreviewPipelineViewModel& vm_;
  std::function<void(const std::optional<ModelStatistics>&)> onStatsChanged_;
  std::optional<std::optional<ModelStatistics>> reported_;
};

}  // namespace Tessaria::Convert
