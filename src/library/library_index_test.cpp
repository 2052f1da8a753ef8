/*
 * Runs the index read against real files in a scratch folder and checks three things: the records
 * returned, the text left in the index file and what still lies on disk. A test lays out archives,
 * covers and an index text first and then calls read(), because the repair works from what the
 * Downloads folder holds at that moment. The fixture supplies one account location and an
 * ActiveStaging with nothing registered. Several tests read twice or decode the rewritten index,
 * to show that the repaired list is stable.
 */
#include "library/library_index.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "library/library_test_support.hpp"
#include "library/record_edits.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::archiveBytes;
using TestingSupport::sampleRecord;
using TestingSupport::ScratchFolder;

class LibraryIndexTest : public ::testing::Test {
 protected:
  LibraryIndexTest()
      : location(LibraryFolders::libraryLocation({scratch.path() / "support", scratch.path() / "docs"},
                                                 "user-1", true)) {}

  // A record whose archive and cover exist.
  SavedModelRecord placed(std::uint8_t tag, std::int64_t when = 0) {
    // Where a test checks the order of the result, its records get distinct `when` values, and the
    // larger one is expected first.
    SavedModelRecord r = sampleRecord(tag, location.downloadsFolder, when);
    put(r.archivePath(), archiveBytes(1));
    put(r.previewImagePath, "jpg");
    return r;
  }
  static void put(const fs::path& path, std::string_view bytes) {
    // Missing parents are created, so a test can name a file in a folder that does not exist yet.
    fs::create_directories(path.parent_path());
    // Opening truncates, so a second put on the same path replaces the content. The temporary
    // stream closes at the end of the statement, so the bytes are in the file before the next line
    // reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string indexText() const { return readFileBytes(location.indexFile, 1 << 26); }
  LibraryIndex::ReadResult read() { return LibraryIndex::readIndex(location, "en", staging); }

  // Must stay declared before `location`: members are initialised in declaration order, and the
  // constructor builds `location` from scratch.path().
  ScratchFolder scratch{"library-index"};
  LibraryLocation location;
  ActiveStaging staging;
};

TEST_F(LibraryIndexTest, EmptyIndexStaysUnwritten) {
  put(location.indexFile, "[]");
  const auto before = fs::last_write_time(location.indexFile);
  EXPECT_TRUE(read().records.empty());
  EXPECT_EQ(indexText(), "[]");
  // The text check alone would miss a rewrite that put the same "[]" back; the unchanged write
  // time rules that out.
  EXPECT_EQ(fs::last_write_time(location.indexFile), before);
}

TEST_F(LibraryIndexTest, ArchivesWithoutAnIndexBecomeRecordsNewestFirst) {
  put(location.downloadsFolder / "old.blockarchive", archiveBytes(2, "castle_old.stl", 10));
  // With an empty source filename, the record falls back to the archive's own name, and the title
  // comes from that name's stem.
  put(location.downloadsFolder / "new.blockarchive", archiveBytes(3, "", 20));
  put(location.downloadsFolder / "broken.blockarchive", "not an archive");
  const auto result = read();
  ASSERT_EQ(result.records.size(), 2u);
  EXPECT_EQ(result.records[0].title, "new");
  EXPECT_EQ(result.records[0].sourceFilename, "new.blockarchive");
  // The title comes from "castle_old.stl" inside the archive, not from old.blockarchive: the
  // extension goes and the underscore becomes a blank.
  EXPECT_EQ(result.records[1].title, "castle old");
  EXPECT_EQ(result.records[1].subtitle, "1 commands");
  // No cover was put here, so this checks only the path the record is given, next to the archive
  // and with the same stem.
  EXPECT_EQ(result.records[1].previewImagePath, (location.downloadsFolder / "old.jpg").string());
  EXPECT_EQ(decodeIndex(indexText()), result.records);
  // The broken archive is left where it is.
  EXPECT_TRUE(fs::exists(location.downloadsFolder / "broken.blockarchive"));
}

// An index that does not decode is never overwritten: it is kept aside before the rebuilt list
// is written, and the read says where.
TEST_F(LibraryIndexTest, AnArchiveNamedOutsideUTF8StaysUnlistedAndTheIndexIsWritten) {
  put(location.downloadsFolder / "a.blockarchive", archiveBytes(1));
  // The byte 0xFF occurs in no valid UTF-8 text, while JSON text is UTF-8, so this path cannot
  // stand in the index as it is.
  const fs::path oddlyNamed = location.downloadsFolder / "b\xFF.blockarchive";
  put(oddlyNamed, archiveBytes(2));
  const auto first = read().records;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(decodeIndex(indexText()), first);
  // The second read starts from the index the first one wrote, and must neither add the odd
  // archive nor change the list.
  EXPECT_EQ(read().records, first);
  EXPECT_TRUE(fs::exists(oddlyNamed));
}

TEST_F(LibraryIndexTest, UndecodableIndexIsKeptAsideBeforeTheRewrite) {
  const SavedModelRecord a = placed(1);
  nlohmann::json damaged = nlohmann::json::parse(encodeIndex({a}));
  // The text stays valid JSON with one unknown value, which shows that a single bad field makes
  // the whole index undecodable.
  damaged[0]["uploadStatus"] = "somethingNew";
  put(location.indexFile, damaged.dump());
  const auto result = read();
  ASSERT_TRUE(result.setAsideIndex);
  EXPECT_TRUE(result.setAsideIndex->filename().string().starts_with("downloads.json.unreadable-"));
  EXPECT_EQ(readFileBytes(*result.setAsideIndex, 1 << 20), damaged.dump());
  ASSERT_EQ(result.records.size(), 1u);
  // The archive is still there, so it is adopted as a new record with a new id; nothing is carried
  // over from the undecodable text.
  EXPECT_NE(result.records[0].id, a.id);
  EXPECT_EQ(decodeIndex(indexText()), result.records);

  // Truncated and deeply nested texts are undecodable too, and each is kept.
  for (const std::string& text : {encodeIndex({a}).substr(0, 50),
                                  std::string(100000, '[') + std::string(100000, ']')}) {
    // Replaces the index that the previous read rebuilt, so each round starts from a bad text
    // again. The first text is cut off after 50 bytes; the second is well-formed but nested
    // 100,000 levels deep, and must end as a failed decode, not as an exhausted stack.
    put(location.indexFile, text);
    const auto again = read();
    ASSERT_TRUE(again.setAsideIndex);
    EXPECT_EQ(readFileBytes(*again.setAsideIndex, 1 << 20), text);
  }
}

TEST_F(LibraryIndexTest, RepairsAgainstTheDownloadsFolder) {
  const SavedModelRecord kept = placed(1, 5);
  SavedModelRecord gone = placed(2, 4);
  // Only the archive goes. The cover stays, so that the end of the test can show the read does not
  // delete it.
  fs::remove(gone.archivePath());
  // A record written elsewhere whose files are here under the same names is re-rooted.
  SavedModelRecord moved = placed(3, 3);
  // Only the stored paths change; the files remain in this account's Downloads folder. The file
  // name is kept because it is what links the record to them.
  moved.filePath = "/another/home/Downloads/" + fs::path(moved.filePath).filename().string();
  moved.blockArchivePath = moved.filePath;
  moved.previewImagePath = "/another/home/Downloads/" +
                           fs::path(moved.previewImagePath).filename().string();
  SavedModelRecord legacy = placed(4, 2);
  legacy.subtitle = "BlockArchive · 12 commands";
  // Stored out of order on purpose: the times are 4, 3, 5, 2, and after `gone` is dropped the
  // result must come as 5, 3, 2.
  put(location.indexFile, encodeIndex({gone, moved, kept, legacy}));

  const auto records = read().records;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], kept);
  EXPECT_EQ(records[1].archivePath(),
            (location.downloadsFolder / fs::path(moved.filePath).filename()).string());
  EXPECT_EQ(records[1].previewImagePath,
            (location.downloadsFolder / fs::path(moved.previewImagePath).filename()).string());
  EXPECT_EQ(records[2].subtitle, "12 commands");
  // The dropped record's cover stays on disk; the rewritten index holds the repaired list.
  EXPECT_TRUE(fs::exists(gone.previewImagePath));
  EXPECT_EQ(decodeIndex(indexText()), records);
}

