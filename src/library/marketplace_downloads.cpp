// Saving a model downloaded from the marketplace into the active account's library.
#include <system_error>

#include "export/block_archive.hpp"
#include "library/library_index.hpp"
#include "library/saved_model_library.hpp"
#include "localization/localizer.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/log.hpp"
#include "preview/snapshot_images.hpp"

namespace tessaria {
namespace fs = std::filesystem;

bool SavedModelLibrary::isPathShared(const std::string& path, const RecordID& id,
                                     bool archive) const {
  for (const auto& record : records_) {
    if (record.id == id) continue;
    if ((archive ? record.archivePath() : record.previewImagePath) == path) return true;
  }
  return false;
}

SavedModelRecord SavedModelLibrary::saveMarketplaceDownload(const std::string& archiveData,
                                                            const MarketplaceDownload& model,
                                                            SavedModelSource source) {
  requireReadable();
  // Only a whole, readable archive becomes a record.
  if (archiveData.size() > LibraryIndex::maxAdoptedArchiveBytes) {
    throw LimitError("error.file.tooLarge", {model.title});
  }
  (void)BlockArchiveCodec::decodeArchive(archiveData);
  const LibraryLocation where = location();

  const auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& r) {
    return r.remoteModelID == model.modelID && r.source == source;
  });
  const SavedModelRecord* matching = found == records_.end() ? nullptr : &*found;
  const RecordID id = matching != nullptr ? matching->id : RecordID::random();
  // New files never take the name of a file the record has now.
  const fs::path base =
      where.downloadsFolder / (matching != nullptr ? RecordID::random().text() : id.text());
  // A file of the record is written over only when it lies in the account's Downloads folder
  // and no other record points to it.
  const auto reusable = [&](const std::string& path, bool archive) {
    return matching != nullptr && !isPathShared(path, id, archive) &&
           LibraryFolders::confinedPath(path, where.downloadsFolder).has_value();
  };
  const bool reusedArchive = matching != nullptr && reusable(matching->archivePath(), true);
  const bool reusedCover = matching != nullptr && reusable(matching->previewImagePath, false);
  const fs::path archive = reusedArchive ? fs::path(matching->archivePath())
                                         : fs::path(base).replace_extension("blockarchive");
  const fs::path cover =
      reusedCover ? fs::path(matching->previewImagePath) : fs::path(base).replace_extension("jpg");
  if (matching != nullptr) archiveRevisions_[id] = RecordID::random();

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
    const std::string language = languageCode();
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
  record.estimatedBlockCount = model.stats.blocks;
  record.source = source;
  record.inputKind = model.inputKind;
  record.remoteModelID = model.modelID;
  record.isFavorite = matching != nullptr && matching->isFavorite;
  LibraryNaming::applyStats(record, model.stats);

  try {
    if (matching == nullptr) {
      std::vector<SavedModelRecord> next;
      next.reserve(records_.size() + 1);
      next.push_back(record);
      next.insert(next.end(), records_.begin(), records_.end());
      LibraryIndex::writeIndex(where, next);
      setDownloads(std::move(next));
    } else {
      storeEdits({record});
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
    covers_->coverChanged(record.previewImagePath);
    changes_.notify();
  } else {
    markNewRecordArtworkDone(record);
  }
  coverPathByID_[id] = record.previewImagePath;
  return record;
}

}  // namespace tessaria
