// The two pickers that choose several blocks at once, both editing a set that belongs to the
// caller and writing every change at once (there is no cancel): the inline panel of the setup
// pages (presets, title, count, reset and show-or-hide, and while expanded search, filters and a
// grid of cards) and the large sheet (presets on request, title, count and Done, a filter bar,
// the catalog's curated sets to place or add, and a grid of marked cards). A card toggles its
// block; nothing limits how many are chosen, and chosen blocks that the list does not show stay
// chosen and counted.
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "catalog/views/picker_option_list.hpp"
#include "platform/ui/card.hpp"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Tessaria::UI {

class BlockOptionGrid;
class BlockSearchField;
class ContentPlaceholder;
class PalettePresetButtons;
class TintedButton;

// The panel is a card of the widget kit.
class InlineBlockPickerMultiPanel : public Card {
 public:
  // No preset buttons when `defaultBlockIDs` is empty. `expanded` belongs to the caller.
  InlineBlockPickerMultiPanel(const QString& title, std::vector<std::string> defaultBlockIDs,
                              std::vector<std::string> allColorBlockIDs, BlockPickerContext context,
                              BlockSelection& selection, ValueBinding<bool> expanded,
                              QWidget* parent = nullptr);
  ~InlineBlockPickerMultiPanel() override;

  const std::vector<BlockOption>& options() const { return list_->options(); }
  const BlockPickerFilters& filters() const { return list_->filters(); }
  PalettePresetButtons* presets() const { return presets_; }
  QLabel* countLabel() const { return count_; }
  TintedButton* resetButton() const { return reset_; }
  TintedButton* toggleButton() const { return toggle_; }
  BlockSearchField* searchField() const { return search_; }
  const std::vector<QCheckBox*>& filterToggles() const { return toggles_; }
  BlockOptionGrid* grid() const { return grid_; }
  ContentPlaceholder* placeholder() const { return placeholder_; }
  // Re-reads the selection, the expansion and the language.
  void refresh();

 private:
  void selectionChanged();

  QString title_;
  BlockPickerContext context_;
  BlockSelection& selection_;
  ValueBinding<bool> expanded_;
  std::size_t observation_;
  PalettePresetButtons* presets_ = nullptr;
  QLabel* titleLabel_;
  QLabel* count_;
  TintedButton* reset_;
  TintedButton* toggle_;
  QWidget* expandedPart_;
  BlockSearchField* search_;
  std::vector<QCheckBox*> toggles_;
  BlockOptionGrid* grid_;
  ContentPlaceholder* placeholder_;
  std::unique_ptr<PickerOptionList> list_;
};

class BlockPickerMultiSheet : public QWidget {
 public:
  // `subtitle` is taken but not shown. `dismiss` ends the presentation (Done).
  BlockPickerMultiSheet(const QString& title, const QString& subtitle, bool showsConversionPresets,
                        BlockPickerContext context, BlockSelection& selection,
                        std::function<void()> dismiss, QWidget* parent = nullptr);
  ~BlockPickerMultiSheet() override;

  const std::vector<BlockOption>& options() const { return list_->options(); }
  const BlockPickerFilters& filters() const { return list_->filters(); }
  PalettePresetButtons* presets() const { return presets_; }
  QLabel* countLabel() const { return count_; }
  TintedButton* doneButton() const { return done_; }
  BlockSearchField* searchField() const { return search_; }
  const std::vector<QCheckBox*>& filterToggles() const { return toggles_; }
  // The curated sets shown, with their place and add buttons (none without sets).
  const std::vector<BlockCatalog::CuratedBlockSet>& curatedSets() const { return sets_; }
  QWidget* curatedSetRow() const { return setRow_; }
  TintedButton* placeButton(std::size_t set) const { return placeButtons_.at(set); }
  TintedButton* addButton(std::size_t set) const { return addButtons_.at(set); }
  BlockOptionGrid* grid() const { return grid_; }
  ContentPlaceholder* placeholder() const { return placeholder_; }
  void refresh();

  QSize sizeHint() const override { return {1320, 880}; }
  QSize minimumSizeHint() const override { return {1180, 780}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildTitleRow(QVBoxLayout* header);
  QWidget* buildSearchBar(QVBoxLayout* header);
  void buildCuratedSets(QVBoxLayout* header, std::string_view language);
  QVBoxLayout* buildGrid();
  void addSetCard(QHBoxLayout* setsLayout, std::size_t i);
  QString title_;
  BlockPickerContext context_;
  BlockSelection& selection_;
  std::function<void()> dismiss_;
  std::size_t observation_;
  PalettePresetButtons* presets_ = nullptr;
  QLabel* titleLabel_;
  QLabel* count_;
  TintedButton* done_;
  BlockSearchField* search_;
  std::vector<QCheckBox*> toggles_;
  std::vector<BlockCatalog::CuratedBlockSet> sets_;
  QWidget* setRow_ = nullptr;
  std::vector<QLabel*> setTitles_;
  std::vector<QLabel*> setCounts_;
  std::vector<TintedButton*> placeButtons_;
  std::vector<TintedButton*> addButtons_;
  BlockOptionGrid* grid_;
  ContentPlaceholder* placeholder_;
  std::unique_ptr<PickerOptionList> list_;
};

}  // namespace Tessaria::UI
