/*
 * Lays out the live preview and joins two parts: the runs, which build grids, and the view model,
 * which draws them. Inputs from the page go to the runs, whose finished grid is handed to the view
 * model; state changes from either side end in `refresh`, which picks the visible content, the
 * busy state and the hint. `refresh` reads the stored inputs and both parts, so the order of
 * assignment and of destruction matters.
 */
#include "convert/live_preview_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "catalog/block_texture_cache.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/result_panels.hpp"
#include "convert/size_preview_canvas.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "preview/preview_view_model.hpp"
#include "preview/views/preview_scene_host.hpp"

namespace Tessaria::Convert {

namespace {

// A rounded black plate at 16 % behind the preview's content.
class PreviewPlate : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha 41 of 255 gives the 16 percent.
    painter.setBrush(QColor(0, 0, 0, 41));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
  }
};

}  // namespace

STLLivePreviewPanel::STLLivePreviewPanel(const BlockCatalog& catalog,
                                         const ConversionOptions& options,
                                         const ConvertViewServices& services,
                                         std::function<void(std::int64_t)> writeSize,
                                         QWidget* sliderAccessory, QWidget* parent)
    : QWidget(parent), catalog_(catalog), languageCode_(services.languageCode) {
  setObjectName("convert.livePreview");
  PreviewPipelineViewModel::Setup setup;
  // The fixed-grid mode fits the division of work: grids come in through `showFixedGrid`.
  setup.mode.kind = PreviewModeKind::fixedGrid;
  setup.cameraPreset = CameraPreset::sizePreview;
  setup.catalog = &catalog_;
  setup.previewPaletteBlockIDs = options.paletteBlockIDs;
  setup.languageCode = languageCode_;
  setup.post = services.uiThread;
  setup.services = services.conversions;
  vm_ = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
  runs_ = std::make_unique<LivePreviewRuns>(LivePreviewRuns::Setup{
      .schedule =
          [this](std::chrono::milliseconds delay, std::function<void()> action) {
            // With `this` as context, Qt drops the timer's action once the panel has been
            // destroyed.
            QTimer::singleShot(delay, this, std::move(action));
          },
      .post = services.uiThread,
      .catalog = &catalog_.catalog(),
      .services = services.conversions,
      .showFixedGrid = [this](BlockGrid grid) { vm_->showFixedGrid(std::move(grid)); },
      .resetPreview = [this] { vm_->resetPreview(); },
      .changed = [this] { refresh(); },
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout;
  auto* symbol = new QLabel(this);
  symbol->setPixmap(UI::symbolIcon("cube.transparent", palette().color(QPalette::WindowText), 22)
                        .pixmap(22, 22));
  header->addWidget(symbol);
  auto* title = new QLabel(UI::localized("convert.livePreview", languageCode_), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
  titleFont.setBold(true);
  title->setFont(titleFont);
  header->addWidget(title);
  header->addStretch(1);
  layout->addLayout(header);

  area_ = new PreviewPlate(this);
  area_->setObjectName("convert.livePreviewArea");
  area_->setFixedHeight(620);
  contents_ = new QStackedLayout(area_);
  empty_ = new UI::ContentPlaceholder("doc", 200, {}, area_);
  empty_->setTexts(UI::localized("convert.noSTL", languageCode_),
                   UI::localized("convert.chooseSTLFirst", languageCode_));
  // The order of the three `addWidget` calls on `contents_` sets the indices that `shownContent`
  // returns: 0 the placeholder, 1 the canvas, 2 the palette message. Keep both in step.
  contents_->addWidget(empty_);
  canvas_ = new SizePreviewCanvas(*vm_, languageCode_, area_);
  // The first interaction with the scene hides the hint; the next run that starts brings it back.
  canvas_->sceneHost()->onInteraction([this] { runs_->hideInteractionHint(); });
  contents_->addWidget(canvas_);
  paletteMessage_ = new QLabel(UI::localized("convert.paletteRequired", languageCode_), area_);
  paletteMessage_->setObjectName("convert.paletteRequired");
  paletteMessage_->setAlignment(Qt::AlignCenter);
  paletteMessage_->setWordWrap(true);
  paletteMessage_->setMargin(16);
  paletteMessage_->setForegroundRole(QPalette::PlaceholderText);
  contents_->addWidget(paletteMessage_);
  layout->addWidget(area_);

  slider_ = new STLSizeSlider(16, std::move(writeSize), sliderAccessory, languageCode_, this);
  layout->addWidget(slider_);
  // Registered last, when all the widgets that `refresh` reaches exist.
  vm_->addObserver([this] { refresh(); });
}

STLLivePreviewPanel::~STLLivePreviewPanel() {
  // The runs go first because their callbacks use the view model. `refresh` returns when either
  // pointer is null, so a late notification during teardown does nothing.
  runs_.reset();
  vm_.reset();
}

void STLLivePreviewPanel::update(LivePreviewInputs inputs,
                                 std::optional<double> preferredPreviewHeight) {
  // Without a preferred height the area takes the 620 pixels it was built with; a fraction is cut
  // off, so 480.7 becomes 480.
  area_->setFixedHeight(static_cast<int>(preferredPreviewHeight.value_or(620)));
  slider_->setRequestedSize(inputs.requestedSize);
  // Stored before the runs are updated: they may call `changed` at once, and `refresh` must then
  // judge the new file and palette. The copy also has to precede the move below.
  inputs_ = inputs;
  runs_->update(std::move(inputs));
  refresh();
}

// Applies the same test as `LivePreviewRuns::start`. If the two drifted apart, the area could show
// the scene for a palette the runs refuse, or the message over a finished grid.
int STLLivePreviewPanel::shownContent() const {
  if (!inputs_.url) return 0;
  const bool usable = !inputs_.palette.empty() &&
                      catalog_.catalog().allHaveAverageColor(
                          std::span<const std::string>(inputs_.options.paletteBlockIDs));
  return usable ? 1 : 2;
}

void STLLivePreviewPanel::refresh() {
  if (!vm_ || !runs_) return;
  contents_->setCurrentIndex(shownContent());
  const bool busy = runs_->isPreparingPreview() || vm_->isBuildingPreview();
  // The canvas is told only about the runs' work, while the hint gives way to both grid building
  // and the view model's own work.
  canvas_->setHostBusy(runs_->isPreparingPreview());
  canvas_->hint()->setShown(runs_->showInteractionHint() && !busy);
}

}  // namespace Tessaria::Convert
