/*
 * Exercises the export, archive and grid services of a SavedModelLibrary against real files in a
 * scratch folder, with the share root placed inside it. Results come back through callbacks posted
 * to a queue that stands in for the UI thread, so a test starts a job and then runs that queue
 * until the callback has set its outcome. Failures arrive as exception pointers and are compared
 * by error key. The removal test calls the free function directly, since the rules it checks
 * depend only on paths.
 */
#include "library/share_exports.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library/library_test_support.hpp"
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

using ExportOutcome = std::variant<fs::path, std::exception_ptr>;

class ShareExportTest : public ::testing::Test {
 protected:
  // The library is declared after the folder and the queue because options() reads both while the
  // library is being constructed; moving it above them would use members that do not exist yet.
  ShareExportTest() : library("42", options()) {}
  SavedModelLibrary::Options options() {
    SavedModelLibrary::Options o = TestingSupport::postedOptions(scratch.path(), ui.post());
    o.shareRoot = scratch.path() / "share";
    return o;
  }
  // Turns the asynchronous export into a plain call: the callback fills the outcome only while
  // runUntil works through the posted queue.
  ExportOutcome exportOf(const SavedModelRecord& record, const std::string& kind,
                         ShareExports::PackageBuilder builder) {
    std::optional<ExportOutcome> outcome;
    library.exports().exportFile(record, kind, std::move(builder), {}, [&](ExportOutcome r) { outcome = r; });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return *outcome;
  }
  // Reports a failed export by its error key and returns an empty path, so the caller's own
  // expectations still run instead of std::get throwing on the wrong alternative.
  static fs::path fileOf(const ExportOutcome& outcome) {
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
      ADD_FAILURE() << errorKey(*error);
      return {};
    }
    return std::get<fs::path>(outcome);
  }

  ScratchFolder scratch{"library-share"};
  PostQueue ui;
  SavedModelLibrary library;
};

TEST_F(ShareExportTest, EachExportHasAFolderOfItsOwn) {
  const SavedModelRecord record =
      TestingSupport::saveNow(library, sampleContent("Castle Big.stl"));
  const fs::path first = fileOf(exportOf(record, "java", ShareExports::javaFunctionZip()));
  const fs::path second = fileOf(exportOf(record, "java", ShareExports::javaFunctionZip()));
  EXPECT_EQ(first.filename(), "castle-big-java-function.zip");
  EXPECT_NE(first.parent_path(), second.parent_path());
  // From the file upwards the folders are the export's own one, the kind, the record and the
  // owner. Two exports of one record and kind therefore differ only in the innermost folder.
  EXPECT_EQ(first.parent_path().parent_path(),
            scratch.path() / "share" / "user-42" / record.id.text() / "java");
  // The mask keeps the nine permission bits and drops set-id and sticky bits, so this compares
  // with exactly 0700.
  EXPECT_EQ(fs::status(scratch.path() / "share").permissions() & fs::perms::all,
            fs::perms::owner_all);
  library.exports().removeShareExport(first);
  // Removing an export twice must be harmless and must leave its sibling alone.
  library.exports().removeShareExport(first);
  EXPECT_FALSE(fs::exists(first.parent_path()));
  EXPECT_TRUE(fs::exists(second));

  SavedModelRecord untitled = record;
  untitled.title = "";
  // With no title the name comes from the source file name, extension included: "Castle Big.stl"
  // loses its dot and becomes "castle-bigstl", where the titled export above gave "castle-big".
  library.storeEdits({untitled});
  EXPECT_EQ(fileOf(exportOf(untitled, "mcpack", ShareExports::mcPack())).filename(),
            "castle-bigstl.mcpack");
  EXPECT_EQ(fileOf(exportOf(untitled, "server", ShareExports::serverPack())).filename(),
            "castle-bigstl-bedrock-server.zip");
}

TEST_F(ShareExportTest, EachKindProposesANameOfItsOwn) {
  // Saved into one folder under the names they propose, no export replaces another.
  const SavedModelRecord record = TestingSupport::saveNow(library, sampleContent("Skull.stl"));
  // Bedrock uses the bare slug with ".zip", so the other zip kinds need an addition of their own:
  // without it, java and server would both come out as "skull.zip" too.
  const std::vector<std::pair<std::string, ShareExports::PackageBuilder>> kinds = {
      {"java", ShareExports::javaFunctionZip()},
      {"bedrock", ShareExports::bedrockFunctionZip()},
      {"mcpack", ShareExports::mcPack()},
      {"server", ShareExports::serverPack()},
  };
  std::vector<std::string> names;
  for (const auto& [kind, builder] : kinds) {
    names.push_back(fileOf(exportOf(record, kind, builder)).filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"skull-java-function.zip", "skull.zip",
                                             "skull.mcpack", "skull-bedrock-server.zip"}));
}

