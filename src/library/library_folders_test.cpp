/*
 * Exercises the folder rules on real files in scratch folders: owner keys, creation and migration,
 * confinement of stored paths, and moving or deleting a record's files. Each test builds its own
 * tree, but steps within a test build on one another, above all in the migration test, where
 * indexes and the claim marker left by one call decide what the next call does.
 */
#include "library/library_folders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "library/library_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::ScratchFolder;

// Exact keys are compared only for ids that pass unchanged; for the others the readable part is
// checked and the hash is tested by comparing keys.
TEST(LibraryFolders, OwnerKeys) {
  struct Case {
    std::optional<std::string> id;
    std::string key;
  };
  const Case plain[] = {
      {std::nullopt, "signed-out"},
      {"42", "user-42"},
      {"Grüße-日本_x", "user-Grüße-日本_x"},
  };
  for (const Case& c : plain) EXPECT_EQ(LibraryFolders::ownerKey(c.id), c.key);

  // Ids that needed changing carry a hash of the id itself, so they never meet each other,
  // a plain id, or the signed-out folder.
  const std::string dotted = LibraryFolders::ownerKey("a.b+c d");
  EXPECT_TRUE(dotted.starts_with("user-a_b_c_d+")) << dotted;
  EXPECT_NE(dotted, LibraryFolders::ownerKey("a_b_c_d"));
  // Both ids sanitise to "a_b_c_d", so only the hash of the original text tells them apart.
  EXPECT_NE(dotted, LibraryFolders::ownerKey("a b+c.d"));
  EXPECT_TRUE(LibraryFolders::ownerKey("__x__").starts_with("user-x+"));
  const std::string symbols = LibraryFolders::ownerKey("@@@");
  EXPECT_NE(symbols, "signed-out");
  EXPECT_NE(symbols, LibraryFolders::ownerKey("###"));
  // Three refused characters become "___", which trims to nothing, so the hash mark follows
  // "user-" directly.
  EXPECT_TRUE(symbols.starts_with("user-+"));
  EXPECT_EQ(LibraryFolders::ownerKey("a.b+c d"), dotted);
  // Long ids and broken text give a bounded, valid name.
  const std::string longKey = LibraryFolders::ownerKey(std::string(5000, 'x'));
  // 5 bytes for "user-", 64 for the cut id, and 17 for "+" with its 16 hash digits.
  EXPECT_LE(longKey.size(), 5u + 64u + 17u);
  // Both ids are cut to the same 64 letters, so the difference must come from the hash.
  EXPECT_NE(longKey, LibraryFolders::ownerKey(std::string(4999, 'x')));
  // Two invalid bytes, a slash and two dots: none may reach the folder name, where they could
  // break it or act as path syntax.
  EXPECT_TRUE(LibraryFolders::ownerKey(std::string("\xff\xfe/..", 5)).starts_with("user-+"));
}

