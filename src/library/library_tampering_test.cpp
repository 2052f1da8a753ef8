// The library's reads on an account folder that something else has tampered with: links where
// the library keeps its own folders and covers, named pipes in place of its files, covers a save
// left without their archive. A read must never reach outside the account's Downloads folder,
// never wait on a pipe, and never lose a file of the user's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "library/artwork_migrations.hpp"
#include "library/cover_store.hpp"
#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "library/record_edits.hpp"
#include "library/saved_model_library.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/user_defaults.hpp"
#include "support/named_pipes.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::archiveBytes;
using TestingSupport::finishesPromptly;
using TestingSupport::makeNamedPipe;
using TestingSupport::sampleRecord;
using TestingSupport::ScratchFolder;

std::string jpeg() {
  Image image = Image::transparent(4, 4);
  std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{200});
  return encodeJPEG(image, 0.9);
}

class LibraryTamperingTest : public ::testing::Test {
 protected:
  LibraryTamperingTest()
      : location(LibraryFolders::libraryLocation(
            {scratch.path() / "support", scratch.path() / "docs"}, "user-1", true)),
        outside(scratch.path() / "users-own-files") {
    fs::create_directories(outside);
  }

  static void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A record whose archive and cover exist in Downloads.
  SavedModelRecord placed(std::uint8_t tag) {
    SavedModelRecord r = sampleRecord(tag, location.downloadsFolder);
    put(r.archivePath(), archiveBytes(1));
    put(r.previewImagePath, "jpg");
    return r;
  }
  static void backdate(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  fs::path downloads(const std::string& name) const { return location.downloadsFolder / name; }
  LibraryIndex::ReadResult read() { return LibraryIndex::readIndex(location, "en", *staging); }

  ScratchFolder scratch{"library-tampering"};
  LibraryLocation location;
  std::shared_ptr<ActiveStaging> staging = std::make_shared<ActiveStaging>();
  fs::path outside;
};

// A link named like a deletion folder, pointing at a folder of the user's: the read removes the
// link, moves nothing in, and the user's files stay where they are and out of the list.
TEST_F(LibraryTamperingTest, ADeletionFolderThatIsALinkIsRemovedAsALink) {
  const SavedModelRecord listed = placed(1);
  put(outside / "canary.blockarchive", archiveBytes(2, "canary.stl"));
  put(outside / "canary.txt", "keep me");
  struct Case {
    const char* name;
    bool withIndex;
  };
  for (const Case c : {Case{"index lists the id", true}, Case{"no index", false}}) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(location.indexFile, ignored);
    if (c.withIndex) put(location.indexFile, encodeIndex({listed}));
    const fs::path link = downloads(".deleting-" + listed.id.text());
    fs::create_directory_symlink(outside, link);
    const auto result = read();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(downloads("canary.blockarchive")));
    EXPECT_FALSE(fs::exists(downloads("canary.txt")));
    EXPECT_EQ(readFileBytes(outside / "canary.txt", 100), "keep me");
    EXPECT_TRUE(fs::exists(outside / "canary.blockarchive"));
    for (const auto& record : result.records) {
      EXPECT_NE(record.sourceFilename, "canary.stl");
    }
  }
}

