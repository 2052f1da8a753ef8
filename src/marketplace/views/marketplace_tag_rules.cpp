/*
 * Matches typed text against known tags and edits the caller's field text and selection in place.
 * Folded keys serve only for comparing; the selection keeps tags as they were added, and case and
 * duplicates are settled only when normalizedTagList builds the list.
 */
#include "marketplace/views/marketplace_tag_rules.hpp"

#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"

namespace Tessaria {

std::string tagMatchKey(std::string_view text) { return foldedSearchText(text); }

std::vector<std::string> normalizedTagList(const TagSelection& tags) {
  return normalizeMarketplaceTags(std::vector<std::string>(tags.begin(), tags.end()));
}

std::vector<std::string> tagSuggestions(std::string_view tagInput, const TagSelection& selected,
                                        const std::vector<std::string>& knownTags) {
  const std::string query = tagMatchKey(tagInput);
  std::vector<std::string> suggestions;
  // Every string starts with an empty prefix, so a blank field would otherwise suggest the first
  // six unselected tags.
  if (query.empty()) return suggestions;
  for (const std::string& known : knownTags) {
    if (suggestions.size() == maxTagSuggestions) break;
    if (selected.contains(known)) continue;
    // Both keys are composed UTF-8, so a byte prefix is a prefix of whole characters.
    if (tagMatchKey(known).starts_with(query)) suggestions.push_back(known);
  }
  return suggestions;
}

void addTypedTag(std::string& tagInput, TagSelection& selected,
                 const std::vector<std::string>& knownTags) {
  std::string text = trimWhitespaceAndNewlines(tagInput);
  if (text.empty()) return;
  const std::string key = tagMatchKey(text);
  std::string value = text;
  for (const std::string& known : knownTags) {
    if (tagMatchKey(known) == key) {
      value = known;
      break;
    }
  }
  // A tag already selected leaves the set unchanged, yet the field still empties.
  selected.insert(std::move(value));
  tagInput.clear();
}

void useSuggestedTag(std::string_view suggestion, std::string& tagInput, TagSelection& selected) {
  // Copied before the clear, so a suggestion that views tagInput itself is still read intact.
  selected.insert(std::string(suggestion));
  tagInput.clear();
}

void removeTag(std::string_view tag, TagSelection& selected) {
  const auto found = selected.find(std::string(tag));
  if (found != selected.end()) selected.erase(found);
}

std::optional<std::vector<std::string>> changedTags(const TagSelection& selected,
                                                    const std::vector<std::string>& published) {
  std::vector<std::string> edited = normalizedTagList(selected);
  // Both sides are normalised, so "Castle" against a published "castle" is no change. Removing
  // every published tag returns an empty list, not nullopt.
  if (edited == normalizedTagList(TagSelection(published.begin(), published.end()))) {
    return std::nullopt;
  }
  return edited;
}

bool canAddTypedTag(std::string_view tagInput) {
  return !trimWhitespaceAndNewlines(tagInput).empty();
}

}  // namespace Tessaria
