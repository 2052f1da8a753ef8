/*
 * Builds the two multi-block pickers from the same parts: a grid of options, a PickerOptionList
 * that fills it from the search field and filters, and a BlockSelection held by reference. Buttons
 * and grid clicks compute a new set and hand it to selection_.replace(); they touch no label or
 * card themselves. The visible state follows through an observer on selection_.changes(),
 * registered at the end of construction and removed in the destructor. Widgets are created without
 * their language-dependent texts, which refresh() fills in, so both constructors end with it. The
 * grid and placeholder must exist before the option list that takes them.
 */
#include "catalog/views/block_picker_multi.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

// Secondary text is coloured through a palette role instead of a fixed colour, so it follows a
// change of scheme by itself.
QLabel* label(int pixelSize, bool bold, bool secondary, QWidget* parent) {
  auto* text = new QLabel(parent);
  QFont font = text->font();
  font.setPixelSize(pixelSize);
  if (bold) font.setWeight(QFont::Bold);
  text->setFont(font);
  if (secondary) text->setForegroundRole(QPalette::PlaceholderText);
  return text;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// A rounded, translucent background behind a bar or a set card.
class TranslucentPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Base);
    // The fill is fainter on a dark palette, 0.35 against 0.6, so the background shows through
    // more there.
    fill.setAlphaF(isDarkPalette(palette()) ? 0.35F : 0.6F);
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.08F);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(fill);
    // The pen is centred on its path, so the half-pixel inset keeps the whole 1-wide outline
    // inside the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0
    // to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

// Turns a listed sequence into the form the selection takes; duplicates collapse and the listed
// order is lost.
std::set<std::string> idSet(const std::vector<std::string>& ids) {
  return {ids.begin(), ids.end()};
}

}  // namespace

// ---- The inline panel.

InlineBlockPickerMultiPanel::InlineBlockPickerMultiPanel(
    const QString& title, std::vector<std::string> defaultBlockIDs,
    std::vector<std::string> allColorBlockIDs, BlockPickerContext context,
    BlockSelection& selection, ValueBinding<bool> expanded, QWidget* parent)
    : Card(parent),
      title_(title),
      context_(context),
      selection_(selection),
      expanded_(std::move(expanded)) {
  QVBoxLayout* column = contentLayout();
  column->setSpacing(14);
  // Test the list before it is moved into the buttons. When it is empty presets_ stays null, which
  // refresh() checks for.
  if (!defaultBlockIDs.empty()) {
    presets_ = new PalettePresetButtons(std::move(defaultBlockIDs), std::move(allColorBlockIDs),
                                        selection_, context_.language, this);
    column->addWidget(presets_);
  }
  titleLabel_ = label(22, true, false, this);
  count_ = label(14, false, true, this);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(titleLabel_);
  texts->addWidget(count_);
  column->addLayout(texts);

  auto* buttons = new QWidget(this);
  auto* buttonRow = new WrappingLayout(10, buttons);
  reset_ = new TintedButton(TintedButton::Look::bordered, true, buttons);
  reset_->setSymbol("arrow.counterclockwise");
  // Replaces the selection with an empty set, so chosen blocks that the current filters hide are
  // cleared too.
  QObject::connect(reset_, &QAbstractButton::clicked, this, [this] { selection_.replace({}); });
  toggle_ = new TintedButton(TintedButton::Look::prominent, true, buttons);
  QObject::connect(toggle_, &QAbstractButton::clicked, this, [this] {
    // The open state lives in the caller's binding, not in the panel. Without a getter the panel
    // counts as collapsed, so a click then asks for true.
    const bool open = expanded_.get && expanded_.get();
    if (expanded_.set) expanded_.set(!open);
    // The panel does not observe the binding, so it has to read the new state back here to show or
    // hide its expanded part. Code that changes the binding elsewhere must call refresh() as well.
    refresh();
  });
  buttonRow->addWidget(reset_);
  buttonRow->addWidget(toggle_);
  column->addWidget(buttons);

  // Search, filters, divider and grid: shown only while expanded; the search text and filters
  // stay while collapsed.
  expandedPart_ = new QWidget(this);
  auto* expandedColumn = new QVBoxLayout(expandedPart_);
  expandedColumn->setContentsMargins(0, 0, 0, 0);
  expandedColumn->setSpacing(14);
  search_ = new BlockSearchField(expandedPart_);
  expandedColumn->addWidget(search_);
  auto* toggles = new QWidget(expandedPart_);
  auto* toggleRow = new WrappingLayout(10, toggles);
  expandedColumn->addWidget(toggles);
  expandedColumn->addWidget(divider(expandedPart_));
  grid_ = new BlockOptionGrid(BlockOptionGrid::CardStyle::plain, BlockOptionGrid::panelMeasures,
                              context_.catalog, context_.thumbnails, expandedPart_);
  // The page scrolls the panel; the grid scrolls the catalog inside its own height.
  grid_->setFixedHeight(560);
  // The model asks the live selection through this callback, so there is no second copy of the
  // chosen ids to keep in step.
  grid_->optionModel().setIsSelected(
      [this](const std::string& id) { return selection_.ids().contains(id); });
  // Writes the whole new set; the count, the reset button and the cards are updated by the
  // observer, not here.
  grid_->onActivated([this](const BlockOption& option) {
    selection_.replace(toggled(selection_.ids(), option.id));
  });
  // The empty action makes this a plain message and not a button.
  placeholder_ = new ContentPlaceholder("magnifyingglass", 260, {}, expandedPart_);
  expandedColumn->addWidget(grid_);
  expandedColumn->addWidget(placeholder_);
  column->addWidget(expandedPart_);
  // A panel given more room than it needs keeps its parts together at the top.
  column->addStretch(1);
  // Needs grid_ and placeholder_, so it comes after both. As the last declared member it is also
  // destroyed first, while those child widgets still exist; they go later, with the QWidget base.
  list_ = std::make_unique<PickerOptionList>(context_, grid_, placeholder_);
  list_->follow(search_);
  toggles_ = list_->addFilterToggles(toggleRow, toggles);

  // Registered after the widgets that selectionChanged() uses, since a change may call it from
  // here on.
  observation_ = selection_.changes().observe([this] { selectionChanged(); });
  refresh();
}

