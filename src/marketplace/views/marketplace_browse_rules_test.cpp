// The browsing rules as tables: search normalisation and the debounce, filter labels and the
// block-limit slider, chips and the count line, card figures, share slugs and ids.
#include "marketplace/views/marketplace_browse_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Tessaria {
namespace {

using namespace MarketplaceViews;

using Type = MarketplaceFilters::FileTypeFilter;
using Kind = MarketplaceFilters::SourceKindFilter;

// Every row pairs a typed text with its folded form. "Straße" becomes "strasse" because the sharp
// s has no accent to strip and must be replaced by two letters, and the row of spaces shows that
// trimming can leave an empty text. Tabs and line breaks are trimmed like spaces.
TEST(MarketplaceBrowseRules, NormalisesSearchTextWithoutRegardToLocale) {
  const struct {
    std::string_view typed;
    std::string_view shown;
  } cases[] = {
      {"  Café  ", "cafe"},
      {" Été ", "ete"},
      {"   ", ""},
      {"\n\tBurg\n", "burg"},
      // Dotted and dotless capitals fold alike whatever locale the user runs in.
      {"ISTANBUL", "istanbul"},
      {"\xC4\xB0stanbul", "istanbul"},
      {"Straße", "strasse"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizedQuery(c.typed), c.shown) << c.typed;
}

// Waiting needs all three at once: an earlier completed search, equal filters and a text that is
// not empty. Each row that must not wait breaks exactly one of them, so a failure points at the
// condition that was lost. Clearing the field therefore searches at once, while two typed spaces
// still wait.
TEST(MarketplaceBrowseRules, DebouncesOnlyTypingAfterACompletedSearchWithTheSameFilters) {
  MarketplaceFilters newest;
  newest.sort = MarketplaceSortMode::newest;
  const SearchRequest typed{"blo", {}, std::nullopt};
  const struct {
    const char* what;
    SearchRequest request;
    std::optional<SearchRequest> completed;
    bool waits;
  } cases[] = {
      {"first run", typed, std::nullopt, false},
      {"typing", typed, SearchRequest{"bl", {}, std::nullopt}, true},
      {"only spaces still wait", {"  ", {}, std::nullopt}, SearchRequest{"", {}, std::nullopt}, true},
      {"cleared field", {"", {}, std::nullopt}, SearchRequest{"blo", {}, std::nullopt}, false},
      {"changed filter", {"blo", newest, std::nullopt}, SearchRequest{"blo", {}, std::nullopt}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(debouncesSearch(c.request, c.completed), c.waits) << c.what;
}

TEST(MarketplaceBrowseRules, ShowsInitialLoadingOnlyWithoutModelsUntilTheRequestCompleted) {
  const SearchRequest request{"castle", {}, "tok"};
  EXPECT_TRUE(showsInitialLoading(true, std::nullopt, request, true, false));
  EXPECT_TRUE(showsInitialLoading(true, SearchRequest{"castl", {}, "tok"}, request, true, false));
  // Only the token differs here. Requests are compared field by field, so a result fetched with
  // another token does not count as completed for this one.
  EXPECT_TRUE(showsInitialLoading(true, SearchRequest{"castle", {}, std::nullopt}, request, true,
                                  false));
  // From here the completed search matches the request, and the two flags are tried one by one:
  // nothing loaded yet, then a load under way. With both settled an empty list is a real result,
  // so the loading state ends.
  EXPECT_TRUE(showsInitialLoading(true, request, request, false, false));
  EXPECT_TRUE(showsInitialLoading(true, request, request, true, true));
  EXPECT_FALSE(showsInitialLoading(true, request, request, true, false));
  // Models already on screen outweigh every other reason, even a first load that is still running.
  EXPECT_FALSE(showsInitialLoading(false, std::nullopt, request, false, true));
}

TEST(MarketplaceBrowseRules, LabelsFiltersInBothLanguages) {
  MarketplaceFilters one;
  one.favoritesOnly = true;
  EXPECT_EQ(filterSummaryText({}, "en"), "No filters");
  EXPECT_EQ(filterSummaryText(one, "en"), "1 active filter");
  EXPECT_EQ(fileTypeLabel(Type::all, "de"), "Alle");
  EXPECT_EQ(fileTypeLabel(Type::other, "en"), "Other");
  EXPECT_EQ(fileTypeLabel(Type::vox, "de"), "MagicaVoxel (.vox)");
  EXPECT_EQ(sourceKindTitle(Kind::marketplace, "en"), "Community");
  EXPECT_EQ(moderationTitle(MarketplaceModerationStatus::removed, "de"), "Entfernt");
  // Both ends of the slider are pinned: 500 still reads as a limit, while 250,000, the top of the
  // range, means no limit and reads "Any".
  EXPECT_EQ(blockLimitText(500, "en"), "500 blocks");
  EXPECT_EQ(blockLimitText(125'000, "en"), "125,000 blocks");
  EXPECT_EQ(blockLimitText(125'000, "de"), "125.000 Blöcke");
  EXPECT_EQ(blockLimitText(250'000, "en"), "Any");
  // The reset looks at the trimmed text, so spaces alone do not offer it, unlike the debounce,
  // where spaces count as typing.
  EXPECT_FALSE(canResetSearch({}, "   "));
  EXPECT_TRUE(canResetSearch({}, "a"));
  EXPECT_TRUE(canResetSearch(one, ""));
}

// 12,345 / 500 is 24.69 and rounds to 25 steps, 12,500; 12,249 / 500 is 24.498 and gives 24 steps,
// 12,000; 12,250 lies exactly halfway and goes up. Values outside the range end at its nearer
// edge. NaN has to give the minimum by a rule of its own, since it compares false with both bounds
// and has no integer value.
TEST(MarketplaceBrowseRules, RoundsTheBlockLimitToSteps) {
  const struct {
    double slider;
    std::int64_t stored;
  } cases[] = {{12'345, 12'500}, {12'249, 12'000}, {12'250, 12'500}, {500, 500},
               {0, 500},         {250'000, 250'000}, {1e12, 250'000}, {std::nan(""), 500}};
  for (const auto& c : cases) EXPECT_EQ(roundedBlockLimit(c.slider), c.stored) << c.slider;
}

TEST(MarketplaceBrowseRules, ChipsFollowTheActiveCriteriaInOrder) {
  MarketplaceFilters all;
  all.favoritesOnly = true;
  all.fileType = Type::stl;
  all.sourceKind = Kind::aiSandbox;
  // One step below the top of the range, the highest value that still counts as a limit and so
  // earns a chip.
  all.maxBlockCount = 249'500;
  all.sort = MarketplaceSortMode::newest;
  all.moderation = MarketplaceModerationStatus::quarantined;
  const std::vector<FilterChip> chips = filterChips(" Été ", all, "en");
  const std::vector<FilterChip> expected{
      {ChipKind::favorites, "heart.fill", "Favorites"},
      {ChipKind::search, "magnifyingglass", "ete"},
      {ChipKind::fileType, "doc", "STL"},
      {ChipKind::source, "tag", "AI"},
      {ChipKind::blockLimit, "cube.box", "249,500 blocks"},
      {ChipKind::sort, "arrow.up.arrow.down", "Newest"},
      {ChipKind::moderation, "shield", "Quarantine"},
  };
  // Comparing the whole vectors checks the order as well as kind, symbol and text of each chip.
  EXPECT_EQ(chips, expected);
  EXPECT_TRUE(filterChips("   ", {}, "en").empty());
  MarketplaceFilters removed;
  removed.moderation = MarketplaceModerationStatus::removed;
  EXPECT_EQ(filterChips("", removed, "en").at(0).symbol, "trash");

  // Each chip takes away its own criterion only.
  for (const FilterChip& chip : chips) {
    // Query and filters are copied afresh in each round because removeChip edits both in place;
    // otherwise the removals would add up and the expected count would be wrong from the second
    // chip on.
    std::string query = " Été ";
    MarketplaceFilters filters = all;
    removeChip(chip.kind, query, filters);
    const std::vector<FilterChip> left = filterChips(query, filters, "en");
    // The count alone would also pass if a different chip had gone, so the next check makes sure
    // that the missing one is of the removed kind.
    EXPECT_EQ(left.size(), chips.size() - 1) << chip.text;
    EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                             [&](const FilterChip& other) { return other.kind == chip.kind; }));
  }
}

TEST(MarketplaceBrowseRules, CountsWhatTheListsHold) {
  MarketplaceFilters newest;
  newest.sort = MarketplaceSortMode::newest;
  // "loaded" is the wording without any criterion, and a query of spaces keeps it. A real search
  // text or a changed sort mode alone turns it into "results".
  EXPECT_EQ(resultsCountText(false, 20, 0, "", {}, "en"), "20 loaded");
  EXPECT_EQ(resultsCountText(false, 20, 0, "   ", {}, "en"), "20 loaded");
  EXPECT_EQ(resultsCountText(false, 3, 0, " Été ", {}, "en"), "3 results");
  EXPECT_EQ(resultsCountText(false, 3, 0, "", newest, "en"), "3 results");
  // For similar models the number comes from the suggestion count, 2, and not from the model
  // count, 0; the query plays no part in the wording.
  EXPECT_EQ(resultsCountText(true, 0, 2, "x", {}, "en"), "Similar models: 2");
  EXPECT_EQ(emptyResultsState(true).titleKey, "favorites.empty");
  EXPECT_EQ(emptyResultsState(false).symbol, "magnifyingglass");
}

TEST(MarketplaceBrowseRules, WordsCardFigures) {
  EXPECT_EQ(likesAccessibilityLabel(0), "0 Likes");
  EXPECT_EQ(likesAccessibilityLabel(1), "1 Like");
  EXPECT_EQ(likesAccessibilityLabel(2), "2 Likes");
  EXPECT_EQ(cardStatAccessibilityLabel("stats.blocksLabel", 1'234'567, "en"), "Blocks: 1,234,567");
  EXPECT_EQ(cardStatAccessibilityLabel("stats.blocksLabel", 1'234'567, "de"), "Blöcke: 1.234.567");
  MarketplaceModel model;
  // A model built with its defaults counts as public, so it has no badge.
  EXPECT_FALSE(moderationBadge(model, "en"));
  model.moderationStatus = MarketplaceModerationStatus::quarantined;
  model.reportCount = 1234;
  // A quarantined model shows its report count as plain digits, "1234" without a grouping mark,
  // unlike the card figures above.
  EXPECT_EQ(moderationBadge(model, "en"), (ModerationBadge{"1234", "shield", false}));
  model.moderationStatus = MarketplaceModerationStatus::removed;
  // The report count is still 1234 here, yet a removed model shows the word for its state instead,
  // marked as danger.
  EXPECT_EQ(moderationBadge(model, "de"), (ModerationBadge{"Entfernt", "trash", true}));
}

// In "Über — Brücke" the two spaces and the long dash form one run and give a single "-". Cyrillic
// letters are lower-cased but kept, not transliterated, and a title of punctuation only falls back
// to "modell".
TEST(MarketplaceBrowseRules, MakesSlugsOfEveryTitle) {
  const std::string long80(80, 'a');
  const struct {
    std::string title;
    std::string slug;
  } cases[] = {
      {"Schloß Neuschwanstein!", "schloss-neuschwanstein"},
      {"Über — Brücke", "uber-brucke"},
      {"!!! ... ???", "modell"},
      {"", "modell"},
      {long80, std::string(72, 'a')},
      // The cut falls after a dash, which goes with the cut.
      {std::string(71, 'b') + " c", std::string(71, 'b')},
      {"Дом 3", "дом-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(shareSlug(c.title), c.slug) << c.title;
}

TEST(MarketplaceBrowseRules, BuildsShareLinksThatKeepTheWholeID) {
  MarketplaceModel model;
  model.title = "Schloß Neuschwanstein!";
  model.id = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  // The slash at the end of the base must not be doubled, and the UUID loses its dashes and
  // capitals.
  EXPECT_EQ(shareURL("https://tessaria.app/", model),
            "https://tessaria.app/3d-models/schloss-neuschwanstein-3f2504e04f8911d39a0c0305e82c3301");
  const struct {
    std::string_view id;
    std::string_view component;
  } ids[] = {
      {"abc_123", "abc_123"},
      {"seed-001", "seed%2D001"},
      {"a/b?c#d", "a%2Fb%3Fc%23d"},
      {"50%off", "50%25off"},
      {"3f2504e04f8911d39a0c0305e82c3301", "3f2504e04f8911d39a0c0305e82c3301"},
  };
  // The percent sign is encoded too, so decoding "50%25off" once gives back "50%off" and not
  // something else.
  for (const auto& c : ids) EXPECT_EQ(shareIDComponent(c.id), c.component) << c.id;
  model.title = "Über";
  model.id = "m 1";
  EXPECT_EQ(shareURL("https://tessaria.app", model), "https://tessaria.app/3d-models/uber-m%201");
  model.title = "Дом";
  // The three letters take two UTF-8 bytes each, hence six escapes.
  EXPECT_EQ(shareURL("https://tessaria.app", model),
            "https://tessaria.app/3d-models/%D0%B4%D0%BE%D0%BC-m%201");
  // The finished share link is encoded a second time as a query value: "%D0" becomes "%25D0" and
  // "%20" becomes "%2520". One decoding of the parameter thus yields the link exactly as it is
  // shared.
  EXPECT_EQ(legalNoticeURL("https://tessaria.app", model, "de"),
            "https://tessaria.app/support?topic=legal_notice&location=https%3A%2F%2Ftessaria.app%2F3d-"
            "models%2F%25D0%25B4%25D0%25BE%25D0%25BC-m%25201&lang=de");
}

TEST(MarketplaceBrowseRules, ComparesUUIDsWithoutRegardToCase) {
  EXPECT_TRUE(sameModelID("3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                          "3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  EXPECT_TRUE(sameModelID("3F2504E04F8911D39A0C0305E82C3301",
                          "3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  // Ids that are not UUIDs are compared exactly, so a capital letter is enough to tell two models
  // apart, and so is one more character at the end.
  EXPECT_FALSE(sameModelID("Seed-001", "seed-001"));
  EXPECT_FALSE(sameModelID("seed-001", "seed-0011"));
  EXPECT_TRUE(isUUIDLike("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  // One digit short: 31 are left once the dashes are dropped.
  EXPECT_FALSE(isUUIDLike("3F2504E0-4F89-11D3-9A0C-0305E82C330"));
}

}  // namespace
}  // namespace Tessaria
