/*
 * Draws the Convert tab and turns file choices, drops and clicks into calls on a ConvertTabModel.
 * State comes back one way: the model announces a change, refresh copies its state into the
 * widgets, and showPage pushes a setup page when the model's page generation has moved on. The
 * import page stays at the bottom of a navigation stack, with the setup, size and progress steps
 * above it. When the tab has to be built again, flowState gathers what the open steps hold and
 * restoreFlow puts it into the new view.
 */
#include "convert/convert_view.hpp"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "catalog/views/block_picker_controls.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/progress_view.hpp"
#include "convert/result_panels.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "convert/stl_page.hpp"
#include "convert/view_parts.hpp"
#include "core/ascii.hpp"
#include "importers/mesh/importable_file_types.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::Convert {

namespace {

// Both names are searched for in the localized hint, so a translation has to keep them spelled
// exactly like this to get its links.
constexpr std::string_view sketchfab = "Sketchfab";
constexpr std::string_view thingiverse = "Thingiverse";

// Every piece of text placed in the rich-text hint goes through here, so that characters such as <
// and & show as themselves and are not read as markup.
QString html(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toHtmlEscaped();
}

// The source hint with both site names linked when both stand in it in that order; else plain.
QString sourceHintHTML(std::string_view text, const QColor& secondary, const QColor& link) {
  // Example: in "From Sketchfab or Thingiverse." first is 5 and second is 18, so the text between
  // the links is the 4 characters from 14, " or ", and the tail starts at 29.
  const auto first = text.find(sketchfab);
  const auto second = text.find(thingiverse);
  // Only an opening tag; each use below adds its own closing one.
  const QString plain = QStringLiteral("<span style=\"color:%1\">").arg(secondary.name());
  // The second name has to start at or after the end of the first. Otherwise the length of the
  // middle piece, an unsigned subtraction below, would wrap around.
  if (first == std::string_view::npos || second == std::string_view::npos ||
      second < first + sketchfab.size()) {
    return plain + html(text) + "</span>";
  }
  // The link colour is written into the tag itself, which is why the whole hint is built again
  // whenever setTargeted runs.
  const auto linked = [&](std::string_view word, std::string_view address) {
    return QStringLiteral("<a style=\"color:%1;text-decoration:none\" href=\"%2\">%3</a>")
        .arg(link.name(), QString::fromUtf8(address.data(), static_cast<int>(address.size())),
             html(word));
  };
  // Five pieces in text order: before, first link, between, second link, after. An empty piece
  // just gives an empty span, so a hint may begin or end with a site's name.
  return plain + html(text.substr(0, first)) + "</span>" +
         linked(sketchfab, "https://sketchfab.com") + plain +
         html(text.substr(first + sketchfab.size(), second - first - sketchfab.size())) +
         "</span>" + linked(thingiverse, "https://www.thingiverse.com") + plain +
         html(text.substr(second + thingiverse.size())) + "</span>";
}

// Builds a name filter in the form Qt's file dialogs read, patterns separated by spaces inside
// parentheses: the types "stl" and "obj" would give "(*.stl *.obj)".
QString chooserFilter() {
  QStringList patterns;
  for (const std::string_view type : importableContentTypes()) {
    patterns << QStringLiteral("*.") +
                    QString::fromUtf8(type.data(), static_cast<int>(type.size()));
  }
  return QStringLiteral("(%1)").arg(patterns.join(' '));
}

}  // namespace

