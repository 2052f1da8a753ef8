/*
 * Lays out a live preview above a card of size controls and passes the user's choices on to the
 * build of that preview. Slider, typed field, fine-tune panel and palette presets first change
 * state_; a committed size then goes through sendSize to vm_, and refresh brings the widgets in
 * line. vm_, canvas_ and stats_ do not exist until one event-loop turn after the first show, so
 * code that can run earlier checks them for null. Fine-tune edits wait for a timer, while a chosen
 * palette or a finish cancels that timer and sends the current options at once.
 */
#include "convert/size_step.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalog/views/block_thumbnails.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/fine_tune_panel.hpp"
#include "convert/modifier_parts.hpp"
#include "convert/progress_view.hpp"
#include "convert/size_preview_canvas.hpp"
#include "platform/ui/preview_interaction_hint.hpp"
#include "convert/view_parts.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "preview/preview_view_model.hpp"

namespace Tessaria::Convert {

namespace {

// The tab at the preview's leading edge that opens and closes the fine-tune panel.
class FineTuneTab : public QToolButton {
 public:
  explicit FineTuneTab(QWidget* parent) : QToolButton(parent) {
    setObjectName("convert.fineTuneTab");
    // placeOverlay subtracts the same 34 as a plain number when it works out the panel's width, so
    // the two must change together.
    setFixedSize(34, 128);
    setCursor(Qt::PointingHandCursor);
  }
  void setState(bool open, bool anyEnabled) {
    open_ = open;
    anyEnabled_ = anyEnabled;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel outline on pixel centres: at 34 x 128 the shape spans
    // x 0 to 33.5 and y 0.5 to 127.5. The left edge stays at 0, flush with the preview's edge or
    // the open panel.
    const QRectF r = QRectF(rect()).adjusted(0, 0.5, -0.5, -0.5);
    // Square at the leading side, rounded at the trailing corners.
    shape.moveTo(r.topLeft());
    shape.lineTo(r.right() - 12, r.top());
    shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + 12));
    shape.lineTo(r.right(), r.bottom() - 12);
    shape.quadTo(r.bottomRight(), QPointF(r.right() - 12, r.bottom()));
    shape.lineTo(r.bottomLeft());
    shape.closeSubpath();
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, QColor(255, 204, 0, 77));
    gradient.setColorAt(1, QColor(255, 149, 0, 33));
    // The scheme's own surface under the warm tint: light in the light scheme, dark in the dark.
    QColor surface = window()->palette().color(QPalette::Window);
    // At 200 of 255 the preview still shows faintly through. The surface is filled before the
    // gradient, whose own alphas (77 down to 33) are too low to carry the symbols alone.
    surface.setAlpha(200);
    painter.fillPath(shape, surface);
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
    painter.drawPath(shape);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.86f);
    // For a width of 34 this is 9. The 20-pixel symbol below starts at x - 2 = 7, so both symbols
    // are centred on 17.
    const double x = (width() - 16) / 2.0;
    UI::paintSymbol(painter, QRectF(x, 30, 16, 16), open_ ? "chevron.left" : "chevron.right", ink);
    UI::paintSymbol(painter, QRectF(x - 2, 56, 20, 20),
                    knownSymbol(anyEnabled_ ? "slider.horizontal.3" : "wand.and.sparkles",
                                anyEnabled_ ? "square.grid.2x2" : "wand.and.stars"),
                    ink);
    if (anyEnabled_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(10, 132, 255));
      painter.drawEllipse(QRectF(width() / 2.0 - 3, 88, 6, 6));
    }
  }

 private:
  bool open_ = false;
  bool anyEnabled_ = false;
};

