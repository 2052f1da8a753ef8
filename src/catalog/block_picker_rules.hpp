// The rules beneath the block pickers, without any widget: the option list (the catalog's blocks
// in colour order and the user's language, thinned by three filters and narrowed by a search
// text), the chips' order, the second line of a card, the two palette presets, the edits of a
// chosen set of blocks, and the set itself as a value a screen owns and its views observe.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_catalog_entry.hpp"
#include "core/change_notifier.hpp"

namespace Tessaria {

class BlockCatalog;

// The three filters of a picker; each picker starts with all of them on and never stores them.
struct BlockPickerFilters {
  bool hideSpecialBlocks = true;
  bool hideTransparent = true;
  bool hideTinted = true;
  bool operator==(const BlockPickerFilters&) const = default;
};

// A search text made ready for matching: trimmed at both ends, lower-cased by Unicode's rules,
// and the same with every blank turned into "_" for the ids.
struct BlockSearchQuery {
  std::string name;
  std::string id;
  explicit BlockSearchQuery(std::string_view searchText);
  bool empty() const noexcept { return name.empty(); }
};

// The options a picker offers in the language `languageCode`: the German names of the shared
// template's colour order for "de", else `catalog`'s own colour-sorted options; the entries are
// always `catalog`'s. An option without an entry is never filtered. A search keeps the options
// whose lower-cased name contains the query or whose id (as stored) contains the underscored
// query: first those the filters let through, in order, then the hidden ones.
std::vector<BlockOption> filteredOptions(const BlockCatalog& catalog,
                                         std::string_view languageCode,
                                         std::string_view searchText,
                                         const BlockPickerFilters& filters);
// The same over an explicit source list.
std::vector<BlockOption> filteredOptions(std::span<const BlockOption> source,
                                         const BlockCatalog& catalog,
                                         std::string_view searchText,
                                         const BlockPickerFilters& filters);

// Whether a filter hides the option: never when the id (canonicalised) has no entry.
bool hiddenByFilters(const BlockCatalog& catalog, std::string_view optionID,
                     const BlockPickerFilters& filters);

// The second line of a card: "transparent", "tinted" or both joined by " • " in the language, or
// the id without any "minecraft:" when the block has neither trait.
std::string blockTraitSubtitle(std::string_view blockID, const BlockCatalog& catalog,
                               std::string_view languageCode);

// The chosen ids as chips: each with its display name in the language (German from the catalog's
// names table; the id when none comes back), sorted by that name ignoring case in the user's
// locale.
std::vector<BlockOption> chipOptions(const BlockCatalog& catalog,
                                     const std::set<std::string>& selection,
                                     std::string_view languageCode);

// The count lines: "Selected: 3" for a chosen set, "1215 blocks" for an option list (the word
// lower-cased, but for German, whose nouns keep their capital: "1215 Blöcke").
std::string selectedCountText(std::size_t count, std::string_view languageCode);
std::string optionCountText(std::size_t count, std::string_view languageCode);

// One palette preset button: its ids (order and repeats do not matter to the selection).
struct PalettePreset {
  // "convert.standardPalette" or "convert.moreColors".
  std::string_view titleKey;
  std::span<const std::string> blockIDs;

  // Not empty, and the selection is exactly the set of its ids.
  bool isSelected(const std::set<std::string>& selection) const;
  // The localised title with the number of ids: "Standard palette (55)".
  std::string title(std::string_view languageCode) const;
  // The selection a press leaves: its ids when the button is not selected; the same selection
  // (nothing changes) when it is.
  std::set<std::string> pressed(const std::set<std::string>& selection) const;
};

// The edits of a multi-block picker. Nothing bounds the number of chosen blocks.
std::set<std::string> toggled(std::set<std::string> selection, const std::string& blockID);
std::set<std::string> withBlocksAdded(std::set<std::string> selection,
                                      std::span<const std::string> blockIDs);

// A set of chosen blocks that a screen owns: pickers and chips write it and follow its changes.
// Used on the UI thread only.
class BlockSelection {
 public:
  BlockSelection() = default;
  explicit BlockSelection(std::set<std::string> ids) : ids_(std::move(ids)) {}

  const std::set<std::string>& ids() const noexcept { return ids_; }
  // Replaces the set and tells every observer, once, even when the set did not change.
  void replace(std::set<std::string> ids) {
    ids_ = std::move(ids);
    changes_.notify();
  }
  ChangeNotifier& changes() noexcept { return changes_; }

 private:
  std::set<std::string> ids_;
  ChangeNotifier changes_;
};

}  // namespace Tessaria