// The drop zone: its border, symbol, title and hint follow the hover state; a click anywhere
// opens the file chooser.
class DropZone : public QWidget {
 public:
  DropZone(std::string_view languageCode, std::function<void()> choose, QWidget* parent)
      : QWidget(parent), languageCode_(languageCode), choose_(std::move(choose)) {
    setObjectName("convert.dropZone");
    setFixedHeight(360);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addStretch(1);
    symbol_ = new QWidget(this);
    symbol_->setFixedSize(64, 64);
    // The symbol is a plain widget without a class of its own; eventFilter paints it on its
    // behalf.
    symbol_->installEventFilter(this);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = textLabel({}, this, {.scale = 1.5, .bold = true, .centred = true});
    layout->addWidget(title_);
    layout->addWidget(
        textLabel(UI::localized("convert.dropSubtitle", languageCode), this, {.centred = true}));
    layout->addWidget(
        textLabel(QString::fromStdString(localizedString(
                      "convert.supported", {std::string(supportedFormatsLine)}, languageCode)),
                  this, {.scale = 0.9, .secondary = true, .centred = true}));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    button_ = new QPushButton(UI::localized("convert.chooseFile", languageCode), this);
    button_->setObjectName("convert.chooseFile");
    button_->setIcon(UI::symbolIcon("folder", button_->palette().color(QPalette::ButtonText)));
    button_->setDefault(true);
    button_->setMinimumHeight(34);
    // The button, its keyboard command and a click on the bare zone all end in the same callback.
    connect(button_, &QPushButton::clicked, this, [this] { choose_(); });
    // Ctrl+O opens the chooser while the drop zone is on screen.
    UI::addButtonCommand(this, UI::CommandKeys::importFile(), button_);
    row->addWidget(button_);
    hint_ = new QLabel(UI::localized("convert.dropHint", languageCode), this);
    row->addWidget(hint_);
    row->addStretch(1);
    layout->addLayout(row);
    // Created empty, like the title: setTargeted writes both texts.
    sourceHint_ = textLabel({}, this, {.scale = 0.9, .centred = true});
    sourceHint_->setObjectName("convert.sourceHint");
    sourceHint_->setTextFormat(Qt::RichText);
    sourceHint_->setOpenExternalLinks(true);
    layout->addWidget(sourceHint_);
    layout->addStretch(1);
    // Has to come last, since it writes to the title, both hints and the symbol, which must all
    // exist by then.
    setTargeted(false);
  }

