// The plain rules beneath the marketplace's browsing screens, without Qt: the search text as the
// results show it, when a search waits for the typing to settle, the filter labels, the chips of
// the active criteria, the count line, the block-limit slider, the card figures, and the public
// link of a model with the ids it carries. Texts are localised in the language given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/client/marketplace_model.hpp"

namespace Tessaria::MarketplaceViews {

// --- The home screen's search.

// What one run of the search asks for; two requests are equal field by field.
struct SearchRequest {
  std::string query;
  MarketplaceFilters filters;
  std::optional<std::string> sessionToken;
  bool operator==(const SearchRequest&) const = default;
};

// The search text as the chip and the count line read it: trimmed, folded without regard to case,
// diacritics or the user's locale, lower-cased (" Été " gives "ete").
std::string normalizedQuery(std::string_view query);

// Whether the run of `request` waits for the typing to settle first: only for a text that is not
// empty (spaces count) after a completed search with the same filters.
bool debouncesSearch(const SearchRequest& request, const std::optional<SearchRequest>& completed);
inline constexpr int searchDebounceMilliseconds = 250;

// The initial loading state: no models, and the search not yet completed for this request, or
// nothing loaded yet, or a load under way.
bool showsInitialLoading(bool modelsEmpty, const std::optional<SearchRequest>& completed,
                         const SearchRequest& request, bool didLoadOnce, bool isLoading);

// "3 active filters" or "No filters".
std::string filterSummaryText(const MarketplaceFilters& filters, std::string_view languageCode);
// The panel's reset is offered while a filter is active or the trimmed search text is not empty.
bool canResetSearch(const MarketplaceFilters& filters, std::string_view query);

// --- Filter labels.

std::string fileTypeLabel(MarketplaceFilters::FileTypeFilter type, std::string_view languageCode);
std::string sourceKindTitle(MarketplaceFilters::SourceKindFilter kind, std::string_view languageCode);
std::string sortTitle(MarketplaceSortMode mode, std::string_view languageCode);
std::string moderationTitle(MarketplaceModerationStatus status, std::string_view languageCode);
// "12,500 blocks" below the top of the range, else "Any".
std::string blockLimitText(std::int64_t maxBlockCount, std::string_view languageCode);
// The slider's value rounded to the nearest 500 (halves up) within 500 and 250,000.
std::int64_t roundedBlockLimit(double sliderValue);
inline constexpr double blockLimitMinimum = 500;

// --- The results header.

enum class ChipKind { favorites, search, fileType, source, blockLimit, sort, moderation };

struct FilterChip {
  ChipKind kind;
  std::string symbol;
  std::string text;
  bool operator==(const FilterChip&) const = default;
};

// The chips of the active criteria in their order; none while nothing is active.
std::vector<FilterChip> filterChips(std::string_view query, const MarketplaceFilters& filters,
                                    std::string_view languageCode);
// Removes one chip's criterion; the others stay.
void removeChip(ChipKind kind, std::string& query, MarketplaceFilters& filters);

// "Similar models: 3", "20 loaded" or "20 results".
std::string resultsCountText(bool showsSimilarModels, std::size_t modelCount,
                             std::size_t suggestionCount, std::string_view query,
                             const MarketplaceFilters& filters, std::string_view languageCode);

struct EmptyState {
  std::string titleKey;
  std::string symbol;
  std::string descriptionKey;
  bool operator==(const EmptyState&) const = default;
};
EmptyState emptyResultsState(bool favoritesOnly);

// The scroll-to-top button shows from this many loaded models on.
inline constexpr std::size_t scrollToTopMinimumModels = 40;

// --- Cards.

// "1 Like", "0 Likes", "2 Likes".
std::string likesAccessibilityLabel(std::int64_t likeCount);
// "Blocks: 12,345" in the language's grouping.
std::string cardStatAccessibilityLabel(std::string_view labelKey, std::int64_t value,
                                       std::string_view languageCode);

struct ModerationBadge {
  std::string text;
  std::string symbol;
  bool danger = false;
  bool operator==(const ModerationBadge&) const = default;
};
// None for a public model.
std::optional<ModerationBadge> moderationBadge(const MarketplaceModel& model,
                                               std::string_view languageCode);

// --- Share links and ids.

// The title as a link slug: "ß" as "ss", folded, lower-cased, every run of characters other
// than letters, marks and digits as one "-", at most 72 characters, without leading or trailing
// "-"; "modell" when nothing is left.
std::string shareSlug(std::string_view title);
// Whether the id is a UUID once its dashes are dropped (32 hexadecimal digits).
bool isUUIDLike(std::string_view id);
// A UUID as its 32 lower-case digits; any other id whole, percent-encoded so that the link's
// reader finds it after the slug's last "-" (its own dashes as "%2D").
std::string shareIDComponent(std::string_view id);
// webBase + "/3d-models/" + the slug (percent-encoded where it is not ASCII) + "-" + the id.
std::string shareURL(std::string_view webBase, const MarketplaceModel& model);
// Two ids name the same model: UUIDs compared by their digits without regard to case or dashes,
// other ids exactly.
bool sameModelID(std::string_view a, std::string_view b);
// The support page for a legal notice about the model, in the language given.
std::string legalNoticeURL(std::string_view webBase, const MarketplaceModel& model,
                           std::string_view languageCode);

}  // namespace Tessaria::MarketplaceViews
