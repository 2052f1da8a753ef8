// The tag rules both marketplace screens share (the upload screen and the published-model
// editor): the match key tags are compared by while the user types, suggestions from the known
// tags, adding a typed or suggested tag, removing one, the normalised list that is sent, and
// whether an edited selection differs from the published tags. Plain C++, no state of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria {

// A selection compares tags as exact strings: "Castle" and "castle" are two members until the
// selection is normalised. Iteration order is plain Unicode order (UTF-8 byte order).
using TagSelection = std::set<std::string>;

inline constexpr std::size_t maxTagSuggestions = 6;

// Trimmed, folded without case and diacritics, composed: " Éclair " and "eclair" share a key.
std::string tagMatchKey(std::string_view text);

// Each tag trimmed and lower-cased, empty ones dropped, canonically equal ones merged, sorted by
// plain Unicode order.
std::vector<std::string> normalizedTagList(const TagSelection& tags);

// The known tags, in their order, whose match key starts with the input's, skipping tags selected
// as exactly that string; at most maxTagSuggestions. None for an input whose key is empty.
std::vector<std::string> tagSuggestions(std::string_view tagInput, const TagSelection& selected,
                                        const std::vector<std::string>& knownTags);

// The typed text trimmed; nothing happens when that is empty. The first known tag with the same
// match key is added in its known form, else the trimmed text as typed; the field empties.
void addTypedTag(std::string& tagInput, TagSelection& selected,
                 const std::vector<std::string>& knownTags);
// The suggestion as it stands; the field empties.
void useSuggestedTag(std::string_view suggestion, std::string& tagInput, TagSelection& selected);
// Exactly that string leaves the selection.
void removeTag(std::string_view tag, TagSelection& selected);

// The normalised selection, or none when it equals the normalised published tags.
std::optional<std::vector<std::string>> changedTags(const TagSelection& selected,
                                                    const std::vector<std::string>& published);

// Whether the add button may run: the typed text is not blank.
bool canAddTypedTag(std::string_view tagInput);

}  // namespace Tessaria
