// Saving a model downloaded from the marketplace into the active account's library.
#include <algorithm>
#include <system_error>

#include "export/block_archive.hpp"
#include "library/library_index.hpp"
#include "library/record_listing.hpp"
#include "library/record_writer.hpp"
#include "localization/localizer.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/log.hpp"
#include "preview/snapshot_images.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// Where a download's files go. A record downloaded again keeps its id, and its archive and
// cover where they lie in the account's Downloads folder and no other record points to them;
// new files never take the name of a file the record has now.
struct DownloadFiles {
  // Kept from the matching record when there is one, otherwise fresh; it also names the files of a
  // first download.
  RecordID id;
  fs::path archive;
  fs::path cover;
  // Decides what a failed save may delete: a reused archive is the listed record's own file, a new
  // one exists just for this save.
  bool reusedArchive = false;
};

DownloadFiles downloadFiles(const RecordListing& listing, const LibraryLocation& where,
                            const SavedModelRecord* matching) {
  DownloadFiles files;
  files.id = matching != nullptr ? matching->id : RecordID::random();
  // A first download names both files after its id. A repeated one takes a fresh random name
  // instead, because the name made of its id may still be held by the old archive that another
  // record now shares.
  const fs::path base =
      where.downloadsFolder / (matching != nullptr ? RecordID::random().text() : files.id.text());
  const auto reusable = [&](const std::string& path, bool archive) {
    // Archive and cover are judged separately, so a record can keep its cover in place while its
    // archive moves to a new file.
    return matching != nullptr && !listing.isPathShared(path, files.id, archive) &&
           LibraryFolders::confinedPath(path, where.downloadsFolder).has_value();
  };
  files.reusedArchive = matching != nullptr && reusable(matching->archivePath(), true);
  const bool reusedCover = matching != nullptr && reusable(matching->previewImagePath, false);
  files.archive = files.reusedArchive ? fs::path(matching->archivePath())
                                      : fs::path(base).replace_extension("blockarchive");
  files.cover =
      reusedCover ? fs::path(matching->previewImagePath) : fs::path(base).replace_extension("jpg");
  return files;
}

// The model's subtitle, or "<commands> commands · <source>" in the library's language.
std::string downloadSubtitle(const SavedModelLibrary& library, const MarketplaceDownload& model,
                             SavedModelSource source) {
  // A given subtitle wins over the composed one: "BlockArchive · Big castle" is saved as "Big
  // castle".
  if (!model.subtitle.empty()) return LibraryNaming::withoutArchiveLead(model.subtitle);
  const std::string language = library.context().languageCode();
  return std::to_string(model.stats.commands) + " " + localizedString("saved.commands", {}, language) +
         " \u00B7 " +
         localizedString(source == SavedModelSource::shared ? "source.shared" : "source.marketplace",
                         {}, language);
}

SavedModelRecord downloadRecord(const SavedModelLibrary& library, const MarketplaceDownload& model,
                                SavedModelSource source, const DownloadFiles& files,
                                const SavedModelRecord* matching) {
  // Built from scratch for a repeated download too: id, creation time and favourite mark are
  // carried over, while title, subtitle, tags and stats come from the new download.
  SavedModelRecord record;
  record.id = files.id;
  record.title = model.title;
  record.subtitle = downloadSubtitle(library, model, source);
  record.tags = model.tags;
  record.createdAt =
      matching != nullptr
          ? matching->createdAt
          : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // Both paths name the same archive, since a download brings no separate source file; the title
  // stands in for the source filename below.
  record.filePath = files.archive.string();
  record.blockArchivePath = files.archive.string();
  // Set whether or not a cover gets written later, so the path can name a file that does not
  // exist.
  record.previewImagePath = files.cover.string();
  record.sourceFilename = model.title;
  record.estimatedBlockCount = model.stats.model.blocks;
  record.source = source;
  record.inputKind = model.inputKind;
  record.remoteModelID = model.modelID;
  record.isFavorite = matching != nullptr && matching->isFavorite;
  LibraryNaming::applyStats(record, model.stats);
  return record;
}

// Writes the downloaded cover when it can be; a model without a usable one keeps its record.
void writeDownloadCover(const std::string& imageData, const fs::path& cover) {
  if (imageData.empty()) return;
  try {
    ImageLimits limits;
    // Allows 67,108,864 pixels; the 64-bit factor makes the product 64-bit as well.
    limits.maxPixels = std::int64_t{8192} * 8192;
    if (const auto jpeg = normalizeCoverImage(decodeImage(imageData, limits))) {
      writeFileAtomically(cover, *jpeg);
    }
  } catch (const Error& error) {
    logMessage(LogLevel::warning, "library: the downloaded cover was not written (" + error.key() + ")");
  }
}

}  // namespace

SavedModelRecord RecordWriter::saveMarketplaceDownload(const std::string& archiveData,
                                                       const MarketplaceDownload& model,
                                                       SavedModelSource source) {
  // Comes first because the search for an earlier download needs the current list; after a failed
  // read a known model would look new and get a second record.
  library_.requireReadable();
  // Only a whole, readable archive becomes a record.
  if (archiveData.size() > LibraryIndex::maxAdoptedArchiveBytes) {
    // Checked before decoding, so data over the limit is refused without being unpacked.
    throw LimitError("error.file.tooLarge", {model.title});
  }
  (void)BlockArchiveCodec::decodeArchive(archiveData);
  const LibraryLocation where = library_.location();

  const std::vector<SavedModelRecord>& records = library_.downloads();
  // The source is part of the match: the same model id, once from the marketplace and once shared,
  // gives two records.
  const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) {
    return r.remoteModelID == model.modelID && r.source == source;
  });
  // Copied: the list changes below.
  const std::optional<SavedModelRecord> listed =
      found == records.end() ? std::nullopt : std::optional<SavedModelRecord>(*found);
  // Points into the local copy, so it stays valid while the list changes; null means a first
  // download.
  const SavedModelRecord* matching = listed ? &*listed : nullptr;
  const DownloadFiles files = downloadFiles(listing_, where, matching);
  // Runs before the archive is written, so the revision is renewed even if that write then fails.
  // A first download has no listed archive to renew.
  if (matching != nullptr) listing_.renewArchiveRevision(files.id);

  // Deletes just a file this save created. The error code keeps a failed removal from throwing, so
  // the caller still gets the error that caused the rollback.
  const auto rollBack = [&] {
    std::error_code ignored;
    if (!files.reusedArchive) fs::remove(files.archive, ignored);
  };
  try {
    // The archive is on disk before the record is stored, so a record is not listed ahead of its
    // file.
    writeFileAtomically(files.archive, archiveData);
  } catch (...) {
    rollBack();
    throw;
  }

  SavedModelRecord record = downloadRecord(library_, model, source, files, matching);
  try {
    // A new record goes into the index at the head of the list; a known one is stored as an edit
    // row, which leaves the index file as it was.
    if (matching == nullptr) {
      listing_.add(record, where);
    } else {
      library_.storeEdits({record});
    }
  } catch (...) {
    rollBack();
    throw;
  }

  // Saved.
  writeDownloadCover(model.previewImageData, files.cover);
  // The cover comes after the record is stored, so a bad image cannot undo the save. A reused path
  // looks unchanged to the views, hence the notice that its image must be read again.
  if (matching != nullptr) {
    listing_.coverRewritten(record.previewImagePath);
  } else {
    markNewRecordArtworkDone(record);
  }
  return record;
}

}  // namespace Tessaria