// Stored paths that point outside the account's Downloads folder are treated as missing files,
// whatever lies there: a record cannot make the library read or later remove another file.
TEST_F(LibraryIndexTest, PathsOutsideTheAccountCountAsMissing) {
  const fs::path outside = scratch.path() / "elsewhere";
  put(outside / "victim.blockarchive", archiveBytes(1));
  put(outside / "victim.jpg", "jpg");
  SavedModelRecord foreign = sampleRecord(1, outside);
  foreign.filePath = (outside / "victim.blockarchive").string();
  foreign.blockArchivePath = foreign.filePath;
  foreign.previewImagePath = (outside / "victim.jpg").string();
  SavedModelRecord coverOutside = placed(2);
  // The archive of this record is in place and only its cover path points outside, so the record
  // survives and its cover path is brought back into the Downloads folder.
  coverOutside.previewImagePath = (outside / "victim.jpg").string();
  SavedModelRecord dotted = sampleRecord(3, location.downloadsFolder);
  // As text this path begins with the Downloads folder, so a plain prefix comparison would accept
  // it; the ".." parts lead out to another account.
  dotted.blockArchivePath = (location.downloadsFolder / ".." / ".." / "user-2" / "x.blockarchive").string();
  // The file really exists, so the record is dropped for where its path leads and not because
  // nothing is there.
  put(location.downloadsFolder / ".." / ".." / "user-2" / "x.blockarchive", archiveBytes(1));
  // A link in the Downloads folder to an outside archive is no archive of the account.
  SavedModelRecord linked = sampleRecord(4, location.downloadsFolder);
  // create_symlink makes no parent folders; the Downloads folder exists because placed(2) has
  // already written into it.
  fs::create_symlink(outside / "victim.blockarchive", linked.archivePath());
  put(location.indexFile, encodeIndex({foreign, coverOutside, dotted, linked}));

  const auto records = read().records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, coverOutside.id);
  EXPECT_TRUE(records[0].previewImagePath.starts_with(location.downloadsFolder.string()));
  EXPECT_TRUE(fs::exists(outside / "victim.blockarchive"));
}

