/*
 * Drives the library and its writer, deletion and detail-grid jobs against real files in a scratch
 * folder, then checks both the list in memory and what landed on disk. Tests that use open() see
 * each result as soon as the call returns. The others pass a PostQueue as the UI thread, so a
 * completion runs only while the test pumps it with runUntil or runFor; whatever a test does
 * between starting a job and pumping comes before that job's completion. Persistence is checked by
 * opening a second library on the same folder or by decoding the index directly. Write and read
 * failures are provoked by putting a directory where a file belongs, or a file where a folder
 * belongs.
 */
#include "library/saved_model_library.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "conversion/conversion_services.hpp"
#include "library/artwork_checks.hpp"
#include "library/artwork_regeneration.hpp"
#include "library/detail_grids.hpp"
#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "library/record_edits.hpp"
#include "library/record_writer.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/user_defaults.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::PostQueue;
using TestingSupport::sampleContent;
using TestingSupport::ScratchFolder;
using TestingSupport::syncOptions;

using TestingSupport::errorKey;

// Lists files and subfolders alike, so a leftover staging folder would show up in a comparison as
// well. A missing folder throws from the iterator instead of giving an empty list.
std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; without the sort, comparing two listings would fail
  // at random.
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest builds a new fixture for each test, so no test sees the folder contents of another.
// Within one test every library opened here works on the same scratch folder, which is how
// reopening is tested.
class SavedModelLibraryTest : public ::testing::Test {
 protected:
  // Each call makes a new library over the same folder, so a second call reads what the first one
  // stored. The default owner "42" has the owner key "user-42", which the failed-read test uses to
  // find the folders beforehand.
  std::unique_ptr<SavedModelLibrary> open(std::optional<std::string> owner = "42") {
    return std::make_unique<SavedModelLibrary>(std::move(owner), syncOptions(scratch.path()));
  }
  // Decodes the index file itself, past the library's list and the edits table. A rename that has
  // not been folded in yet is therefore missing here although downloads() shows it.
  std::vector<SavedModelRecord> storedIndex(const SavedModelLibrary& library) const {
    return decodeIndex(readFileBytes(library.location().indexFile, 1 << 26));
  }

  // The conversion of a function file at 64 blocks on stone.
  static ConversionConfig functionConfig(const fs::path& model) {
    ConversionConfig config;
    config.input = {InputSource::Kind::mcfunction, model};
    config.options.baseBlockID = "stone";
    // The edge length reappears in the record's subtitle: 64 here gives the "64 blocks · ..." that
    // SavesAConversion expects.
    config.targetMaxEdgeBlocks = 64;
    return config;
  }

  // A fixture member outlives the locals of the test body, so the libraries are destroyed before
  // their folder is.
  ScratchFolder scratch{"library-main"};
};

TEST_F(SavedModelLibraryTest, SavingPlacesTheFilesAndPutsTheRecordFirst) {
  auto library = open();
  // Saved first on purpose: the list is newest first, so the second save has to push this one from
  // position 0 to position 1.
  const SavedModelRecord older = TestingSupport::saveNow(*library, sampleContent("older.stl"));
  const SavedModelRecord record = TestingSupport::saveNow(*library, sampleContent());
  const fs::path downloads = library->location().downloadsFolder;
  EXPECT_EQ(record.title, "Dragon");
  EXPECT_EQ(record.sourceFilename, "Dragon_02.stl");
  EXPECT_EQ(record.source, SavedModelSource::conversion);
  EXPECT_EQ(record.archivePath(), (downloads / (record.id.text() + ".blockarchive")).string());
  EXPECT_EQ(record.previewImagePath, (downloads / (record.id.text() + ".jpg")).string());
  // The file names begin with the record ids, whose order says nothing about the order of saving.
  // The expected names are therefore sorted the same way folderNames sorts the real ones.
  std::vector<std::string> expected{older.id.text() + ".blockarchive", older.id.text() + ".jpg",
                                    record.id.text() + ".blockarchive", record.id.text() + ".jpg"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderNames(downloads), expected);
  ASSERT_EQ(library->downloads().size(), 2u);
  EXPECT_EQ(library->downloads()[0], record);
  // Compares whole records in order, so the index has to hold the newest-first order as well as
  // the right values.
  EXPECT_EQ(storedIndex(*library), library->downloads());
  // A reopened library lists the same.
  EXPECT_EQ(open()->downloads(), library->downloads());

  // Content with source bytes gets a third file beside the archive and the cover, named after the
  // archive with ".source" appended.
  NewRecordContent structure = sampleContent("house.nbt");
  structure.sourceBytes = "NBT";
  const SavedModelRecord imported = TestingSupport::saveNow(*library, structure);
  EXPECT_EQ(readFileBytes(imported.archivePath() + ".source", 16), "NBT");
}

