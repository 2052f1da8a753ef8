/*
 * Lets the user choose one block: a click in the grid writes the id through the caller's binding
 * and then dismisses the sheet. The search field and filter chips feed a PickerOptionList, which
 * fills the grid and calls back into updateTexts() so the frame can show the current option count.
 * That callback is handed over before the frame exists, so construction order and the null check
 * in updateTexts() belong together. refresh() sets the translated texts and comes last in the
 * constructor.
 */
#include "catalog/views/block_picker_single_sheet.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "localization/language_store.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/block_picker_parts.hpp"

namespace Tessaria::UI {

BlockPickerSingleSheet::BlockPickerSingleSheet(const QString& title, const QString& subtitle,
                                               BlockPickerContext context,
                                               BlockIDBinding selectedID,
                                               bool showSpecialBlocksToggle,
                                               std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      context_(context),
      selectedID_(std::move(selectedID)),
      dismiss_(std::move(dismiss)),
      title_(title),
      subtitle_(subtitle),
      showSpecialBlocksToggle_(showSpecialBlocksToggle) {
  auto* content = new QWidget(this);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  grid_ = new BlockOptionGrid(BlockOptionGrid::CardStyle::plain,
                              BlockOptionGrid::singleSheetMeasures, context_.catalog,
                              context_.thumbnails, content);
  // Without a getter no card is marked as selected.
  grid_->optionModel().setIsSelected(
      [this](const std::string& id) { return selectedID_.get && selectedID_.get() == id; });
  grid_->onActivated([this](const BlockOption& option) {
    // The choice is written before dismissing, because the callback may end the sheet's life;
    // nothing here uses the sheet after it.
    if (selectedID_.set) selectedID_.set(option.id);
    if (dismiss_) dismiss_();
  });
  placeholder_ = new ContentPlaceholder("magnifyingglass", 360, {}, content);
  stack->addWidget(grid_, 1);
  stack->addWidget(placeholder_);
  list_ = std::make_unique<PickerOptionList>(context_, grid_, placeholder_,
                                             [this] { updateTexts(); });

  // One row when it fits; else the chips below the field, themselves wrapping when their row
  // does not fit.
  auto* controls = new QWidget(this);
  auto* row = new WrappingLayout(14, controls);
  search_ = new BlockSearchField(controls);
  search_->setObjectName("blockPicker.mac.search");
  search_->setFixedWidth(320);
  // The sheet's field corrects nothing.
  search_->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  list_->follow(search_);
  row->addWidget(search_);
  auto* chipRow = new QWidget(controls);
  auto* chips = new WrappingLayout(8, chipRow);
  // The pointer to member names the filter a chip controls, so one helper serves them all. Chips
  // are appended in call order, which refresh() depends on.
  const auto addChip = [&](bool BlockPickerFilters::*flag) {
    auto* chip = new FilterChip(chipRow);
    // Set before the signal is connected, so showing the initial state does not count as a change
    // of filter.
    chip->setChecked(list_->filters().*flag);
    // Captures flag by value, since the connection outlives both the helper and the constructor.
    QObject::connect(chip, &QAbstractButton::toggled, this,
                     [this, flag](bool on) { list_->setFilter(flag, on); });
    chips->addWidget(chip);
    chips_.push_back(chip);
  };
  // Without its chip the special-block filter stays on.
  if (showSpecialBlocksToggle_) addChip(&BlockPickerFilters::hideSpecialBlocks);
  addChip(&BlockPickerFilters::hideTransparent);
  addChip(&BlockPickerFilters::hideTinted);
  row->addWidget(chipRow);

  // Closing through the frame dismisses without writing to the binding, so the earlier choice
  // stands.
  frame_ = new BlockPickerFrame(controls, content, [this] {
    if (dismiss_) dismiss_();
  }, this, BlockPickerFrame::ContentScrolling::own);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
  // Has to follow the creation of frame_, or updateTexts() would return without setting its title
  // and count.
  refresh();
}

const std::vector<BlockOption>& BlockPickerSingleSheet::options() const {
  return list_->options();
}

void BlockPickerSingleSheet::refresh() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  search_->setPlaceholder(localized("picker.search", language));
  // Walks the chips in the order they were added. With the special-block chip the indices are 0, 1
  // and 2; without it, transparent is 0 and tinted is 1. A new chip needs its place both here and
  // in the constructor.
  std::size_t chip = 0;
  if (showSpecialBlocksToggle_) chips_[chip++]->setText(localized("picker.hideSpecial", language));
  chips_[chip++]->setText(localized("picker.hideTransparent", language));
  chips_[chip]->setText(localized("picker.hideTinted", language));
  for (FilterChip* each : chips_) each->updateGeometry();
  list_->refresh();
}

void BlockPickerSingleSheet::updateTexts() {
  // The option list can call this before the frame is built. Returning first also avoids
  // options(), which goes through list_ and is not usable while that is still being constructed.
  if (frame_ == nullptr) return;
  const std::string_view language = context_.language.effectiveLanguageCode();
  // The title and subtitle are passed again with each new count because the frame takes its texts
  // together.
  frame_->setTexts(title_, subtitle_,
                   QString::fromStdString(optionCountText(options().size(), language)),
                   localized("close", language));
}

}  // namespace Tessaria::UI
