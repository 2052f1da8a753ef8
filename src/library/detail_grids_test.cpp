/*
 * Checks the signature and statistics functions directly, then the library's loading and
 * refreshing of detail grids through a real SavedModelLibrary in a scratch folder. Results come
 * back through callbacks posted to a queue that stands for the UI thread, so the fixture's helpers
 * start a call and run the queue until its outcome has arrived. The tests pass grids from load to
 * refresh and look at the outcome, the stored record and the number of edit rows.
 */
#include "library/detail_grids.hpp"

#include <gtest/gtest.h>

#include "library/library_test_support.hpp"
#include "library/record_edits.hpp"
#include "platform/files.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::errorKey;
using TestingSupport::PostQueue;
using TestingSupport::sampleContent;
using TestingSupport::ScratchFolder;

using GridOutcome = std::variant<DetailGrid, std::exception_ptr>;
using RecordOutcome = SavedModelLibrary::RecordOutcome;

// Stone, dirt, stone in a row: three single cells, no box.
std::string checkeredArchive() {
  // Neighbouring cells differ in material, so no two of them can share one fill command; the
  // expected counts further down rest on this.
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  grid.setBlock({1, 0, 0}, BlockID("minecraft:dirt"));
  grid.setBlock({2, 0, 0}, BlockID("minecraft:stone"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "row.stl";
  metadata.inputKind = "stl";
  return ModelExportService::encodeBlockArchive(grid, metadata).data;
}

// Members are built in the order they are declared: the library takes the scratch path and the
// queue's post function, so it has to come last, and it is destroyed first.
class DetailGridTest : public ::testing::Test {
 protected:
  DetailGridTest() : library("42", TestingSupport::postedOptions(scratch.path(), ui.post())) {}
  // The callback writes to a local variable by reference, so the queue has to run until the
  // outcome is set before this method may return.
  GridOutcome load(const SavedModelRecord& record) {
    std::optional<GridOutcome> outcome;
    library.detailGrids().load(record, {}, [&](GridOutcome r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return std::move(*outcome);
  }
  // Reports a failed load under its error key and returns an empty DetailGrid, whose grid pointer
  // is null; a caller that looks into the grid has to assert the pointer first.
  DetailGrid gridOf(const SavedModelRecord& record) {
    GridOutcome outcome = load(record);
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
      ADD_FAILURE() << errorKey(*error);
      return {};
    }
    return std::get<DetailGrid>(std::move(outcome));
  }
  RecordOutcome refresh(const SavedModelRecord& record, const DetailGrid& grid) {
    std::optional<RecordOutcome> outcome;
    library.detailGrids().refreshStats(record, grid, {}, [&](RecordOutcome r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return std::move(*outcome);
  }
  // Reads the store directly, past the library, so it counts what was really written. A store that
  // does not exist yet counts as 0 rows.
  std::size_t editRows() {
    auto store = RecordEdits::openIfPresent(library.location().editsStore());
    return store ? RecordEdits::readEdits(*store).size() : 0;
  }

  ScratchFolder scratch{"library-detail"};
  PostQueue ui;
  SavedModelLibrary library;
};

TEST(DetailGrids, TheSignatureIsTheBase64OfTheArchivesDigest) {
  EXPECT_EQ(DetailGrids::archiveSignature(""),
            "placement-v1-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  const std::string bytes = checkeredArchive();
  std::string changed = bytes;
  // Flips the lowest bit of the last byte: the length stays the same, and a single bit has to be
  // enough for another signature.
  changed.back() = static_cast<char>(changed.back() ^ 1);
  EXPECT_EQ(DetailGrids::archiveSignature(bytes), DetailGrids::archiveSignature(bytes));
  EXPECT_NE(DetailGrids::archiveSignature(bytes), DetailGrids::archiveSignature(changed));
  // The prefix has 13 characters, and 32 bytes take 44 in Base64: 13 + 44 = 57.
  EXPECT_EQ(DetailGrids::archiveSignature(bytes).size(), 57u);

  const LibraryNaming::DerivedStats empty = DetailGrids::computeDerivedStats(BlockGrid{});
  EXPECT_EQ(empty.model, (ModelStatistics{0, 0, 0, 0}));
  EXPECT_EQ(empty.commands, 0);
}

TEST_F(DetailGridTest, StatisticsAreStoredOnceAndAnUnchangedArchiveCostsNothing) {
  NewRecordContent content = sampleContent("row.stl");
  content.archiveData = checkeredArchive();
  const SavedModelRecord record = TestingSupport::saveNow(library, content);
  const DetailGrid grid = gridOf(record);
  ASSERT_NE(grid.grid, nullptr);
  EXPECT_EQ(grid.grid->blocks.size(), 3u);
  // Encodes the same row a second time, so this also needs the archive encoding to give equal
  // bytes for equal content.
  EXPECT_EQ(grid.signature, DetailGrids::archiveSignature(checkeredArchive()));

  const RecordOutcome first = refresh(record, grid);
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(first)) << errorKey(std::get<1>(first));
  const SavedModelRecord& counted = std::get<SavedModelRecord>(first);
  EXPECT_EQ(counted.totalBlocks, 3);
  // The cells lie at x = 0, 1 and 2 with y and z at 0, hence 3 by 1 by 1.
  EXPECT_EQ((V3i{counted.blockWidthCross, counted.blockHeight, counted.blockLength}),
            (V3i{3, 1, 1}));
  EXPECT_EQ(counted.totalCommands, 3);
  EXPECT_EQ(counted.usedFillCommands, 0);
  EXPECT_EQ(counted.usedSetblockCommands, 3);
  EXPECT_EQ(counted.statsSignature, grid.signature);
  EXPECT_EQ(counted.title, record.title);
  EXPECT_EQ(*library.record(record.id), counted);
  EXPECT_EQ(editRows(), 1u);

  // Counts changed by hand under the same signature stay: the signature says nothing changed.
  SavedModelRecord handEdited = counted;
  // Deliberately wrong for a row of 3 blocks: a refresh that counted again would bring back 3, so
  // 99 shows that the stored counts were kept.
  handEdited.totalBlocks = 99;
  library.storeEdits({handEdited});
  const RecordOutcome second = refresh(record, grid);
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(second));
  EXPECT_EQ(std::get<SavedModelRecord>(second).totalBlocks, 99);
}

TEST_F(DetailGridTest, StaleGridsAndGridsOfOtherRecordsEndCancelled) {
  const SavedModelRecord record = TestingSupport::saveNow(library, sampleContent("a.stl"));
  const SavedModelRecord other = TestingSupport::saveNow(library, sampleContent("b.stl"));
  const DetailGrid grid = gridOf(record);

  // The grid carries the id of the record it was loaded for, and here it is offered for another
  // one.
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(refresh(other, grid))), "error.cancelled");

  // Two refreshes that start together: the second to finish finds the statistics in place and
  // changes nothing.
  int changes = 0;
  const auto token = library.changes().observe([&] { ++changes; });
  std::vector<RecordOutcome> outcomes;
  // Both calls are made before the queue runs, so neither sees the other's result when it starts.
  for (int i = 0; i < 2; ++i) {
    library.detailGrids().refreshStats(record, grid, {}, [&](RecordOutcome r) { outcomes.push_back(r); });
  }
  ASSERT_TRUE(ui.runUntil([&] { return outcomes.size() == 2; }));
  // The observer refers to the local counter, so it is removed before the deletion and the owner
  // switches below change the library again.
  library.changes().remove(token);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(std::get<SavedModelRecord>(outcomes[0]), std::get<SavedModelRecord>(outcomes[1]));
  EXPECT_EQ(library.record(record.id)->statsSignature, grid.signature);

  library.deletion().deleteRecordNow(record.id);
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(refresh(record, grid))), "error.cancelled");
  const DetailGrid otherGrid = gridOf(other);
  // Owner "42" is active again after the second switch, yet the grid stays stale: it is tied to
  // the library state of its load and not to the owner's name.
  library.setActiveOwner("43");
  library.setActiveOwner("42");
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(refresh(other, otherGrid))), "error.cancelled");

  // Two different failures: a record that names no archive at all, and then a listed archive whose
  // file is gone from the disk.
  SavedModelRecord noArchive = other;
  noArchive.blockArchivePath.reset();
  noArchive.filePath = (library.location().downloadsFolder / "x.vox").string();
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(load(noArchive))), "library.archiveMissing");
  fs::remove(other.archivePath());
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(load(*library.record(other.id)))),
            "error.file.read");
}

}  // namespace
}  // namespace Tessaria