// The selection belongs to the caller and can outlive the panel. Its callback captures this, so
// leaving it registered would call into a destroyed object.
InlineBlockPickerMultiPanel::~InlineBlockPickerMultiPanel() {
  selection_.changes().remove(observation_);
}

// The light update for a changed selection: it leaves the option list and the translated labels
// alone. The count is the size of the whole selection, including chosen blocks that are filtered
// out, and reset is enabled exactly when there is something to clear.
void InlineBlockPickerMultiPanel::selectionChanged() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  count_->setText(QString::fromStdString(selectedCountText(selection_.ids().size(), language)));
  reset_->setEnabled(!selection_.ids().empty());
  grid_->optionModel().selectionChanged();
}

void InlineBlockPickerMultiPanel::refresh() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  titleLabel_->setText(title_);
  reset_->setText(localized("convert.resetBlockSelection", language));
  // Looked up again on each refresh because the danger colour depends on whether the palette is
  // dark.
  reset_->setTint(uiColors(isDarkPalette(palette())).danger);
  const bool open = expanded_.get && expanded_.get();
  toggle_->setText(
      localized(open ? "picker.hideBlockSelection" : "picker.showBlockSelection", language));
  toggle_->setSymbol(open ? "chevron.up" : "square.grid.3x3");
  // A new text or symbol can change a button's size hint; this makes the wrapping row measure and
  // place the buttons again.
  for (TintedButton* button : {reset_, toggle_}) button->updateGeometry();
  search_->setPlaceholder(localized("picker.search", language));
  expandedPart_->setVisible(open);
  if (presets_ != nullptr) presets_->refresh();
  list_->refresh();
  // Comes along with a full refresh because the count text depends on the language too.
  selectionChanged();
}

// ---- The sheet.

// The curated sets, each a card with its place and add buttons, in a row that scrolls sideways.
void BlockPickerMultiSheet::buildCuratedSets(QVBoxLayout* header, std::string_view language) {
  // The buttons of the cards find their set by its index in sets_, so the vector must keep its
  // size and order once the cards are built. Without sets the function returns early and setRow_
  // stays null.
  sets_ = context_.catalog.curatedSets(language);
  if (sets_.empty()) return;
  QScrollArea* scroll = horizontalScrollRow(this, setRow_);
  auto* setsLayout = new QHBoxLayout(setRow_);
  setsLayout->setContentsMargins(0, 0, 0, 0);
  setsLayout->setSpacing(10);
  for (std::size_t i = 0; i < sets_.size(); ++i) addSetCard(setsLayout, i);
  // Takes up the spare width, so a few cards stay together at the left instead of being stretched.
  setsLayout->addStretch(1);
  // Must follow the loop, because the row's height hint comes from the cards in it.
  scroll->setFixedHeight(setRow_->sizeHint().height());
  header->addWidget(scroll);
}