// Covers two points of failure: a cover that is refused, and an index write that fails after the
// files have been placed. Both must leave the folder listing and the list as the one good save
// left them.
TEST_F(SavedModelLibraryTest, FailedSavesLeaveNothingBehind) {
  auto library = open();
  const SavedModelRecord kept = TestingSupport::saveNow(*library, sampleContent());
  const auto before = folderNames(library->location().downloadsFolder);
  NewRecordContent noCover = sampleContent();
  noCover.coverData = "";
  try {
    TestingSupport::saveNow(*library, noCover);
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(error.key(), "saved.previewFailed");
  }
  // The index cannot be written: the moved files go again and the list is unchanged.
  const fs::path index = library->location().indexFile;
  fs::remove(index);
  // A directory now stands at the index path, and the child inside keeps it from being replaced or
  // removed as an empty one. The library has already read its index, so the save gets as far as
  // the write before it fails.
  fs::create_directory(index);
  fs::create_directory(index / "blocker");
  EXPECT_THROW(TestingSupport::saveNow(*library, sampleContent()), Error);
  EXPECT_EQ(folderNames(library->location().downloadsFolder), before);
  ASSERT_EQ(library->downloads().size(), 1u);
  EXPECT_EQ(library->downloads()[0], kept);
}

TEST_F(SavedModelLibraryTest, AFailedReadBlocksSavesAndEdits) {
  // The account's folders have to exist before the library opens: the next lines swap the
  // Downloads folder for a plain file, which needs the parent folder to be there.
  const LibraryLocation where =
      LibraryFolders::libraryLocation(syncOptions(scratch.path()).roots, "user-42", true);
  fs::remove_all(where.downloadsFolder);
  std::ofstream(where.downloadsFolder) << "not a folder";
  auto library = open();
  // The constructor does not throw on a failed read. The error is kept in the library and reaches
  // callers when they try to change something or ask whenLoaded.
  ASSERT_TRUE(library->indexReadError());
  EXPECT_THROW(TestingSupport::saveNow(*library, sampleContent()), Error);
  EXPECT_THROW(library->renameRecord(RecordID::random(), "x"), Error);
  bool called = false;
  // The read is already over, so the callback runs inside this call. That is why `called` can be
  // checked right after it without waiting.
  library->whenLoaded([&](std::exception_ptr error) {
    called = true;
    EXPECT_TRUE(error);
  });
  EXPECT_TRUE(called);
}

TEST_F(SavedModelLibraryTest, AccountsAreSeparate) {
  auto library = open("alice");
  const SavedModelRecord alices = TestingSupport::saveNow(*library, sampleContent());
  // The spaces are trimmed before the owner is compared and the key is built: "  bob " becomes
  // "bob" and then "user-bob".
  library->setActiveOwner("  bob ");
  EXPECT_EQ(library->ownerKey(), "user-bob");
  EXPECT_TRUE(library->downloads().empty());
  TestingSupport::saveNow(*library, sampleContent("bobs.stl"));
  library->setActiveOwner("alice");
  ASSERT_EQ(library->downloads().size(), 1u);
  EXPECT_EQ(library->downloads()[0], alices);
  // " alice " trims to the owner that is already active, so this is no switch. The generation must
  // stay put, because long operations compare it and would drop their results for nothing.
  const auto generation = library->ownerGeneration();
  library->setActiveOwner(" alice ");
  EXPECT_EQ(library->ownerGeneration(), generation);
  // An id of blanks only is empty after trimming and counts as no account, which has a folder and
  // a list of its own.
  library->setActiveOwner("   ");
  EXPECT_EQ(library->ownerKey(), "signed-out");
  EXPECT_TRUE(library->downloads().empty());
}

