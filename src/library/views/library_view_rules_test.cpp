// The rules of the library's screens as tables: which records a filter and a search keep, the
// empty states, the badges of a card, the detail's preview size and statistics line in both
// languages, renaming, the action row and the preview's overlays.
#include "library/views/library_view_rules.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "platform/ui/icons.hpp"

namespace Tessaria {
namespace {

using namespace LibraryViews;

using Source = SavedModelSource;

// Fills just the fields that filtering and searching read; the rest keep their defaults, so a
// record from here has no remote ID until a test sets one.
SavedModelRecord record(std::string title, Source source, std::string file = "model.stl",
                        std::vector<std::string> tags = {}) {
  SavedModelRecord r;
  r.title = std::move(title);
  r.source = source;
  r.sourceFilename = std::move(file);
  r.tags = std::move(tags);
  return r;
}

// One record of every source, plus a few titles the searches below pick apart.
std::vector<SavedModelRecord> library() {
  // The data lets the searches tell the fields apart: Café has its accent in the title but not in
  // the file name, and Castle has a tag with a blank inside, next to another tag. The tests expect
  // titles in this order, so a new record changes their lists.
  return {
      record("Castle", Source::conversion, "castle.glb", {"medieval", "stone wall"}),
      record("Tower", Source::marketplace, "tower.obj", {"tall"}),
      record("Gift", Source::shared, "gift.stl"),
      record("Robot", Source::aiSandbox, "robot.glb", {"metal"}),
      record("Dragon", Source::downloadAI, "dragon.fbx"),
      record("Café", Source::conversion, "cafe.stl"),
  };
}

// Runs filteredModels over a fresh library and turns the positions it returns into titles, so the
// tables below can be read without counting. The language matters because the source label is
// searched too.
std::vector<std::string> titles(SourceFilter filter, std::string_view search,
                                std::string_view language = "en") {
  const auto records = library();
  std::vector<std::string> out;
  for (std::size_t i : filteredModels(records, filter, search, language)) {
    out.push_back(records[i].title);
  }
  return out;
}

TEST(MyModelsRules, SourceFilterSegmentsAndWhatTheyAdmit) {
  struct Case {
    SourceFilter filter;
    std::string_view labelKey;
    std::string_view emptyKey;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {SourceFilter::all, "myModels.allSources", "myModels.empty.all",
       {"Castle", "Tower", "Gift", "Robot", "Dragon", "Café"}},
      {SourceFilter::conversions, "myModels.conversions", "myModels.empty.conversions",
       {"Castle", "Café"}},
      // Shared records count as community models.
      {SourceFilter::marketplace, "myModels.marketplace", "myModels.empty.marketplace",
       {"Tower", "Gift"}},
      {SourceFilter::aiSandbox, "myModels.ai", "myModels.empty.ai", {"Robot"}},
      {SourceFilter::downloadAI, "source.downloadAI", "myModels.empty.ai", {"Dragon"}},
  };
  // An assertion, not an expectation: the loop indexes sourceFilters() by the length of this
  // table, so a shorter list must end the test here.
  ASSERT_EQ(sourceFilters().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.labelKey);
    EXPECT_EQ(sourceFilters()[i].filter, c.filter) << "segment order";
    // Position and lookup are checked apart: the line above proves the segment order, and these
    // two prove that the enum value picks the right row.
    EXPECT_EQ(sourceFilterInfo(c.filter).labelKey, c.labelKey);
    EXPECT_EQ(sourceFilterInfo(c.filter).emptyDescriptionKey, c.emptyKey);
    EXPECT_EQ(titles(c.filter, ""), c.shown);
  }
}

TEST(MyModelsRules, SearchMatches) {
  struct Case {
    std::string_view search;
    std::string_view language;
    std::vector<std::string> shown;
  };
  // Each row searches under the filter all, so a missing or extra title can come only from the
  // search. ".glb" finds Castle and Robot by file name, though neither title has it. Castle's tags
  // are searched as "medieval stone wall", and a query must occur there as one unbroken run.
  const std::vector<Case> cases = {
      // Blanks only are no search at all.
      {"  \t\n ", "en", {"Castle", "Tower", "Gift", "Robot", "Dragon", "Café"}},
      {"  CASTLE ", "en", {"Castle"}},
      {"tow", "en", {"Tower"}},
      // The source file name.
      {".glb", "en", {"Castle", "Robot"}},
      // The source label in the current language, not in the other one.
      {"conversion", "en", {"Castle", "Café"}},
      {"umwandlung", "de", {"Castle", "Café"}},
      {"conversion", "de", {}},
      {"community", "en", {"Tower", "Gift"}},
      {"download + ai", "en", {"Dragon"}},
      // Tags: one tag, a blank inside a tag, two neighbouring tags, two tags apart.
      {"medieval", "en", {"Castle"}},
      {"stone wall", "en", {"Castle"}},
      {"medieval stone", "en", {"Castle"}},
      {"medieval wall", "en", {}},
      // No folding of accents either way.
      {"cafe", "en", {"Café"}},  // the file name "cafe.stl"
      {"café", "en", {"Café"}},
      {"CAFÉ", "en", {"Café"}},
      {"zzz", "en", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.search) + " / " + std::string(c.language));
    EXPECT_EQ(titles(SourceFilter::all, c.search, c.language), c.shown);
  }
  // An accented title is not found without its accent when no other field has the letters.
  auto records = std::vector{record("Mädchen", Source::conversion, "x.stl")};
  // The file name x.stl gives nothing away, unlike cafe.stl above, so the title alone is tested,
  // and "madchen" does not occur in "mädchen".
  EXPECT_TRUE(filteredModels(records, SourceFilter::all, "madchen", "en").empty());
  // Lower-casing does reach the accented letter: "MÄD" becomes "mäd", which begins the lower-cased
  // title.
  EXPECT_EQ(filteredModels(records, SourceFilter::all, "MÄD", "en").size(), 1u);
  // Filter and search together.
  EXPECT_EQ(titles(SourceFilter::marketplace, "g"), std::vector<std::string>{"Gift"});
}