void BlockPickerMultiSheet::addSetCard(QHBoxLayout* setsLayout, std::size_t i) {
  auto* card = new TranslucentPanel(setRow_);
  auto* cardRow = new QHBoxLayout(card);
  cardRow->setContentsMargins(14, 10, 14, 10);
  cardRow->setSpacing(10);
  auto* cardTexts = new QVBoxLayout;
  cardTexts->setSpacing(2);
  QLabel* setTitle = label(14, false, false, card);
  // label() offers just normal or bold, so the weight in between is set on its font afterwards.
  QFont semibold = setTitle->font();
  semibold.setWeight(QFont::DemiBold);
  setTitle->setFont(semibold);
  QLabel* setCount = label(12, false, true, card);
  cardTexts->addWidget(setTitle);
  cardTexts->addWidget(setCount);
  cardRow->addLayout(cardTexts);
  auto* place = new TintedButton(TintedButton::Look::prominent, false, card);
  auto* add = new TintedButton(TintedButton::Look::bordered, false, card);
  // Place discards the current selection, while add passes it along to be kept. With {a, b} chosen
  // and a set of {b, c}, place leaves {b, c} and add gives {a, b, c}. The index is captured by
  // value because i ends with this call.
  QObject::connect(place, &QAbstractButton::clicked, this,
                   [this, i] { selection_.replace(idSet(sets_[i].blockIDs)); });
  QObject::connect(add, &QAbstractButton::clicked, this, [this, i] {
    selection_.replace(withBlocksAdded(selection_.ids(), sets_[i].blockIDs));
  });
  cardRow->addWidget(place);
  cardRow->addWidget(add);
  setsLayout->addWidget(card);
  // These four vectors grow together, one entry per card, so index i means the same set in them
  // and in sets_; refresh() and the button accessors rely on that.
  setTitles_.push_back(setTitle);
  setCounts_.push_back(setCount);
  placeButtons_.push_back(place);
  addButtons_.push_back(add);
}

