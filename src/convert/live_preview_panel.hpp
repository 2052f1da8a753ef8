// The STL page's live preview: the header, the preview area (the empty state without a file,
// the message for an unusable palette, else the 3D scene with the move hint and the scale
// environment's toggle, under the loading plate while a grid is built or meshed) and the size
// slider with the page's accessory. Its runs build the grids; its view model only meshes them.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalog/block_texture_cache.hpp"
#include "convert/convert_services.hpp"
#include "convert/live_preview.hpp"

class QLabel;
class QStackedLayout;

namespace Tessaria {
class BlockTextureCache;
class PreviewPipelineViewModel;
namespace UI {
class ContentPlaceholder;
}
}  // namespace Tessaria

namespace Tessaria::Convert {

class SizePreviewCanvas;
class STLSizeSlider;

class STLLivePreviewPanel : public QWidget {
 public:
  // The panel draws with texture caches of its own over `catalog`; `writeSize` gets every size the
  // slider writes.
  STLLivePreviewPanel(const BlockCatalog& catalog, const ConversionOptions& options,
                      const ConvertViewServices& services,
                      std::function<void(std::int64_t)> writeSize, QWidget* sliderAccessory,
                      QWidget* parent = nullptr);
  ~STLLivePreviewPanel() override;

  // The page's current inputs: a new signature or size starts a run.
  void update(LivePreviewInputs inputs, std::optional<double> preferredPreviewHeight);

  LivePreviewRuns& runs() { return *runs_; }
  PreviewPipelineViewModel& viewModel() { return *vm_; }
  STLSizeSlider* sizeSlider() const { return slider_; }
  SizePreviewCanvas* canvas() const { return canvas_; }
  // Which content the area shows: 0 no file, 1 the scene, 2 the palette message.
  int shownContent() const;

 private:
  void refresh();

  BlockTextureCache catalog_;
  std::string languageCode_;
  std::unique_ptr<PreviewPipelineViewModel> vm_;
  std::unique_ptr<LivePreviewRuns> runs_;
  LivePreviewInputs inputs_;
  QWidget* area_;
  QStackedLayout* contents_;
  UI::ContentPlaceholder* empty_;
  SizePreviewCanvas* canvas_;
  QLabel* paletteMessage_;
  STLSizeSlider* slider_;
};

}  // namespace Tessaria::Convert