TEST_F(LibraryIndexTest, InterruptedDeletionsAreUndoneOrFinished) {
  const SavedModelRecord listed = placed(1);
  const SavedModelRecord deleted = sampleRecord(2, location.downloadsFolder);
  put(location.indexFile, encodeIndex({listed}));
  // The listed record's deletion had not reached the index: its files come back.
  const fs::path undo = location.downloadsFolder / (".deleting-" + listed.id.text());
  fs::create_directory(undo);
  // Only the archive is moved, as if the deletion had stopped halfway; the cover is still in its
  // usual place.
  fs::rename(listed.archivePath(), undo / fs::path(listed.archivePath()).filename());
  // The other one's had: its folder goes.
  const fs::path finish = location.downloadsFolder / (".deleting-" + deleted.id.text());
  put(finish / "x.blockarchive", archiveBytes(1));
  // The part after ".deleting-" is no record id, so the read cannot match the folder to a record
  // and must leave it alone.
  const fs::path other = location.downloadsFolder / ".deleting-notanid";
  put(other / "keep", "k");
  // This local name hides the fixture's `staging`, but read() is a member and still passes the
  // fixture's object. Nothing is registered there, so the folder counts as left over and is
  // removed.
  const fs::path staging = location.downloadsFolder / ".staging-abc";
  put(staging / "model.blockarchive", archiveBytes(1));

  const auto records = read().records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], listed);
  EXPECT_TRUE(fs::exists(listed.archivePath()));
  EXPECT_FALSE(fs::exists(undo));
  EXPECT_FALSE(fs::exists(finish));
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(fs::exists(other / "keep"));
}

TEST_F(LibraryIndexTest, EditsAndFavouritesAreLaidOverTheIndex) {
  SavedModelRecord a = placed(1, 2);
  SavedModelRecord b = placed(2, 1);
  put(location.indexFile, encodeIndex({a, b}));
  SavedModelRecord renamed = a;
  renamed.title = "Renamed";
  {
    auto db = RecordEdits::openWritable(location.editsStore());
    // Record 9 is not in the index. Its edit must not create a record, which the count of two
    // below confirms.
    RecordEdits::storeEdits(*db, {renamed, sampleRecord(9, location.downloadsFolder)});
  }
  put(location.favoriteOverrides() / (b.id.text() + ".on"), "");
  // "junk" is not the id of a record, so this file must have no effect.
  put(location.favoriteOverrides() / "junk.on", "");
  const auto records = read().records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].title, "Renamed");
  EXPECT_TRUE(records[1].isFavorite);
  // The read writes neither the edit nor the favourite into the index.
  EXPECT_EQ(decodeIndex(indexText()), (std::vector<SavedModelRecord>{a, b}));
  // The edit is still in the store after the read, and readAccountRecords lays it over the index
  // as well.
  EXPECT_EQ(LibraryIndex::readAccountRecords(location.indexFile)[0].title, "Renamed");
}

TEST_F(LibraryIndexTest, GalleryFilesAreLeftOutButKept) {
  // The name and the "-3-index.csv" file beside it fit LibraryNaming::isDebugGalleryFile. The
  // archive is a properly encoded one, so being undecodable cannot be why it is left out.
  const fs::path archive = location.downloadsFolder / "block-shape-gallery-all-blocks-3.blockarchive";
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "block-shape-gallery-all-blocks.debug";
  metadata.inputKind = "mcfunction";
  put(archive, ModelExportService::encodeBlockArchive(grid, metadata).data);
  put(location.downloadsFolder / "block-shape-gallery-all-blocks-3-index.csv", "csv");
  const SavedModelRecord normal = placed(1);
  put(location.indexFile, encodeIndex({normal}));
  const auto records = read().records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, normal.id);
  // A read lists what it finds and deletes nothing.
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_TRUE(fs::exists(location.downloadsFolder / "block-shape-gallery-all-blocks-3-index.csv"));
  EXPECT_EQ(read().records, records);
}

TEST_F(LibraryIndexTest, ACancelledReadStopsAndAnUnreadableFolderFails) {
  // Gives the read an entry to look at, since the stop request is checked per entry.
  placed(1);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(LibraryIndex::readIndex(location, "en", staging, stop.get_token()),
               CancellationError);
  // The folder has to go first, so that a plain file can take its path. The read must then throw
  // and not report an empty library.
  fs::remove_all(location.downloadsFolder);
  put(location.downloadsFolder, "a file where the folder should be");
  EXPECT_THROW(read(), Error);
}

}  // namespace
}  // namespace Tessaria