TEST_F(SavedModelLibraryTest, SwitchingOwnersWhileAReadRunsNeverShowsTheOldAccount) {
  // The temporary library is destroyed at the end of this statement, so Alice's record is on disk
  // before the library under test opens.
  TestingSupport::saveNow(*open("alice"), sampleContent());
  PostQueue ui;
  SavedModelLibrary::Options options = TestingSupport::postedOptions(scratch.path(), ui.post());
  options.loadsInBackground = true;
  // The read's result comes back through the queue, which nobody has pumped yet. The library is
  // thus certain to be loading still when the owner changes below, however fast the read itself
  // is.
  SavedModelLibrary library("alice", options);
  EXPECT_TRUE(library.isLoading());
  library.setActiveOwner("bob");
  int changes = 0;
  // Checks the list at every notice and not just at the end, so a short appearance of Alice's
  // record between two changes would fail the test too.
  library.changes().observe([&] {
    ++changes;
    EXPECT_TRUE(library.downloads().empty());
  });
  bool loaded = false;
  library.whenLoaded([&](std::exception_ptr error) {
    loaded = true;
    EXPECT_FALSE(error);
  });
  ASSERT_TRUE(ui.runUntil([&] { return loaded; }));
  // Bob being loaded does not prove that Alice's read has reported back. Pumping a little longer
  // gives a late result the chance to arrive, and it must then be dropped.
  ui.runFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(library.isLoading());
  EXPECT_TRUE(library.downloads().empty());
}

TEST_F(SavedModelLibraryTest, AnOwnerSwitchDuringTheStagedWriteCancelsTheSave) {
  PostQueue ui;
  SavedModelLibrary library("alice", TestingSupport::postedOptions(scratch.path(), ui.post()));
  RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
  std::optional<SavedModelLibrary::RecordOutcome> outcome;
  // The outcome can arrive only through the queue, so the owner switch on the next line comes
  // before it in every run.
  writer.writeNewRecord(sampleContent(), {}, [&](auto result) { outcome = std::move(result); });
  library.setActiveOwner("bob");
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*outcome));
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*outcome)), "error.cancelled");
  // Back on Alice's account, her list and her folder must both be empty: the cancelled save may
  // leave neither a record nor staged files.
  library.setActiveOwner("alice");
  EXPECT_TRUE(library.downloads().empty());
  EXPECT_TRUE(folderNames(library.location().downloadsFolder).empty());

  // Without a switch the same save lands.
  outcome.reset();
  // Uses the same writer again, so a cancelled save must not keep it from saving later.
  writer.writeNewRecord(sampleContent(), {}, [&](auto result) { outcome = std::move(result); });
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(*outcome));
  EXPECT_EQ(library.downloads()[0], std::get<SavedModelRecord>(*outcome));
}

// The index is written off the UI thread from the records as they stood when the save began:
// saves, a rename and a deletion that come in between still all end in the index.
TEST_F(SavedModelLibraryTest, ChangesDuringAPlacementAllEndInTheIndex) {
  PostQueue ui;
  SavedModelLibrary library("42", TestingSupport::postedOptions(scratch.path(), ui.post()));
  RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
  const SavedModelRecord kept = TestingSupport::saveNow(library, sampleContent("kept.stl"));
  const SavedModelRecord doomed = TestingSupport::saveNow(library, sampleContent("doomed.stl"));
  std::vector<SavedModelLibrary::RecordOutcome> outcomes;
  // Starts three saves without pumping in between, so they overlap each other and also the rename
  // and the deletion that follow.
  for (const char* name : {"first.stl", "second.stl", "third.stl"}) {
    writer.writeNewRecord(sampleContent(name), {},
                           [&](auto outcome) { outcomes.push_back(std::move(outcome)); });
  }
  // The new title goes to the edits table while saves are under way. An index written from an
  // older copy of the records must not bring back the title "kept".
  library.renameRecord(kept.id, "Renamed");
  bool deleted = false;
  // The completion ignores its error, since the title sets below would reveal a failed deletion:
  // "doomed" would still be among them.
  library.deletion().deleteRecord(doomed.id, {}, [&](std::exception_ptr) { deleted = true; });
  ASSERT_TRUE(ui.runUntil([&] { return outcomes.size() == 3 && deleted; }));
  // Sets are used because the order in which the overlapping saves land is not part of what is
  // checked.
  std::set<std::string> titles;
  for (const auto& outcome : outcomes) {
    // The streamed text is evaluated only when the assertion fails, so the std::get for the error
    // does not throw while the outcome holds a record.
    ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(outcome))
        << errorKey(std::get<std::exception_ptr>(outcome));
  }
  for (const auto& record : library.downloads()) titles.insert(record.title);
  const std::set<std::string> expected{"first", "second", "third", "Renamed"};
  EXPECT_EQ(titles, expected);
  // What a fresh read of the folder finds.
  std::set<std::string> stored;
  const auto reread = open();
  for (const auto& record : reread->downloads()) stored.insert(record.title);
  EXPECT_EQ(stored, expected);
}