TEST(MyModelsRules, TheGridKeepsTheLibrarysOrder) {
  auto records = library();
  // Reversal puts Café at 0 and Castle at 5, with Gift at 3, the one gap in the expected
  // positions. A result sorted by title would put 5 right after 0 and fail.
  std::reverse(records.begin(), records.end());
  const auto shown = filteredModels(records, SourceFilter::all, "r", "en");
  // "r" is in every title but Gift's, and in the conversions' label.
  EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 2, 4, 5}));
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

TEST(MyModelsRules, ActiveFiltersAndEmptyStates) {
  struct Case {
    bool hasRecords;
    SourceFilter filter;
    std::string_view search;
    // hasActiveFilters looks at the filter and the search alone, so this can be true for an empty
    // library while the expected content is still the one for no models.
    bool active;
    EmptyStateContent empty;
  };
  const EmptyStateContent noMatches{true, "home.noResults", "myModels.noMatchesDescription",
                                    "filters.reset"};
  const auto noModels = [](std::string_view description) {
    return EmptyStateContent{false, "myModels.noModels", description, "myModels.startConversion"};
  };
  const std::vector<Case> cases = {
      {true, SourceFilter::all, "", false, noModels("myModels.empty.all")},
      {true, SourceFilter::all, " \n", false, noModels("myModels.empty.all")},
      {true, SourceFilter::all, "x", true, noMatches},
      {true, SourceFilter::aiSandbox, "", true, noMatches},
      // An empty library shows "No Models Yet" with the filter's description, filters or not.
      {false, SourceFilter::conversions, "", true, noModels("myModels.empty.conversions")},
      {false, SourceFilter::marketplace, "x", true, noModels("myModels.empty.marketplace")},
      {false, SourceFilter::downloadAI, "", true, noModels("myModels.empty.ai")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sourceFilterInfo(c.filter).labelKey) + " '" + std::string(c.search) + "'");
    EXPECT_EQ(hasActiveFilters(c.filter, c.search), c.active);
    EXPECT_EQ(emptyState(c.hasRecords, c.filter, c.search), c.empty);
  }
}

