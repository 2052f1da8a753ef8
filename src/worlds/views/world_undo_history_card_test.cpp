// The world undo history: the rules of its entries, and the card on Qt's offscreen platform over
// stand-in stores.
#include "worlds/views/world_undo_history_card.hpp"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <future>

#include "platform/ui/ui_colors.hpp"
#include "worlds/java/undo_store.hpp"
#include "worlds/views/views_test_support.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Status = JavaWorldUndoPack::Status;
using BedrockEntry = MinecraftBedrockWorldStore::SettingsUndoEntry;

// Makes a Java entry for a world in "/saves/" with 12 written blocks and no model. The status is
// ready unless given, unlike the type's own default of unavailable. The cast cuts the seconds to a
// whole number, so a fraction has to be put into preciseCreatedAt.
JavaUndoEntry java(std::string id, double seconds, std::string world, Status status = Status::ready) {
  JavaUndoEntry entry;
  entry.snapshot.id = std::move(id);
  entry.snapshot.createdAt = WorldTime(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
  entry.snapshot.worldName = world;
  entry.snapshot.worldPath = "/saves/" + world;
  entry.snapshot.writtenBlockCount = 12;
  entry.status = status;
  return entry;
}

// Uses one string as the world's id and its display name, so entries made with the same string
// belong to one world. The seconds are optional, as an edit may have no date, and the counts are
// left for the test to set.
BedrockEntry bedrock(std::string world, std::string edit, std::optional<double> seconds, bool latest = true) {
  BedrockEntry entry;
  entry.world.id = world;
  entry.world.displayName = world;
  entry.world.edition = MinecraftWorldDescriptor::Edition::bedrock;
  entry.editID = std::move(edit);
  entry.createdAt = seconds;
  entry.isLatest = latest;
  return entry;
}

// Reduces a list to its ids, so that a whole order is compared, and printed on failure, in one
// assertion.
std::vector<std::string> ids(const std::vector<SettingsUndoSnapshot>& entries) {
  std::vector<std::string> result;
  for (const SettingsUndoSnapshot& entry : entries) result.push_back(WorldUndoEntries::id(entry));
  return result;
}

TEST(WorldUndoEntriesTest, OrderNewestFirstWithUndatedBedrockEntriesLast) {
  JavaUndoEntry precise = java("A", 100, "North");
  precise.snapshot.preciseCreatedAt = 300.5;  // sorts by this, not by its createdAt
  std::vector<SettingsUndoSnapshot> entries{bedrock("w", "e1", std::nullopt), bedrock("w", "e2", std::nullopt),
                                            java("B", 200, "South"), bedrock("v", "e", 200), precise};
  WorldUndoEntries::sort(entries);
  // A comes first by its 300.5, although its createdAt is 100. B and the entry of v share the date
  // 200, and the descending ids put "java/B" before "bedrock/v/e". The two undated entries go
  // last, again by descending id, so e2 precedes e1.
  EXPECT_EQ(ids(entries),
            (std::vector<std::string>{"java/A", "java/B", "bedrock/v/e", "bedrock/w/e2", "bedrock/w/e1"}));

  // Stored seconds past the clock's range count as no date: undated, or the whole-second date.
  JavaUndoEntry far = java("F", 150, "North");
  far.snapshot.preciseCreatedAt = 1.75e20;
  std::vector<SettingsUndoSnapshot> stored{bedrock("u", "e", -1.75e20), far,
                                           java("G", 100, "South")};
  WorldUndoEntries::sort(stored);
  // F falls back on its whole-second date of 150 and so precedes G at 100. The Bedrock entry has
  // no second date to fall back on and goes last as an undated one.
  EXPECT_EQ(ids(stored), (std::vector<std::string>{"java/F", "java/G", "bedrock/u/e"}));
  // The same size of number with a plus sign: with no usable date and no count, the summary is its
  // closing text alone, with no separator in front.
  EXPECT_EQ(WorldUndoEntries::summaryText(bedrock("w", "e", 1.75e20), {}, "de"),
            "Bedrock-Weltänderung");
}

// Each entry is held back for its own reason. OLD at 100 stands behind NEW at 300 of the same
// world, GONE is the only snapshot of South but its pack is unavailable, and the Bedrock entry is
// not the latest edit of its world.
TEST(WorldUndoEntriesTest, OnlyTheNewestListedSnapshotOfAWorldActs) {
  std::vector<SettingsUndoSnapshot> entries{java("NEW", 300, "North"), java("OLD", 100, "North"),
                                            java("GONE", 50, "South", Status::unavailable),
                                            bedrock("w", "old", 10, false)};
  EXPECT_TRUE(WorldUndoEntries::canAct(entries[0], entries));
  EXPECT_FALSE(WorldUndoEntries::canAct(entries[1], entries));
  EXPECT_FALSE(WorldUndoEntries::canAct(entries[2], entries));
  // An entry that cannot act still has an action title, so its disabled button is not blank.
  EXPECT_EQ(WorldUndoEntries::actionTitleKey(entries[2]), "settings.worldUndo.restore");
  EXPECT_FALSE(WorldUndoEntries::canAct(entries[3], entries));
  // Looks for the sentence within the summary, so the date in front of it need not be spelled out
  // here.
  EXPECT_NE(WorldUndoEntries::summaryText(entries[3], entries, "en").find("Undo newer changes to this world first."),
            std::string::npos);
}

TEST(WorldUndoEntriesTest, CountsAndTexts) {
  // An empty count means that there is no count text at all, which is not the same as a count of
  // zero.
  struct Case {
    SettingsUndoSnapshot entry;
    std::optional<std::string> count;
  };
  JavaUndoEntry placement = java("P", 1, "North");
  placement.snapshot.gamePlacement = true;
  placement.snapshot.outsideCount = 3;
  placement.noForwardCount = false;  // a stopped placement's counter: the counts are upper bounds
  JavaUndoEntry outsideZero = java("Z", 1, "North");
  outsideZero.snapshot.outsideCount = 0;
  // A stopped placement that wrote nothing outside the model has nothing to say about it.
  JavaUndoEntry noneOutside = placement;
  // Differs from placement only in its outside count, 0 instead of 3, so the missing second part
  // of its text must come from that zero.
  noneOutside.snapshot.outsideCount = 0;
  BedrockEntry boundedNone = bedrock("w", "e", 5);
  boundedNone.blockCount = 9;
  boundedNone.outsideCount = 0;
  // The Bedrock counterpart of noneOutside: there the bound is a flag of the entry itself, while
  // the Java entry's bound comes from its forward counter.
  boundedNone.countsAreExact = false;
  BedrockEntry counted = bedrock("w", "e", 5);
  counted.blockCount = 7;
  counted.countsAreExact = true;
  // Two rules meet in this table. An exact count is given plainly and a bound as "Up to". An
  // outside count of 0 is named when it is exact, as in "12 blocks · 0 outside the model", and
  // left out when it is only a bound.
  const Case cases[] = {
      {java("J", 1, "North"), "12 blocks"},
      {placement, "Up to 12 target blocks · up to 3 outside the model"},
      {outsideZero, "12 blocks · 0 outside the model"},
      {noneOutside, "Up to 12 target blocks"},
      {boundedNone, "Up to 9 target blocks"},
      {counted, "7 blocks"},
      {bedrock("w", "e", std::nullopt), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WorldUndoEntries::blockCountText(c.entry, "en"), c.count);
  // The latest Bedrock edit without date, count or undo job.
  EXPECT_EQ(WorldUndoEntries::summaryText(bedrock("w", "e", std::nullopt), {}, "de"), "Bedrock-Weltänderung");
  // A job discard asks without the risk line; an entry without a model starts with the world.
  BedrockEntry job = bedrock("w", "e", std::nullopt);
  job.discardsJob = true;
  EXPECT_EQ(WorldUndoEntries::actionTitleKey(job), "worldPreview.cancelJob");
  // The list is empty, so no other world shares the name and "w" stands without a folder.
  EXPECT_EQ(WorldUndoEntries::confirmationMessage(job, {}, "en"),
            "w\nSave and quit this world in Minecraft first. Discard this job without changing any blocks?");
  EXPECT_EQ(WorldUndoEntries::confirmationTitle(job, "en"), "Discard job");
  JavaUndoEntry modelled = java("M", 1, "North");
  modelled.snapshot.modelInfo = WorldUndoModel{"Tower", std::nullopt};
  // With a model, the model's name is the title and the world's name moves to the line below;
  // without one, the world's name is the title itself.
  EXPECT_EQ(WorldUndoEntries::rowTitle(modelled, {}, "en"), "Tower");
  EXPECT_EQ(WorldUndoEntries::rowWorldName(modelled, {}, "en"), "North");
  const std::string message = WorldUndoEntries::confirmationMessage(modelled, {}, "en");
  // The 25 characters are "Tower" and "North" with their line breaks (6 + 6), "12 blocks" with its
  // break (10) and the first 3 of the next line. This pins the order of the lines without
  // repeating the whole risk text.
  EXPECT_EQ(message.substr(0, 25), "Tower\nNorth\n12 blocks\nClo");
  EXPECT_NE(message.find("A playable copy preserves"), std::string::npos);
}

TEST(WorldUndoEntriesTest, ADamagedSnapshotIsListedAsDamagedAndNeverActs) {
  const DamagedUndoSnapshot folder{"0F0E0D0C-0000-4000-8000-000000000009",
                                   WorldTime(std::chrono::seconds(400))};
  const SettingsUndoSnapshot damaged = damagedEntry(folder);
  // The damaged record, dated 400, stands before the readable one at 100, so it is the newest in
  // the list and could wrongly be taken for the one that blocks the other.
  const std::vector<SettingsUndoSnapshot> list{damaged, java("A", 100, "North")};
  EXPECT_EQ(WorldUndoEntries::id(damaged), "java/0F0E0D0C-0000-4000-8000-000000000009");
  EXPECT_FALSE(WorldUndoEntries::canAct(damaged, list));
  // Worded in the language it is shown in, not the one it was listed in.
  EXPECT_EQ(WorldUndoEntries::rowTitle(damaged, {}, "en"), "Damaged undo record");
  EXPECT_EQ(WorldUndoEntries::rowTitle(damaged, {}, "de"), "Beschädigter Rücknahmeeintrag");
  // A record that cannot be read has no count to show, not even a zero.
  EXPECT_EQ(WorldUndoEntries::blockCountText(damaged, "en"), std::nullopt);
  const std::string summary = WorldUndoEntries::summaryText(damaged, {}, "en");
  // Checks only the end, because the text begins with a date; the separator in the pattern shows
  // that something does stand before it.
  EXPECT_TRUE(summary.ends_with(" · This undo record is damaged and cannot be used.")) << summary;
  EXPECT_TRUE(WorldUndoEntries::summaryText(damaged, {}, "de").ends_with("ist beschädigt und kann nicht verwendet werden."));
  // It does not hold back the newest readable snapshot of any world.
  EXPECT_TRUE(WorldUndoEntries::canAct(list[1], list));
}

// The play copies of two worlds named alike: every text that names the world names its folder
// too, as the world menu does; a world whose name no other listed world has stays as it is.
TEST(WorldUndoEntriesTest, WorldsOfOneNameAreToldApartByTheirFolders) {
  // Gives its entries one display name and lets only the folder differ, so the folder alone
  // decides which of them belong to the same world.
  const auto copy = [](std::string id, double seconds, const std::string& folder, Status status) {
    JavaUndoEntry entry = java(std::move(id), seconds, "World Alpha (Tessaria)", status);
    entry.snapshot.worldPath = "/saves/" + folder;
    return entry;
  };
  JavaUndoEntry first = copy("A", 100, "Tessaria-0F0E0D0C-0000-4000-8000-00000000000A", Status::placing);
  JavaUndoEntry second = copy("B", 200, "Tessaria-0F0E0D0C-0000-4000-8000-00000000000B", Status::ready);
  second.snapshot.modelInfo = WorldUndoModel{"Tower", std::nullopt};
  // Lies in the same folder as B, so B and C are two snapshots of one world, while A is another
  // world of the same name.
  JavaUndoEntry again = copy("C", 50, "Tessaria-0F0E0D0C-0000-4000-8000-00000000000B", Status::ready);
  BedrockEntry alike = bedrock("World Alpha (Tessaria)", "e", 300);
  // The folder ends in a slash, which must not turn into an empty folder name: the title below
  // shows the last part without it.
  alike.world.folderURL = "/worlds/Gq8aZc5sAAA=/";
  const std::vector<SettingsUndoSnapshot> list{first, second, again, alike, java("D", 10, "North")};
  // A has no model, so its title names the world and has to carry the folder as well.
  EXPECT_EQ(WorldUndoEntries::rowTitle(first, list, "en"),
            "World Alpha (Tessaria) · folder Tessaria-0F0E0D0C-0000-4000-8000-00000000000A");
  // B has a model, so its title stays plain and the folder moves to the world's line, in German
  // here.
  EXPECT_EQ(WorldUndoEntries::rowTitle(second, list, "de"), "Tower");
  EXPECT_EQ(WorldUndoEntries::rowWorldName(second, list, "de"),
            "World Alpha (Tessaria) · Ordner Tessaria-0F0E0D0C-0000-4000-8000-00000000000B");
  EXPECT_TRUE(WorldUndoEntries::confirmationMessage(second, list, "en")
                  .starts_with("Tower\nWorld Alpha (Tessaria) · folder Tessaria-0F0E0D0C-0000-4000-8000-00000000000B\n"));
  EXPECT_EQ(WorldUndoEntries::rowTitle(alike, list, "en"), "World Alpha (Tessaria) · folder Gq8aZc5sAAA=");
  // North is the only world of its name in the list, so it gets no folder although other worlds
  // do.
  EXPECT_EQ(WorldUndoEntries::rowTitle(list[4], list, "en"), "North");
  // Two snapshots of one world are not worlds of one name.
  EXPECT_EQ(WorldUndoEntries::rowTitle(again, {again, second}, "en"), "World Alpha (Tessaria)");
  // The state inside the row names the folder too, as the placement screen's ready line does.
  EXPECT_NE(WorldUndoEntries::summaryText(first, list, "en")
                .find("Build ready. Open “World Alpha (Tessaria)” (folder "
                      "Tessaria-0F0E0D0C-0000-4000-8000-00000000000A) in Minecraft."),
            std::string::npos);
  // The same entry in a list of its own loses the folder: the addition depends on the list, not on
  // the entry.
  EXPECT_NE(WorldUndoEntries::summaryText(first, {first}, "en").find("Build ready. Open “World Alpha (Tessaria)” in Minecraft."),
            std::string::npos);

  // Worlds of one name in folders of one name (two launchers' saves): the parent folders tell them
  // apart.
  const auto saved = [](std::string id, const std::string& path) {
    // Placing is the status whose summary names the world, which the German check below needs.
    JavaUndoEntry entry = java(std::move(id), 100, "World Alpha", Status::placing);
    entry.snapshot.worldPath = path;
    return entry;
  };
  const JavaUndoEntry launcherA = saved("E", "/home/u/Launcher A/saves/World Alpha");
  const JavaUndoEntry launcherB = saved("F", "/home/u/Launcher B/saves/World Alpha");
  // Both paths end in "saves/World Alpha", so the last folder does not tell them apart. The shown
  // path grows to the left until it differs, which happens at "Launcher A".
  EXPECT_EQ(WorldUndoEntries::rowTitle(launcherA, {launcherA, launcherB}, "en"),
            "World Alpha · folder Launcher A/saves/World Alpha");
  EXPECT_NE(WorldUndoEntries::summaryText(launcherB, {launcherA, launcherB}, "de")
                .find("Bauauftrag bereit. Öffne „World Alpha“ (Ordner Launcher B/saves/World Alpha) in Minecraft."),
            std::string::npos);
}

TEST(WorldUndoEntriesTest, TheFolderThatTellsWorldsApart) {
  struct Row {
    const char* folder;
    std::vector<std::filesystem::path> others;
    const char* shown;
  };
  // In the first row the last folder already differs, so it is enough. In the second "saves/World"
  // is shared, so "a" is added, and the closing slash is dropped. In the third "a/saves/World"
  // would do against /b but not against /y/a, so the longer "x/a/saves/World" is needed. In the
  // last the paths are equal, nothing can tell them apart, and the whole path is shown with its
  // leading slash.
  for (const Row& row : {Row{"/a/saves/World", {"/a/saves/World Copy"}, "World"},
                         Row{"/a/saves/World/", {"/b/saves/World"}, "a/saves/World"},
                         Row{"/x/a/saves/World", {"/y/a/saves/World", "/b/saves/World"}, "x/a/saves/World"},
                         Row{"/saves/World", {"/saves/World"}, "/saves/World"}}) {
    // Adds the folder to a failure's message, since the assertion's line is the same for all four
    // rows.
    SCOPED_TRACE(row.folder);
    EXPECT_EQ(distinguishingFolderPath(row.folder, row.others), row.shown);
  }
}

// Replaces the stores behind the model with members of the fixture. Listings are read from the
// members at each load, so a test can change them between two loads, while actions and banners are
// recorded for comparison. Setting gate_ holds an undo midway. The services capture this, so their
// work has to end before the fixture does.
class WorldUndoHistoryCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WorldViewsApplication::ensure(); }

  WorldUndoHistoryModel::Services services() {
    WorldUndoHistoryModel::Services s;
    s.javaEntries = [this] {
      if (javaFails_) throw std::runtime_error("permission denied");
      return javaEntries_;
    };
    // Empty unless a test sets it; the first card test shows that this alone is not reported as a
    // failed read.
    s.bedrockWorlds = [this]() -> std::optional<std::vector<MinecraftWorldDescriptor>> { return bedrockWorlds_; };
    s.bedrockHistory = [this](const MinecraftWorldDescriptor& world) {
      // Lets the read of one world fail while the others succeed, chosen by the start of its
      // display name.
      if (world.displayName.starts_with("Broken")) throw std::runtime_error("locked");
      std::vector<BedrockEntry> entries;
      for (const BedrockEntry& entry : bedrockEntries_) {
        if (entry.world.id == world.id) entries.push_back(entry);
      }
      return entries;
    };
    s.stopJavaJob = [this](const MinecraftWorldUndoSnapshot& snapshot) { actions_.push_back("stop " + snapshot.id); };
    // Waits on the gate before it records anything, so actions_ stays empty for as long as the
    // undo is held. The returned name ends in " Copy" whether or not a copy was asked for, so a
    // banner shows it in both cases; only the record tells the two apart.
    s.restoreJava = [this](const MinecraftWorldUndoSnapshot& snapshot, bool copy) {
      if (gate_) gate_->wait();
      actions_.push_back("restore " + snapshot.id + (copy ? " copy" : ""));
      return snapshot.worldName + " Copy";
    };
    s.requestBedrockUndo = [](const BedrockEntry& entry, bool) {
      return std::pair{BedrockUndoOutcome::completed, entry.world};
    };
    s.showBanner = [this](const std::string& text, bool success) { banners_.emplace_back(text, success); };
    s.post = qtExecutor();
    s.runner = WorldViewsApplication::runner;
    return s;
  }

  // The card over the entries set, in the language (German in the dark palette), expanded and
  // loaded; none when it does not finish loading.
  std::unique_ptr<WorldUndoHistoryCard> shownCard(const char* code, QSize size) {
    WorldUndoHistoryModel::Services s = services();
    s.languageCode = code;
    const bool dark = std::string_view(code) == "de";
    // The application's palette outlives the card, so a test that calls this with "de" sets the
    // light palette again at its end.
    QApplication::setPalette(UI::uiPalette(dark));
    auto card = std::make_unique<WorldUndoHistoryCard>(s);
    card->setPalette(UI::uiPalette(dark));
    card->resize(size);
    card->show();
    card->setExpanded(true);
    // Hands the failure back as null, because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value; the callers assert on the pointer.
    if (!waitFor([&] { return !card->model().isLoading(); })) return nullptr;
    return card;
  }

  std::vector<JavaUndoEntry> javaEntries_;
  bool javaFails_ = false;
  std::optional<std::vector<MinecraftWorldDescriptor>> bedrockWorlds_;
  std::vector<BedrockEntry> bedrockEntries_;
  std::vector<std::string> actions_;
  std::vector<std::pair<std::string, bool>> banners_;
  // Left unset, an undo runs straight through; set to a future that is not ready, it holds the
  // undo until the test fulfils the promise.
  std::optional<std::shared_future<void>> gate_;
};

