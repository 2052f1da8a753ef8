/*
 * Drives the page between choosing a file and choosing a size: it has the file prepared, lets the
 * user pick a palette and builds the ConversionConfig. The state lives in palette_, preparation_
 * and shownSelection_; their changes lead to SetupPageBase::refresh, which redraws the page from
 * that state. SceneSetupView and ObjSetupView supply the title, the file card, the start condition
 * and the start itself. Showing the page starts the preparation and hiding it cancels it. On
 * start, handOver pushes the size step onto the navigation stack.
 */
#include "convert/setup_pages.hpp"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "catalog/block_picker_rules.hpp"
#include "catalog/views/block_chips.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/block_picker_multi.hpp"
#include "conversion/conversion_services.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "convert/progress_view.hpp"
#include "convert/result_panels.hpp"
#include "convert/scene_formats.hpp"
#include "convert/upload_rules.hpp"
#include "convert/view_parts.hpp"
#include "core/ascii.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::Convert {

// The palette group: the two presets, the chips of the current palette, the note on an invalid
// palette and the custom-blocks button. The presets and chips edit `shown`, the palette as the
// page shows it (the user's blocks, or the standard palette's while none are chosen).
class PaletteSection : public QGroupBox {
 public:
  // Holds the palette and the selection by reference, so the page that owns both must outlive it.
  // The chips are left out here, because their kind depends on the palette mode; the first refresh
  // creates them.
  PaletteSection(SetupPalette& palette, BlockSelection& shown, UI::BlockPickerContext context,
                 std::string_view languageCode, std::function<void()> changed, QWidget* parent)
      : QGroupBox(UI::localized("blocks", languageCode), parent),
        palette_(palette),
        shown_(shown),
        context_(context),
        changed_(std::move(changed)) {
    setObjectName("convert.paletteSection");
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(10);
    presets_ = new UI::PalettePresetButtons(palette.standardPalette(), palette.completePalette(),
                                            shown_, context_.language, this);
    presets_->setObjectName("convert.palettePresets");
    layout_->addWidget(presets_);
    note_ = new QLabel(UI::localized("convert.paletteRequired", languageCode), this);
    note_->setObjectName("convert.paletteRequired");
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(note_);
    auto* row = new QHBoxLayout;
    custom_ = new UI::TintedButton(UI::TintedButton::Look::prominent, true, this);
    custom_->setObjectName("convert.chooseCustomBlocks");
    custom_->setText(UI::localized("convert.chooseCustomBlocks", languageCode));
    custom_->setSymbol("square.grid.2x2");
    // The section does not redraw itself: after changing the palette it calls changed_, and the
    // page's refresh comes back to refresh() here.
    connect(custom_, &QAbstractButton::clicked, this, [this] {
      palette_.chooseCustomBlocks();
      changed_();
    });
    row->addWidget(custom_);
    row->addStretch(1);
    layout_->addLayout(row);
  }

  UI::BlockChipsRow* chips() const { return chips_; }

  void refresh() {
    presets_->refresh();
    // The chips' part follows the mode: the user's blocks can be removed and open the picker;
    // the standard palette's cannot, and a tap on them turns them into the user's own.
    const bool custom = palette_.usesCustomPalette();
    // The chips are built anew on the first call and when the mode flips; otherwise the same row
    // stays and is just refreshed below.
    if (chips_ == nullptr || chipsCustom_ != custom) {
      if (chips_ != nullptr) {
        // Later: the tap that switched the mode may come from one of its chips.
        chips_->hide();
        chips_->deleteLater();
      }
      chipsCustom_ = custom;
      // The mode is captured by value, so a row keeps the action of the mode it was built for.
      chips_ = new UI::BlockChipsRow(shown_, context_, custom, [this, custom] {
        if (custom) {
          palette_.openPicker();
        } else {
          palette_.customizeStandardPalette();
        }
        changed_();
      }, this);
      chips_->setObjectName("convert.paletteChips");
      // Index 1 is right below the presets and above the note. A replaced row may still sit in the
      // layout, hidden, until its deletion comes round.
      layout_->insertWidget(1, chips_);
    }
    chips_->refresh();
    note_->setVisible(!palette_.isValid());
  }