TEST(SavedModelCardRules, CornerBadgeOrSourceChip) {
  struct Case {
    Source source;
    std::optional<std::string> remoteID;
    std::optional<SavedUploadStatus> status;
    std::optional<SavedUploadStatus> badge;
    SymbolLabel chip;
  };
  const SymbolLabel community{"bag", "source.marketplace"};
  // A badge needs three things at once: a source made here, a remote ID and a state. The rows take
  // one away at a time: the second lacks the ID, the third lacks the state, and the last two have
  // both but come from the wrong source.
  const std::vector<Case> cases = {
      {Source::conversion, "m1", SavedUploadStatus::published, SavedUploadStatus::published,
       {"wand.and.stars", "source.conversion"}},
      {Source::conversion, std::nullopt, SavedUploadStatus::published, std::nullopt,
       {"wand.and.stars", "source.conversion"}},
      {Source::aiSandbox, "m1", std::nullopt, std::nullopt, {"sparkles.rectangle.stack", "source.ai"}},
      {Source::downloadAI, "m1", SavedUploadStatus::removed, SavedUploadStatus::removed,
       {"sparkles", "source.downloadAI"}},
      {Source::marketplace, "m1", SavedUploadStatus::published, std::nullopt, community},
      {Source::shared, "m1", SavedUploadStatus::underReview, std::nullopt, community},
  };
  for (const Case& c : cases) {
    SavedModelRecord r = record("x", c.source);
    r.remoteModelID = c.remoteID;
    r.uploadStatus = c.status;
    SCOPED_TRACE(std::string(rawValue(c.source)));
    EXPECT_EQ(shownUploadStatus(r), c.badge);
    EXPECT_EQ(sourceChip(c.source), c.chip);
  }
  const std::vector<std::pair<SavedUploadStatus, SymbolLabel>> badges = {
      {SavedUploadStatus::underReview, {"clock", "saved.upload.status.underReview"}},
      {SavedUploadStatus::published, {"checkmark.circle", "saved.upload.status.published"}},
      {SavedUploadStatus::removed, {"minus.circle", "saved.upload.status.removed"}},
      {SavedUploadStatus::unavailable, {"questionmark.circle", "saved.upload.status.unavailable"}},
  };
  for (const auto& [status, badge] : badges) EXPECT_EQ(uploadStatusBadge(status), badge);
}

TEST(SavedModelDetailRules, PreviewSizeByTheLargestDimension) {
  // The pairs sit on both sides of each boundary: 64 and 65, 95 and 96, 127 and 128, with 0 and
  // 4000 for the far ends.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {0, 64}, {64, 64}, {65, 65}, {95, 95}, {96, 96}, {127, 96}, {128, 128}, {4000, 128}};
  for (const auto& [largest, size] : cases) {
    // Each size goes into height, width and length in turn while the other two stay 0, so leaving
    // one dimension out of the maximum would fail.
    for (int axis = 0; axis < 3; ++axis) {
      SavedModelRecord r;
      (axis == 0 ? r.blockHeight : axis == 1 ? r.blockWidthCross : r.blockLength) = largest;
      EXPECT_EQ(previewSize(r), size) << largest << " on axis " << axis;
    }
  }
}