TEST_F(WorldUndoHistoryCardTest, EmptyHistoryAndFailedReadsSayWhatTheyAre) {
  WorldUndoHistoryCard card(services());
  card.resize(520, 400);
  card.show();
  // The button lies in the body, which is hidden while the card is closed.
  EXPECT_FALSE(card.refreshButton()->isVisible());
  // Opens the card through a real click on the header, so the connection made in the constructor
  // is tested too.
  QTest::mouseClick(card.header(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  EXPECT_EQ(card.statusTexts(), (std::vector<QString>{"No world undo snapshots yet."}));
  writeSnapshot(card, "undo_card_empty_en.png");

  // A Java listing that fails and two Bedrock worlds that cannot be read are named, in order;
  // the readable world's entries still show.
  javaFails_ = true;
  // Only the world descriptors of these entries are used; their edit ids and dates are thrown
  // away.
  bedrockWorlds_ = std::vector<MinecraftWorldDescriptor>{bedrock("Broken A", "", 0).world, bedrock("Fine", "", 0).world,
                                                         bedrock("Broken B", "", 0).world};
  bedrockEntries_ = {bedrock("Fine", "e1", 10)};
  // Changing the members alone changes nothing on the card: the click makes it read them again.
  QTest::mouseClick(card.refreshButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  EXPECT_EQ(card.statusTexts(),
            (std::vector<QString>{"Could not read the history for Java, Broken A, Broken B. Close Minecraft and refresh."}));
  ASSERT_EQ(card.rowTexts().size(), 1u);
  EXPECT_EQ(card.rowTexts()[0][0], "Fine");
}

TEST_F(WorldUndoHistoryCardTest, ShowsADamagedSnapshotAsDamaged) {
  const DamagedUndoSnapshot folder{"0F0E0D0C-0000-4000-8000-000000000009",
                                   WorldTime(std::chrono::seconds(400))};
  for (const char* code : {"en", "de"}) {
    SCOPED_TRACE(code);
    // Given with the older entry first, so the card has to sort: the damaged record at 400 becomes
    // row 0 and the readable one at 100 row 1.
    javaEntries_ = {java("A", 100, "North"), damagedEntry(folder)};
    const bool dark = std::string_view(code) == "de";
    const std::unique_ptr<WorldUndoHistoryCard> shown = shownCard(code, {560, 420});
    ASSERT_TRUE(shown);
    WorldUndoHistoryCard& card = *shown;
    const auto rows = card.rowTexts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], dark ? "Beschädigter Rücknahmeeintrag" : "Damaged undo record");
    // The damaged record cannot act, and although it is newer it does not hold back the readable
    // snapshot below it.
    EXPECT_FALSE(card.actionButtons()[0]->isEnabled());
    EXPECT_TRUE(card.actionButtons()[1]->isEnabled());
    writeSnapshot(card, dark ? "undo_card_damaged_dark_de.png" : "undo_card_damaged_en.png");
  }
  // The palette belongs to the application, not to the fixture, so it would otherwise carry over
  // into the tests that follow.
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(WorldUndoHistoryCardTest, NamesTheFoldersOfWorldsOfOneName) {
  for (const char* code : {"en", "de"}) {
    SCOPED_TRACE(code);
    JavaUndoEntry first = java("A", 100, "World Alpha (Tessaria)", Status::placing);
    first.snapshot.worldPath = "/saves/Tessaria-0F0E0D0C-0000-4000-8000-00000000000A";
    JavaUndoEntry second = java("B", 200, "World Alpha (Tessaria)");
    second.snapshot.worldPath = "/saves/Tessaria-0F0E0D0C-0000-4000-8000-00000000000B";
    second.snapshot.modelInfo = WorldUndoModel{"Tower", std::nullopt};
    javaEntries_ = {first, second};
    const bool dark = std::string_view(code) == "de";
    const std::unique_ptr<WorldUndoHistoryCard> shown = shownCard(code, {560, 460});
    ASSERT_TRUE(shown);
    WorldUndoHistoryCard& card = *shown;
    const auto rows = card.rowTexts();
    ASSERT_EQ(rows.size(), 2u);
    const QString folder = dark ? "Ordner" : "folder";
    // B is newer and has a model, so its folder is looked for in the world's line at index 1. A
    // has no model, so there the title at index 0 names the folder.
    EXPECT_EQ(rows[0][1], "World Alpha (Tessaria) · " + folder + " Tessaria-0F0E0D0C-0000-4000-8000-00000000000B");
    EXPECT_EQ(rows[1][0], "World Alpha (Tessaria) · " + folder + " Tessaria-0F0E0D0C-0000-4000-8000-00000000000A");
    writeSnapshot(card, dark ? "undo_card_alike_dark_de.png" : "undo_card_alike_en.png");
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(WorldUndoHistoryCardTest, ListsNewestFirstAndHoldsEveryButtonWhileAnActionRuns) {
  JavaUndoEntry older = java("OLD", 100, "North");
  older.snapshot.modelInfo = WorldUndoModel{"Tower", std::nullopt};
  // A stopped placement that wrote nothing outside the model: its counts are upper bounds, and
  // the row says nothing of an outside part.
  JavaUndoEntry stopped = java("NEW", 300, "South");
  stopped.snapshot.gamePlacement = true;
  stopped.snapshot.outsideCount = 0;
  stopped.noForwardCount = false;
  // Dated 100, 300 and 200, so the given order is not the one expected. The three worlds differ,
  // so no entry holds back another.
  javaEntries_ = {older, stopped, java("JOB", 200, "West", Status::placing)};
  WorldUndoHistoryCard card(services());
  card.resize(560, 700);
  card.show();
  card.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  const auto rows = card.rowTexts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "South");
  EXPECT_EQ(rows[1][0], "West");
  EXPECT_EQ(rows[2][0], "Tower");
  // The row of Tower has a separate world line because its title names the model, which the titles
  // of the other two rows do not.
  EXPECT_EQ(rows[2][1], "North");
  for (const QString& text : rows[0]) EXPECT_FALSE(text.contains("outside the model")) << text.toStdString();
  writeSnapshot(card, "undo_card_rows_en.png");
  if (snapshotFile("probe")) {
    // The card in German and dark.
    QApplication::setPalette(UI::uiPalette(true));
    WorldUndoHistoryModel::Services german = services();
    german.languageCode = "de";
    WorldUndoHistoryCard dark(german);
    dark.setPalette(UI::uiPalette(true));
    dark.resize(560, 640);
    dark.show();
    dark.setExpanded(true);
    ASSERT_TRUE(waitFor([&] { return !dark.model().isLoading(); }));
    writeSnapshot(dark, "undo_card_rows_dark_de.png");
    QApplication::setPalette(UI::uiPalette(false));
  }

  // A pending placement job offers only its discard.
  card.actionButtons()[1]->click();
  ASSERT_NE(card.confirmation(), nullptr);
  EXPECT_EQ(card.pendingID(), "java/JOB");
  std::vector<QString> labels;
  for (QAbstractButton* button : card.confirmation()->buttons()) labels.push_back(button->text());
  // A message box arranges its buttons by the platform's custom, so the labels are sorted before
  // they are compared.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<QString>{"Cancel", "Discard job"}));
  // Closes the box without choosing an action; the check of actions_ at the end shows that nothing
  // was started for the job.
  card.confirmation()->reject();
  ASSERT_TRUE(waitFor([&] { return card.confirmation() == nullptr; }));
  EXPECT_EQ(card.pendingID(), std::nullopt);

  // An undo offers a copy; while it runs every button waits.
  std::promise<void> open;
  // Set before the click, so the undo is sure to meet a closed gate and can be looked at while it
  // runs.
  gate_ = open.get_future().share();
  card.actionButtons()[0]->click();
  ASSERT_NE(card.confirmation(), nullptr);
  labels.clear();
  for (QAbstractButton* button : card.confirmation()->buttons()) labels.push_back(button->text());
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<QString>{"Cancel", "Continue without a new copy", "Create a copy and continue"}));
  for (QAbstractButton* button : card.confirmation()->buttons()) {
    // Finds the button by its label, as its position depends on the platform.
    if (button->text() == "Create a copy and continue") button->click();
  }
  ASSERT_TRUE(waitFor([&] { return card.model().restoringID().has_value(); }));
  // The test covers all three rows, although the undo concerns only the first.
  for (QPushButton* button : card.actionButtons()) EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(card.refreshButton()->isEnabled());
  // Only the running row shows the spinner, in place of its label.
  EXPECT_EQ(card.rowSpinners(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(card.actionButtons()[0]->text(), QString());
  // A waiting row is disabled but keeps its label; only the running one gives it up for the
  // spinner.
  EXPECT_EQ(card.actionButtons()[1]->text(), "Discard job");
  writeSnapshot(card, "undo_card_running_en.png");
  open.set_value();
  // Waits for the end of the action and of the load that follows it, since the buttons stay
  // disabled during both.
  ASSERT_TRUE(waitFor([&] { return !card.model().restoringID() && !card.model().isLoading(); }));
  EXPECT_EQ(card.rowSpinners(), (std::vector<bool>{false, false, false}));
  // A single record with "copy" shows two things: the button passed on the wish for a copy, and
  // the job rejected earlier was never touched.
  EXPECT_EQ(actions_, (std::vector<std::string>{"restore NEW copy"}));
  ASSERT_EQ(banners_.size(), 1u);
  EXPECT_EQ(banners_[0], (std::pair<std::string, bool>{"Undo is ready. Open “South Copy” in Minecraft.", true}));
}

// The damaged entry's title follows the card's language like every other text.
TEST_F(WorldUndoHistoryCardTest, ADamagedEntryIsTitledInTheShownLanguage) {
  javaEntries_ = {damagedEntry({"0F0E0D0C-0000-4000-8000-000000000009", WorldTime(std::chrono::seconds(400))})};
  WorldUndoHistoryCard card(services());
  card.resize(560, 400);
  card.show();
  card.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  ASSERT_EQ(card.rowTexts().size(), 1u);
  EXPECT_EQ(card.rowTexts()[0][0], "Damaged undo record");
  // Checked without a wait: the model's observer rewords the existing rows within the call, and no
  // load is needed for it.
  card.setLanguageCode("de");
  EXPECT_EQ(card.rowTexts()[0][0], "Beschädigter Rücknahmeeintrag");
  // The summary is the last text of a row whether or not the row has a world line, so back() finds
  // it in either case.
  EXPECT_TRUE(card.rowTexts()[0].back().endsWith("ist beschädigt und kann nicht verwendet werden."));
}

// An undo that ends after its card has gone (the user left the account page) still reports in the
// window's banner.
// The toast of an undo into a world whose name another listed world has names its folder.
TEST_F(WorldUndoHistoryCardTest, TheToastOfAnUndoNamesTheFolderOfWorldsOfOneName) {
  JavaUndoEntry a = java("A", 300, "World Alpha");
  a.snapshot.worldPath = "/home/u/Launcher A/saves/World Alpha";
  JavaUndoEntry b = java("B", 200, "World Alpha");
  b.snapshot.worldPath = "/home/u/Launcher B/saves/World Alpha";
  javaEntries_ = {a, b};
  WorldUndoHistoryCard card(services());
  card.show();
  card.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  // Goes straight to the model, past the confirmation, because only the banner matters here. The
  // false asks for no new copy.
  card.model().beginRestore(WorldUndoEntries::id(javaEntries_[0]), false);
  ASSERT_TRUE(waitFor([&] { return !banners_.empty(); }));
  EXPECT_EQ(banners_[0].first, "Undo is ready. Open “World Alpha Copy” (folder Launcher A/saves/World Alpha) in Minecraft.");
}

// The undo is held at the gate while the inner scope ends and takes the card and its model with
// it. Only then is the gate opened, so the banner has to come from work that no longer has a card
// to report to.
TEST_F(WorldUndoHistoryCardTest, AnActionThatOutlivesItsCardStillReports) {
  javaEntries_ = {java("NEW", 300, "South")};
  std::promise<void> open;
  gate_ = open.get_future().share();
  {
    WorldUndoHistoryCard card(services());
    card.show();
    card.setExpanded(true);
    ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
    card.model().beginRestore(WorldUndoEntries::id(javaEntries_[0]), false);
    // Asserted without a wait: the undo counts as running as soon as beginRestore() returns, so
    // the card does go away in the middle of it.
    ASSERT_TRUE(card.model().restoringID());
  }
  open.set_value();
  ASSERT_TRUE(waitFor([&] { return !banners_.empty(); }));
  EXPECT_EQ(banners_[0], (std::pair<std::string, bool>{"Undo is ready. Open “South Copy” in Minecraft.", true}));
  EXPECT_EQ(actions_, (std::vector<std::string>{"restore NEW"}));
}

// The cards of one run share their running action: a card shown while another's undo runs (the
// account page shown again) shows that undo running, starts none of its own, and both list the
// entries anew once it ends.
TEST_F(WorldUndoHistoryCardTest, ACardShownWhileAnotherCardsUndoRunsWaitsForIt) {
  javaEntries_ = {java("NEW", 300, "South"), java("B", 200, "West")};
  std::promise<void> open;
  gate_ = open.get_future().share();
  WorldUndoHistoryModel::Services shared = services();
  // Both cards take copies of these services and so hold the same actions object. That is what
  // lets one card see an undo started from another.
  shared.actions = std::make_shared<WorldUndoActions>();
  WorldUndoHistoryCard settings(shared);
  settings.show();
  settings.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !settings.model().isLoading(); }));
  {
    WorldUndoHistoryCard page(shared);
    page.show();
    page.setExpanded(true);
    ASSERT_TRUE(waitFor([&] { return !page.model().isLoading(); }));
    page.model().beginRestore("java/NEW", false);
    // Makes sure the undo was taken on before its card is destroyed at the end of the scope;
    // otherwise the later checks would have nothing to find.
    ASSERT_EQ(page.model().restoringID(), "java/NEW");
  }
  // The page is gone, the undo runs on; the page shown again shows it running.
  WorldUndoHistoryCard again(shared);
  again.show();
  again.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !again.model().isLoading(); }));
  EXPECT_EQ(again.model().restoringID(), "java/NEW");
  // The new card never started the undo, yet it marks the right row, because the spinner follows
  // the shared running id.
  EXPECT_EQ(again.rowSpinners(), (std::vector<bool>{true, false}));
  for (QPushButton* button : again.actionButtons()) EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(settings.model().restoringID(), "java/NEW");
  // Both requests arrive while the first undo is still held, one for another entry and one for the
  // same. Neither may start or wait in line, as the single record in actions_ shows.
  again.model().beginRestore("java/B", false);
  settings.model().beginRestore("java/NEW", false);
  open.set_value();
  // Waits for the banner and for both cards to finish the load that the end of the undo sets off.
  ASSERT_TRUE(waitFor([&] { return !banners_.empty() && !again.model().isLoading() && !settings.model().isLoading(); }));
  EXPECT_EQ(actions_, (std::vector<std::string>{"restore NEW"}));  // one undo, started once
  ASSERT_EQ(banners_.size(), 1u);
  EXPECT_EQ(again.model().restoringID(), std::nullopt);
  EXPECT_EQ(again.rowSpinners(), (std::vector<bool>{false, false}));
  EXPECT_TRUE(again.actionButtons()[0]->isEnabled());
}