 private:
  SetupPalette& palette_;
  BlockSelection& shown_;
  UI::BlockPickerContext context_;
  std::function<void()> changed_;
  QVBoxLayout* layout_;
  UI::PalettePresetButtons* presets_;
  UI::BlockChipsRow* chips_ = nullptr;
  // The mode chips_ was built for; it has no meaning while chips_ is null.
  bool chipsCustom_ = false;
  QLabel* note_;
  UI::TintedButton* custom_;
};

// preparation_ and palette_ are built from inputs_, services_ and catalog_, so those must be
// declared before them. self_ holds the page's address; callbacks keep a weak pointer to it and
// can so tell that the page is gone.
SetupPageBase::SetupPageBase(SetupInputs inputs, const ConvertViewServices& services,
                             ModelPreparation::Work work, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      services_(services),
      languageCode_(services.languageCode),
      catalog_(*services.catalog),
      palette_(catalog_),
      language_(*services.languageStore),
      preparation_(std::make_unique<ModelPreparation>(
          inputs_.sourceURL, std::move(work), services.conversions->runner, services.uiThread)),
      self_(std::make_shared<SetupPageBase*>(this)) {
  preparation_->changes().observe([this] { refresh(); });
  shownSelection_.changes().observe([this] { selectionEdited(); });
}

// The base destructor would delete the children too, but after the members here are gone. Just the
// direct children are listed, since deleting one takes its descendants with it and their pointers
// in a longer list would dangle.
SetupPageBase::~SetupPageBase() {
  // The pickers observe the page's selection: they go before it does.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

// A write of the presets, chips or picker: the user's own blocks from now on.
void SetupPageBase::selectionEdited() {
  // refresh() itself replaces the selection to match the palette. Without this check that write
  // would count as the user's and turn the standard palette into custom blocks.
  if (syncingSelection_) return;
  palette_.writeSelection(shownSelection_.ids());
  refresh();
}

// Runs once, from the first refresh, which takes a null title_ as the sign that nothing is built.
// Later refreshes rely on the widget fields set here.
void SetupPageBase::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(40, 24, 86, 32);
  layout->setSpacing(16);
  layout->addWidget(popButton(this, languageCode_), 0, Qt::AlignLeft);
  title_ = pageTitle({}, content);
  title_->setObjectName("convert.setupTitle");
  layout->addWidget(title_);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(18);
  auto* left = new QVBoxLayout;
  left->setSpacing(16);
  // The card stays for the page's life; refresh swaps just the content widget inside its layout.
  auto* fileCard = new UI::Card(content);
  fileCard_ = fileCard;
  fileCardLayout_ = fileCard->contentLayout();
  left->addWidget(fileCard);
  const UI::BlockPickerContext pickerContext{catalog_, *services_.thumbnails,
                                             language_};
  paletteSection_ = new PaletteSection(
      palette_, shownSelection_, pickerContext, languageCode_, [this] { refresh(); }, content);
  left->addWidget(paletteSection_);
  left->addStretch(1);
  columns->addLayout(left, 1);
  auto* startCard = new UI::Card(content);
  start_ = new QPushButton(UI::localized("convert.start", languageCode_), startCard);
  start_->setObjectName("convert.startConversion");
  // Prominent: the label in the accent's text colour on the accent; quiet while disabled.
  const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(QWidget::palette()));
  start_->setIcon(UI::symbolIcon("play.fill", colours.accentText, 22));
  start_->setMinimumHeight(88);
  start_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                     "padding: 0 16px; } QPushButton:pressed { background: %3; }")
          .arg(colours.accent.name(), colours.accentText.name(), colours.accent.darker(115).name()) +
      UI::disabledFilledButtonRule(colours));
  start_->setDefault(true);
  QFont startFont = start_->font();
  startFont.setPointSizeF(16.5);
  startFont.setWeight(QFont::Black);
  start_->setFont(startFont);
  connect(start_, &QPushButton::clicked, this, [this] { start(); });
  startCard->contentLayout()->addWidget(start_);
  // 340 points wide, or wider where the label needs it ("Umwandlung starten" in its heavy face
  // does not fit in 340): the label, the icon, their gap and the button's padding within the
  // card's margins.
  const QMargins cardMargins = startCard->contentLayout()->contentsMargins();
  // 22 is the icon, 8 the gap and 32 the padding of 16 on both sides. A label 300 wide thus needs
  // 362, which passes 340 even before the card's margins are added.
  const int labelWidth = QFontMetrics(startFont).horizontalAdvance(start_->text()) + 22 + 8 + 32;
  startCard->setFixedWidth(
      std::max(340, labelWidth + cardMargins.left() + cardMargins.right()));
  columns->addWidget(startCard, 0, Qt::AlignTop);
  layout->addLayout(columns);
  // The picker's open state lives in palette_, which it reads and sets through this pair of
  // functions. The refresh after a change is what shows or hides the panel.
  picker_ = new UI::InlineBlockPickerMultiPanel(
      UI::localized("blocks", languageCode_), palette_.standardPalette(),
      palette_.completePalette(), pickerContext, shownSelection_,
      {[this] { return palette_.isPickerOpen(); },
       [this](bool open) {
         if (open) {
           palette_.openPicker();
         } else {
           palette_.closePicker();
         }
         refresh();
       }},
      content);
  picker_->setObjectName("convert.blockPicker");
  layout->addWidget(picker_);
  layout->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
}