TEST(SavedModelDetailRules, StatisticsLineInBothLanguages) {
  SavedModelRecord r;
  r.blockHeight = 64;
  r.blockWidthCross = 40;
  r.blockLength = 52;
  // Both totals pass one thousand, so the line shows the grouping: 12,480 in English and 12.480 in
  // German.
  r.totalBlocks = 12'480;
  r.totalCommands = 1'024;
  EXPECT_EQ(statsSummary(r, "en"),
            "Height: 64 \u2022 Width: 40 \u2022 Length: 52 \u2022 Blocks: 12,480 \u2022 Commands: 1,024");
  EXPECT_EQ(statsSummary(r, "de"),
            "Höhe: 64 \u2022 Breite: 40 \u2022 Länge: 52 \u2022 Blöcke: 12.480 \u2022 Befehle: 1.024");
  // A record without figures still lists all five pairs, with zeros.
  EXPECT_EQ(statsSummary(SavedModelRecord{}, "en"),
            "Height: 0 \u2022 Width: 0 \u2022 Length: 0 \u2022 Blocks: 0 \u2022 Commands: 0");
}

TEST(SavedModelDetailRules, RenameInPlace) {
  // Trimming works at the ends only: the two blanks inside "Big  Tower" stay. A no-break space and
  // a line separator at the ends go as well, so it is not limited to ASCII. A draft with nothing
  // left gives no title rather than an empty one.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"Tower", "Tower"},
      {"  Tower \n", "Tower"},
      {"Big  Tower", "Big  Tower"},
      {"\u00A0Tower\u2028", "Tower"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\n\t", std::nullopt},
  };
  for (const auto& [draft, title] : cases) {
    EXPECT_EQ(confirmedTitle(draft), title) << "'" << draft << "'";
  }
}

TEST(SavedModelDetailRules, ActionRow) {
  struct Case {
    std::string_view name;
    DetailState state;
    ActionRowState row;
  };
  // The three values read shown, enabled, busy.
  const ActionState on{true, true, false};
  const ActionState off{true, false, false};
  const ActionState waiting{true, false, true};
  // actionRowState leaves publish enabled even when it is hidden, so this state must say so too,
  // or the comparison for community and shared records would fail.
  const ActionState hidden{false, true, false};
  // The state's flags read hasGrid, loadError, isExportingZip, isExportingServerPack; the row
  // reads placeWorld, saveWorldFunction, publish, expertOptions. In "zip" a grid is loaded and a
  // zip export runs, so the save action is off, the expert menu waits, and placing the world stays
  // on.
  const std::vector<Case> cases = {
      {"loading", {false, false, false, false, Source::conversion}, {waiting, off, on, off}},
      // After a failed load the world preview keeps its indicator: it follows the missing grid.
      {"failed", {false, true, false, false, Source::conversion}, {waiting, off, on, off}},
      {"loaded", {true, false, false, false, Source::aiSandbox}, {on, on, on, on}},
      {"zip", {true, false, true, false, Source::downloadAI}, {on, off, on, waiting}},
      {"server", {true, false, false, true, Source::conversion}, {on, off, on, waiting}},
      {"community", {true, false, false, false, Source::marketplace}, {on, on, hidden, on}},
      {"shared", {true, false, false, false, Source::shared}, {on, on, hidden, on}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ActionRowState row = actionRowState(c.state);
    EXPECT_EQ(row.placeWorld, c.row.placeWorld);
    EXPECT_EQ(row.saveWorldFunction, c.row.saveWorldFunction);
    EXPECT_EQ(row.publish, c.row.publish);
    EXPECT_EQ(row.expertOptions, c.row.expertOptions);
  }
}

TEST(SavedModelDetailRules, PreviewOverlays) {
  struct Case {
    bool loadError, hasGrid, building;
    PreviewStatus status;
    bool hint, toggle;
  };
  // The second row has a build running without a grid, and the missing grid is reported first. In
  // the last row all three flags are set and the error wins, which also takes away the hint and
  // the toggle although a grid exists.
  const std::vector<Case> cases = {
      {false, false, false, PreviewStatus::loadingModel, false, false},
      {false, false, true, PreviewStatus::loadingModel, false, false},
      {false, true, true, PreviewStatus::loadingPreview, true, true},
      {false, true, false, PreviewStatus::none, true, true},
      // The unavailable notice replaces every loading box.
      {true, false, true, PreviewStatus::unavailable, false, false},
      {true, true, true, PreviewStatus::unavailable, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewStatus(c.loadError, c.hasGrid, c.building), c.status);
    // The hint column assumes that the hint is wanted; the next check shows that an unwanted hint
    // stays away in each state.
    EXPECT_EQ(showsInteractionHint(true, c.loadError, c.hasGrid), c.hint);
    EXPECT_FALSE(showsInteractionHint(false, c.loadError, c.hasGrid));
    EXPECT_EQ(showsEnvironmentToggle(c.loadError, c.hasGrid), c.toggle);
  }
}

TEST(SavedModelDetailRules, UploadEntry) {
  SavedModelRecord local = record("x", Source::conversion);
  // The copy differs from local in the remote ID alone, so that field alone separates the first
  // two results below.
  SavedModelRecord uploaded = local;
  uploaded.remoteModelID = "m1";
  EXPECT_EQ(uploadEntry(false, local), UploadEntry::requestUpload);
  EXPECT_EQ(uploadEntry(false, uploaded), UploadEntry::alreadyUploaded);
  // A suspended user hears of the suspension, not of the earlier upload.
  EXPECT_EQ(uploadEntry(true, uploaded), UploadEntry::requestUpload);
}

TEST(SavedModelDetailRules, ExportKindsInMenuOrder) {
  const auto kinds = exportKinds();
  // Stops the test before the indexing below could run past the end of a shorter list.
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].kindText, "server");
  EXPECT_EQ(kinds[0].statusKey, "saved.preparingServerPack");
  EXPECT_TRUE(kinds[0].usesServerPackFlag);
  EXPECT_EQ(kinds[1].kindText, "bedrock");
  EXPECT_EQ(kinds[2].kindText, "java");
  for (const ExportInfo& info : kinds) {
    EXPECT_TRUE(ShareExports::isKnownKind(info.kindText)) << info.kindText;
    // Comparing addresses shows that the lookup by enum value lands on the very row that lists the
    // kind, which holds only while table order and enum order agree.
    EXPECT_EQ(&exportInfo(info.kind), &info);
  }
  EXPECT_EQ(kinds[1].statusKey, kinds[2].statusKey);
  EXPECT_FALSE(kinds[1].usesServerPackFlag || kinds[2].usesServerPackFlag);
}

