/*
 * Builds the page's widgets once and keeps them in step with one STLPageState, which holds the
 * choices that the controls edit. A control's callback writes into state_ and then calls
 * stateChanged(), which makes the section cards anew and updates the preview, or just
 * updatePreview() when the cards must stay in place. updatePreview() hands the panel a fresh set
 * of inputs and also decides the Finish button and the large-file warning. The working copy of the
 * model is made when the page shows and removed in the destructor, after the widgets that may read
 * it. finish() takes the config the state has prepared and pushes the progress view onto the
 * navigation stack.
 */
#include "convert/stl_page.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "catalog/views/block_thumbnails.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/height_layers.hpp"
#include "convert/live_preview_panel.hpp"
#include "convert/modifier_parts.hpp"
#include "convert/progress_view.hpp"
#include "convert/result_panels.hpp"
#include "convert/scene_formats.hpp"
#include "convert/view_parts.hpp"
#include "core/random_uuid.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria::Convert {

namespace {

using Section = STLAccordionSection;
using Route = STLPickerRoute;

// The cast carries over the bare position, so a section added or moved in one enum needs the same
// change in the other, or a card gets another section's texts.
ModifierCardTexts sectionTexts(Section section) {
  // The sections stand in the order of the fine-tune panel's cards.
  ModifierCardTexts texts = modifierCardTexts(static_cast<FineTuneSection>(section));
  // Layering shows its own symbol here; its title and subtitle stay those of the fine-tune panel.
  if (section == Section::layering) texts.symbol = "square.3.layers.3d.down.right";
  return texts;
}

QLabel* plainLabel(const QString& text, bool secondary, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

// colorMapping_ is filled from state_ and catalog_, so both must stay declared before it in the
// class. The body has an order too: columns_ must exist before the two columns are added to it,
// and the observer, rebuildSettings() and updatePreview() come last because they use the widgets
// made above them.
STLView::STLView(const UploadSelection& selection, const ConvertViewServices& services,
                 QWidget* parent)
    : QWidget(parent),
      services_(services),
      languageCode_(services.languageCode),
      language_(services.languageStore),
      catalog_(*services.catalog),
      state_(selection.filename, selection.url, selection.fileSizeBytes),
      colorMapping_(state_.colorMappingSelection(catalog_)) {
  setObjectName("convert.stlPage");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  QScrollArea* scroll = UI::transparentScrollArea(this, page);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(28, 54, 28, 30);
  column->setSpacing(22);
  column->addWidget(popButton(this, languageCode_), 0, Qt::AlignLeft);

  addTitleRow(page, column);

  auto* columnsHolder = new QWidget(page);
  columns_ = new UI::AdaptiveColumnsLayout(22, 1e9, columnsHolder);
  addSettingsColumn(columnsHolder);
  addPreviewColumn(columnsHolder);
  column->addWidget(columnsHolder);
  column->addStretch(1);

  // A change of the palette selection goes into the state first and then to the preview. The
  // section cards don't show the palette, so they are not rebuilt. The token is kept for the
  // destructor, which ends the observation.
  colorObservation_ = colorMapping_.changes().observe([this] {
    state_.setColorMappingSelection(colorMapping_.ids(), catalog_);
    updatePreview();
  });
  rebuildSettings();
  updatePreview();
}

// The title and subtitle, with the large-file warning beside them.
void STLView::addTitleRow(QWidget* page, QVBoxLayout* column) {
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(24);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(8);
  titles->addWidget(pageTitle(UI::localized("stl.title", languageCode_), page));
  titles->addWidget(textLabel(UI::localized("convert.stlSubtitle", languageCode_), page,
                              {.scale = 1.2, .secondary = true}));
  titleRow->addLayout(titles, 1);
  largeFile_ = makeLargeFileWarning(languageCode_, page);
  // The warning starts hidden; updatePreview() shows it once the file's size is known to be over
  // the limit.
  largeFile_->hide();
  titleRow->addWidget(largeFile_, 0, Qt::AlignTop);
  column->addLayout(titleRow);
}

// The scrolling settings column: the colour mapping above the sections of the page's options.
void STLView::addSettingsColumn(QWidget* columnsHolder) {
  settingsScroll_ = new QScrollArea(columnsHolder);
  settingsScroll_->setObjectName("convert.stlSettings");
  settingsScroll_->setFrameShape(QFrame::NoFrame);
  settingsScroll_->setWidgetResizable(true);
  settingsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  settings_ = new QWidget(settingsScroll_);
  auto* settingsColumn = new QVBoxLayout(settings_);
  settingsColumn->setContentsMargins(0, 0, 2, 0);
  settingsColumn->setSpacing(12);
  auto* mapping = new QGroupBox(UI::localized("convert.stlColorMapping", languageCode_), settings_);
  mapping->setObjectName("convert.stlColorMapping");
  auto* mappingColumn = new QVBoxLayout(mapping);
  mappingColumn->setSpacing(8);
  mappingColumn->addWidget(new UI::PalettePresetButtons(catalog_.standardConversionPalette(),
                                                        catalog_.completeConversionPalette(),
                                                        colorMapping_, *language_, mapping));
  mappingColumn->addWidget(textLabel(UI::localized("convert.stlColorMappingHint", languageCode_),
                                     mapping, {.scale = 0.85, .secondary = true}));
  settingsColumn->addWidget(mapping);
  // The cards get a layout of their own, so rebuildSettings() can empty it without touching the
  // colour mapping above or the stretch below.
  sections_ = new QVBoxLayout;
  sections_->setSpacing(12);
  settingsColumn->addLayout(sections_);
  settingsColumn->addStretch(1);
  settingsScroll_->setWidget(settings_);
  columns_->addWidget(settingsScroll_);
}

// The live preview with the Finish and Save button below it.
void STLView::addPreviewColumn(QWidget* columnsHolder) {
  // The button is made before the panel because the panel's constructor takes it as an argument.
  // This page keeps the pointer as well, to enable or disable the button in updatePreview().
  finish_ = new QPushButton(UI::symbolIcon("play.fill", Qt::white, 16),
                            buttonTitle("convert.finishAndSave", languageCode_));
  makeProminent(finish_);
  finish_->setObjectName("convert.finishAndSave");
  finish_->setDefault(true);
  finish_->setFixedWidth(230);
  finish_->setMinimumHeight(54);
  QFont finishFont = finish_->font();
  finishFont.setWeight(QFont::Black);
  finish_->setFont(finishFont);
  connect(finish_, &QPushButton::clicked, this, [this] { finish(); });
  // The panel reports a new size through this callback. The size is stored in the state before
  // updatePreview() runs, since the inputs and the signature are both read from there.
  preview_ = new STLLivePreviewPanel(
      catalog_, state_.pageOptions(catalog_), services_,
      [this](std::int64_t size) {
        state_.livePreviewSize = size;
        updatePreview();
      },
      finish_, columnsHolder);
  columns_->addWidget(preview_);
}

// The order matters. The observer goes first, so no palette change can call into a page that is
// being destroyed. The child widgets are deleted here and not left to QWidget's destructor, which
// would run after state_, catalog_ and colorMapping_ are gone, although the widgets' callbacks and
// the panel were given them. The file is removed last.
STLView::~STLView() {
  colorMapping_.changes().remove(colorObservation_);
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // The live preview's builds have been stopped with it; no one reads the copy any more.
  state_.removeWorkingCopy();
}

bool STLView::usesColumns() const { return columns_->usesColumns(); }

// Runs at each showing, not just the first. A later showing starts from the copy already in the
// temporary folder, which makeWorkingCopy() returns unchanged, so no second copy is made. The
// preview is updated after appear() because the path of the model may have changed there.
void STLView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_.appear(services_.temporaryBase, catalog_);
  updatePreview();
  applyLayout();
}

void STLView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

// Chooses between side-by-side and stacked columns from the page's current size. On a wide page
// the settings scroll within a fixed height; on a narrow one their area is as tall as its content.
void STLView::applyLayout() {
  const STLPageLayout layout = stlPageLayout(width(), height());
  columns_->setUsesColumns(layout.wide);
  if (layout.wide) {
    settingsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    settingsScroll_->setFixedHeight(static_cast<int>(layout.settingsScrollHeight));
  } else {
    // Narrow: the settings take the room they need and the page scrolls.
    settingsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsScroll_->setFixedHeight(settings_->sizeHint().height());
  }
  // The preview's height comes from the page's size as well, so a resize has to reach the panel
  // even when no option has changed.
  updatePreview();
}

// Rebuilding makes new cards and controls, so a callback that runs during a drag must not come
// through here; the overwrite-chance slider calls updatePreview() for that reason.
void STLView::stateChanged() {
  rebuildSettings();
  updatePreview();
}

// The paths and the pending config are cleared in the incoming state, so that appear() starts
// again from sourceURL. This page's own copy must be removed before the assignment, because the
// assignment overwrites ownedWorkingCopy and the file would then stay behind with no owner. A
// hidden page makes its copy later, in showEvent().
void STLView::restoreState(STLPageState state) {
  state.stlURL.reset();
  state.ownedWorkingCopy.reset();
  state.pendingConfig.reset();
  state.pickerRoute.reset();
  state_.removeWorkingCopy();
  state_ = std::move(state);
  // The palette buttons read colorMapping_ and not the state, so the selection has to be replaced
  // along with it.
  colorMapping_.replace(state_.colorMappingSelection(catalog_));
  if (isVisible()) state_.appear(services_.temporaryBase, catalog_);
  stateChanged();
}

// Collects everything the panel needs from the state in one go. Until the panel exists the call
// does nothing, and the button and the warning are left alone too.
void STLView::updatePreview() {
  if (preview_ == nullptr) return;
  LivePreviewInputs inputs;
  inputs.url = state_.stlURL;
  inputs.options = state_.pageOptions(catalog_);
  inputs.requestedSize = state_.livePreviewSize;
  inputs.palette = state_.previewPalette(catalog_);
  // The signature sums up the file, the size and the options as one text, so it must be taken from
  // the same state as the fields above.
  inputs.signature = state_.previewSignature();
  preview_->update(std::move(inputs), stlPageLayout(width(), height()).previewHeight);
  finish_->setEnabled(state_.canFinish(catalog_));
  // Without a working path there is no file to measure; nullopt is passed and isLargeFile() falls
  // back to the size that came with the upload.
  largeFile_->setVisible(
      state_.isLargeFile(state_.stlURL ? allocatedFileSize(*state_.stlURL) : std::nullopt));
}

// A true result means pendingConfig has just been filled, which the dereference below relies on.
// With no navigation stack around the page, the config stays in the state and no view is pushed.
void STLView::finish() {
  if (!state_.finish(catalog_)) return;
  if (NavigationStack* stack = navigationOf(this)) {
    stack->push(new ConversionProgressView(*state_.pendingConfig, services_, stack));
  }
}

// The route is noted in the state while the picker is open and cleared by the last callback. The
// choice uses the copy of the route captured here, so it still reaches the right block or layer
// whatever pickerRoute holds by then.
void STLView::openPicker(Route route) {
  state_.pickerRoute = route;
  const UI::BlockPickerContext context{catalog_, *services_.thumbnails, *language_};
  presentBlockPicker(
      this, UI::localized(STLPageState::pickerTitleKey(route.kind), languageCode_), context,
      state_.pickerSelection(route),
      [this, route](std::string id) {
        state_.pick(route, id);
        stateChanged();
      },
      [this] { state_.pickerRoute.reset(); });
}

void STLView::rebuildSettings() {
  clearLayout(sections_);
  for (const Section section : allSTLSections) sections_->addWidget(sectionCard(section));
  // Opening or closing a section changes the height of the content. In the narrow layout the
  // scroll area has a fixed height and no scroll bar, so without this line the lower cards would
  // be cut off.
  if (!usesColumns()) settingsScroll_->setFixedHeight(settings_->sizeHint().height());
}

// The card's open state comes from the page state, because the card itself is replaced at each
// rebuild. The content widgets are made just for an open section.
QWidget* STLView::sectionCard(Section section) {
  const ModifierCardTexts texts = sectionTexts(section);
  ModifierCardLook look;
  look.symbol = texts.symbol;
  look.title = UI::localized(texts.title, languageCode_);
  look.subtitle = UI::localized(texts.subtitle, languageCode_);
  look.expanded = state_.expandedSTLSections.contains(section);
  look.accented = true;
  auto* card = new ModifierCard(look, [this, section] {
    state_.toggleSection(section);
    stateChanged();
  });
  card->setObjectName(
      QString("convert.stlSection.%1").arg(QString::fromUtf8(rawValue(section).data())));
  if (look.expanded) {
    fillSection(section, card->contentLayout(), card);
    // The base block has no reset row: resetSection() does nothing for it, since a conversion
    // needs a base.
    if (section != Section::base) {
      card->addResetRow(UI::localized("filters.reset", languageCode_), [this, section] {
        state_.resetSection(section);
        stateChanged();
      });
    }
  }
  return card;
}

void STLView::fillSection(Section section, QVBoxLayout* content, QWidget* card) {
  const UI::BlockPickerContext context{catalog_, *services_.thumbnails, *language_};
  switch (section) {
    case Section::base:
      content->addWidget(blockRowButton(
          state_.baseBlockID, 58, true, context, languageCode_,
          [this] {
            openPicker({Route::Kind::base, ""});
          },
          card));
      break;
    case Section::roof:
      content->addWidget(blockRowButton(
          state_.roofBlockID, 48, true, context, languageCode_,
          [this] {
            openPicker({Route::Kind::roof, ""});
          },
          card));
      break;
    case Section::overlay: {
      // The same row serves both cases: with no overlay blocks it shows the dimmed "none" text,
      // otherwise the plain heading with the chips below.
      const bool any = !state_.overlayBlockIDs.empty();
      addPickerRow(content, card,
                   UI::localized(any ? "overlay" : "convert.noOverlay", languageCode_), !any,
                   Route::Kind::overlayAdd);
      if (any) {
        content->addWidget(editableChipStrip(
            state_.overlayBlockIDs, Route::Kind::overlayReplace,
            [this](const std::string& id) { state_.removeOverlayBlock(id); }, card));
      }
      break;
    }
    case Section::randomVariation:
      fillVariationSection(content, card);
      break;
    case Section::layering:
      fillLayeringSection(content, card);
      break;
  }
}

// A line of text with the button that opens the picker to add a block.
void STLView::addPickerRow(QVBoxLayout* content, QWidget* card, const QString& text, bool secondary,
                           STLPickerRoute::Kind add) {
  auto* row = new QHBoxLayout;
  row->addWidget(plainLabel(text, secondary, card));
  row->addStretch(1);
  auto* button = new QPushButton(UI::localized("convert.addBlock", languageCode_), card);
  button->setObjectName("convert.addBlock");
  // An add route carries an empty payload because there is no existing block to replace.
  connect(button, &QPushButton::clicked, this, [this, add] { openPicker({add, ""}); });
  row->addWidget(button);
  content->addLayout(row);
}

// The chips of chosen blocks: a chip's block is replaced through the picker or removed.
QWidget* STLView::editableChipStrip(const std::vector<std::string>& ids,
                                    STLPickerRoute::Kind replace,
                                    std::function<void(const std::string&)> remove, QWidget* card) {
  const UI::BlockPickerContext context{catalog_, *services_.thumbnails, *language_};
  // A click on a chip puts that chip's block ID into the route's payload, which pick() later looks
  // up in the list. The remove callback changes the list alone; the rebuild follows here, so
  // callers must not add their own.
  return blockChipStrip(
      ids, context, languageCode_,
      [this, replace](std::string id) {
        openPicker({replace, std::move(id)});
      },
      [this, remove = std::move(remove)](const std::string& id) {
        remove(id);
        stateChanged();
      },
      card);
}

// The variation blocks with the chance that one overwrites a cell.
void STLView::fillVariationSection(QVBoxLayout* content, QWidget* card) {
  addPickerRow(content, card, UI::localized("convert.variationBlocks", languageCode_), false,
               Route::Kind::discolorationAdd);
  if (state_.discolorationBlockIDs.empty()) {
    content->addWidget(
        plainLabel(UI::localized("convert.noVariationBlocks", languageCode_), true, card));
  } else {
    content->addWidget(editableChipStrip(
        state_.discolorationBlockIDs, Route::Kind::discolorationReplace,
        [this](const std::string& id) { state_.removeVariationBlock(id); }, card));
  }
  auto* row = new QHBoxLayout;
  row->addWidget(plainLabel(UI::localized("convert.overwriteChance", languageCode_), false, card));
  row->addStretch(1);
  // The label is captured by the slider's callback below, which rewrites its text in place during
  // a drag.
  auto* value = new QLabel(QString("%1%").arg(state_.discolorationDensity), card);
  value->setObjectName("convert.overwriteChanceValue");
  row->addWidget(value);
  content->addLayout(row);
  auto* slider = new ContinuousSlider(0, 100, card);
  slider->setObjectName("convert.overwriteChance");
  slider->setRealValue(static_cast<double>(state_.discolorationDensity));
  // The text is read back from the state and not from the moved value, so it shows the whole
  // number that is stored: a move to 33.6 shows 34%. Calling stateChanged() here would replace the
  // slider in the middle of the drag.
  slider->onMoved([this, value](double moved) {
    state_.setDiscolorationDensity(moved);
    value->setText(QString("%1%").arg(state_.discolorationDensity));
    updatePreview();
  });
  content->addWidget(slider);
}

// The button that adds a layer, over the list of layers.
void STLView::fillLayeringSection(QVBoxLayout* content, QWidget* card) {
  auto* add = new QPushButton(UI::localized("convert.addLayer", languageCode_), card);
  add->setObjectName("convert.addLayer");
  // The new layer gets a random ID, by which its row's callbacks find it later, and the current
  // base block to start with.
  connect(add, &QPushButton::clicked, this, [this] {
    STLPageLayers::addLayer(state_.heightLayers, randomUUIDString(),
                            localizedString("convert.layer", {}, languageCode_),
                            state_.baseBlockID);
    stateChanged();
  });
  content->addWidget(add);
  auto* list = new QFrame(card);
  list->setObjectName("convert.layerList");
  // The object name contains a dot, which a style sheet would read as the start of a class
  // selector. The backslash makes it part of the name; it is doubled for the C++ string.
  list->setStyleSheet(
      "#convert\\.layerList { border: 1px solid rgba(127,127,127,0.2); border-radius: 12px; }");
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (std::size_t i = 0; i < state_.heightLayers.size(); ++i) {
    // The last row is told so and draws no line beneath it: with three layers, i = 2 gives 3 == 3.
    rows->addWidget(layerRow(state_.heightLayers[i], i + 1 == state_.heightLayers.size(), list));
  }
  content->addWidget(list);
}

// The callbacks hold a copy of the layer's ID and never the rule itself. The rule is an element of
// state_.heightLayers, and adding or removing a layer can move or destroy it while the row is
// still there.
QWidget* STLView::layerRow(const HeightLayerRule& rule, bool last, QWidget* parent) {
  const UI::BlockPickerContext context{catalog_, *services_.thumbnails, *language_};
  auto* row = new QFrame(parent);
  row->setObjectName("convert.layerRow");
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(10);
  // A title that titleKey() knows is shown in the page's language; for others the key is empty and
  // the stored text is shown as it is.
  const std::string_view key = STLPageLayers::titleKey(rule.title);
  const std::string id = rule.id;
  addLayerRowContent(rule,
                     {.title = key.empty() ? QString::fromStdString(rule.title)
                                           : UI::localized(key, languageCode_),
                      .previewSide = 48,
                      .titleWidth = 110,
                      .openBlock =
                          [this, id] {
                            openPicker({Route::Kind::layerBlock, id});
                          },
                      .remove =
                          [this, id] {
                            STLPageLayers::removeLayer(state_.heightLayers, id, state_.baseBlockID);
                            stateChanged();
                          },
                      .writeLower =
                          [this, id](double value) {
                            // Each write rebuilds the rows, so it has to come once at the end of a
                            // drag and not with every movement.
                            STLPageLayers::setLowerEdge(state_.heightLayers, id, value);
                            stateChanged();
                          },
                      .writeUpper =
                          [this, id](double value) {
                            STLPageLayers::setUpperEdge(state_.heightLayers, id, value);
                            stateChanged();
                          }},
                     context, languageCode_, column, row);
  auto* scale = new QHBoxLayout;
  scale->addWidget(plainLabel("0%", true, row));
  scale->addStretch(1);
  scale->addWidget(plainLabel("100%", true, row));
  column->addLayout(scale);
  if (!last) {
    row->setStyleSheet("#convert\\.layerRow { border-bottom: 1px solid rgba(127,127,127,0.2); }");
  }
  return row;
}

// Callers get a plain QWidget and need not know the page's class. As usual in Qt, a given parent
// deletes the page; with a null parent the caller must see to it.
QWidget* makeSTLPage(const UploadSelection& selection, const ConvertViewServices& services,
                     QWidget* parent) {
  return new STLView(selection, services, parent);
}

}  // namespace Tessaria::Convert