// Inside a real deletion folder only regular files move back; a link there (to a file of the
// user's) and a named pipe are removed with the folder, the link's target untouched.
TEST_F(LibraryTamperingTest, OnlyRegularFilesMoveBackOutOfADeletionFolder) {
  const SavedModelRecord listed = placed(1);
  put(location.indexFile, encodeIndex({listed}));
  const fs::path folder = downloads(".deleting-" + listed.id.text());
  fs::create_directory(folder);
  fs::rename(listed.archivePath(), folder / fs::path(listed.archivePath()).filename());
  put(outside / "photo.blockarchive", archiveBytes(2, "photo.stl"));
  fs::create_symlink(outside / "photo.blockarchive", folder / "photo.blockarchive");
  ASSERT_TRUE(makeNamedPipe(folder / "pipe.blockarchive"));
  std::vector<SavedModelRecord> records;
  EXPECT_TRUE(finishesPromptly([&] { records = read().records; }, {folder / "pipe.blockarchive"}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, listed.id);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(listed.archivePath())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(downloads("photo.blockarchive"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(downloads("pipe.blockarchive"))));
  EXPECT_TRUE(fs::is_regular_file(outside / "photo.blockarchive"));
}

// A named pipe in place of the index, the edits store, a cover or an archive: every read comes
// back at once, with a clear error for the index and the store, and without the pipe otherwise.
TEST_F(LibraryTamperingTest, NamedPipesNeverStallARead) {
  const SavedModelRecord listed = placed(1);
  const fs::path pipe = downloads("pipe.blockarchive");
  ASSERT_TRUE(makeNamedPipe(pipe));
  const fs::path coverPipe = downloads(listed.id.text() + ".jpg");
  fs::remove(coverPipe);
  ASSERT_TRUE(makeNamedPipe(coverPipe));
  const std::vector<fs::path> pipes{pipe, coverPipe, location.indexFile, location.editsStore()};

  put(location.indexFile, encodeIndex({listed}));
  std::vector<SavedModelRecord> records;
  EXPECT_TRUE(finishesPromptly([&] { records = read().records; }, pipes));
  ASSERT_EQ(records.size(), 1u) << "the pipe named like an archive is no record";

  std::optional<Image> cover = Image{};
  EXPECT_TRUE(finishesPromptly(
      [&] { cover = CoverStore::readThumbnail(coverPipe.string(), location.downloadsFolder); },
      pipes));
  EXPECT_FALSE(cover);

  // The key of the error a read ends with, when it comes back at all.
  const auto readError = [&] {
    std::string key = "none";
    EXPECT_TRUE(finishesPromptly(
        [&] {
          try {
            read();
          } catch (const Error& error) {
            key = error.key();
          }
        },
        pipes));
    return key;
  };
  ASSERT_TRUE(makeNamedPipe(location.editsStore()));
  EXPECT_EQ(readError(), "library.sqlite");
  // The same with an index that does not decode, which the read would otherwise list anew and
  // rewrite, leaving the next read to meet the pipe.
  const std::string indexText = readFileBytes(location.indexFile, 1 << 20);
  put(location.indexFile, "[{");
  EXPECT_EQ(readError(), "library.sqlite");
  EXPECT_EQ(readFileBytes(location.indexFile, 1 << 20), "[{");
  put(location.indexFile, indexText);
  fs::remove(location.editsStore());
  fs::remove(location.indexFile);
  ASSERT_TRUE(makeNamedPipe(location.indexFile));
  EXPECT_EQ(readError(), "error.file.read");

  // The artwork flags, looked up when a cover is shown.
  const fs::path flagsPipe = location.accountFolder / "artwork-flags.sqlite";
  ASSERT_TRUE(makeNamedPipe(flagsPipe));
  UserDefaults defaults{scratch.path() / "defaults.json"};
  ArtworkMigrations::Flags flags(flagsPipe, &defaults);
  EXPECT_TRUE(finishesPromptly(
      [&] { EXPECT_THROW(flags.isDone("Tessaria.some-flag"), SQLiteError); }, {flagsPipe}));
}

// Covers are read only from inside the Downloads folder and never through a link: a cover that
// links to a file elsewhere (or names one) gives no image; the Downloads folder itself may be a
// link the user made to another disk.
TEST_F(LibraryTamperingTest, CoversAreReadOnlyFromInsideDownloadsAndNeverThroughALink) {
  put(outside / "secret.jpg", jpeg());
  put(downloads("own.jpg"), jpeg());
  fs::create_symlink(outside / "secret.jpg", downloads("linked.jpg"));
  fs::create_directory_symlink(outside, downloads("folder-link"));
  const fs::path moved = scratch.path() / "other-disk";
  fs::create_directories(moved);
  put(moved / "elsewhere.jpg", jpeg());
  const fs::path linkedDownloads = scratch.path() / "linked-downloads";
  fs::create_directory_symlink(moved, linkedDownloads);
  struct Case {
    fs::path cover;
    fs::path folder;
    bool reads;
  };
  const Case cases[] = {
      {downloads("own.jpg"), location.downloadsFolder, true},
      {downloads("linked.jpg"), location.downloadsFolder, false},
      {downloads("folder-link") / "secret.jpg", location.downloadsFolder, false},
      {outside / "secret.jpg", location.downloadsFolder, false},
      {downloads("../../../../../users-own-files/secret.jpg"), location.downloadsFolder, false},
      {linkedDownloads / "elsewhere.jpg", linkedDownloads, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cover.string());
    EXPECT_EQ(CoverStore::readThumbnail(c.cover.string(), c.folder).has_value(), c.reads);
  }
}

// A save ended between placing its cover and its archive leaves "<id>.jpg" alone in Downloads:
// the next read removes it. Every other cover stays: one a record names (listed or dropped for a
// missing archive), one beside an archive, one just written, one not named by a record id, and a
// link (its target untouched).
TEST_F(LibraryTamperingTest, AReadRemovesCoversASaveLeftWithoutTheirArchive) {
  const SavedModelRecord listed = placed(1);
  SavedModelRecord dropped = placed(2);
  fs::remove(dropped.archivePath());
  put(location.indexFile, encodeIndex({listed, dropped}));
  const std::string orphan = RecordID::random().text() + ".jpg";
  const std::string fresh = RecordID::random().text() + ".jpg";
  const std::string besideArchive = RecordID::random().text();
  const std::string link = RecordID::random().text() + ".jpg";
  put(downloads(orphan), "cover");
  put(downloads(fresh), "cover");
  put(downloads(besideArchive + ".jpg"), "cover");
  put(downloads(besideArchive + ".blockarchive"), "not an archive");
  put(downloads("photo.jpg"), "cover");
  put(outside / "target.jpg", "users");
  fs::create_symlink(outside / "target.jpg", downloads(link));
  for (const std::string& name : {orphan, besideArchive + ".jpg", std::string("photo.jpg")}) {
    backdate(downloads(name));
  }
  backdate(listed.previewImagePath);
  backdate(dropped.previewImagePath);

  const auto records = read().records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(fs::exists(downloads(orphan)));
  for (const fs::path& kept : {fs::path(listed.previewImagePath), fs::path(dropped.previewImagePath),
                               downloads(fresh), downloads(besideArchive + ".jpg"),
                               downloads("photo.jpg"), downloads(link)}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  }
  EXPECT_EQ(readFileBytes(outside / "target.jpg", 100), "users");
}

TEST_F(LibraryTamperingTest, NoCoverIsRemovedWhileASaveIsUnderWay) {
  put(location.indexFile, "[]");
  const std::string orphan = RecordID::random().text() + ".jpg";
  put(downloads(orphan), "cover");
  backdate(downloads(orphan));
  const fs::path underWay = downloads(".staging-under-way");
  fs::create_directory(underWay);
  {
    const ActiveStaging::Hold held(staging, underWay);
    read();
    EXPECT_TRUE(fs::exists(underWay));
  }
  EXPECT_TRUE(fs::exists(downloads(orphan)));
  read();
  EXPECT_FALSE(fs::exists(downloads(orphan)));
}

// Another connection holding the edits store's exclusive lock while the library starts. A lock
// released within the read's patience costs nothing; one held longer fails that read, and the
// list is read again once the lock is gone, without a restart.
class LockedEditsTest : public ::testing::Test {
 protected:
  LockedEditsTest() {
    const LibraryLocation where =
        LibraryFolders::libraryLocation(options().roots, LibraryFolders::ownerKey("42"), true);
    record = sampleRecord(1, where.downloadsFolder);
    std::ofstream(record.archivePath(), std::ios::binary) << archiveBytes(1);
    std::ofstream(record.previewImagePath, std::ios::binary) << "jpg";
    writeFileAtomically(where.indexFile, encodeIndex({record}));
    SavedModelRecord renamed = record;
    renamed.title = "Renamed";
    RecordEdits::storeEdits(*RecordEdits::openWritable(where.editsStore()), {renamed});
    store = where.editsStore();
  }
  SavedModelLibrary::Options options() const {
    return TestingSupport::syncOptions(scratch.path());
  }
  void lock() {
    holder = std::make_unique<SQLiteDatabase>(store, SQLiteDatabase::Mode::readWrite);
    holder->execute("BEGIN EXCLUSIVE");
  }
  void unlock() { holder.reset(); }

  ScratchFolder scratch{"library-locked-edits"};
  SavedModelRecord record;
  fs::path store;
  std::unique_ptr<SQLiteDatabase> holder;
};

TEST_F(LockedEditsTest, ALockReleasedWithinTheReadsPatienceCostsNothing) {
  lock();
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    unlock();
  });
  SavedModelLibrary library("42", options());
  release.join();
  EXPECT_FALSE(library.indexReadError());
  ASSERT_EQ(library.downloads().size(), 1u);
  EXPECT_EQ(library.downloads()[0].title, "Renamed");
}