// The average brightness of a widget as it is drawn, from 0 (black) to 255 (white).
double brightness(QWidget& widget) {
  // grab() has the widget painted into a pixmap, children included, so the label and icon of a
  // button count towards its average.
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  }
  // The maximum with 1 avoids a division by zero for a widget without a size, which then yields 0.
  return sum / std::max(1, image.width() * image.height());
}

// The brightness of the drawn part of an icon.
double iconBrightness(const QIcon& icon) {
  const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Skips pixels that are less than half opaque: the empty ground and soft edges of an icon
      // would distort the reading of its colour.
      if (qAlpha(pixel) < 128) continue;
      sum += qGray(pixel);
      ++count;
    }
  }
  // Marks an icon without any such pixel; a real average is never negative.
  return count == 0 ? -1 : sum / count;
}

// A live theme switch (the window's and the application's palette, as the window sets them)
// redraws the open card at once: its buttons and icons in the new palette, without the rows
// being built again.
TEST_F(WorldUndoHistoryCardTest, FollowsALiveThemeSwitch) {
  // The queued entry is the newer one and becomes row 0, whose button reads "Cancel undo". That is
  // the button measured below.
  javaEntries_ = {java("Q", 300, "South", Status::queued), java("R", 200, "North")};
  QApplication::setPalette(UI::uiPalette(false));
  QWidget window;
  window.setPalette(UI::uiPalette(false));
  // The window owns the card and deletes it; as its child, the card also takes on the palette set
  // on the window.
  auto* card = new WorldUndoHistoryCard(services(), &window);
  window.resize(560, 520);
  card->resize(560, 520);
  window.show();
  card->setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card->model().isLoading(); }));
  ASSERT_EQ(card->actionButtons().size(), 2u);
  QPushButton* cancel = card->actionButtons()[0];
  ASSERT_EQ(cancel->text(), "Cancel undo");
  // The rows are laid out once the event loop has run (a busy machine may take a while).
  ASSERT_TRUE(waitFor([&] { return cancel->isVisible() && !cancel->size().isEmpty(); }));
  // The limits leave a wide gap between a light button, above 180, and a dark one, below 100, so
  // that the label and the border do not decide the result.
  EXPECT_GT(brightness(*cancel), 180);
  EXPECT_LT(iconBrightness(card->refreshButton()->icon()), 128);
  writeSnapshot(window, "undo_card_theme_light_en.png");

  // Starts from light, so the switch is made in both directions, and dark is reached once more on
  // a card that has been switched before.
  for (const bool dark : {true, false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(UI::uiPalette(dark));
    window.setPalette(UI::uiPalette(dark));
    // Lets events still waiting after the switch be handled before anything is measured.
    QApplication::processEvents();
    // The same pointer as before the switch shows that the row was kept: the ids did not change,
    // so only its look was set again.
    EXPECT_EQ(card->actionButtons()[0], cancel);  // the same rows, drawn anew
    if (dark) {
      EXPECT_LT(brightness(*cancel), 100) << "a light button on the dark card";
      EXPECT_GT(iconBrightness(card->refreshButton()->icon()), 128) << "a dark icon on the dark card";
    } else {
      EXPECT_GT(brightness(*cancel), 180);
      EXPECT_LT(iconBrightness(card->refreshButton()->icon()), 128);
    }
  }
  writeSnapshot(window, "undo_card_theme_dark_en.png");
  card->setLanguageCode("de");
  QApplication::processEvents();
  writeSnapshot(window, "undo_card_theme_dark_de.png");
  // Puts the light palette back and, by doing so with a German card, also gives the last picture.
  QApplication::setPalette(UI::uiPalette(false));
  window.setPalette(UI::uiPalette(false));
  QApplication::processEvents();
  writeSnapshot(window, "undo_card_theme_light_de.png");
}

