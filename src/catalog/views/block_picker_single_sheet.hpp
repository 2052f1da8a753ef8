// The sheet in which one block is chosen (the base, roof, overlay and layer blocks of the setup
// screens): a search field and filter chips above a grid of every block the option list offers;
// a click on a card writes its id to the caller's binding and closes the sheet, the close button
// (or Escape) closes it and leaves the binding alone. Search and filters start afresh with each
// sheet and are never stored.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/block_catalog_entry.hpp"
#include "catalog/block_picker_rules.hpp"
#include "catalog/views/picker_option_list.hpp"

namespace Tessaria::UI {

class BlockPickerFrame;
class FilterChip;

class BlockPickerSingleSheet : public QWidget {
 public:
  // `dismiss` ends the presentation (after a choice, or from the close button).
  BlockPickerSingleSheet(const QString& title, const QString& subtitle, BlockPickerContext context,
                         BlockIDBinding selectedID, bool showSpecialBlocksToggle,
                         std::function<void()> dismiss, QWidget* parent = nullptr);

  // The options shown now.
  const std::vector<BlockOption>& options() const;
  const BlockPickerFilters& filters() const { return list_->filters(); }
  BlockSearchField* searchField() const { return search_; }
  // The chips in their order (the special-block chip only when it is offered).
  const std::vector<FilterChip*>& filterChips() const { return chips_; }
  BlockOptionGrid* grid() const { return grid_; }
  ContentPlaceholder* placeholder() const { return placeholder_; }
  BlockPickerFrame* frame() const { return frame_; }
  // Recomputes texts and options (after a change of language).
  void refresh();

  QSize sizeHint() const override { return {1180, 820}; }

 private:
  void updateTexts();

  BlockPickerContext context_;
  BlockIDBinding selectedID_;
  std::function<void()> dismiss_;
  QString title_;
  QString subtitle_;
  bool showSpecialBlocksToggle_;
  BlockPickerFrame* frame_ = nullptr;
  BlockSearchField* search_;
  std::vector<FilterChip*> chips_;
  BlockOptionGrid* grid_;
  ContentPlaceholder* placeholder_;
  std::unique_ptr<PickerOptionList> list_;
};

}  // namespace Tessaria::UI
