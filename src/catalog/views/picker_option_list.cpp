/*
 * Turns search text, filter flags and language into the options of a grid. Each change ends in
 * update(), which computes the whole list anew from the catalog, shows either grid or placeholder,
 * and then tells the host. The constructor computes nothing, so the list is first filled by a
 * setter or refresh().
 */
#include "catalog/views/picker_option_list.hpp"

#include <QCheckBox>
#include <QLineEdit>

#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"

namespace Tessaria::UI {

PickerOptionList::PickerOptionList(BlockPickerContext context, BlockOptionGrid* grid,
                                   ContentPlaceholder* placeholder,
                                   std::function<void()> changed)
    : context_(context), grid_(grid), placeholder_(placeholder), changed_(std::move(changed)) {}

void PickerOptionList::follow(BlockSearchField* field) {
  // This class is no QObject, so the grid serves as the connection's context: the connection ends
  // with the grid, and this object has to live as long as signals can arrive.
  QObject::connect(field->lineEdit(), &QLineEdit::textChanged, grid_,
                   [this](const QString& text) { setSearchText(text.toStdString()); });
}

void PickerOptionList::setSearchText(std::string text) {
  searchText_ = std::move(text);
  update();
}

void PickerOptionList::setFilter(bool BlockPickerFilters::*flag, bool on) {
  filters_.*flag = on;
  update();
}

std::vector<QCheckBox*> PickerOptionList::addFilterToggles(WrappingLayout* layout,
                                                           QWidget* parent) {
  // The order must match toggleKeys in refresh(), which pairs labels with toggles by index.
  for (bool BlockPickerFilters::*flag :
       {&BlockPickerFilters::hideSpecialBlocks, &BlockPickerFilters::hideTransparent,
        &BlockPickerFilters::hideTinted}) {
    auto* toggle = new QCheckBox(parent);
    // Set before connecting, so the initial state does not trigger setFilter() and a
    // recomputation. The box has no text until refresh() runs.
    toggle->setChecked(filters_.*flag);
    QObject::connect(toggle, &QCheckBox::toggled, grid_,
                     [this, flag](bool on) { setFilter(flag, on); });
    layout->addWidget(toggle);
    toggles_.push_back(toggle);
  }
  return toggles_;
}

const std::vector<BlockOption>& PickerOptionList::options() const {
  return grid_->optionModel().options();
}

void PickerOptionList::refresh() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  static constexpr std::string_view toggleKeys[] = {"picker.hideSpecial", "picker.hideTransparent",
                                                    "picker.hideTinted"};
  for (std::size_t i = 0; i < toggles_.size() && i < std::size(toggleKeys); ++i) {
    toggles_[i]->setText(localized(toggleKeys[i], language));
  }
  grid_->optionModel().setLanguage(std::string(language));
  update();
}

void PickerOptionList::update() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  grid_->optionModel().setOptions(
      filteredOptions(context_.catalog, language, searchText_, filters_));
  // Reads back the list just handed to the grid's model.
  const bool empty = options().empty();
  grid_->setVisible(!empty);
  placeholder_->setVisible(empty);
  if (empty) {
    placeholder_->setTexts(
        QString::fromStdString(localizedString("picker.noResults", {searchText_}, language)),
        localized("picker.noResultsHint", language));
  }
  // Runs last, so a host that calls options() sees the new list; calling an empty std::function
  // would throw, hence the test.
  if (changed_) changed_();
}

}  // namespace Tessaria::UI