// Every symbol the library's screens name for a source, an upload state or an export (the
// expert menu's items) is one the symbol set draws.
TEST(LibraryViewRules, EverySymbolTheScreensNameIsDrawn) {
  // The image only gives the painter a surface; the checks read what paintSymbol returns, not the
  // pixels.
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  const auto drawn = [&painter](std::string_view symbol) {
    return UI::paintSymbol(painter, QRectF(0, 0, 24, 24), symbol, Qt::black);
  };
  // The sources and the upload states are written out by hand, so a new one has to be added here
  // to be checked; the exports further down come from exportKinds() and follow the table by
  // themselves.
  for (const SavedModelSource source :
       {SavedModelSource::conversion, SavedModelSource::marketplace, SavedModelSource::aiSandbox,
        SavedModelSource::downloadAI, SavedModelSource::shared}) {
    EXPECT_TRUE(drawn(sourceChip(source).symbol)) << sourceChip(source).symbol;
  }
  for (const SavedUploadStatus status :
       {SavedUploadStatus::underReview, SavedUploadStatus::published, SavedUploadStatus::removed,
        SavedUploadStatus::unavailable}) {
    EXPECT_TRUE(drawn(uploadStatusBadge(status).symbol)) << uploadStatusBadge(status).symbol;
  }
  for (const ExportInfo& info : exportKinds()) EXPECT_TRUE(drawn(info.symbol)) << info.symbol;
  // The card's figures: blocks and height.
  for (const std::string_view figure : {"cube.box.fill", "arrow.up.and.down"}) {
    EXPECT_TRUE(drawn(figure)) << figure;
  }
}

}  // namespace
}  // namespace Tessaria