TEST_F(SavedModelLibraryTest, SavesAConversion) {
  const fs::path model = scratch.path() / "Tower_02.mcfunction";
  // One block from setblock and three from the fill (y from 1 to 3 at x 0, z 0) make the 4 blocks
  // expected below. The stream is a temporary and closes at the end of the statement, so the file
  // is complete before the conversion reads it.
  std::ofstream(model) << "setblock 0 0 0 minecraft:stone\nfill 0 1 0 0 3 0 minecraft:dirt\n";
  const fs::path empty = scratch.path() / "nothing.mcfunction";
  std::ofstream(empty) << "# nothing\n";
  PostQueue ui;
  SavedModelLibrary library("42", TestingSupport::postedOptions(scratch.path(), ui.post()));
  RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
  TestingSupport::MarkRenderer renderer;
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  ConversionConfig config = functionConfig(model);

  std::optional<SavedModelLibrary::RecordOutcome> outcome;
  writer.saveConversion(config, renderer, services, {}, [&](auto r) { outcome = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(*outcome))
      << errorKey(std::get<std::exception_ptr>(*outcome));
  const SavedModelRecord& record = std::get<SavedModelRecord>(*outcome);
  EXPECT_EQ(record.title, "Tower");
  EXPECT_EQ(record.inputKind, ModelInputKind::mcfunction);
  // The number of commands depends on how the conversion packs the blocks, so the text is checked
  // against the record's own count and not a fixed one.
  EXPECT_EQ(record.subtitle, "64 blocks · " + std::to_string(record.totalCommands) + " commands");
  EXPECT_EQ(record.totalBlocks, 4);
  EXPECT_EQ(readFileBytes(record.previewImagePath, 64), "jpeg:512");
  // Decodes the written archive as well, so the block count in the record and the one in the
  // file's metadata cannot drift apart unnoticed.
  EXPECT_EQ(BlockArchiveCodec::decodeArchive(readFileBytes(record.archivePath(), 1 << 20))
                .metadata.totalBlocks,
            4);

  // A grid without blocks has no cover: nothing is saved.
  outcome.reset();
  // Only the input changes. The file holds nothing but a comment line, which leads to a grid
  // without blocks.
  config.input.url = empty;
  writer.saveConversion(config, renderer, services, {}, [&](auto r) { outcome = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*outcome));
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*outcome)), "saved.previewFailed");
  EXPECT_EQ(library.downloads().size(), 1u);
}