// The order counts: the selection is brought in line with the palette before the section and the
// picker read it. It may run before the page is shown, since it builds what is missing, but it
// calls the subclass's virtual functions, so the base constructor must not call it.
void SetupPageBase::refresh() {
  if (title_ == nullptr) build();
  title_->setText(title());
  if (fileCardContent_ != nullptr) {
    // Later: the click that led here may come from a button inside it.
    fileCardContent_->hide();
    fileCardContent_->deleteLater();
  }
  fileCardContent_ = new QWidget(fileCard_);
  // Installed on the content widget from the start, so that fillFileCard can get its parent from
  // card->parentWidget().
  auto* card = new QVBoxLayout(fileCardContent_);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(10);
  fillFileCard(card);
  fileCardLayout_->addWidget(fileCardContent_);
  // Replacing the selection notifies selectionEdited, hence the flag around it. The comparison
  // spares the write when the ids already agree.
  if (shownSelection_.ids() != palette_.presetSelection()) {
    syncingSelection_ = true;
    shownSelection_.replace(palette_.presetSelection());
    syncingSelection_ = false;
  }
  // The picker takes the section's place, so one of the two is shown at a time. An open flag alone
  // does not show the picker while the standard palette is in use.
  const bool pickerOpen = palette_.usesCustomPalette() && palette_.isPickerOpen();
  paletteSection_->setVisible(!pickerOpen);
  picker_->setVisible(pickerOpen);
  paletteSection_->refresh();
  if (pickerOpen) picker_->refresh();
  start_->setEnabled(canStart());
}

void SetupPageBase::restorePalette(SetupPalette::Choice choice) {
  palette_.restore(std::move(choice));
  refresh();
}

// A spontaneous event comes from the window system, as when a minimised window is restored, and
// must not ask for the preparation again. fillIfEmpty goes before refresh, so that the page is
// drawn with its result.
void SetupPageBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  palette_.fillIfEmpty();
  refresh();
  // The answer may come after the page is gone, which the weak pointer catches. A failure opens no
  // picker; the file card shows its text through errorKey.
  preparation_->prepare([weak = std::weak_ptr(self_)](bool ok) {
    if (const auto self = weak.lock(); self && ok) (*self)->openInitialPickerIfNeeded();
  });
}

// Minimising the window is spontaneous and lets the preparation go on. Leaving the page cancels
// it, and the next show asks for it again.
void SetupPageBase::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) preparation_->cancel();
}

// beginInitialOpening is given the page's wish to open the picker by itself and has the last word;
// on false the page stays as it is.
void SetupPageBase::openInitialPickerIfNeeded() {
  if (!palette_.beginInitialOpening(inputs_.opensBlockPickerOnAppear)) return;
  refresh();
  // One turn later, so that the picker opens after the update that showed the ready page.
  services_.uiThread([weak = std::weak_ptr(self_)] {
    // The page may be gone by this turn. The lock keeps just the stored address alive, not the
    // page itself, so it must not be held for later use.
    if (const auto self = weak.lock()) {
      (*self)->palette_.openPicker();
      (*self)->refresh();
    }
  });
}

// The font is set before the name is measured, so that the demi-bold width counts. Cutting in the
// middle keeps the start and the extension in sight, and the tooltip has the full name.
QLabel* SetupPageBase::fileNameRow(const QString& name, QWidget* parent) const {
  auto* label = new QLabel(parent);
  label->setObjectName("convert.setupFilename");
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, 560));
  label->setToolTip(name);
  return label;
}

