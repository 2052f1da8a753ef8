// The view state every block picker keeps: its search text and three filters (fresh with each
// picker, never stored), and what follows from them: the options of its grid, or the placeholder
// of a search without results in the grid's place.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "catalog/block_catalog_entry.hpp"
#include "catalog/block_picker_rules.hpp"

class QCheckBox;

namespace Tessaria {
class AppLanguageStore;
class BlockCatalog;
}  // namespace Tessaria

namespace Tessaria::UI {

class BlockOptionGrid;
class BlockSearchField;
class BlockThumbnailCache;
class ContentPlaceholder;
class WrappingLayout;

// What the pickers draw from: the catalog whose blocks they offer, the pictures, the language.
struct BlockPickerContext {
  const BlockCatalog& catalog;
  BlockThumbnailCache& thumbnails;
  const AppLanguageStore& language;
};

// A value that belongs to the caller: read and written through it.
template <class Value>
struct ValueBinding {
  std::function<Value()> get;
  std::function<void(Value)> set;
};
using BlockIDBinding = ValueBinding<std::string>;

class PickerOptionList {
 public:
  // `changed` runs after every new list (count lines, placeholders of the host).
  PickerOptionList(BlockPickerContext context, BlockOptionGrid* grid,
                   ContentPlaceholder* placeholder, std::function<void()> changed = {});

  // Follows the field's text from now on.
  void follow(BlockSearchField* field);
  void setSearchText(std::string text);
  void setFilter(bool BlockPickerFilters::*flag, bool on);
  // The filter toggles of the multi pickers (check boxes): "hide special blocks", "hide
  // transparent", "hide tinted", in that order, added to `layout`.
  std::vector<QCheckBox*> addFilterToggles(WrappingLayout* layout, QWidget* parent);
  // Re-words the toggles and the grid in the current language and recomputes the list.
  void refresh();

  const std::string& searchText() const { return searchText_; }
  const BlockPickerFilters& filters() const { return filters_; }
  const std::vector<BlockOption>& options() const;

 private:
  void update();

  BlockPickerContext context_;
  BlockOptionGrid* grid_;
  ContentPlaceholder* placeholder_;
  std::function<void()> changed_;
  std::string searchText_;
  BlockPickerFilters filters_;
  std::vector<QCheckBox*> toggles_;
};

}  // namespace Tessaria::UI