  // Applies the hover state to everything that depends on it. The labels are set here directly,
  // while the border and the symbol are painted from targeted_ and only need a repaint. Label
  // colours are taken from the palette at the time of the call.
  void setTargeted(bool targeted) {
    targeted_ = targeted;
    const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
    title_->setText(
        UI::localized(targeted ? "convert.dropRelease" : "convert.dropTitle", languageCode_));
    QPalette hintColours = hint_->palette();
    hintColours.setColor(QPalette::WindowText, targeted ? colours.accent : colours.secondaryText);
    hint_->setPalette(hintColours);
    sourceHint_->setText(sourceHintHTML(localizedString("convert.sourceHint", {}, languageCode_),
                                        colours.secondaryText, colours.accent));
    update();
    symbol_->update();
  }
  bool targeted() const { return targeted_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
    QPen pen;
    if (targeted_) {
      QColor blue = colours.accent;
      blue.setAlphaF(0.95);
      pen = QPen(blue, 2.5);
      // Qt counts dash lengths in pen widths, so they are divided by the width of 2.5: 4 and 3.2
      // widths make a dash of 10 and a gap of 8 units.
      pen.setDashPattern({10.0 / 2.5, 8.0 / 2.5});
    } else {
      QColor line = colours.text;
      line.setAlphaF(0.10);
      pen = QPen(line, 1);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so the 2.5 wide one reaches 1.25 beyond it; the inset of
    // 1.5 keeps the border from being cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 18, 18);
  }
  // Acts on release, and only with the pointer still inside, so a press can be taken back by
  // dragging out of the zone. The push button accepts its own clicks, so they do not arrive here
  // to open the chooser a second time.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      choose_();
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == symbol_ && event->type() == QEvent::Paint) {
      QPainter painter(symbol_);
      painter.setRenderHint(QPainter::Antialiasing);
      const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
      // While a file hovers: the filled symbol in the accent colour.
      UI::paintSymbol(painter, QRectF(symbol_->rect()),
                      targeted_ ? "square.and.arrow.down.on.square.fill" : "tray.and.arrow.down",
                      targeted_ ? colours.accent : colours.text);
      // The symbol is fully painted at this point; returning true keeps the widget's own paint
      // handling from running as well.
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // An owned copy: the constructor gets only a view of the text, while setTargeted needs the
  // language at every later hover change.
  std::string languageCode_;
  std::function<void()> choose_;
  QWidget* symbol_;
  QLabel* title_;
  QPushButton* button_;
  QLabel* hint_;
  QLabel* sourceHint_;
  // Set through setTargeted only; the paint code reads it to choose between the dashed accent
  // border with the filled symbol and the quiet state.
  bool targeted_ = false;
};

// Order matters here: the stack must exist before buildRoot, which uses it as parent, and the
// widgets buildRoot creates must exist before the first refresh, which writes to them.
ConvertView::ConvertView(ConvertViewServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName("convert.tab");
  // The whole tab takes drops, not just the drop zone, which accepts none itself and only displays
  // the hover state it is given.
  setAcceptDrops(true);
  // Filled from services_, because the parameter has been moved from. The language is captured as
  // a copy and stays the same for the life of this view.
  model_ = std::make_unique<ConvertTabModel>(ConvertTabEnvironment{
      .library = services_.library,
      .isConvertTabSelected = services_.isConvertTabSelected,
      .openMyModelsDetail = services_.openMyModelsDetail,
      .uiThread = services_.uiThread,
      .runner = &services_.conversions->runner,
      .temporaryBase = services_.temporaryBase,
      .languageCode = [code = services_.languageCode] { return code; },
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new NavigationStack(this);
  layout->addWidget(stack_);
  root_ = buildRoot();
  stack_->push(root_);
  // Connected after the first push, so only later changes count. Whenever the import page is on
  // top again, the model learns that its setup page is closed and shows none, and the continue
  // action can then push a fresh one.
  connect(stack_, &QStackedWidget::currentChanged, this, [this] {
    if (stack_->top() == root_) model_->closeSetupPage();
  });
  model_->changes().observe([this] { refresh(); });
  // Brings the new widgets into line with the model without waiting for a first change.
  refresh();
}

ConvertView::~ConvertView() {
  // The pages go first: they may hold files of the model's selection. Their removal tells this
  // view nothing any more.
  QObject::disconnect(stack_, nullptr, this, nullptr);
  // Deleted by hand because QWidget would remove its children only after this class's members,
  // model_ among them, had been destroyed.
  delete stack_;
  stack_ = nullptr;
}

// Builds the page at the bottom of the stack. It stores the widgets that refresh updates in
// members; their texts for the selection and the error are filled in there.
QWidget* ConvertView::buildRoot() {
  auto* root = new QWidget(stack_);
  auto* rootLayout = new QVBoxLayout(root);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  // Filled in by transparentScrollArea: the content widget inside the scroll area, which carries
  // the layout below.
  QWidget* page = nullptr;
  QScrollArea* scroll = UI::transparentScrollArea(root, page);
  rootLayout->addWidget(scroll);
  overlay_ = new UI::LoadingOverlay(scroll);
  const std::string& language = services_.languageCode;

  auto* layout = new QVBoxLayout(page);
  // The trailing margin keeps the content clear of the account button in the window's corner.
  layout->setContentsMargins(40, 36, 86, 40);
  layout->setSpacing(18);
  auto* title = new QLabel(UI::localized("tab.convert", language), page);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  layout->addWidget(title);
  auto* subtitle = new QLabel(UI::localized("convert.desktopSubtitle", language), page);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(subtitle);

  layout->addWidget(buildImportCard(page, language));
  layout->addWidget(buildNextStepCard(page, language));
  layout->addStretch(1);
  return root;
}

// The drop zone over the strip of supported formats and the chosen file, then the error banner.
QWidget* ConvertView::buildImportCard(QWidget* page, const std::string& language) {
  auto* importCard = new UI::Card(page);
  // The zone knows nothing of the model; its callback leads to chooseFile of this view.
  dropZone_ = new DropZone(
      language, [this] { chooseFile(); }, importCard);
  importCard->contentLayout()->addWidget(dropZone_);
  importCard->contentLayout()->addLayout(buildFormatStrip(importCard, language));
  banner_ = new UI::StatusBanner(importCard);
  banner_->setObjectName("convert.errorBanner");
  importCard->contentLayout()->addWidget(banner_);
  return importCard;
}

// The returned layout has no parent yet; the caller's addLayout takes it over. The labels already
// belong to importCard.
QHBoxLayout* ConvertView::buildFormatStrip(QWidget* importCard, const std::string& language) {
  auto* strip = new QHBoxLayout;
  strip->setSpacing(10);
  auto* stripTitle =
      new QLabel(UI::localized("convert.desktopSupportedTitle", language), importCard);
  QFont stripFont = stripTitle->font();
  stripFont.setWeight(QFont::DemiBold);
  stripTitle->setFont(stripFont);
  strip->addWidget(stripTitle);
  // The chips wrap onto a second row where one does not hold them all: a row that scrolls
  // without a scroll bar cut the last of them off mid-word.
  auto* chips = new QWidget(importCard);
  chips->setObjectName("convert.formatChips");
  auto* chipsLayout = new UI::WrappingLayout(6, chips);
  for (const std::string& label : supportedFormatChips()) {
    auto* chip = new QLabel(QString::fromStdString(label), chips);
    chip->setObjectName("convert.formatChip");
    chip->setContentsMargins(8, 2, 8, 2);
    chip->setStyleSheet("QLabel { border: 1px solid palette(mid); border-radius: 10px; }");
    chipsLayout->addWidget(chip);
  }
  strip->addWidget(chips, 1);
  // The divider, name and size stand for the chosen file. refresh shows the first two with a
  // selection, and the size only if it is known.
  selectionDivider_ = new QFrame(importCard);
  static_cast<QFrame*>(selectionDivider_)->setFrameShape(QFrame::VLine);
  selectionDivider_->setFixedHeight(28);
  strip->addWidget(selectionDivider_);
  selectionName_ = new QLabel(importCard);
  selectionName_->setObjectName("convert.selectionName");
  strip->addWidget(selectionName_);
  selectionSize_ = new QLabel(importCard);
  selectionSize_->setObjectName("convert.selectionSize");
  selectionSize_->setForegroundRole(QPalette::PlaceholderText);
  strip->addWidget(selectionSize_);
  return strip;
}

// The next step's title with the file's extension, over the holder of the format's panel.
QWidget* ConvertView::buildNextStepCard(QWidget* page, const std::string& language) {
  auto* nextCard = new UI::Card(page);
  auto* titleRow = new QHBoxLayout;
  auto* nextTitle = new QLabel(UI::localized("convert.nextStep", language), nextCard);
  QFont nextFont = nextTitle->font();
  nextFont.setPointSizeF(nextFont.pointSizeF() * 1.2);
  nextFont.setWeight(QFont::Bold);
  nextTitle->setFont(nextFont);
  titleRow->addWidget(nextTitle);
  titleRow->addStretch(1);
  extensionBadge_ = new QLabel(nextCard);
  extensionBadge_->setObjectName("convert.extensionBadge");
  extensionBadge_->setFont(QFont("monospace"));
  extensionBadge_->setContentsMargins(10, 3, 10, 3);
  extensionBadge_->setStyleSheet("QLabel { border: 1px solid palette(mid); border-radius: 11px; }");
  titleRow->addWidget(extensionBadge_);
  nextCard->contentLayout()->addLayout(titleRow);
  // Empty until refresh puts the result panel in. It must sit under the card's layout by then,
  // since refresh takes the new panel's parent from parentWidget, and a layout that is not
  // installed under a widget has none.
  panelHolder_ = new QVBoxLayout;
  nextCard->contentLayout()->addLayout(panelHolder_);
  return nextCard;
}

// Runs at every change of the model and rewrites all the widgets from its current state, so it can
// be called any number of times. Two things must not repeat with each call and have their own
// guards: the change report by report_, the page push by shownGeneration_.
void ConvertView::refresh() {
  const std::string& language = services_.languageCode;
  const bool busy = model_->isImportingStructure();
  overlay_->setBusy(busy, UI::localized("convert.progressBuilding", language));
  if (const auto& error = model_->errorText()) {
    banner_->show(*error, UI::StatusBanner::Kind::error);
    banner_->setVisible(true);
  } else {
    banner_->setVisible(false);
  }
  const auto& selection = model_->selection();
  selectionDivider_->setVisible(selection.has_value());
  selectionName_->setVisible(selection.has_value());
  // A selection can lack a size, as when the file was missing at intake; its name is then shown
  // alone.
  selectionSize_->setVisible(selection && selection->fileSizeBytes);
  extensionBadge_->setVisible(selection.has_value());
  if (selection) {
    selectionName_->setText(QString::fromStdString(selection->filename));
    if (selection->fileSizeBytes) {
      selectionSize_->setText(
          QString::fromStdString(formattedFileSize(*selection->fileSizeBytes, language)));
    }
    // The selection keeps its extension in lower case: "Model.STL" is held as "stl" and shown as
    // "STL".
    extensionBadge_->setText(QString::fromStdString(asciiUppercased(selection->ext)));
  }
  // The old panel stays in the holder until the event loop deletes it; hiding it at once keeps it
  // from standing beside the new one.
  if (panel_ != nullptr) {
    // Later: the click that led here may come from the panel's own button.
    panel_->hide();
    panel_->deleteLater();
  }
  // Built anew at each refresh, also without a selection, so the panel cannot show the state of an
  // earlier file.
  panel_ = makeResultPanel(
      selection, language, [this] { model_->continueToSetup(); }, panelHolder_->parentWidget());
  panelHolder_->addWidget(panel_);

  // While a report is open, further refreshes leave it alone and do not stack a second one on top.
  if (model_->importChanges() && report_ == nullptr) {
    report_ = new QMessageBox(QMessageBox::NoIcon, UI::localized("transfer.changes", language),
                              QString::fromStdString(*model_->importChanges()),
                              QMessageBox::NoButton, this);
    report_->setObjectName("convert.changeReport");
    QPushButton* done =
        report_->addButton(UI::localized("done", language), QMessageBox::AcceptRole);
    // The pointer to the button is captured to tell whether the report ended with it; only then is
    // the model asked to open the imported record.
    connect(report_, &QMessageBox::finished, this, [this, done] {
      const bool open = report_->clickedButton() == done;
      report_->deleteLater();
      // Cleared before the model is told, so that a refresh set off by closing the report does not
      // take the finished box for an open one.
      report_ = nullptr;
      model_->closeChangeReport(open);
    });
    // Does not block: the refresh goes on to showPage, and the answer arrives later through the
    // finished signal.
    report_->open();
  }
  showPage();
}

// Pushes the page the model asks for once per generation. If generation 3 has been shown, further
// refreshes at 3 do nothing; continuing to setup after going back raises the number, and the same
// kind of page is built again.
void ConvertView::showPage() {
  if (model_->shownPage() == SetupPage::none || model_->pageGeneration() == shownGeneration_) {
    return;
  }
  // Noted before the stack is touched, so a refresh that happens during the push finds this
  // generation already dealt with.
  shownGeneration_ = model_->pageGeneration();
  const auto& selection = model_->selection();
  if (!selection) return;
  stack_->popToRoot();
  // The page gets its own share of selectionFiles, so an unpacked archive's folder stays on disk
  // while the page needs it, even if the model moves on to another file.
  SetupInputs inputs{.filename = selection->filename,
                     .extractedFromArchive = selection->extractedFromArchive,
                     .sourceURL = selection->url,
                     .sourceFileSizeBytes = selection->fileSizeBytes,
                     .opensBlockPickerOnAppear = true,
                     .files = model_->selectionFiles()};
  QWidget* page = nullptr;
  // The scene and OBJ pages take over the inputs; the STL page is made from the selection itself.
  switch (model_->shownPage()) {
    case SetupPage::scene:
      page = new SceneSetupView(std::move(inputs), services_, stack_);
      break;
    case SetupPage::obj:
      page = new ObjSetupView(std::move(inputs), services_, stack_);
      break;
    case SetupPage::stl:
      page = makeSTLPage(*selection, services_, stack_);
      break;
    case SetupPage::none:
      return;
  }
  stack_->push(page);
}

// Collects what is needed to rebuild the open steps in another view. Each kind of page fills its
// own fields and the rest stay empty: with an OBJ setup page and a size step open, the palette,
// any prepared result and the size are set, but neither stl nor progress.
ConvertFlowState ConvertView::flowState() {
  ConvertFlowState flow;
  flow.selection = model_->selection();
  flow.files = model_->selectionFiles();
  flow.page = model_->shownPage();
  // Index 0 is the import page, whose state comes from the model; the steps start at 1.
  for (int index = 1; index < stack_->count(); ++index) {
    QWidget* page = stack_->widget(index);
    if (auto* setup = dynamic_cast<SetupPageBase*>(page)) {
      flow.palette = setup->palette().choice();
      flow.prepared = setup->preparation().prepared();
      // Only the scene page has a model folder, so the general setup page is narrowed once more.
      if (auto* scene = dynamic_cast<SceneSetupView*>(setup)) flow.modelFolder = scene->modelFolder();
    } else if (auto* stl = dynamic_cast<STLView*>(page)) {
      flow.stl = stl->state();
    } else if (auto* size = dynamic_cast<SizeStepView*>(page)) {
      flow.size = size->snapshot();
    } else if (auto* progress = dynamic_cast<ConversionProgressView*>(page)) {
      // The page built anew takes over the run, which goes on: one that is saving, or has saved
      // without its landing, is never started again. A failed one leaves the user on the step
      // before it, and a landed one has started the road afresh already.
      const ConversionProgressModel& run = progress->model();
      using Phase = ConversionProgressModel::Phase;
      if (run.phase() == Phase::idle || run.phase() == Phase::running || run.awaitsLanding()) {
        flow.progress = progress->heldRun();
      }
    }
  }
  return flow;
}

// The counterpart of flowState, for a newly built view. Steps are put back from the bottom up:
// selection and setup page first, then the size step, then the run. Without a selection there is
// nothing to restore.
void ConvertView::restoreFlow(const ConvertFlowState& flow) {
  if (!flow.selection) return;
  // The model has the setup page pushed within this call, by way of refresh and showPage, so the
  // top of the stack can be examined right after it.
  model_->restoreSelection(*flow.selection, flow.files, flow.page);
  // Still on the import page means that the selection had no setup page showing, so there are no
  // further steps to put back.
  if (stack_->top() == root_) return;
  // The palette choice is the condition for the whole block: without it, the prepared result and
  // the model folder are not handed over either, and the page stays as it opened.
  if (auto* setup = dynamic_cast<SetupPageBase*>(stack_->top()); setup && flow.palette) {
    if (flow.prepared) setup->preparation().adopt(*flow.prepared);
    setup->restorePalette(*flow.palette);
    if (auto* scene = dynamic_cast<SceneSetupView*>(setup); scene && flow.modelFolder) {
      scene->chooseModelFolder(flow.modelFolder);
    }
  } else if (auto* stl = dynamic_cast<STLView*>(stack_->top()); stl && flow.stl) {
    stl->restoreState(*flow.stl);
  }
  // Pushed in the order the user went through them, so that the size step lies beneath the run.
  if (flow.size) stack_->push(new SizeStepView(*flow.size, services_, stack_));
  if (flow.progress) stack_->push(new ConversionProgressView(flow.progress, services_, stack_));
}

// The model is told first, which clears an old error banner even if no file is chosen afterwards.
void ConvertView::chooseFile() {
  model_->chooseFile();
  // A chooser supplied by the services replaces the dialog, and its answer goes to the model even
  // when it holds no file. With the dialog below, a cancelled choice ends here and the model hears
  // nothing more.
  if (services_.chooseFile) {
    model_->handleChosenFile(services_.chooseFile(this));
    return;
  }
  if (const auto chosen = UI::chooseOpenFile(this, {}, chooserFilter())) model_->handleChosenFile(*chosen);
}

void ConvertView::setDropTargeted(bool targeted) {
  dropTargeted_ = targeted;
  dropZone_->setTargeted(targeted);
}

void ConvertView::dragEnterEvent(QDragEnterEvent* event) {
  // Files are taken only on the import page and while no import runs. Qt sends no drop to a widget
  // that ignored the drag's entry, so dropEvent does not check this again.
  if (stack_->top() != root_ || model_->isImportingStructure()) {
    event->ignore();
    return;
  }
  // Every drag is taken, so that a drop without a file can say why it does nothing; only one that
  // carries a file lights the drop zone up.
  event->acceptProposedAction();
  setDropTargeted(event->mimeData()->hasUrls());
}

void ConvertView::dragLeaveEvent(QDragLeaveEvent* event) {
  QWidget::dragLeaveEvent(event);
  setDropTargeted(false);
}

void ConvertView::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the highlight has to be taken back here, before any
  // of the early returns.
  setDropTargeted(false);
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) {
    model_->handleDropWithoutFile();
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Only the first of several dropped files is used. A web address counts as a URL too and lights
  // up the zone, but it is not a local file and gets the read failure message, while a drop
  // without any URL gets the other one.
  const QUrl& url = urls.front();
  if (!url.isLocalFile()) {
    model_->handleDropReadFailure();
    return;
  }
  model_->handleFile(std::filesystem::path(url.toLocalFile().toStdString()));
}

}  // namespace Tessaria::Convert