// The configuration is copied into pendingConfig_ before it is moved into the size step. Without a
// navigation stack around the page that copy is all that remains and no step opens.
void SetupPageBase::handOver(ConversionConfig config) {
  pendingConfig_ = config;
  if (NavigationStack* stack = navigationOf(this)) {
    stack->push(makeSizeStep(std::move(config), services_, stack));
  }
}

namespace {

// Captures its own flag and folder rather than references to the page or its inputs, as the work
// runs off the UI thread and may outlast both.
ModelPreparation::Work sceneWork(const SetupInputs& inputs, const ConvertViewServices& services) {
  return [fromArchive = inputs.extractedFromArchive,
          base = services.temporaryBase](const std::filesystem::path& source) {
    return prepareSceneFile(source, fromArchive, base);
  };
}

// No archive flag is passed on: an OBJ is staged wherever it came from.
ModelPreparation::Work objWork(const ConvertViewServices& services) {
  return [base = services.temporaryBase](const std::filesystem::path& source) {
    return prepareOBJBundle(source, base);
  };
}

}  // namespace

// inputs is copied into the base, not moved: sceneWork reads it in the same call, and C++ does not
// fix the order in which the arguments are evaluated.
SceneSetupView::SceneSetupView(SetupInputs inputs, const ConvertViewServices& services,
                               QWidget* parent)
    : SetupPageBase(inputs, services, sceneWork(inputs, services), parent) {
  setObjectName("convert.sceneSetup");
}

std::string SceneSetupView::formatExtension() const {
  const auto& prepared = preparation().prepared();
  // The name is qualified because the member function hides the free one.
  return Convert::formatExtension(prepared ? std::optional(prepared->url) : std::nullopt,
                                  inputs_.sourceURL, inputs_.filename);
}

// Goes by the chosen file, not the prepared one: an "fbx" from disk offers the folder, a "usdz"
// does not, and neither does an "fbx" out of an archive.
bool SceneSetupView::offersModelFolder() const {
  return !inputs_.extractedFromArchive && inputs_.sourceURL &&
         sceneFormatFor(lowerExtension(*inputs_.sourceURL)).offersModelFolder;
}

QString SceneSetupView::title() const {
  return QString::fromStdString(sceneFormatTitle(formatExtension(), languageCode_));
}

void SceneSetupView::fillFileCard(QVBoxLayout* card) {
  QWidget* parent = card->parentWidget();
  if (const auto& key = preparation().errorKey()) {
    card->addWidget(errorText(UI::localized(*key, languageCode_), parent));
  }
  if (offersModelFolder()) {
    auto* hint = new QLabel(UI::localized("convert.modelFolderHint", languageCode_), parent);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    card->addWidget(hint);
    auto* button = new QPushButton(parent);
    button->setObjectName("convert.chooseModelFolder");
    button->setIcon(UI::symbolIcon("folder", button->palette().color(QPalette::ButtonText)));
    button->setText(modelFolderAccess_
                        ? QString::fromStdString(modelFolderAccess_->path().filename().string())
                        : UI::localized("convert.chooseModelFolder", languageCode_));
    connect(button, &QPushButton::clicked, this, [this] {
      // The page may go while the chooser runs its own event loop (a switch of scheme).
      const QPointer<QWidget> alive(this);
      // services_.chooseFolder, when set, stands in for the standard dialog.
      const auto folder = services_.chooseFolder ? services_.chooseFolder(this)
                                                 : UI::chooseExistingFolder(this, {});
      if (alive != nullptr) chooseModelFolder(folder);
    });
    card->addWidget(button, 0, Qt::AlignLeft);
    if (modelFolderError_) {
      card->addWidget(errorText(UI::localized("convert.modelFolderError", languageCode_), parent));
    }
  }
  const auto& prepared = preparation().prepared();
  // A prepared file of unknown size falls back to the size that came with the inputs, so a size
  // that cannot be read does not hide the warning.
  const std::optional<std::int64_t> size =
      prepared && prepared->size ? prepared->size : inputs_.sourceFileSizeBytes;
  if (isLargeFile(size)) card->addWidget(makeLargeFileWarning(languageCode_, parent));
  card->addWidget(fileNameRow(QString::fromStdString(inputs_.filename), parent));
}

std::optional<std::filesystem::path> SceneSetupView::modelFolder() const {
  if (!modelFolderAccess_) return std::nullopt;
  return modelFolderAccess_->path();
}