// The cast drops any fraction, so a bound of 8.0 reads "8".
QLabel* boundLabel(double value, int width, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(QString::number(static_cast<long long>(value)), parent);
  label->setFixedWidth(width);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

// With no expandedCards in this snapshot the panel's restore is skipped, and the cards stand as a
// new panel builds them.
SizeStepView::SizeStepView(ConversionConfig config, const ConvertViewServices& services,
                           QWidget* parent)
    : SizeStepView(Snapshot{SizeStepState(std::move(config)), false, std::nullopt, std::nullopt}, services, parent) {}

// Only snapshot.state is moved from in the initialisers; the body still reads the other snapshot
// fields. paletteSelection_ is read from state_, which works because the header declares state_
// first. services.catalog is dereferenced and must not be null.
SizeStepView::SizeStepView(Snapshot snapshot, const ConvertViewServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      languageCode_(services.languageCode),
      language_(services.languageStore),
      catalog_(*services.catalog),
      state_(std::move(snapshot.state)),
      paletteSelection_(state_.paletteSelection()) {
  setObjectName("convert.sizeStep");
  fineTuneTimer_.setSingleShot(true);
  fineTuneTimer_.setInterval(fineTuneDelayMilliseconds);
  // Sends the last committed size again along with the new options, so a size still being typed or
  // dragged is not taken up by a fine-tune change.
  connect(&fineTuneTimer_, &QTimer::timeout, this, [this] {
    if (vm_ && pendingFineTuneOptions_) {
      vm_->setDynamicPreviewOptions(*pendingFineTuneOptions_);
      sendSize(vm_->lastCommittedPreviewSize());
    }
  });
  // Runs before buildFineTunePanel, which hands state_.fineTune() to the panel.
  state_.seedFineTuneOptions();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 54, 18, 8);
  header->addWidget(popButton(this, languageCode_));
  header->addStretch(1);
  layout->addLayout(header);

  buildPreviewArea(layout);
  buildControlCard(layout);
  // Needs both builds above to be done: refresh uses tab_, badge_ and finish_ without a null
  // check.
  refresh();
  // Where the focus was comes back with the field's widget, if at all.
  state_.setManualSizeFieldFocused(false);
  // The picker is restored only together with the expanded cards; a snapshot that has a picker but
  // no expandedCards opens none.
  if (snapshot.expandedCards) panel_->restore(std::move(*snapshot.expandedCards), std::move(snapshot.picker));
  // showFineTune_ is still false here, so one toggle opens the panel and also places it.
  if (snapshot.fineTuneOpen) toggleFineTune();
}

// A fine-tune update still waiting on the timer needs no place here: its options were already
// applied to state_ when it was scheduled.
SizeStepView::Snapshot SizeStepView::snapshot() const {
  return {state_, showFineTune_, panel_->model().expandedSections(), panel_->model().pickerRoute()};
}

// The preview area: the loading state, the fine-tune tab and its panel.
void SizeStepView::buildPreviewArea(QVBoxLayout* layout) {
  // The loading state, canvas, panel and tab overlap inside this widget, so it has no layout of
  // its own. placeOverlay sets their geometry and stacking.
  previewArea_ = new QWidget(this);
  previewArea_->setObjectName("convert.sizePreviewArea");
  loadingState_ = new QWidget(previewArea_);
  auto* loading = new QVBoxLayout(loadingState_);
  loading->setSpacing(12);
  loading->addStretch(1);
  loading->addWidget(new UI::LoadingIndicator(UI::localized("saved.previewLoading", languageCode_),
                                              20, loadingState_),
                     0, Qt::AlignHCenter);
  loading->addWidget(textLabel(UI::localized("preview", languageCode_), loadingState_,
                               {.bold = true, .secondary = true, .centred = true}));
  loading->addStretch(1);
  // tab_ is declared as a QToolButton, but refresh casts it to FineTuneTab; whatever is assigned
  // here must stay of that type.
  tab_ = new FineTuneTab(previewArea_);
  tab_->setToolTip(UI::localized("convert.fineTune", languageCode_));
  tab_->setAccessibleName(UI::localized("convert.fineTune", languageCode_));
  connect(tab_, &QToolButton::clicked, this, [this] { toggleFineTune(); });

  buildFineTunePanel();
  // Observed after the presets are built, so nothing they do to the selection while being
  // constructed counts as a user's choice. The destructor needs the token to end the observation.
  paletteObservation_ = paletteSelection_.changes().observe([this] { paletteChosen(); });
  layout->addWidget(previewArea_, 1);
}

// The fine-tune panel: its header and a scrolling column of the presets and the cards.
void SizeStepView::buildFineTunePanel() {
  overlayPanel_ = new QFrame(previewArea_);
  overlayPanel_->setObjectName("convert.fineTuneOverlay");
  // The object name contains a dot, which a style sheet would read as the start of a class
  // selector, hence the escape. Selecting by name keeps the border and background off the panel's
  // child widgets.
  overlayPanel_->setStyleSheet(
      "#convert\\.fineTuneOverlay { background: palette(window); border-radius: 14px;"
      " border: 1px solid rgba(127,127,127,0.25); }");
  auto* panelLayout = new QVBoxLayout(overlayPanel_);
  panelLayout->setContentsMargins(12, 12, 12, 12);
  panelLayout->setSpacing(10);
  auto* panelHeader = new QHBoxLayout;
  panelHeader->addWidget(
      textLabel(UI::localized("convert.fineTune", languageCode_), overlayPanel_, {.bold = true}));
  panelHeader->addStretch(1);
  badge_ = new QLabel(overlayPanel_);
  badge_->setObjectName("convert.fineTuneBadge");
  panelHeader->addWidget(badge_);
  panelLayout->addLayout(panelHeader);
  panelScroll_ = new QScrollArea(overlayPanel_);
  panelScroll_->setFrameShape(QFrame::NoFrame);
  // The page takes the viewport's width. With the horizontal bar off as well, content that is too
  // wide has to wrap or elide, as it cannot be scrolled to.
  panelScroll_->setWidgetResizable(true);
  panelScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* panelPage = new QWidget(panelScroll_);
  auto* panelColumn = new QVBoxLayout(panelPage);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  panelColumn->setSpacing(12);
  // Both pointers are dereferenced, so the services must supply a thumbnail cache and a language
  // store.
  const UI::BlockPickerContext context{catalog_, *services_.thumbnails, *language_};
  presets_ = new UI::PalettePresetButtons(catalog_.standardConversionPalette(),
                                          catalog_.completeConversionPalette(), paletteSelection_,
                                          *language_, panelPage);
  // The scroll area's page does not ask its items for their height at its width: the presets,
  // a column where the row does not fit, set their own minimum height for the width they get.
  presets_->installEventFilter(this);
  panelColumn->addWidget(presets_);
  panel_ = new ConversionFineTunePanel(
      state_.fineTune(), {state_.fineTuneDefaultBlockID(), "minecraft:snow"}, nullptr, context,
      languageCode_, [this] { scheduleFineTunePreviewUpdate(); }, panelPage);
  panelColumn->addWidget(panel_);
  panelColumn->addStretch(1);
  panelScroll_->setWidget(panelPage);
  panelLayout->addWidget(panelScroll_, 1);
  // Matches showFineTune_, which starts false; toggleFineTune flips the flag and sets the
  // visibility from it.
  overlayPanel_->hide();
}

// The control card: the size row over the slider row.
void SizeStepView::buildControlCard(QVBoxLayout* layout) {
  auto* card = new UI::Card(this);
  card->setObjectName("convert.sizeCard");
  QVBoxLayout* cardLayout = card->contentLayout();
  cardLayout->setContentsMargins(18, 16, 18, 16);
  cardLayout->setSpacing(18);
  buildSizeRow(card, cardLayout);
  buildSliderRow(card, cardLayout);
  auto* cardHolder = new QHBoxLayout;
  cardHolder->setContentsMargins(16, 0, 16, 16);
  cardHolder->addWidget(card);
  layout->addLayout(cardHolder);
}

void SizeStepView::buildSizeRow(QWidget* card, QVBoxLayout* cardLayout) {
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setSpacing(16);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(6);
  titles->addWidget(
      textLabel(UI::localized("size", languageCode_), card, {.scale = 1.4, .bold = true}));
  // Holds the dash until startInitialPreview hides it and adds the live statistics to the same
  // layout.
  statsHolder_ = new QWidget(card);
  auto* statsLayout = new QVBoxLayout(statsHolder_);
  statsLayout->setContentsMargins(0, 0, 0, 0);
  noStats_ = textLabel(QStringLiteral("\u2014"), statsHolder_, {.secondary = true});
  statsLayout->addWidget(noStats_);
  titles->addWidget(statsHolder_);
  sizeRow->addLayout(titles, 1);
  sizeRow->addSpacing(16);
  field_ = new QLineEdit(card);
  field_->setObjectName("convert.size");
  field_->setPlaceholderText(QStringLiteral("\u221E"));
  field_->setAlignment(Qt::AlignCenter);
  field_->setFixedWidth(116);
  QFont fieldFont = field_->font();
  fieldFont.setPointSizeF(fieldFont.pointSizeF() * 1.6);
  fieldFont.setWeight(QFont::DemiBold);
  field_->setFont(fieldFont);
  field_->setText(QString::fromStdString(state_.manualSizeText()));
  // The filter tells state_ when the field gains and loses the focus.
  field_->installEventFilter(this);
  // textEdited fires for the user's typing but not for setText, so the texts that slide and the
  // commits write into the field do not come back as typed input.
  connect(field_, &QLineEdit::textEdited, this,
          [this](const QString& text) { state_.setManualSizeText(text.toStdString()); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { commitTypedSize(); });
  sizeRow->addWidget(field_);
  finish_ = new QPushButton(buttonTitle("convert.finishAndSave", languageCode_), card);
  makeProminent(finish_);
  finish_->setObjectName("convert.finishAndSave");
  finish_->setDefault(true);
  finish_->setMinimumSize(240, 44);
  QFont finishFont = finish_->font();
  finishFont.setWeight(QFont::DemiBold);
  finish_->setFont(finishFont);
  connect(finish_, &QPushButton::clicked, this, [this] { finishAndSave(); });
  sizeRow->addWidget(finish_);
  cardLayout->addLayout(sizeRow);
}

void SizeStepView::buildSliderRow(QWidget* card, QVBoxLayout* cardLayout) {
  auto* sliderRow = new QHBoxLayout;
  sliderRow->setSpacing(14);
  const SizeSliderRange& range = state_.sliderRange();
  sliderRow->addWidget(boundLabel(range.lower, 36, Qt::AlignLeft, card));
  slider_ = new ContinuousSlider(range.lower, range.upper, card);
  slider_->setObjectName("convert.sizeSlider");
  // Set before onMoved attaches its callback, so the starting value is not handled as a move by
  // the user.
  slider_->setRealValue(state_.sliderSize());
  // During a drag only slide runs, and the commit waits for sliderReleased. An arrow key moves the
  // slider while isSliderDown is false, so both steps run in one call.
  slider_->onMoved([this](double value) {
    slide(value);
    // A change without a drag (keyboard, a click on the track) ends its editing at once.
    if (!slider_->isSliderDown()) releaseSlider();
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] { releaseSlider(); });
  sliderRow->addWidget(slider_, 1);
  sliderRow->addWidget(boundLabel(range.upper, 46, Qt::AlignRight, card));
  cardLayout->addLayout(sliderRow);
}

SizeStepView::~SizeStepView() {
  fineTuneTimer_.stop();
  // The view model stops its build first; the widgets that watch the step's values go next,
  // while those values still live.
  vm_.reset();
  paletteSelection_.changes().remove(paletteObservation_);
  // Left to QWidget's own destructor, the children would go only after state_, catalog_ and
  // paletteSelection_ had been destroyed.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// A widget can be shown many times. Seeding repeats on each show, while didStartPreview_ lets the
// preview start just once.
void SizeStepView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_.seedFineTuneOptions();
  if (didStartPreview_) return;
  didStartPreview_ = true;
  // One turn later, so that the loading state is drawn before the view model exists.
  QTimer::singleShot(0, this, [this] { startInitialPreview(); });
}

// Without conversion services no view model is made: the loading state stays and the finish button
// remains disabled.
void SizeStepView::startInitialPreview() {
  if (vm_ || services_.conversions == nullptr) return;
  const ConversionConfig& config = state_.config();
  PreviewPipelineViewModel::Setup setup;
  setup.mode = previewModeFor(config.input);
  setup.cameraPreset = CameraPreset::sizePreview;
  setup.baseBlockID = config.options.baseBlockID;
  setup.catalog = &previewTextures_;
  setup.previewPaletteBlockIDs = config.options.paletteBlockIDs;
  setup.previewCacheInput = config.input;
  setup.previewCacheOptions = config.options;
  setup.dynamicPreviewOptions = config.options;
  setup.languageCode = languageCode_;
  setup.post = services_.uiThread;
  setup.services = services_.conversions;
  // Must come before the canvas and the statistics label, which are both constructed from *vm_.
  vm_ = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
  canvas_ = new SizePreviewCanvas(*vm_, languageCode_, previewArea_);
  // A child created after its parent is already visible stays hidden until it is shown explicitly.
  canvas_->show();
  loadingState_->hide();
  stats_ = new PreviewStatsLabel(
      *vm_,
      [this](const std::optional<ModelStatistics>& stats) {
        // An absent result is recorded too, so state_ does not keep the block count of an earlier
        // build.
        state_.recordStatistics(stats ? std::optional(stats->blocks) : std::nullopt);
      },
      statsHolder_);
  statsHolder_->layout()->addWidget(stats_);
  noStats_->hide();
  // Registered before the first size is sent, so that changes reported from that build on reach
  // refresh.
  vm_->addObserver([this] { refresh(); });
  sendSize(state_.startInitialPreview());
  // The new canvas has no useful geometry yet and lies on top of its older siblings. This call
  // fits it to the area and raises the panel and the tab above it.
  placeOverlay();
}

void SizeStepView::sendSize(std::int64_t size) {
  if (vm_) vm_->setPreviewSize(size);
  refresh();
}

// Updates the state and the field but sends nothing to the preview, so dragging across many sizes
// starts no builds.
void SizeStepView::slide(double value) {
  state_.slide(value);
  field_->setText(QString::fromStdString(state_.manualSizeText()));
}

// Commits first and then reads the field text and the size back from state_, so field,
// configuration and preview show the same number.
void SizeStepView::releaseSlider() {
  state_.commitSize(state_.sliderReleaseSize());
  field_->setText(QString::fromStdString(state_.manualSizeText()));
  sendSize(state_.committedSize());
}

void SizeStepView::commitTypedSize() {
  // Reads the field itself, as text placed there with setText has not passed through textEdited.
  state_.setManualSizeText(field_->text().toStdString());
  if (const std::optional<std::int64_t> size = state_.commitManualSize()) {
    field_->setText(QString::fromStdString(state_.manualSizeText()));
    field_->clearFocus();
    // The slider may be unable to show the size: a typed " 2000 " leaves "2000" in the field, the
    // slider at its end of 512, and 2000 going to the preview.
    slider_->setRealValue(state_.sliderSize());
    sendSize(*size);
    return;
  }
  showSizeRangeAlert();
}

void SizeStepView::finishAndSave() {
  // The current options are sent directly below, so a timer still running would only repeat that
  // build.
  fineTuneTimer_.stop();
  state_.setManualSizeText(field_->text().toStdString());
  const std::optional<std::int64_t> size = state_.finishAndSave();
  if (!size) {
    showSizeRangeAlert();
    return;
  }
  field_->setText(QString::fromStdString(state_.manualSizeText()));
  slider_->setRealValue(state_.sliderSize());
  if (vm_) vm_->setDynamicPreviewOptions(state_.config().options);
  sendSize(*size);
  // Checked after the size is sent. The size stays committed even when the step does not move on.
  if (!vm_ || vm_->hasBlockingPreviewError()) return;
  if (NavigationStack* stack = navigationOf(this)) {
    stack->push(new ConversionProgressView(state_.config(), services_, stack));
  }
}

void SizeStepView::showSizeRangeAlert() {
  // Built at the first refusal and reused afterwards. open() returns at once, so the error flag in
  // state_ is cleared from the finished signal, not after this call.
  if (alert_ == nullptr) {
    alert_ = new QMessageBox(this);
    alert_->setObjectName("convert.sizeRangeAlert");
    alert_->setIcon(QMessageBox::Warning);
    alert_->setText(QString::fromStdString(
        localizedString("convert.sizeRange", {largestTypedSize}, languageCode_)));
    alert_->addButton(UI::localized("done", languageCode_), QMessageBox::RejectRole);
    connect(alert_, &QMessageBox::finished, this, [this] { state_.dismissSizeRangeError(); });
  }
  alert_->open();
}

void SizeStepView::toggleFineTune() {
  showFineTune_ = !showFineTune_;
  overlayPanel_->setVisible(showFineTune_);
  placeOverlay();
  refresh();
}

// The options enter state_ immediately and only the preview waits, so finishing during the pause
// still uses them. Edits at 0, 100 and 200 ms lead to one update at about 440 ms.
void SizeStepView::scheduleFineTunePreviewUpdate() {
  state_.applyFineTuneOptions();
  pendingFineTuneOptions_ = state_.config().options;
  // A restart drops the pending update: a burst of changes gives one rebuild.
  fineTuneTimer_.start();
  refresh();
}

void SizeStepView::paletteChosen() {
  // The options sent below come from the same configuration as the waiting fine-tune edits, so
  // this build already includes them.
  fineTuneTimer_.stop();
  state_.setPaletteSelection(paletteSelection_.ids());
  if (vm_) {
    vm_->setDynamicPreviewOptions(state_.config().options);
    sendSize(vm_->lastCommittedPreviewSize());
  }
}

void SizeStepView::refresh() {
  if (canvas_) canvas_->refresh();
  if (stats_) stats_->refresh();
  // Disabled until the view model exists, and again whenever it reports a blocking error.
  finish_->setEnabled(vm_ && !vm_->hasBlockingPreviewError());
  const bool any = state_.isAnyFineTuneEnabled();
  static_cast<FineTuneTab*>(tab_)->setState(showFineTune_, any);
  badge_->setText(UI::localized(any ? "enabled" : "disabled", languageCode_));
  badge_->setStyleSheet(any ? "color: rgb(10,132,255); font-weight: 600;" : "color: gray;");
}

void SizeStepView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlay();
}

void SizeStepView::placeOverlay() {
  const QRect area = previewArea_->rect();
  loadingState_->setGeometry(area);
  if (canvas_) canvas_->setGeometry(area);
  const int w = area.width();
  const int h = area.height();
  // Leaves room for the 34-pixel tab and 8 pixels on either side: a width of 1100 gives the full
  // 390, 300 gives 250, and 50 or less gives 0.
  const int panelWidth = std::min(std::max(w - 34 - 16, 0), 390);
  // The result is h - 36, or 18 pixels free above and below, and never negative: 600 gives 564,
  // 200 gives 164, 30 gives 0.
  const int panelHeight = std::min(std::max(h - 36, 260), std::max(h - 36, 0));
  overlayPanel_->setGeometry(8, 18, panelWidth, panelHeight);
  panelScroll_->setMaximumHeight(std::max(h - 132, 150));
  // With a 390-pixel panel the open tab starts at x = 398, right at the panel's edge. It is
  // centred vertically, (600 - 128) / 2 = 236, but never higher than the panel's top at 18.
  tab_->move(showFineTune_ ? 8 + panelWidth : 0, std::max((h - tab_->height()) / 2, 18));
  // The open panel covers the preview's left: the move hint stands beside it, not under it.
  if (canvas_) canvas_->hint()->setCoveredLeft(showFineTune_ ? tab_->x() + tab_->width() : 0);
  // The order matters: the panel rises above the canvas, then the tab above the panel, so the tab
  // stays clickable.
  overlayPanel_->raise();
  tab_->raise();
}

bool SizeStepView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == presets_ && event->type() == QEvent::Resize) {
    const int needed = presets_->heightForWidth(presets_->width());
    // Setting the minimum height can cause another Resize. The comparison with the present minimum
    // ends that loop once the height fits the width.
    if (needed > 0 && needed != presets_->minimumHeight()) presets_->setMinimumHeight(needed);
  }
  if (watched == field_) {
    if (event->type() == QEvent::FocusIn) state_.setManualSizeFieldFocused(true);
    if (event->type() == QEvent::FocusOut) state_.setManualSizeFieldFocused(false);
  }
  // The events are only watched, not consumed, so the field and the presets still handle them as
  // usual.
  return QWidget::eventFilter(watched, event);
}

QWidget* makeSizeStep(ConversionConfig config, const ConvertViewServices& services,
                      QWidget* parent) {
  return new SizeStepView(std::move(config), services, parent);
}

}  // namespace Tessaria::Convert
