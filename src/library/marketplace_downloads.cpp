// Saving a model downloaded from the marketplace into the active account's library.
#include <algorithm>
#include <system_error>

#include "export/block_archive.hpp"
#include "library/library_index.hpp"
#include "library/record_writer.hpp"
#include "localization/localizer.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/log.hpp"
#include "preview/snapshot_images.hpp"

namespace tessaria {
namespace fs = std::filesystem;

SavedModelRecord RecordWriter::saveMarketplaceDownload(const std::string& archiveData,
                                                       const MarketplaceDownload& model,
                                                       SavedModelSource source) {
  library_.requireReadable();
  // Only a whole, readable archive becomes a record.
  if (archiveData.size() > LibraryIndex::maxAdoptedArchiveBytes) {
    throw LimitError("error.file.tooLarge", {model.title});
  }
  (void)BlockArchiveCodec::decodeArchive(archiveData);
  const LibraryLocation where = library_.location();

  const std::vector<SavedModelRecord>& records = library_.downloads();
  const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) {
    return r.remoteModelID == model.modelID && r.source == source;
  });
  // Copied: the list changes below.
  const std::optional<SavedModelRecord> listed =
      found == records.end() ? std::nullopt : std::optional<SavedModelRecord>(*found);
  const SavedModelRecord* matching = listed ? &*listed : nullptr;
  const RecordID id = matching != nullptr ? matching->id : RecordID::random();
  // New files never take the name of a file the record has now.
  const fs::path base =
      where.downloadsFolder / (matching != nullptr ? RecordID::random().text() : id.text());
  // A file of the record is written over only when it lies in the account's Downloads folder
  // and no other record points to it.
  const auto reusable = [&](const std::string& path, bool archive) {
    return matching != nullptr && !library_.isPathShared(path, id, archive) &&
           LibraryFolders::confinedPath(path, where.downloadsFolder).has_value();
  };
  const bool reusedArchive = matching != nullptr && reusable(matching->archivePath(), true);
  const bool reusedCover = matching != nullptr && reusable(matching->previewImagePath, false);
  const fs::path archive = reusedArchive ? fs::path(matching->archivePath())
                                         : fs::path(base).replace_extension("blockarchive");
  const fs::path cover =
      reusedCover ? fs::path(matching->previewImagePath) : fs::path(base).replace_extension("jpg");
  if (matching != nullptr) library_.renewArchiveRevision(id);

  const auto rollBack = [&] {
    std::error_code ignored;
    if (!reusedArchive) fs::remove(archive, ignored);
  };
  try {
    writeFileAtomically(archive, archiveData);
  } catch (...) {
    rollBack();
    throw;
  }

  SavedModelRecord record;
  record.id = id;
  record.title = model.title;
  if (!model.subtitle.empty()) {
    record.subtitle = LibraryNaming::withoutArchiveLead(model.subtitle);
  } else {
    const std::string language = library_.languageCode();
    record.subtitle =
        std::to_string(model.stats.commands) + " " +
        localizedString("saved.commands", {}, language) + " \u00B7 " +
        localizedString(source == SavedModelSource::shared ? "source.shared" : "source.marketplace",
                        {}, language);
  }
  record.tags = model.tags;
  record.createdAt =
      matching != nullptr
          ? matching->createdAt
          : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  record.filePath = archive.string();
  record.blockArchivePath = archive.string();
  record.previewImagePath = cover.string();
  record.sourceFilename = model.title;
  record.estimatedBlockCount = model.stats.model.blocks;
  record.source = source;
  record.inputKind = model.inputKind;
  record.remoteModelID = model.modelID;
  record.isFavorite = matching != nullptr && matching->isFavorite;
  LibraryNaming::applyStats(record, model.stats);

  try {
    if (matching == nullptr) {
      library_.addRecord(record);
    } else {
      library_.storeEdits({record});
    }
  } catch (...) {
    rollBack();
    throw;
  }

  // Saved. The cover is written when it can be; a model without a usable one keeps the record.
  if (!model.previewImageData.empty()) {
    try {
      ImageLimits limits;
      limits.maxPixels = std::int64_t{8192} * 8192;
      if (const auto jpeg = normalizeCoverImage(decodeImage(model.previewImageData, limits))) {
        writeFileAtomically(cover, *jpeg);
      }
    } catch (const Error& error) {
      logMessage(LogLevel::warning,
                 "library: the downloaded cover was not written (" + error.key() + ")");
    }
  }
  if (matching != nullptr) {
    library_.coverRewritten(record.previewImagePath);
  } else {
    markNewRecordArtworkDone(record);
  }
  return record;
}

}  // namespace tessaria