// No folder leaves everything as it was, an earlier error included. A folder that
// ModelFolderAccess::make refuses sets the error but keeps an access accepted before, so that
// earlier folder still goes into the configuration.
void SceneSetupView::chooseModelFolder(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return;
  auto access = inputs_.sourceURL ? ModelFolderAccess::make(*folder, *inputs_.sourceURL) : nullptr;
  if (access) {
    modelFolderAccess_ = std::move(access);
    modelFolderError_ = false;
  } else {
    modelFolderError_ = true;
  }
  refresh();
}

bool SceneSetupView::canStart() const {
  return preparation().prepared().has_value() && palette().isValid();
}

void SceneSetupView::start() {
  const auto& prepared = preparation().prepared();
  if (!prepared) {
    // Window-modal and on the heap, as every question of a page: one on the stack in its own loop
    // was deleted twice when a sign-out took the page away under it.
    auto* notice = new QMessageBox(QMessageBox::Information, UI::localized("convert.notConnectedTitle", languageCode_),
                                   UI::localized("convert.notConnectedMessage", languageCode_), QMessageBox::Ok, this);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->open();
    return;
  }
  // The button's state dates from the last refresh, so the palette is asked once more here;
  // without options nothing is handed over.
  auto options = palette().conversionOptions();
  if (!options) return;
  ConversionConfig config;
  config.modelFolderAccess = modelFolderAccess_;
  // The kind follows the prepared file's extension, so "fmx" and "fbx" both go in as Kind::fbx.
  // The input gets the path alone: staged or copied files stay on disk just as long as something
  // holds the PreparedModel's files.
  config.input = {sceneFormatFor(lowerExtension(prepared->url)).input, prepared->url};
  config.options = std::move(*options);
  config.displayFilename = inputs_.filename;
  handOver(std::move(config));
}

// Here inputs can be moved, since objWork reads nothing but the services.
ObjSetupView::ObjSetupView(SetupInputs inputs, const ConvertViewServices& services, QWidget* parent)
    : SetupPageBase(std::move(inputs), services, objWork(services), parent) {
  setObjectName("convert.objSetup");
}

QString ObjSetupView::title() const { return UI::localized("obj.title", languageCode_); }

void ObjSetupView::fillFileCard(QVBoxLayout* card) {
  QWidget* parent = card->parentWidget();
  ModelPreparation& staging = preparation();
  if (staging.isPreparing()) {
    auto* progress = new UI::LoadingIndicator(
        UI::localized("convert.progressPreparing", languageCode_), 18, parent);
    progress->setObjectName("convert.preparing");
    card->addWidget(progress, 0, Qt::AlignLeft);
  }
  if (const auto& key = staging.errorKey()) {
    card->addWidget(errorText(UI::localized(*key, languageCode_), parent));
  }
  const auto& prepared = staging.prepared();
  // prepareOBJBundle sets a size for each bundle, so the size from the inputs counts only until
  // one is prepared.
  const std::optional<std::int64_t> size = prepared ? prepared->size : inputs_.sourceFileSizeBytes;
  if (isLargeFile(size)) card->addWidget(makeLargeFileWarning(languageCode_, parent));
  const QString name = prepared ? QString::fromStdString(prepared->url.filename().string())
                                : QString::fromStdString(inputs_.filename);
  card->addWidget(fileNameRow(name, parent));
}

// A result alone is not enough: the start stays off while a preparation is running, even if a
// result is there.
bool ObjSetupView::canStart() const {
  return !preparation().isPreparing() && preparation().prepared().has_value() &&
         palette().isValid();
}

// With nothing prepared it returns quietly, where the scene page shows a notice.
void ObjSetupView::start() {
  const auto& prepared = preparation().prepared();
  if (!prepared) return;
  auto options = palette().conversionOptions();
  if (!options) return;
  ConversionConfig config;
  config.input = {InputSource::Kind::obj, prepared->url};
  config.options = std::move(*options);
  const auto& source = preparation().source();
  // The name to display comes from the source path, not from the staged file: "/models/Haus.obj"
  // shows as "Haus.obj". The inputs' name fills in when there is no source.
  config.displayFilename = source ? source->filename().string() : inputs_.filename;
  // Set on this page alone; the scene page leaves the field at its default.
  config.targetMaxEdgeBlocks = recommendedMaxEdge;
  handOver(std::move(config));
}

}  // namespace Tessaria::Convert