// A saved conversion's first detail takes the grid the save wrote (equal to the archive's
// expansion) without reading the archive, and its figures, counted from the archive's own
// commands, carry the archive's signature: the detail counts nothing again.
TEST_F(SavedModelLibraryTest, ASavedConversionsDetailTakesItsGridAndFiguresFromTheSave) {
  const fs::path model = scratch.path() / "Tower_02.mcfunction";
  // The fill spans 3 × 3 × 2 = 18 blocks and setblock adds one, so the grid has 19 blocks. Its
  // extent differs between the axes, which makes the comparison of the bounds below more telling.
  std::ofstream(model) << "setblock 0 0 0 minecraft:stone\nfill 0 1 0 2 3 1 minecraft:dirt\n";
  PostQueue ui;
  SavedModelLibrary library("42", TestingSupport::postedOptions(scratch.path(), ui.post()));
  RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
  TestingSupport::MarkRenderer renderer;
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  std::optional<SavedModelLibrary::RecordOutcome> outcome;
  writer.saveConversion(functionConfig(model), renderer, services, {},
                        [&](auto r) { outcome = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(*outcome));
  const SavedModelRecord record = std::get<SavedModelRecord>(*outcome);
  const std::string archive = readFileBytes(record.archivePath(), 1 << 20);
  // The grid and the figures worked out from the archive's bytes are the reference; what the save
  // recorded and what the first detail load returns are both measured against them.
  const BlockGrid expanded = DetailGrids::expandArchive(archive);
  EXPECT_EQ(record.statsSignature, DetailGrids::archiveSignature(archive));
  LibraryNaming::DerivedStats counted = DetailGrids::computeDerivedStats(expanded);
  EXPECT_EQ(record.totalCommands, counted.commands);
  EXPECT_EQ(record.usedFillCommands, counted.fills);
  EXPECT_EQ(record.totalBlocks, counted.model.blocks);

  // Loads one detail and pumps the queue until it is there. The checks are EXPECT and not ASSERT
  // because the lambda returns a value, and ASSERT works only where the function returns void.
  const auto loadDetail = [&] {
    std::optional<std::variant<DetailGrid, std::exception_ptr>> loaded;
    library.detailGrids().load(record, {}, [&](auto r) { loaded = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(std::holds_alternative<DetailGrid>(*loaded));
    return std::get<DetailGrid>(*loaded);
  };
  // The file is gone for the first load: only the kept grid can serve it.
  const fs::path moved = record.archivePath() + ".aside";
  fs::rename(record.archivePath(), moved);
  const DetailGrid first = loadDetail();
  // Put back before any assertion can end the test, and needed by the second load, which reads the
  // archive.
  fs::rename(moved, record.archivePath());
  ASSERT_TRUE(first.grid);
  EXPECT_TRUE(first.grid->blocks == expanded.blocks);
  EXPECT_EQ(first.grid->bounds.min, expanded.bounds.min);
  EXPECT_EQ(first.grid->bounds.max, expanded.bounds.max);
  EXPECT_EQ(first.signature, DetailGrids::archiveSignature(archive));
  std::optional<SavedModelLibrary::RecordOutcome> refreshed;
  // The detail's signature equals the one stored in the record, so the figures are still current
  // and the call answers with the record exactly as the library lists it.
  library.detailGrids().refreshStats(record, first, {}, [&](auto r) { refreshed = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return refreshed.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(*refreshed));
  EXPECT_EQ(std::get<SavedModelRecord>(*refreshed), *library.record(record.id));
  // Taken once: the next detail reads the archive.
  const DetailGrid second = loadDetail();
  EXPECT_TRUE(second.grid->blocks == expanded.blocks);
  EXPECT_EQ(second.signature, first.signature);
}

// Where no picture can be drawn the conversion is kept with the placeholder cover, and the record
// stays due for the contrast re-render, which finds the placeholder pale and draws it again.
TEST_F(SavedModelLibraryTest, ASaveWithoutAPictureKeepsTheRecordWithThePlaceholderCover) {
  const fs::path model = scratch.path() / "Tower_02.mcfunction";
  std::ofstream(model) << "setblock 0 0 0 minecraft:stone\n";
  PostQueue ui;
  SavedModelLibrary library("42", TestingSupport::postedOptions(scratch.path(), ui.post()));
  RecordWriter writer(library, {.catalog = &TestingSupport::testCatalog()});
  TestingSupport::NoContextRenderer renderer;
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  ConversionConfig config = functionConfig(model);
  // Twice: a second save (the old Retry) fares no worse than the first.
  for (int round = 0; round < 2; ++round) {
    // Declared inside the loop so that each round starts empty; otherwise the second runUntil
    // would return at once with the outcome of the first round.
    std::optional<SavedModelLibrary::RecordOutcome> outcome;
    writer.saveConversion(config, renderer, services, {}, [&](auto r) { outcome = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(*outcome))
        << errorKey(std::get<std::exception_ptr>(*outcome));
    const SavedModelRecord& record = std::get<SavedModelRecord>(*outcome);
    EXPECT_EQ(readFileBytes(record.previewImagePath, 1 << 20),
              ModelExportService::placeholderCoverImage());
    EXPECT_TRUE(ArtworkChecks::isLowContrastCover(record.previewImagePath,
                                                  library.location().downloadsFolder));
    // The contrast key must be set, which marks the record as due. The cover has to be the
    // placeholder and count as low in contrast for this to hold, hence the two checks before.
    EXPECT_TRUE(ArtworkRegeneration(library).artworkMigrations(record).contrastKey);
  }
  // Two saves of the same file give two records: the second neither replaces the first nor merges
  // with it.
  EXPECT_EQ(library.downloads().size(), 2u);
}

TEST_F(SavedModelLibraryTest, EditsGoToTheTableNotTheIndex) {
  auto library = open();
  const SavedModelRecord record = TestingSupport::saveNow(*library, sampleContent());
  // The bytes are kept for a comparison after the rename and the favourite. Comparing decoded
  // records would miss a rewrite that changed only the formatting.
  const std::string indexBefore = readFileBytes(library->location().indexFile, 1 << 20);
  for (const char* blank : {"", "   ", "\n\t"}) {
    try {
      library->renameRecord(record.id, blank);
      FAIL() << "renamed to a blank title";
    } catch (const Error& error) {
      EXPECT_EQ(error.key(), "saved.nameRequired");
    }
  }
  EXPECT_EQ(library->renameRecord(record.id, "  Castle  ").title, "Castle");
  library->setFavorite(record.id, true);
  EXPECT_EQ(readFileBytes(library->location().indexFile, 1 << 20), indexBefore);
  // The index still has the old title, so a reopened library can show "Castle" and the favourite
  // only by laying the edits table over the index.
  auto reopened = open();
  ASSERT_EQ(reopened->downloads().size(), 1u);
  EXPECT_EQ(reopened->downloads()[0].title, "Castle");
  EXPECT_TRUE(reopened->downloads()[0].isFavorite);
  // The next save folds the edits into the index and empties the table.
  TestingSupport::saveNow(*reopened, sampleContent("next.stl"));
  // The new save takes position 0, so the renamed record is looked for at position 1.
  EXPECT_EQ(storedIndex(*reopened)[1].title, "Castle");
  EXPECT_TRUE(RecordEdits::readEdits(
                  *RecordEdits::openIfPresent(reopened->location().editsStore()))
                  .empty());
}

// A library made on relative roots (a relative HOME) works on absolute ones: a deleted record's
// files go with it, and the next read adopts nothing.
TEST_F(SavedModelLibraryTest, DeletesStickUnderRelativeRoots) {
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path());
  // The working folder belongs to the whole process, so it has to be restored even when an ASSERT
  // leaves the test early. `back` is declared before the library and is therefore destroyed after
  // it, which keeps the relative root valid for the library's whole life.
  struct Back {
    fs::path folder;
    ~Back() { fs::current_path(folder); }
  } back{before};
  SavedModelLibrary::Options options = syncOptions("relative");
  // Guards the premise: if the options already held absolute roots, the rest would pass without
  // testing anything.
  ASSERT_TRUE(options.roots.applicationSupport.is_relative());
  auto library = std::make_unique<SavedModelLibrary>("42", options);
  const SavedModelRecord record = TestingSupport::saveNow(*library, sampleContent("a.stl"));
  EXPECT_TRUE(fs::path(record.archivePath()).is_absolute());
  const fs::path downloads = library->location().downloadsFolder;
  ASSERT_TRUE(downloads.is_absolute());
  library->deletion().deleteRecordNow(record.id);
  EXPECT_TRUE(library->downloads().empty());
  EXPECT_TRUE(folderNames(downloads).empty());
  library.reset();
  // A file left behind by the deletion would be found by this new read and come back as a record,
  // so an empty list shows that the files really went.
  EXPECT_TRUE(std::make_unique<SavedModelLibrary>("42", options)->downloads().empty());
}

// A whole home moved elsewhere (a restored backup, a renamed user): the index, the edits store
// and the defaults still hold paths of the old home, and everything reads at the new one.
TEST_F(SavedModelLibraryTest, ReadsAWholeHomeMovedElsewhere) {
  // Puts both roots below one home folder, so that renaming this folder moves the data, the
  // documents and the defaults together.
  const auto optionsAt = [&](const fs::path& home) {
    SavedModelLibrary::Options options = syncOptions(home);
    options.roots = {home / ".local/share/tessaria", home / "Documents"};
    return options;
  };
  const fs::path oldHome = scratch.path() / "old-home";
  const fs::path newHome = scratch.path() / "new-home";
  NewRecordContent content = sampleContent("castle.stl");
  // This cover is encoded as a real JPEG because the thumbnail read further down has to decode it
  // from the new location.
  content.coverData = encodeJPEG(Image::transparent(8, 8), 0.8);
  RecordID renamed;
  RecordID favourite;
  {
    // The inner scope destroys this library before the home is renamed; the two ids are declared
    // outside it to find the records again afterwards.
    SavedModelLibrary library("42", optionsAt(oldHome));
    renamed = TestingSupport::saveNow(library, content).id;
    favourite = TestingSupport::saveNow(library, sampleContent("tower.stl")).id;
    library.renameRecord(renamed, "Castle");
    library.setFavorite(favourite, true);
    UserDefaults(oldHome / ".config/tessaria/defaults.json").set("theme", "dark");
  }
  fs::rename(oldHome, newHome);

  SavedModelLibrary library("42", optionsAt(newHome));
  const LibraryLocation location = library.location();
  ASSERT_EQ(library.downloads().size(), 2u);
  for (const SavedModelRecord& record : library.downloads()) {
    SCOPED_TRACE(record.title);
    // A path still naming the old home would lie outside the new Downloads folder, so this shows
    // for each record that its stored paths were carried over.
    EXPECT_TRUE(LibraryFolders::isConfinedFile(record.archivePath(), location.downloadsFolder));
    EXPECT_TRUE(LibraryFolders::isConfinedFile(record.previewImagePath, location.downloadsFolder));
    EXPECT_TRUE(record.isFavorite == (record.id == favourite));
  }
  EXPECT_EQ(library.record(renamed)->title, "Castle");
  EXPECT_TRUE(
      CoverStore::readThumbnail(library.record(renamed)->previewImagePath, location.downloadsFolder));
  EXPECT_EQ(UserDefaults(newHome / ".config/tessaria/defaults.json").string("theme"), "dark");
  // Nothing of the old home is written again, and a delete removes the files at the new one.
  const SavedModelRecord gone = *library.record(favourite);
  library.deletion().deleteRecordNow(favourite);
  EXPECT_FALSE(fs::exists(gone.archivePath()));
  // Writing to any old path would have created the old home again, so its absence covers the
  // index, the edits store and the defaults at once.
  EXPECT_FALSE(fs::exists(oldHome));
  EXPECT_EQ(SavedModelLibrary("42", optionsAt(newHome)).downloads().size(), 1u);
}

TEST_F(SavedModelLibraryTest, DeletingRemovesFilesIndexEntryAndOverride) {
  auto library = open();
  const SavedModelRecord a = TestingSupport::saveNow(*library, sampleContent("a.stl"));
  const SavedModelRecord b = TestingSupport::saveNow(*library, sampleContent("b.stl"));
  const fs::path downloads = library->location().downloadsFolder;
  // Gives the record everything that can belong to it: a render cache, a row in the edits table
  // and an override file named after its id. The deletion has to clear all of them, or they would
  // outlive the record.
  std::ofstream(LibraryFolders::renderCachePath(a.archivePath())) << "cache";
  library->setFavorite(a.id, true);
  fs::create_directories(library->location().favoriteOverrides());
  std::ofstream(library->location().favoriteOverrides() / (a.id.text() + ".on"));

  // Deleting an id that is not in the list is no error and changes nothing.
  library->deletion().deleteRecordNow(RecordID::random());
  EXPECT_EQ(library->downloads().size(), 2u);
  library->deletion().deleteRecordNow(a.id);
  ASSERT_EQ(library->downloads().size(), 1u);
  EXPECT_EQ(library->downloads()[0].id, b.id);
  EXPECT_EQ(storedIndex(*library), library->downloads());
  EXPECT_EQ(folderNames(downloads),
            (std::vector<std::string>{b.id.text() + ".blockarchive", b.id.text() + ".jpg"}));
  EXPECT_FALSE(fs::exists(library->location().favoriteOverrides() / (a.id.text() + ".on")));
  EXPECT_TRUE(RecordEdits::readEdits(*RecordEdits::openIfPresent(library->location().editsStore()))
                  .empty());

  // A leftover staging folder of the record stops the deletion before anything moves.
  fs::create_directory(downloads / (".deleting-" + b.id.text()));
  EXPECT_THROW(library->deletion().deleteRecordNow(b.id), Error);
  EXPECT_TRUE(fs::exists(b.archivePath()));
  // Removed again so that the next deletion gets past this check and fails at the index write
  // instead.
  fs::remove(downloads / (".deleting-" + b.id.text()));

  // The index cannot be written: every file is back and the record stays.
  const fs::path index = library->location().indexFile;
  fs::remove(index);
  // As in the failed save, a directory with a child stands where the index belongs. The deletion
  // fails late, after the files were moved aside, so they have to be moved back.
  fs::create_directories(index / "blocker");
  EXPECT_THROW(library->deletion().deleteRecordNow(b.id), Error);
  EXPECT_TRUE(fs::exists(b.archivePath()));
  EXPECT_TRUE(fs::exists(b.previewImagePath));
  EXPECT_EQ(library->downloads().size(), 1u);
}

TEST_F(SavedModelLibraryTest, DeletingKeepsSharedFilesAndFilesOutside) {
  auto library = open();
  const SavedModelRecord a = TestingSupport::saveNow(*library, sampleContent("a.stl"));
  const SavedModelRecord b = TestingSupport::saveNow(*library, sampleContent("b.stl"));
  // Makes both records name the same cover. Deleting b must leave that file, because a still lists
  // it, while b's own archive has no other user and goes.
  SavedModelRecord sharing = b;
  sharing.previewImagePath = a.previewImagePath;
  library->storeEdits({sharing});
  library->deletion().deleteRecordNow(b.id);
  EXPECT_TRUE(fs::exists(a.previewImagePath));
  EXPECT_FALSE(fs::exists(b.archivePath()));

  // An edit that points a record at a file outside never makes the deletion touch it.
  const fs::path outside = scratch.path() / "precious.jpg";
  std::ofstream(outside) << "keep";
  SavedModelRecord pointing = a;
  pointing.previewImagePath = outside.string();
  library->storeEdits({pointing});
  // The record leaves the list even though its cover path points elsewhere; only the file outside
  // the Downloads folder is left alone.
  library->deletion().deleteRecordNow(a.id);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(library->downloads().empty());
}

TEST_F(SavedModelLibraryTest, AsynchronousDeletionsOfTwoRecordsBothLand) {
  PostQueue ui;
  SavedModelLibrary library("42", TestingSupport::postedOptions(scratch.path(), ui.post()));
  const SavedModelRecord a = TestingSupport::saveNow(library, sampleContent("a.stl"));
  const SavedModelRecord b = TestingSupport::saveNow(library, sampleContent("b.stl"));
  int done = 0;
  const auto finished = [&](std::exception_ptr error) {
    EXPECT_FALSE(error) << errorKey(error);
    ++done;
  };
  library.deletion().deleteRecord(a.id, {}, finished);
  // Started before the queue is pumped, so the first deletion has not reported back yet. If the
  // second wrote its index from records that still included a, a would return to the index, which
  // the check of the stored index would catch.
  library.deletion().deleteRecord(b.id, {}, finished);
  ASSERT_TRUE(ui.runUntil([&] { return done == 2; }));
  EXPECT_TRUE(library.downloads().empty());
  EXPECT_TRUE(storedIndex(library).empty());
  EXPECT_TRUE(folderNames(library.location().downloadsFolder).empty());
}

TEST_F(SavedModelLibraryTest, AnUnreadableIndexIsReportedAndKept) {
  auto first = open();
  TestingSupport::saveNow(*first, sampleContent());
  const fs::path index = first->location().indexFile;
  // The library is closed first, so the broken text written next is what a newly opened one finds.
  first.reset();
  // Cuts the JSON off after a key, so the file exists and can be read but not decoded. That is a
  // different case from a missing index or a folder that cannot be read.
  std::ofstream(index, std::ios::trunc) << "[{\"id\": ";
  auto library = open();
  ASSERT_TRUE(library->setAsideIndex());
  EXPECT_EQ(readFileBytes(*library->setAsideIndex(), 64), "[{\"id\": ");
  // The record comes back from its files in the Downloads folder, since the index no longer names
  // it.
  EXPECT_EQ(library->downloads().size(), 1u);
  library->clearIndexNotice();
  EXPECT_FALSE(library->setAsideIndex());
}

}  // namespace
}  // namespace Tessaria