TEST_F(LockedEditsTest, AReadThatMetTheLockIsRepeatedOnceItIsGone) {
  lock();
  SavedModelLibrary library("42", options());
  EXPECT_EQ(TestingSupport::errorKey(library.indexReadError()), "library.sqlite");
  EXPECT_TRUE(library.downloads().empty());
  unlock();
  // The next call that needs the list reads it again.
  library.setFavorite(record.id, true);
  EXPECT_FALSE(library.indexReadError());
  ASSERT_EQ(library.downloads().size(), 1u);
  EXPECT_EQ(library.downloads()[0].title, "Renamed");
  EXPECT_TRUE(library.downloads()[0].isFavorite);
}

TEST_F(LockedEditsTest, InTheBackgroundTheListIsReadAgainWhenTheLockFrees) {
  lock();
  TestingSupport::PostQueue queue;
  SavedModelLibrary library("42", TestingSupport::postedOptions(scratch.path(), queue.post()));
  ASSERT_TRUE(queue.runUntil([&] { return !library.isLoading(); }));
  EXPECT_EQ(TestingSupport::errorKey(library.indexReadError()), "library.sqlite");
  unlock();
  ASSERT_TRUE(queue.runUntil([&] { return !library.downloads().empty(); }));
  EXPECT_FALSE(library.indexReadError());
  EXPECT_EQ(library.downloads()[0].title, "Renamed");
}

}  // namespace
}  // namespace Tessaria