TEST(LibraryFolders, LocationCreatesPrivateFoldersAndMigratesOnlyIntoAnEmptyAccount) {
  ScratchFolder scratch("library-folders");
  const LibraryRoots roots{scratch.path() / "support", scratch.path() / "documents"};
  // An earlier per-account library in the documents folder, and the oldest unscoped one.
  scratch.write("documents/TessariaLibrary/Accounts/user-42/downloads.json", "[]");
  scratch.write("documents/TessariaLibrary/Accounts/user-42/Downloads/a.blockarchive", "A");
  scratch.write("documents/TessariaLibrary/downloads.json", "[1]");
  scratch.write("documents/TessariaLibrary/Downloads/old.blockarchive", "OLD");

  const LibraryLocation user = LibraryFolders::libraryLocation(roots, "user-42", true);
  EXPECT_EQ(user.indexFile,
            scratch.path() / "support/TessariaLibrary/Accounts/user-42/downloads.json");
  // The whole mode is compared, so a group or other permission left over from the process's mask
  // would fail here.
  EXPECT_EQ(fs::status(user.accountFolder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(user.downloadsFolder / "a.blockarchive"));
  // An account with an owner stops after the per-account step and must not receive the unscoped
  // files.
  EXPECT_FALSE(fs::exists(user.downloadsFolder / "old.blockarchive"));

  // There is no earlier "signed-out" account folder, so the first step finds nothing and the
  // unscoped library is claimed.
  const LibraryLocation signedOut = LibraryFolders::libraryLocation(roots, "signed-out", false);
  EXPECT_TRUE(fs::exists(signedOut.indexFile));
  EXPECT_TRUE(fs::exists(signedOut.downloadsFolder / "old.blockarchive"));
  EXPECT_TRUE(fs::exists(scratch.path() / "documents/TessariaLibrary/unscoped-library-claimed.txt"));

  // The claim happens once: a lost signed-out index is not filled from the old layout again.
  fs::remove(signedOut.indexFile);
  // With index and model both gone, only the marker stands between the next call and a second
  // copy.
  fs::remove(signedOut.downloadsFolder / "old.blockarchive");
  LibraryFolders::libraryLocation(roots, "signed-out", false);
  EXPECT_FALSE(fs::exists(signedOut.downloadsFolder / "old.blockarchive"));

  // An account with an index gets nothing, and existing files are never overwritten.
  scratch.write("documents/TessariaLibrary/Accounts/user-42/Downloads/b.blockarchive", "B");
  // user-7 has a model but no index, so its migration does run and meets a name already taken.
  // user-42 received an index earlier, so its new "b" must stay behind.
  scratch.write("support/TessariaLibrary/Accounts/user-7/Downloads/a.blockarchive", "MINE");
  scratch.write("documents/TessariaLibrary/Accounts/user-7/Downloads/a.blockarchive", "THEIRS");
  LibraryFolders::libraryLocation(roots, "user-42", true);
  LibraryFolders::libraryLocation(roots, "user-7", true);
  EXPECT_FALSE(fs::exists(user.downloadsFolder / "b.blockarchive"));
  std::ifstream mine(scratch.path() / "support/TessariaLibrary/Accounts/user-7/Downloads/a.blockarchive");
  std::string text;
  mine >> text;
  EXPECT_EQ(text, "MINE");
}

TEST(LibraryFolders, StoredPathsMustLieInsideTheDownloadsFolder) {
  ScratchFolder scratch("library-confined");
  const fs::path downloads = scratch.path() / "Downloads";
  scratch.write("Downloads/a.blockarchive", "A");
  // Shares the leading text "Downloads" with the real folder, which a plain prefix comparison
  // would accept.
  scratch.write("Downloads-evil/a.blockarchive", "B");
  scratch.write("outside.jpg", "C");
  // The link lies inside the folder while its target does not; the target decides.
  fs::create_symlink(scratch.path() / "outside.jpg", downloads / "link.jpg");
  struct Case {
    std::string path;
    bool inside;
  };
  // A missing file inside counts as inside, since confinement is about place and not existence.
  // The folder itself and a relative path are refused.
  const Case cases[] = {
      {(downloads / "a.blockarchive").string(), true},
      {(downloads / "missing.jpg").string(), true},
      {(scratch.path() / "Downloads-evil/a.blockarchive").string(), false},
      {(downloads / "../outside.jpg").string(), false},
      {(downloads / "link.jpg").string(), false},
      {downloads.string(), false},
      {"a.blockarchive", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryFolders::confinedPath(c.path, downloads).has_value(), c.inside) << c.path;
  }
  // Unlike confinedPath, this check also needs the file to be there.
  EXPECT_FALSE(LibraryFolders::isConfinedFile((downloads / "missing.jpg").string(), downloads));
  EXPECT_TRUE(LibraryFolders::isConfinedFile((downloads / "a.blockarchive").string(), downloads));
}

TEST(LibraryFolders, ReRootsMovedRecordsAndRemovesFileSetsInsideOnly) {
  ScratchFolder scratch("library-reroot");
  const fs::path downloads = scratch.path() / "Downloads";
  scratch.write("Downloads/Castle.blockarchive", "A");
  scratch.write("Downloads/Castle.jpg", "J");
  // The recorded folder differs from the scratch one, so the files can be found by their names
  // alone.
  SavedModelRecord record = TestingSupport::sampleRecord(1, "/old/place/Downloads");
  record.filePath = "/old/place/Downloads/Castle.blockarchive";
  record.blockArchivePath = record.filePath;
  record.previewImagePath = "/old/place/Downloads/Castle.jpg";
  const SavedModelRecord moved = LibraryFolders::rerootRecord(record, downloads);
  EXPECT_EQ(moved.filePath, (downloads / "Castle.blockarchive").string());
  EXPECT_EQ(moved.blockArchivePath, moved.filePath);
  EXPECT_EQ(moved.previewImagePath, (downloads / "Castle.jpg").string());
  // A path ending in ".." has no usable file name, so the record must come back unchanged.
  record.blockArchivePath = "/old/place/Downloads/..";
  EXPECT_EQ(LibraryFolders::rerootRecord(record, downloads), record);

  // Together with the archive and the cover these make up the six files of a set.
  for (const char* name : {"Castle.render-v263.tsf", "Castle.render-v263.tsmesh.json",
                           "Castle.csv", "Castle-index.csv"}) {
    scratch.write(fs::path("Downloads") / name, "x");
  }
  scratch.write("Castle.jpg", "outside");
  const fs::path archive = downloads / "Castle.blockarchive";
  LibraryFolders::removeRecordFileSet(archive, {(downloads / "Castle.jpg").string()}, downloads);
  EXPECT_TRUE(fs::exists(downloads / "Castle.jpg"));
  // Five of the six are gone; the protected cover is the one left.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
  // A file set of an archive outside the folder is left alone.
  LibraryFolders::removeRecordFileSet(scratch.path() / "Castle.blockarchive", {}, downloads);
  EXPECT_TRUE(fs::exists(scratch.path() / "Castle.jpg"));
}

}  // namespace
}  // namespace Tessaria
