/*
 * Turns the search text, the filters and a model's data into what the browse screens show and link
 * to: titles, chips, counts, badges and share links. The functions keep no state of their own, and
 * removeChip() is the one that writes to its arguments. Chips and result counts judge the search
 * text through normalizedQuery(), so text that is only blank counts as no search in both. The
 * links build on each other: shareURL() joins shareSlug() and shareIDComponent(), and
 * legalNoticeURL() carries the result as a parameter.
 */
#include "marketplace/views/marketplace_browse_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "platform/http.hpp"

namespace Tessaria::MarketplaceViews {

namespace {

std::string text(std::string_view key, std::string_view code,
                 const std::vector<FormatArgument>& arguments = {}) {
  return localizedString(key, arguments, code);
}

std::string grouped(std::int64_t value, std::string_view code) {
  return makeNumberFormatter(code).format(value);
}

// Plain comparisons keep this independent of the locale, and bytes above 0x7F simply give false.
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The id's 32 digits lower-cased when it is a UUID with or without its dashes; else none.
std::optional<std::string> compactUUID(std::string_view id) {
  std::string digits;
  for (const char c : id) {
    // Dashes are skipped wherever they stand, so their places are not checked.
    if (c == '-') continue;
    // A 33rd digit ends the search at once, so a long id costs no more than a short one.
    if (!isHexDigit(c) || digits.size() == 32) return std::nullopt;
    digits.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (digits.size() != 32) return std::nullopt;
  return digits;
}

// Every byte but ASCII letters, digits and `kept` as "%XX".
std::string percentEncoded(std::string_view text, std::string_view kept) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // char may be signed; shifted as a negative number, it would index outside the digit table
    // below.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (byte < 0x80 && kept.find(c) != std::string_view::npos);
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High half first: the two UTF-8 bytes of "ä", C3 and A4, become "%C3%A4".
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
  return out;
}

// Callers append a path that starts with "/", so a base with or without slashes at its end gives
// the same link.
std::string withoutTrailingSlash(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

}  // namespace

std::string normalizedQuery(std::string_view query) {
  // Trimming comes first, so a query of blanks ends up empty and is treated as no search.
  return lowercasedUnicode(foldedSearchText(trimWhitespaceAndNewlines(query)));
}

bool debouncesSearch(const SearchRequest& request, const std::optional<SearchRequest>& completed) {
  // Only typing waits: the query has text, a search has completed before, and its filters are
  // those of now. A changed filter, a cleared query and the first search all give false.
  return !request.query.empty() && completed && completed->filters == request.filters;
}

bool showsInitialLoading(bool modelsEmpty, const std::optional<SearchRequest>& completed,
                         const SearchRequest& request, bool didLoadOnce, bool isLoading) {
  if (!modelsEmpty) return false;
  // An empty list counts as a real result only when this very request has completed, a load has
  // happened and none is running; until then it shows as loading.
  return !completed || !(*completed == request) || !didLoadOnce || isLoading;
}

std::string filterSummaryText(const MarketplaceFilters& filters, std::string_view languageCode) {
  const int active = filters.activeFilterCount();
  if (active > 0) {
    return text("home.filters.active", languageCode, {static_cast<std::int64_t>(active)});
  }
  return text("home.filters.none", languageCode);
}

bool canResetSearch(const MarketplaceFilters& filters, std::string_view query) {
  return filters.activeFilterCount() > 0 || !trimWhitespaceAndNewlines(query).empty();
}

std::string fileTypeLabel(MarketplaceFilters::FileTypeFilter type, std::string_view languageCode) {
  using Type = MarketplaceFilters::FileTypeFilter;
  // Only these two types have translated names; the rest use the same name in each language.
  if (type == Type::all) return text("fileType.all", languageCode);
  if (type == Type::other) return text("fileType.other", languageCode);
  return std::string(displayName(type));
}

std::string sourceKindTitle(MarketplaceFilters::SourceKindFilter kind,
                            std::string_view languageCode) {
  using Kind = MarketplaceFilters::SourceKindFilter;
  switch (kind) {
    case Kind::all: return text("source.all", languageCode);
    case Kind::conversion: return text("source.conversion", languageCode);
    case Kind::marketplace: return text("source.marketplace", languageCode);
    case Kind::aiSandbox: return text("source.ai", languageCode);
    case Kind::downloadAI: return text("source.downloadAI", languageCode);
  }
  // Reached only by a value outside the enum, which then reads as no restriction.
  return text("source.all", languageCode);
}

std::string sortTitle(MarketplaceSortMode mode, std::string_view languageCode) {
  return text(mode == MarketplaceSortMode::newest ? "sort.newest" : "sort.popular", languageCode);
}

std::string moderationTitle(MarketplaceModerationStatus status, std::string_view languageCode) {
  switch (status) {
    // Shares the path below the switch with values outside the enum, so both read as public.
    case MarketplaceModerationStatus::listed: break;
    case MarketplaceModerationStatus::quarantined:
      return text("filters.moderation.quarantined", languageCode);
    case MarketplaceModerationStatus::removed:
      return text("filters.moderation.removed", languageCode);
  }
  return text("filters.moderation.public", languageCode);
}

std::string blockLimitText(std::int64_t maxBlockCount, std::string_view languageCode) {
  // The top of the range stands for no limit, so it is worded as "any" and not as a number.
  if (maxBlockCount < MarketplaceFilters::unlimitedBlockCount) {
    return text("filters.blocksCount", languageCode, {grouped(maxBlockCount, languageCode)});
  }
  return text("filters.any", languageCode);
}

std::int64_t roundedBlockLimit(double sliderValue) {
  constexpr double top = static_cast<double>(MarketplaceFilters::unlimitedBlockCount);
  // A value outside the slider's range (or not a number) stands at the nearer end.
  if (!(sliderValue >= blockLimitMinimum)) return static_cast<std::int64_t>(blockLimitMinimum);
  if (sliderValue >= top) return MarketplaceFilters::unlimitedBlockCount;
  // std::round rounds halves away from zero.
  const auto steps = static_cast<std::int64_t>(std::round(sliderValue / 500.0));
  // 1300 / 500 = 2.6 rounds to 3 and gives 1500; 1249 gives 2 steps, so 1000. The clamp is needed
  // after rounding too, since the nearest multiple of 500 may lie outside the range.
  return std::clamp<std::int64_t>(steps * 500, static_cast<std::int64_t>(blockLimitMinimum),
                                  MarketplaceFilters::unlimitedBlockCount);
}

std::vector<FilterChip> filterChips(std::string_view query, const MarketplaceFilters& filters,
                                    std::string_view languageCode) {
  using Type = MarketplaceFilters::FileTypeFilter;
  using Kind = MarketplaceFilters::SourceKindFilter;
  // Chips come out in the order of the tests below, one for each setting that differs from its
  // resting value.
  std::vector<FilterChip> chips;
  if (filters.favoritesOnly) {
    chips.push_back({ChipKind::favorites, "heart.fill", text("filters.favorites", languageCode)});
  }
  // The chip shows the normalized text, which can look different from what was typed.
  if (std::string normalized = normalizedQuery(query); !normalized.empty()) {
    chips.push_back({ChipKind::search, "magnifyingglass", std::move(normalized)});
  }
  if (filters.fileType != Type::all) {
    chips.push_back({ChipKind::fileType, "doc", fileTypeLabel(filters.fileType, languageCode)});
  }
  if (filters.sourceKind != Kind::all) {
    chips.push_back({ChipKind::source, "tag", sourceKindTitle(filters.sourceKind, languageCode)});
  }
  if (filters.maxBlockCount < MarketplaceFilters::unlimitedBlockCount) {
    chips.push_back({ChipKind::blockLimit, "cube.box",
                     text("filters.blocksCount", languageCode,
                          {grouped(filters.maxBlockCount, languageCode)})});
  }
  if (filters.sort != MarketplaceSortMode::popular) {
    // The title is fixed because newest is taken to be the only mode besides popular; a further
    // mode would need its own title here.
    chips.push_back({ChipKind::sort, "arrow.up.arrow.down", text("sort.newest", languageCode)});
  }
  if (filters.moderation != MarketplaceModerationStatus::listed) {
    chips.push_back({ChipKind::moderation,
                     filters.moderation == MarketplaceModerationStatus::quarantined ? "shield"
                                                                                    : "trash",
                     moderationTitle(filters.moderation, languageCode)});
  }
  return chips;
}

void removeChip(ChipKind kind, std::string& query, MarketplaceFilters& filters) {
  // A fresh set of filters supplies the resting values. A chip goes away only as long as these
  // match the values filterChips() tests against.
  const MarketplaceFilters defaults;
  switch (kind) {
    case ChipKind::favorites: filters.favoritesOnly = false; break;
    case ChipKind::search: query.clear(); break;
    case ChipKind::fileType: filters.fileType = defaults.fileType; break;
    case ChipKind::source: filters.sourceKind = defaults.sourceKind; break;
    case ChipKind::blockLimit: filters.maxBlockCount = defaults.maxBlockCount; break;
    case ChipKind::sort: filters.sort = defaults.sort; break;
    case ChipKind::moderation: filters.moderation = defaults.moderation; break;
  }
}

std::string resultsCountText(bool showsSimilarModels, std::size_t modelCount,
                             std::size_t suggestionCount, std::string_view query,
                             const MarketplaceFilters& filters, std::string_view languageCode) {
  // Suggestions stand in for the results here, so they alone are counted and the query and filters
  // play no part.
  if (showsSimilarModels) {
    return text("home.similarResultsCount", languageCode,
                {static_cast<std::int64_t>(suggestionCount)});
  }
  // "Results" is used once a query or a filter narrows the list; otherwise the models are merely
  // counted as loaded.
  const bool narrowed = !normalizedQuery(query).empty() || filters.activeFilterCount() > 0;
  return text(narrowed ? "home.resultsCount" : "home.loadedCount", languageCode,
              {static_cast<std::int64_t>(modelCount)});
}

EmptyState emptyResultsState(bool favoritesOnly) {
  // Holds localization keys and a symbol name, not finished texts; the caller has to translate
  // them.
  if (favoritesOnly) return {"favorites.empty", "heart", "favorites.emptyDescription"};
  return {"home.noResults", "magnifyingglass", "home.noResultsDescription"};
}

std::string likesAccessibilityLabel(std::int64_t likeCount) {
  // Only exactly 1 is singular, so 0 gives "0 Likes".
  if (likeCount == 1) return "1 Like";
  return std::to_string(likeCount) + " Likes";
}

std::string cardStatAccessibilityLabel(std::string_view labelKey, std::int64_t value,
                                       std::string_view languageCode) {
  return text(labelKey, languageCode) + ": " + grouped(value, languageCode);
}

std::optional<ModerationBadge> moderationBadge(const MarketplaceModel& model,
                                               std::string_view languageCode) {
  switch (model.moderationStatus) {
    case MarketplaceModerationStatus::listed: break;
    case MarketplaceModerationStatus::quarantined:
      // A quarantined model shows its number of reports, a removed one the word for it; a listed
      // one gets no badge.
      return ModerationBadge{std::to_string(model.reportCount), "shield", false};
    case MarketplaceModerationStatus::removed:
      return ModerationBadge{text("filters.moderation.removed", languageCode), "trash", true};
  }
  return std::nullopt;
}

std::string shareSlug(std::string_view title) {
  std::string spelled;
  spelled.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    // The sharp s, two bytes in UTF-8, is written out as "ss" before folding, and the extra step
    // skips its second byte. At the last byte compare() sees one byte only and cannot match.
    if (title.compare(i, 2, "\xC3\x9F") == 0) {
      spelled += "ss";
      ++i;
    } else {
      spelled.push_back(title[i]);
    }
  }
  const std::string folded = lowercasedUnicode(foldedSearchText(spelled));
  // Letters, marks and digits stay; every run of anything else is one "-" between pieces.
  std::string slug;
  // A dash is only noted here and written when the next kept character comes, so a run of
  // separators gives one dash and a trailing run gives none. "  Große Burg!! 2 " becomes
  // "grosse-burg-2".
  bool pendingDash = false;
  std::size_t characters = 0;
  constexpr std::size_t maximumCharacters = 72;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(folded.data());
  const auto length = static_cast<std::int32_t>(folded.size());
  for (std::int32_t at = 0; at < length && characters < maximumCharacters;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // Moves `at` past one whole code point and sets c below zero for malformed bytes, which then
    // count as separators.
    U8_NEXT(bytes, at, length, c);
    const bool kept = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    if (!kept) {
      // Separators before the first kept character leave no dash.
      pendingDash = !slug.empty();
      continue;
    }
    if (pendingDash) {
      slug.push_back('-');
      ++characters;
      pendingDash = false;
      // The dash itself may be the 72nd character; the loop then stops and the dash is stripped
      // below.
      if (characters == maximumCharacters) break;
    }
    slug.append(folded, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    // Counts code points, not bytes, so a letter of several bytes is never cut in half.
    ++characters;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // A title without a single letter, mark or digit still needs a slug, so the link keeps its
  // shape.
  return slug.empty() ? std::string("modell") : slug;
}

bool isUUIDLike(std::string_view id) { return compactUUID(id).has_value(); }

std::string shareIDComponent(std::string_view id) {
  // A UUID goes into the link as its 32 bare digits, so its dashes need no escaping.
  if (std::optional<std::string> digits = compactUUID(id)) return std::move(*digits);
  // The reader takes the id after the link's last "-": the id's own dashes must not be one.
  return percentEncoded(id, "._~");
}

std::string shareURL(std::string_view webBase, const MarketplaceModel& model) {
  // The slug may keep its dashes because the id follows the last one:
  // "/3d-models/grosse-burg-ab%2D12". Its letters outside ASCII are percent-encoded.
  return withoutTrailingSlash(webBase) + "/3d-models/" + percentEncoded(shareSlug(model.title), "-") +
         "-" + shareIDComponent(model.id);
}

bool sameModelID(std::string_view a, std::string_view b) {
  const std::optional<std::string> left = compactUUID(a);
  const std::optional<std::string> right = compactUUID(b);
  // Two UUIDs match whatever their case and dashes. If either id is not one, the two must be equal
  // byte for byte.
  if (left && right) return *left == *right;
  return a == b;
}

std::string legalNoticeURL(std::string_view webBase, const MarketplaceModel& model,
                           std::string_view languageCode) {
  // The share link is encoded once more as a single value, on top of the encoding it already has,
  // so that its own characters do not mix with those of this address.
  return withoutTrailingSlash(webBase) + "/support?topic=legal_notice&location=" +
         percentEncodeQueryValue(shareURL(webBase, model)) + "&lang=" +
         percentEncodeQueryValue(languageCode);
}

}  // namespace Tessaria::MarketplaceViews
