#include "catalog/views/block_picker_single_sheet.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "platform/ui/block_picker_parts.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria::ui {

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
  // One row when it fits; else the chips below the field, themselves wrapping when their row
  // does not fit.
  auto* controls = new QWidget(this);
  auto* row = new WrappingLayout(14, controls);
  auto* chipRow = new QWidget(controls);
  auto* chips = new WrappingLayout(8, chipRow);
  search_ = new BlockSearchField(controls);
  search_->setObjectName("blockPicker.mac.search");
  search_->setFixedWidth(320);
  // The sheet's field corrects nothing.
  search_->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  row->addWidget(search_);
  const auto addChip = [&](bool BlockPickerFilters::*flag) {
    auto* chip = new FilterChip(chipRow);
    chip->setChecked(filters_.*flag);
    QObject::connect(chip, &QAbstractButton::toggled, this, [this, flag](bool on) {
      filters_.*flag = on;
      updateOptions();
    });
    chips->addWidget(chip);
    chips_.push_back(chip);
  };
  // Without its chip the special-block filter stays on.
  if (showSpecialBlocksToggle_) addChip(&BlockPickerFilters::hideSpecialBlocks);
  addChip(&BlockPickerFilters::hideTransparent);
  addChip(&BlockPickerFilters::hideTinted);
  row->addWidget(chipRow);

  auto* content = new QWidget(this);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  grid_ = new BlockOptionGrid(BlockOptionGrid::CardStyle::plain,
                              BlockOptionGrid::singleSheetMeasures, context_.catalog,
                              context_.thumbnails, content);
  grid_->setObjectName("blockPicker.mac.grid");
  grid_->optionModel().setIsSelected(
      [this](const std::string& id) { return selectedID_.get && selectedID_.get() == id; });
  grid_->onActivated([this](const BlockOption& option) {
    if (selectedID_.set) selectedID_.set(option.id);
    if (dismiss_) dismiss_();
  });
  placeholder_ = new NoResultsPlaceholder(360, content);
  stack->addWidget(grid_, 1);
  stack->addWidget(placeholder_);
  stack->addStretch(0);

  frame_ = new BlockPickerFrame(controls, content, [this] {
    if (dismiss_) dismiss_();
  }, this, BlockPickerFrame::ContentScrolling::own);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);

  QObject::connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    searchText_ = text.toStdString();
    updateOptions();
  });
  refresh();
}

const std::vector<BlockOption>& BlockPickerSingleSheet::options() const {
  return grid_->optionModel().options();
}

void BlockPickerSingleSheet::refresh() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  search_->setPlaceholder(localized("picker.search", language));
  std::size_t chip = 0;
  if (showSpecialBlocksToggle_) chips_[chip++]->setText(localized("picker.hideSpecial", language));
  chips_[chip++]->setText(localized("picker.hideTransparent", language));
  chips_[chip]->setText(localized("picker.hideTinted", language));
  for (FilterChip* each : chips_) each->updateGeometry();
  grid_->optionModel().setLanguage(std::string(language));
  updateOptions();
}

void BlockPickerSingleSheet::updateOptions() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  grid_->optionModel().setOptions(
      filteredOptions(context_.catalog, language, searchText_, filters_));
  for (FilterChip* chip : chips_) chip->setAccessibleDescription(chip->isChecked() ? "selected" : "");
  const std::size_t count = options().size();
  frame_->setTexts(title_, subtitle_, QString::fromStdString(optionCountText(count, language)),
                   localized("close", language));
  const bool empty = count == 0;
  grid_->setVisible(!empty);
  placeholder_->setVisible(empty);
  if (empty) {
    placeholder_->setTexts(
        QString::fromStdString(localizedString("picker.noResults", {searchText_}, language)),
        localized("picker.noResultsHint", language));
  }
}

}  // namespace tessaria::ui