// A card left open reads the store again whenever it is shown: a job made while the settings were
// away is listed without Refresh.
TEST_F(WorldUndoHistoryCardTest, ShownAgainWhileOpenItReadsTheHistoryAgain) {
  WorldUndoHistoryCard card(services());
  card.resize(560, 400);
  card.show();
  card.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  EXPECT_TRUE(card.rowTexts().empty());
  card.hide();
  // Changed while the card is hidden, so only a new read on being shown can bring the entry onto
  // it.
  javaEntries_ = {java("NEW", 300, "South")};
  card.show();
  // Waits for a row as well as for the end of loading, since a card that had not begun to load
  // would already meet the first condition.
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading() && !card.rowTexts().empty(); }));
  EXPECT_EQ(card.rowTexts()[0][0], "South");
  // Closed, it reads nothing when shown.
  card.setExpanded(false);
  card.hide();
  javaEntries_.push_back(java("OLD", 100, "North"));
  card.show();
  // Checked directly after show(), which delivers the show event before it returns, so a load
  // started there would be seen.
  EXPECT_FALSE(card.model().isLoading());
}

// A change of language while the card is open keeps its list and an open confirmation, and
// words both anew; the host hears when a confirmation opens and closes.
TEST_F(WorldUndoHistoryCardTest, FollowsALanguageChangeWhileOpenAndTellsItsHostOfTheConfirmation) {
  JavaUndoEntry modelled = java("M", 300, "North");
  modelled.snapshot.modelInfo = WorldUndoModel{"Tower", std::nullopt};
  javaEntries_ = {modelled};
  // This world cannot be read, so the card also shows an error line and its rewording can be
  // checked.
  bedrockWorlds_ = std::vector<MinecraftWorldDescriptor>{bedrock("Broken A", "", 0).world};
  WorldUndoHistoryCard card(services());
  std::vector<std::optional<std::string>> heard;
  // The list is declared after the card and is destroyed before it. The card's destructor clears
  // the callback, so no late call reaches a list that is gone.
  card.onPendingChanged([&heard](const std::optional<std::string>& id) { heard.push_back(id); });
  card.resize(560, 600);
  card.show();
  card.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  card.actionButtons().at(0)->click();
  ASSERT_NE(card.confirmation(), nullptr);
  EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"java/M"}));
  // Kept to show later that the language change reworded this very box and did not open a new one.
  QMessageBox* confirmation = card.confirmation();

  card.setLanguageCode("de");
  EXPECT_TRUE(card.isExpanded());
  EXPECT_EQ(card.confirmation(), confirmation);
  EXPECT_EQ(card.pendingID(), "java/M");
  EXPECT_EQ(card.rowTexts().at(0)[0], "Tower");
  EXPECT_EQ(card.actionButtons().at(0)->text(), "Rückgängig");
  EXPECT_EQ(card.statusTexts(), (std::vector<QString>{"Verlauf für Broken A konnte nicht gelesen werden. Schließe "
                                                      "Minecraft und aktualisiere die Liste."}));
  std::vector<QString> labels;
  for (QAbstractButton* button : confirmation->buttons()) labels.push_back(button->text());
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<QString>{"Abbrechen", "Kopie erstellen und fortfahren", "Ohne neue Kopie fortfahren"}));
  // Compared with the rule that makes the title, not with a fixed text, as the point here is that
  // the open box took on the new language.
  EXPECT_EQ(confirmation->text().toStdString(), WorldUndoEntries::confirmationTitle(modelled, "de"));
  writeSnapshot(*confirmation, "undo_card_confirmation_de.png");

  confirmation->reject();
  ASSERT_TRUE(waitFor([&] { return card.confirmation() == nullptr; }));
  // Exactly two calls, one for opening and one for closing: the language change between them was
  // not reported as a new confirmation.
  EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"java/M", std::nullopt}));
  // Rejecting the box leaves the history as it was; neither a stop nor a restore was recorded.
  EXPECT_TRUE(actions_.empty());
}

}  // namespace
}  // namespace Tessaria