BlockPickerMultiSheet::BlockPickerMultiSheet(const QString& title, const QString&,
                                             bool showsConversionPresets,
                                             BlockPickerContext context, BlockSelection& selection,
                                             std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      title_(title),
      context_(context),
      selection_(selection),
      dismiss_(std::move(dismiss)) {
  const std::string_view language = context_.language.effectiveLanguageCode();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QVBoxLayout;
  header->setContentsMargins(28, 24, 28, 18);
  header->setSpacing(14);
  if (showsConversionPresets) {
    // Unlike the panel, which is given its preset lists by the caller, the sheet takes both
    // palettes from the catalog.
    presets_ = new PalettePresetButtons(context_.catalog.standardConversionPalette(),
                                        context_.catalog.completeConversionPalette(), selection_,
                                        context_.language, this);
    header->addWidget(presets_);
  }
  buildTitleRow(header);
  // The container is placed now to fix its position in the header, but its toggles are added
  // further down, once the grid and then the option list exist.
  QWidget* toggles = buildSearchBar(header);
  auto* toggleRow = new WrappingLayout(12, toggles);
  buildCuratedSets(header, language);
  column->addLayout(header);
  column->addWidget(divider(this));
  // The stretch of 1 gives the grid area the height that the header and divider leave over.
  column->addLayout(buildGrid(), 1);
  list_ = std::make_unique<PickerOptionList>(context_, grid_, placeholder_);
  list_->follow(search_);
  toggles_ = list_->addFilterToggles(toggleRow, toggles);

  // Ids are read from the selection at the time of the change. The callback captures this, so the
  // destructor has to remove it.
  observation_ = selection_.changes().observe([this] {
    const std::string_view code = context_.language.effectiveLanguageCode();
    count_->setText(QString::fromStdString(selectedCountText(selection_.ids().size(), code)));
    grid_->optionModel().selectionChanged();
  });
  refresh();
}

// The title with the count of chosen blocks beneath it, and Done at the trailing edge.
void BlockPickerMultiSheet::buildTitleRow(QVBoxLayout* header) {
  auto* titleRow = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  titleLabel_ = label(34, true, false, this);
  count_ = label(14, false, true, this);
  texts->addWidget(titleLabel_);
  texts->addWidget(count_);
  titleRow->addLayout(texts);
  titleRow->addStretch(1);
  done_ = new TintedButton(TintedButton::Look::prominent, true, this);
  // Done has nothing to save, as each click has already been written to the selection. The dismiss
  // callback may be empty.
  QObject::connect(done_, &QAbstractButton::clicked, this, [this] {
    if (dismiss_) dismiss_();
  });
  titleRow->addWidget(done_, 0, Qt::AlignTop);
  header->addLayout(titleRow);
}

// The search field and, beside it, the filter toggles' container (filled by the option list),
// which it returns.
QWidget* BlockPickerMultiSheet::buildSearchBar(QVBoxLayout* header) {
  auto* bar = new TranslucentPanel(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 10, 12, 10);
  barRow->setSpacing(12);
  search_ = new BlockSearchField(bar);
  search_->setMaximumWidth(430);
  search_->setMinimumWidth(260);
  // Field and toggles share the width equally until the field reaches its maximum. At the hinted
  // sheet width of 1320, margins and spacing leave 1228; half would be 614, so the field stops at
  // 430 and the toggles get 798.
  barRow->addWidget(search_, 1);
  auto* toggles = new QWidget(bar);
  barRow->addWidget(toggles, 1, Qt::AlignVCenter);
  header->addWidget(bar);
  return toggles;
}

// The grid of the catalog's blocks (a click toggles a block) above the no-results placeholder.
QVBoxLayout* BlockPickerMultiSheet::buildGrid() {
  auto* content = new QVBoxLayout;
  // The left margin matches the header's, while the zero right and bottom margins let the grid run
  // to the sheet's edges.
  content->setContentsMargins(28, 18, 0, 0);
  grid_ =
      new BlockOptionGrid(BlockOptionGrid::CardStyle::marked, BlockOptionGrid::multiSheetMeasures,
                          context_.catalog, context_.thumbnails, this);
  grid_->optionModel().setIsSelected(
      [this](const std::string& id) { return selection_.ids().contains(id); });
  grid_->onActivated([this](const BlockOption& option) {
    selection_.replace(toggled(selection_.ids(), option.id));
  });
  placeholder_ = new ContentPlaceholder("magnifyingglass", 360, {}, this);
  content->addWidget(grid_, 1);
  content->addWidget(placeholder_);
  // With a factor of 0 this spacer gets no extra height while the grid, with its factor of 1, is
  // visible.
  content->addStretch(0);
  return content;
}

// Ends the callback before the sheet goes, since the caller's selection may live on.
BlockPickerMultiSheet::~BlockPickerMultiSheet() { selection_.changes().remove(observation_); }

void BlockPickerMultiSheet::refresh() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  titleLabel_->setText(title_);
  // Set here as well as in the observer, because a change of language alters the wording without
  // any change of the selection.
  count_->setText(QString::fromStdString(selectedCountText(selection_.ids().size(), language)));
  done_->setText(localized("done", language));
  done_->updateGeometry();
  search_->setPlaceholder(localized("picker.search", language));
  // Does nothing when there are no curated sets, as the card vectors are then empty too.
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    setTitles_[i]->setText(QString::fromStdString(sets_[i].title));
    setCounts_[i]->setText(QString::fromStdString(localizedString(
        "filters.blocksCount",
        {context_.language.formattedNumber(static_cast<std::int64_t>(sets_[i].blockIDs.size()))},
        language)));
    placeButtons_[i]->setText(localized("picker.replace", language));
    addButtons_[i]->setText(localized("picker.add", language));
    // The buttons' widths follow their translated texts, so the card layouts have to measure them
    // again.
    placeButtons_[i]->updateGeometry();
    addButtons_[i]->updateGeometry();
  }
  if (presets_ != nullptr) presets_->refresh();
  list_->refresh();
}

void BlockPickerMultiSheet::paintEvent(QPaintEvent*) {
  // A diagonal gradient that follows the scheme.
  const bool dark = isDarkPalette(palette());
  // Runs from the top left to the bottom right corner of the current size, so it stretches with
  // the sheet. The palette is read on every paint, so no colour is cached.
  QLinearGradient gradient(0, 0, width(), height());
  gradient.setColorAt(0, dark ? QColor(34, 36, 40) : QColor(248, 248, 250));
  gradient.setColorAt(1, dark ? QColor(22, 24, 27) : QColor(236, 240, 238));
  QPainter(this).fillRect(rect(), gradient);
}

}  // namespace Tessaria::UI