TEST_F(ShareExportTest, StaleRecordsAndSwitchedOwnersWriteNothing) {
  const SavedModelRecord record = TestingSupport::saveNow(library, sampleContent());
  SavedModelRecord stale = record;
  // A changed cover path makes the record differ from the one the library lists. The export must
  // be refused before even the share root is created, as the missing folder shows below.
  stale.previewImagePath += ".old";
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(exportOf(stale, "java",
                                                             ShareExports::javaFunctionZip()))),
            "error.cancelled");
  EXPECT_FALSE(fs::exists(scratch.path() / "share"));

  std::optional<ExportOutcome> outcome;
  library.exports().exportFile(record, "bedrock", ShareExports::bedrockFunctionZip(), {},
                     [&](ExportOutcome r) { outcome = r; });
  // The owner changes after the job has started but before the queue is run, so the result is
  // delivered to a library that has moved on. Depending on timing the job may or may not have
  // created the kind folder, hence both states are accepted as long as no export is left in it.
  library.setActiveOwner("someone else");
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*outcome)), "error.cancelled");
  const fs::path kindFolder = scratch.path() / "share" / "user-42" / record.id.text() / "bedrock";
  EXPECT_TRUE(!fs::exists(kindFolder) || fs::is_empty(kindFolder));
}

// The share root must be the user's own: a folder others may enter, or a link planted in its
// place, is refused before anything is written.
TEST_F(ShareExportTest, ARootOthersMayEnterIsRefused) {
  const SavedModelRecord record = TestingSupport::saveNow(library, sampleContent());
  fs::create_directory(scratch.path() / "share");
  // Set explicitly because the umask would otherwise strip bits from the mode given at creation.
  fs::permissions(scratch.path() / "share", fs::perms::all);
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(exportOf(record, "java",
                                                             ShareExports::javaFunctionZip()))),
            "library.shareFolder");
  EXPECT_TRUE(fs::is_empty(scratch.path() / "share"));
  fs::remove(scratch.path() / "share");
  fs::create_directory(scratch.path() / "elsewhere");
  fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "share");
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(exportOf(record, "java",
                                                             ShareExports::javaFunctionZip()))),
            "library.shareFolder");
  // Nothing may have been written through the link into its target.
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
}

// Removal compares folders component by component: a sibling whose name merely begins with the
// root's name, a kind folder, or a path climbing out with ".." is never removed.
TEST_F(ShareExportTest, RemovalStaysInsideTheRoot) {
  const fs::path root = scratch.path() / "share";
  const std::string id = RecordID::random().text();
  // Each path breaks one rule and keeps the others: "share2" shares only leading letters with the
  // root, "java" lies inside the root but is no UUID, and "outside" is reached by a path that
  // starts with the root's components and then climbs out.
  const fs::path kept[] = {
      scratch.write("share2/" + id + "/a.zip", "x"),
      scratch.write("share/user-42/R/java/a.zip", "x"),
      scratch.write("outside/" + id + "/a.zip", "x"),
  };
  ShareExports::removeExport(kept[0], root);
  ShareExports::removeExport(kept[1], root);
  ShareExports::removeExport(root / ".." / "outside" / id / "a.zip", root);
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(ShareExportTest, ArchivesAndGrids) {
  const SavedModelRecord record = TestingSupport::saveNow(library, sampleContent());
  SavedModelRecord capitals = record;
  capitals.blockArchivePath.reset();
  // The last 12 characters are the letters of "blockarchive"; only their case changes, and that is
  // enough for the path to be refused.
  capitals.filePath = record.filePath.substr(0, record.filePath.size() - 12) + "BLOCKARCHIVE";
  SavedModelRecord outside = record;
  outside.blockArchivePath = (scratch.path() / "x.blockarchive").string();
  SavedModelRecord plain = record;
  plain.blockArchivePath.reset();
  EXPECT_EQ(library.archives().archivePath(record), record.archivePath());
  // Without a separate archive path, the record's main file is taken as the archive.
  EXPECT_EQ(library.archives().archivePath(plain), record.filePath);
  for (const SavedModelRecord& r : {capitals, outside}) {
    try {
      library.archives().archivePath(r);
      ADD_FAILURE() << r.filePath;
    } catch (const Error& error) {
      EXPECT_EQ(error.key(), "library.archiveMissing");
    }
  }
  EXPECT_EQ(LibraryFolders::renderCachePath(record.archivePath()).filename(),
            record.id.text() + ".render-v263.tsf");

  std::optional<std::variant<BlockGrid, std::exception_ptr>> grid;
  library.archives().loadGrid(record, {}, [&](auto r) { grid = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return grid.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<BlockGrid>(*grid));
  EXPECT_EQ(std::get<BlockGrid>(*grid).blocks.size(), 3u);
  std::stop_source stop;
  stop.request_stop();
  // Must be emptied first, or runUntil would see the earlier grid and return before the cancelled
  // load has answered.
  grid.reset();
  library.archives().loadGrid(record, stop.get_token(), [&](auto r) { grid = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return grid.has_value(); }));
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*grid)), "error.cancelled");
}

}  // namespace
}  // namespace Tessaria
