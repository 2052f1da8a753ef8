/*
 * Decides which blocks a picker lists and how its cards, chips, counts and presets read. A search
 * text is normalised once into a query, each option is tested against it and then against the
 * filters, and hidden options come back only as matches of a search. Edits of a chosen set take a
 * set and return a new one, so storing the result is up to the caller. The functions share no
 * state; block traits and German names come from the catalog passed in.
 */
#include "catalog/block_picker_rules.hpp"

#include <algorithm>
#include <unordered_set>

#include "catalog/block_catalog.hpp"
#include "catalog/block_names.hpp"
#include "core/ascii.hpp"
#include "core/block_id.hpp"
#include "localization/localizer.hpp"
#include "localization/text_case.hpp"

namespace Tessaria {
namespace {

// The length of the white space at the start (or the end) of a search text: ASCII blanks and line
// breaks, and the Unicode ones a paste brings along (next line, no-break space, line and paragraph
// separators); 0 for none.
std::size_t spaceLength(std::string_view text, bool atEnd) {
  // Spelled as UTF-8 bytes, two or three for each character, so the caller learns how many bytes
  // to drop.
  static constexpr std::string_view wide[] = {"\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8",
                                              "\xE2\x80\xA9"};
  if (text.empty()) return 0;
  const char c = atEnd ? text.back() : text.front();
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  for (std::string_view space : wide) {
    if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

// Drops whole characters from each end, so a two-byte no-break space is never cut in half. Both
// loops end on an empty text, whose space length is 0. The result is a view into the argument and
// must not outlive it.
std::string_view trimmedSearchText(std::string_view text) {
  while (const std::size_t n = spaceLength(text, false)) text.remove_prefix(n);
  while (const std::size_t n = spaceLength(text, true)) text.remove_suffix(n);
  return text;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
// ASCII.
bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the name, lower-cased, contains the lower-cased query. ASCII names are compared in
// place; they are most of the catalog and a search runs on every keystroke.
bool nameContains(std::string_view name, std::string_view loweredQuery) {
  // Only the name is lowered here; the query must already be lower-case, or its capitals would
  // never match.
  if (isASCII(name)) {
    return std::search(name.begin(), name.end(), loweredQuery.begin(), loweredQuery.end(),
                       [](char a, char b) { return asciiLower(a) == b; }) != name.end();
  }
  return unicodeLowercased(name).find(loweredQuery) != std::string::npos;
}

bool matches(const BlockOption& option, const BlockSearchQuery& query) {
  // The id is compared without lowering it. "brick stairs" misses the name "Staircase" but is
  // found as "brick_stairs" in "minecraft:stone_brick_stairs".
  return nameContains(option.name, query.name) || option.id.find(query.id) != std::string::npos;
}

}  // namespace

// The id starts as a copy of the finished name, which works because name is declared before id in
// the struct; members are initialised in that order. Trimming has to come first, or blanks at the
// ends would turn into underscores and spoil the id match.
BlockSearchQuery::BlockSearchQuery(std::string_view searchText)
    : name(unicodeLowercased(trimmedSearchText(searchText))), id(name) {
  std::replace(id.begin(), id.end(), ' ', '_');
}

// Judges a state form such as "minecraft:glass[waterlogged=true]" by the entry of its plain id.
// The filters are independent, and one that applies is enough to hide the option.
bool hiddenByFilters(const BlockCatalog& catalog, std::string_view optionID,
                     const BlockPickerFilters& filters) {
  // Declared outside the call because the canonical view may point into it; it must live as long
  // as that view.
  std::string storage;
  const std::string_view canonical = canonicalBlockNameView(optionID, storage);
  const BlockCatalogEntry* entry = catalog.entry(canonical);
  if (entry == nullptr) return false;
  const bool transparentOrCutout = isSet(entry->transparentOrCutout);
  const bool tinted = isSet(entry->tinted);
  // Blocks marked transparent or tinted are left to their own filters, so glass is not special.
  // The entry's mark counts here, not isTransparent: an unmarked oak door is hidden as special,
  // and by the transparent filter as well.
  if (filters.hideSpecialBlocks && !transparentOrCutout && !tinted &&
      !BlockCatalog::isPlainCubeBlock(canonical, *entry)) {
    return true;
  }
  if (filters.hideTransparent && catalog.isTransparent(canonical)) return true;
  return filters.hideTinted && tinted;
}

std::vector<BlockOption> filteredOptions(std::span<const BlockOption> source,
                                         const BlockCatalog& catalog,
                                         std::string_view searchText,
                                         const BlockPickerFilters& filters) {
  const BlockSearchQuery query(searchText);
  std::vector<BlockOption> visible;
  // Pointers into the source, which stays unchanged during the call; an option is copied only when
  // it is added to the result.
  std::vector<const BlockOption*> hiddenMatches;
  for (const BlockOption& option : source) {
    const bool match = query.empty() || matches(option, query);
    if (!match) continue;
    if (hiddenByFilters(catalog, option.id, filters)) {
      // With no search text a hidden option is dropped for good; with one it waits here until the
      // visible matches are complete.
      if (!query.empty()) hiddenMatches.push_back(&option);
    } else {
      visible.push_back(option);
    }
  }
  if (hiddenMatches.empty()) return visible;
  // A hidden match follows the visible ones unless an option of the same id already stands there.
  std::unordered_set<std::string_view> shown;
  for (const BlockOption& option : visible) shown.insert(option.id);
  for (const BlockOption* option : hiddenMatches) {
    if (shown.insert(option->id).second) visible.push_back(*option);
  }
  return visible;
}

// Uses one catalog twice, for the options in the language's order and for the entries the filters
// read.
std::vector<BlockOption> filteredOptions(const BlockCatalog& catalog,
                                         std::string_view languageCode,
                                         std::string_view searchText,
                                         const BlockPickerFilters& filters) {
  return filteredOptions(catalog.colorSortedOptions(languageCode), catalog, searchText, filters);
}

std::string blockTraitSubtitle(std::string_view blockID, const BlockCatalog& catalog,
                               std::string_view languageCode) {
  // Asks the catalog rather than the entry's mark, so a door reads as transparent even when its
  // entry does not say so.
  const bool transparent = catalog.isTransparent(blockID);
  const BlockCatalogEntry* entry = catalog.entry(blockID);
  // A block without an entry counts as not tinted.
  const bool tinted = entry != nullptr && isSet(entry->tinted);
  if (!transparent && !tinted) {
    std::string id(blockID);
    for (std::size_t at = id.find("minecraft:"); at != std::string::npos;
         at = id.find("minecraft:", at)) {
      id.erase(at, std::string_view("minecraft:").size());
    }
    return id;
  }
  std::string text;
  if (transparent) text = localizedString("picker.transparent", {}, languageCode);
  if (tinted) {
    // The bullet is needed only after the transparent word; a block that is just tinted gets its
    // word alone.
    if (!text.empty()) text += " \u2022 ";
    text += localizedString("picker.tinted", {}, languageCode);
  }
  return text;
}

std::vector<BlockOption> chipOptions(const BlockCatalog& catalog,
                                     const std::set<std::string>& selection,
                                     std::string_view languageCode) {
  std::vector<BlockOption> chips;
  chips.reserve(selection.size());
  for (const std::string& id : selection) {
    // An id that yields no name, such as "minecraft:" alone, stands as its own label, so each
    // chosen id keeps a chip.
    chips.push_back({id, blockDisplayName(id, languageCode, catalog.germanNames()).value_or(id)});
  }
  // The set's own (byte) order breaks ties, so equal names keep one order.
  std::stable_sort(chips.begin(), chips.end(), [](const BlockOption& a, const BlockOption& b) {
    return sortsBeforeIgnoringCase(a.name, b.name);
  });
  return chips;
}

std::string selectedCountText(std::size_t count, std::string_view languageCode) {
  // The number is passed as an argument, so the wording around it comes from the language's text:
  // 3 gives "Selected: 3".
  return localizedString("picker.selectedCount", {static_cast<std::int64_t>(count)},
                         languageCode);
}

std::string optionCountText(std::size_t count, std::string_view languageCode) {
  // "1 block", "3,176 blocks" / "1 Block", "3.176 Blöcke".
  return localizedCount("model.detail.blocks", static_cast<std::int64_t>(count), languageCode);
}

// First checks that the selection holds each preset id, then that it holds nothing more, by
// comparing sizes. A preset of b, a, b has two distinct ids, so it equals the selection a, b but
// not a, b, c.
bool PalettePreset::isSelected(const std::set<std::string>& selection) const {
  // An empty preset would pass both checks below against an empty selection, so it is ruled out
  // first.
  if (blockIDs.empty()) return false;
  if (!std::all_of(blockIDs.begin(), blockIDs.end(),
                   [&](const std::string& id) { return selection.contains(id); })) {
    return false;
  }
  // Every chosen id is one of the preset's; repeats in the preset do not count twice.
  return std::set<std::string_view>(blockIDs.begin(), blockIDs.end()).size() == selection.size();
}

// Counts the listed ids with their repeats, so b, a, b shows "(3)" although pressing it selects
// two blocks.
std::string PalettePreset::title(std::string_view languageCode) const {
  return localizedString(titleKey, {}, languageCode) + " (" + std::to_string(blockIDs.size()) +
         ")";
}

// A press replaces the whole selection instead of adding to it: blocks chosen by hand outside the
// preset are lost. An empty preset therefore clears the selection.
std::set<std::string> PalettePreset::pressed(const std::set<std::string>& selection) const {
  if (isSelected(selection)) return selection;
  return {blockIDs.begin(), blockIDs.end()};
}

std::set<std::string> toggled(std::set<std::string> selection, const std::string& blockID) {
  // Erasing reports how many ids it removed; 0 means the block was not chosen, so it is added.
  // Toggling the same id twice restores the set.
  if (selection.erase(blockID) == 0) selection.insert(blockID);
  return selection;
}

std::set<std::string> withBlocksAdded(std::set<std::string> selection,
                                      std::span<const std::string> blockIDs) {
  // Ids already chosen and repeats in the list change nothing: adding dirt, stone, dirt to a set
  // holding stone leaves two ids.
  selection.insert(blockIDs.begin(), blockIDs.end());
  return selection;
}

}  // namespace Tessaria
