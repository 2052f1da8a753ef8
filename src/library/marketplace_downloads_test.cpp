/*
 * Saves marketplace downloads through a real library in a scratch folder and checks the list, the
 * index file, the edits store and the files on disk against each other. The tests follow a model
 * from its first download to a repeated one, then cover shared archives, subtitles and failing
 * input. The account's folder starts empty for each test, so file listings can be compared as a
 * whole.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.hpp"
#include "library/record_edits.hpp"
#include "library/record_listing.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::archiveBytes;
using TestingSupport::errorKey;
using TestingSupport::ScratchFolder;

// A 40 by 20 picture, neither square nor of the saved size, so a 512 by 512 cover on disk proves
// that the image was normalised and not just copied.
std::string pngCover() {
  Image image = Image::transparent(40, 20);
  std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{200});
  return encodePNG(image);
}

// The subtitle carries the archive lead on purpose: what the library saves is expected to be "Big
// castle". Tests change single fields of this model to get a second version or a different one.
MarketplaceDownload castle() {
  MarketplaceDownload model;
  model.modelID = "model-7";
  model.title = "Castle";
  model.subtitle = "BlockArchive \u00B7 Big castle";
  model.tags = {"castle"};
  model.previewImageData = pngCover();
  model.inputKind = ModelInputKind::stl;
  model.stats = {{120, 6, 5, 7}, 10, 4};
  return model;
}

// The members build on each other in the order of declaration: the folder exists before the
// library that lives in it, and the library before its writer. They are destroyed in reverse.
class MarketplaceDownloadTest : public ::testing::Test {
 protected:
  std::string indexText() const { return readFileBytes(library.location().indexFile, 1 << 20); }
  std::vector<std::string> downloadsFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(library.location().downloadsFolder)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets two listings be compared with each
    // other.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder scratch{"library-download"};
  SavedModelLibrary library{"42", TestingSupport::syncOptions(scratch.path())};
  RecordWriter writer{library};
};

TEST_F(MarketplaceDownloadTest, AFirstDownloadIsANewRecordAndASecondUpdatesItInPlace) {
  // A first download goes to the head of the list, and its archive and cover take their names from
  // the new id.
  const SavedModelRecord first =
      writer.saveMarketplaceDownload(archiveBytes(3), castle(), SavedModelSource::marketplace);
  EXPECT_EQ(library.downloads().front(), first);
  EXPECT_EQ(first.title, "Castle");
  EXPECT_EQ(first.sourceFilename, "Castle");
  EXPECT_EQ(first.subtitle, "Big castle");
  EXPECT_EQ(first.remoteModelID, "model-7");
  EXPECT_EQ(first.totalBlocks, 120);
  EXPECT_EQ(first.usedSetblockCommands, 6);
  EXPECT_EQ(fs::path(first.archivePath()).filename(), first.id.text() + ".blockarchive");
  EXPECT_EQ(fs::path(first.previewImagePath).filename(), first.id.text() + ".jpg");
  EXPECT_EQ(readFileBytes(first.archivePath(), 1 << 20), archiveBytes(3));
  const Image cover = decodeImage(readFileBytes(first.previewImagePath, 1 << 22));
  EXPECT_EQ(cover.width, 512);
  EXPECT_EQ(cover.height, 512);
  // Decoding the file and comparing it with the whole list shows that the record reached the
  // index, not just memory.
  EXPECT_EQ(decodeIndex(indexText()), library.downloads());

  // A mark set by the user, which the model knows nothing of; the repeated download has to carry
  // it over.
  library.setFavorite(first.id, true);
  // Taken after the favourite was set, so any later difference could come just from the second
  // download.
  const std::string indexBefore = indexText();
  // Requested before the second download, which rewrites the cover under the same path; the
  // request must be stale afterwards although the path did not change.
  const CoverRequest oldCover = library.covers().request(*library.record(first.id));
  // The same model id with a new title and, below, other archive bytes: the record is updated, not
  // doubled.
  MarketplaceDownload again = castle();
  again.title = "Castle II";
  const SavedModelRecord second =
      writer.saveMarketplaceDownload(archiveBytes(4), again, SavedModelSource::marketplace);
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.createdAt, first.createdAt);
  EXPECT_TRUE(second.isFavorite);
  EXPECT_EQ(second.archivePath(), first.archivePath());
  EXPECT_EQ(readFileBytes(first.archivePath(), 1 << 20), archiveBytes(4));
  EXPECT_EQ(library.downloads().size(), 1u);
  // The update is an edit row: the index keeps its bytes, and the new title is found in the edits
  // store.
  EXPECT_EQ(indexText(), indexBefore);
  EXPECT_EQ(RecordEdits::readEdits(*RecordEdits::openIfPresent(library.location().editsStore()))
                .at(first.id)
                .title,
            "Castle II");
  EXPECT_TRUE(library.listing().archiveRevision(first.id).has_value());
  EXPECT_FALSE(library.covers().isCurrent(oldCover));

  // The same model shared with the user is a record of its own.
  writer.saveMarketplaceDownload(archiveBytes(3), castle(), SavedModelSource::shared);
  EXPECT_EQ(library.downloads().size(), 2u);
}

TEST_F(MarketplaceDownloadTest, AnArchiveAnotherRecordSharesIsNotWrittenOver) {
  const SavedModelRecord mine =
      writer.saveMarketplaceDownload(archiveBytes(3), castle(), SavedModelSource::marketplace);
  // A second record is pointed at the first one's archive, so that file now has two holders.
  SavedModelRecord other = TestingSupport::saveNow(library, TestingSupport::sampleContent());
  other.blockArchivePath = mine.archivePath();
  other.filePath = mine.archivePath();
  library.storeEdits({other});

  const SavedModelRecord updated =
      writer.saveMarketplaceDownload(archiveBytes(5), castle(), SavedModelSource::marketplace);
  // The update has to move to a new archive: the shared file keeps the bytes of archive 3, the new
  // one holds those of archive 5.
  EXPECT_NE(updated.archivePath(), mine.archivePath());
  EXPECT_EQ(readFileBytes(mine.archivePath(), 1 << 20), archiveBytes(3));
  EXPECT_EQ(readFileBytes(updated.archivePath(), 1 << 20), archiveBytes(5));
  // The cover was the record's own and is written in place.
  EXPECT_EQ(updated.previewImagePath, mine.previewImagePath);
}

TEST_F(MarketplaceDownloadTest, Subtitles) {
  // The lead is cut off when a separator follows it, here a middle dot, a hyphen or a bullet,
  // along with the spaces around. It stays when it is not at the start or when just a space
  // follows.
  const std::pair<const char*, const char*> cases[] = {
      {"BlockArchive \u00B7 Castle", "Castle"},
      {"BlockArchive-Castle", "Castle"},
      {"BlockArchive \u2022  Castle", "Castle"},
      {"My BlockArchive \u00B7 Castle", "My BlockArchive \u00B7 Castle"},
      {"BlockArchive Castle", "BlockArchive Castle"},
  };
  int n = 0;
  for (const auto& [given, saved] : cases) {
    MarketplaceDownload model = castle();
    // Ids m1 to m5 make each case a first download with a record of its own.
    model.modelID = "m" + std::to_string(++n);
    model.subtitle = given;
    EXPECT_EQ(writer.saveMarketplaceDownload(archiveBytes(1), model, SavedModelSource::marketplace)
                  .subtitle,
              saved);
  }

  // Another account in a folder of its own, so these records do not mix with those above.
  SavedModelLibrary::Options german = TestingSupport::syncOptions(scratch.path() / "de");
  german.languageCode = [] { return std::string("de"); };
  SavedModelLibrary deLibrary("43", german);
  RecordWriter deWriter(deLibrary);
  MarketplaceDownload model = castle();
  // Without a subtitle, one is composed from the command count and the source: 250 commands from
  // the marketplace give "250 Befehle · Community", and the shared source changes the second part
  // to "Geteilt".
  model.subtitle.clear();
  model.stats.commands = 250;
  EXPECT_EQ(deWriter.saveMarketplaceDownload(archiveBytes(1), model, SavedModelSource::marketplace)
                .subtitle,
            "250 Befehle \u00B7 Community");
  model.modelID = "shared";
  EXPECT_EQ(deWriter.saveMarketplaceDownload(archiveBytes(1), model, SavedModelSource::shared)
                .subtitle,
            "250 Befehle \u00B7 Geteilt");
}

TEST_F(MarketplaceDownloadTest, BrokenArchivesAndCoversAndAFailedIndexWrite) {
  // An archive that does not read as a whole never becomes a record or a file.
  const std::string whole = archiveBytes(3);
  // No data, half an archive, plain text and 4096 zero bytes: each is refused by decoding, which
  // runs before any path is chosen or file written.
  for (const std::string& broken : {std::string(), whole.substr(0, whole.size() / 2),
                                    std::string("not an archive"), std::string(4096, '\0')}) {
    EXPECT_ANY_THROW(
        writer.saveMarketplaceDownload(broken, castle(), SavedModelSource::marketplace));
  }
  EXPECT_TRUE(library.downloads().empty());
  EXPECT_TRUE(downloadsFiles().empty());

  // A cover that is missing or no image: the record is saved without one.
  for (const char* data : {"", "no image"}) {
    MarketplaceDownload model = castle();
    // The data doubles as the model id, so the two rounds save two different records.
    model.modelID = data;
    model.previewImageData = data;
    const SavedModelRecord saved =
        writer.saveMarketplaceDownload(whole, model, SavedModelSource::marketplace);
    // The record still names a cover path; just the file is absent.
    EXPECT_TRUE(fs::exists(saved.archivePath()));
    EXPECT_FALSE(fs::exists(saved.previewImagePath));
  }

  // The index cannot be written: no record, no new archive.
  const std::vector<std::string> before = downloadsFiles();
  const std::vector<SavedModelRecord> listed = library.downloads();
  const fs::path index = library.location().indexFile;
  // A folder with something in it now stands where the index file was, and a file cannot be moved
  // over it. The index write therefore fails after the archive has already been written.
  fs::remove(index);
  fs::create_directories(index / "blocked");
  MarketplaceDownload model = castle();
  // The id must be new: a known model would be stored as an edit row and not touch the blocked
  // index.
  model.modelID = "late";
  EXPECT_ANY_THROW(writer.saveMarketplaceDownload(whole, model, SavedModelSource::marketplace));
  EXPECT_EQ(library.downloads(), listed);
  // Equal listings show that the rollback removed the archive this attempt had written.
  EXPECT_EQ(downloadsFiles(), before);
}

}  // namespace
}  // namespace Tessaria
