// The sheet that captures a cover from a 3D preview of the model being published: the model's
// grid (or a published model's stored mesh) in the preview with the move hint over it, turned by
// the user, and a button that draws what the preview shows into the 512-pixel cover. While the
// grid's preview is built a spinner covers it and the button waits. A capture that gives no
// image leaves the sheet open with its error line.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "preview/render/render_scene.hpp"

class QLabel;
class QPushButton;

namespace Tessaria {

class BlockCatalog;
class BlockTextureCache;
namespace UI {
class LoadingOverlay;
}
class PreviewPipelineViewModel;
class TaskRunner;
class PreviewSceneHost;
namespace ModelExportService {
struct ConversionServices;
}

class UploadCoverPicker : public QDialog {
 public:
  struct Services {
    // Outlive the sheet.
    const BlockCatalog* catalog = nullptr;
    ModelExportService::ConversionServices* conversions = nullptr;
    std::function<void(std::function<void()>)> uiThread;
    // Whose render thread draws the preview and the cover; required, and it outlives the sheet.
    TaskRunner* runner = nullptr;
    std::string languageCode = "en";
    // The cover of a scene as seen: the normalised JPEG, none when nothing could be drawn. The
    // standard one renders on the render thread.
    std::function<std::optional<std::string>(const RenderScene&)> capture;
  };

  UploadCoverPicker(std::shared_ptr<const BlockGrid> grid, Services services,
                    std::function<void(std::string)> onCapture, QWidget* parent = nullptr);
  // The same for a published model's stored preview mesh.
  UploadCoverPicker(const MeshData& mesh, Services services,
                    std::function<void(std::string)> onCapture, QWidget* parent = nullptr);
  ~UploadCoverPicker() override;

  // Captures now, as the button does.
  void captureCover();
  bool showsCaptureError() const;
  bool showsBuildingOverlay() const;
  QPushButton* captureButton() const { return capture_; }

  // Renders the scene's first camera at 1024 pixels on the render thread and normalises it.
  static std::optional<std::string> renderCover(TaskRunner& runner, const RenderScene& scene);

 private:
  void build();
  void refresh();

  Services services_;
  std::function<void(std::string)> onCapture_;
  std::unique_ptr<BlockTextureCache> catalog_;
  std::unique_ptr<PreviewPipelineViewModel> preview_;
  // The scene of a stored mesh, drawn once.
  std::optional<RenderScene> meshScene_;
  PreviewSceneHost* host_;
  QPushButton* capture_;
  QLabel* error_;
  UI::LoadingOverlay* building_ = nullptr;
};

}  // namespace Tessaria
