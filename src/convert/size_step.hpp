// The size step between a setup page and the progress screen: the model as blocks in a live 3D
// preview, the size chosen with a slider (8 to 512) or typed (1 to 65,536), the preset palettes
// and the fine-tune modifiers in a panel that slides over the preview, and "Convert & Save".
// Sizes go to the preview when they are committed (the slider's release, Return); the view
// model replaces a running build with the newest, so the UI thread never waits on one.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>

#include "catalog/block_texture_cache.hpp"
#include "catalog/block_picker_rules.hpp"
#include "convert/convert_services.hpp"
#include "convert/size_rules.hpp"
#include "core/change_notifier.hpp"

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Tessaria {
class AppLanguageStore;
class PreviewPipelineViewModel;
namespace UI {
class BlockThumbnailCache;
class PalettePresetButtons;
}  // namespace UI
}  // namespace Tessaria

namespace Tessaria::Convert {

class ContinuousSlider;
class ConversionFineTunePanel;
class PreviewStatsLabel;
class SizePreviewCanvas;

class SizeStepView : public QWidget {
 public:
  // Fine-tune changes reach the preview after this pause without further changes.
  static constexpr int fineTuneDelayMilliseconds = 240;

  SizeStepView(ConversionConfig config, const ConvertViewServices& services,
               QWidget* parent = nullptr);
  // What the step holds beyond its widgets: the committed and typed sizes, the configuration with
  // its modifiers and palette, and whether the fine-tune panel is open. A step built again (another
  // language or scheme) starts from the one before.
  struct Snapshot {
    SizeStepState state;
    bool fineTuneOpen = false;
    // The fine-tune cards expanded (none: as a new step starts) and the block picker open on one.
    std::optional<std::set<FineTuneSection>> expandedCards;
    std::optional<FineTunePickerRoute> picker;
  };
  SizeStepView(Snapshot snapshot, const ConvertViewServices& services, QWidget* parent = nullptr);
  Snapshot snapshot() const;
  ~SizeStepView() override;

  SizeStepState& state() { return state_; }
  // Null until the first preview starts (one turn of the event loop after the step shows).
  PreviewPipelineViewModel* viewModel() const { return vm_.get(); }
  ContinuousSlider* slider() const { return slider_; }
  QLineEdit* sizeField() const { return field_; }
  QPushButton* finishButton() const { return finish_; }
  QToolButton* fineTuneTab() const { return tab_; }
  ConversionFineTunePanel* fineTunePanel() const { return panel_; }
  SizePreviewCanvas* canvas() const { return canvas_; }
  bool isFineTuneOpen() const { return showFineTune_; }
  UI::PalettePresetButtons* presets() const { return presets_; }

  // The user's actions, as the controls run them.
  void slide(double value);
  void releaseSlider();
  void commitTypedSize();
  void finishAndSave();
  void toggleFineTune();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The step's parts, built once by the constructor.
  void buildPreviewArea(QVBoxLayout* layout);
  void buildFineTunePanel();
  void buildControlCard(QVBoxLayout* layout);
  void buildSizeRow(QWidget* card, QVBoxLayout* cardLayout);
  void buildSliderRow(QWidget* card, QVBoxLayout* cardLayout);
  void startInitialPreview();
  void sendSize(std::int64_t size);
  void scheduleFineTunePreviewUpdate();
  void paletteChosen();
  void refresh();
  void placeOverlay();
  void showSizeRangeAlert();

  ConvertViewServices services_;
  std::string languageCode_;
  const AppLanguageStore* language_;
  BlockCatalog catalog_;
  // The pictures of the size preview.
  BlockTextureCache previewTextures_{catalog_};
  SizeStepState state_;
  BlockSelection paletteSelection_;
  ChangeNotifier::Token paletteObservation_;
  std::unique_ptr<PreviewPipelineViewModel> vm_;
  std::optional<ConversionOptions> pendingFineTuneOptions_;
  QTimer fineTuneTimer_;
  bool didStartPreview_ = false;
  bool showFineTune_ = false;

  QWidget* previewArea_ = nullptr;
  QWidget* loadingState_ = nullptr;
  SizePreviewCanvas* canvas_ = nullptr;
  QWidget* statsHolder_ = nullptr;
  QLabel* noStats_ = nullptr;
  PreviewStatsLabel* stats_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* finish_ = nullptr;
  ContinuousSlider* slider_ = nullptr;
  QToolButton* tab_ = nullptr;
  QWidget* overlayPanel_ = nullptr;
  QLabel* badge_ = nullptr;
  QScrollArea* panelScroll_ = nullptr;
  ConversionFineTunePanel* panel_ = nullptr;
  UI::PalettePresetButtons* presets_ = nullptr;
  QMessageBox* alert_ = nullptr;
};

}  // namespace Tessaria::Convert
