// The links of saved records to the user's published marketplace models: linking after an
// upload, moderation states, titles, covers and the status sync.
#include <algorithm>
#include <system_error>

#include "core/ascii.hpp"
#include "library/library_index.hpp"
#include "library/record_edits.hpp"
#include "library/saved_model_library.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "preview/snapshot_images.hpp"

namespace tessaria {
namespace fs = std::filesystem;

namespace {

// The 512-pixel JPEG of a cover; "saved.previewFailed" for data that gives none.
std::string normalizedCover(std::string_view imageData) {
  if (!imageData.empty()) {
    try {
      ImageLimits limits;
      limits.maxPixels = std::int64_t{8192} * 8192;
      if (auto jpeg = normalizeCoverImage(decodeImage(imageData, limits))) return *jpeg;
    } catch (const Error&) {
    }
  }
  throw Error("saved.previewFailed");
}

}  // namespace

SavedUploadStatus uploadStatusOf(MarketplaceModerationStatus status) {
  switch (status) {
    case MarketplaceModerationStatus::listed:
      return SavedUploadStatus::published;
    case MarketplaceModerationStatus::quarantined:
      return SavedUploadStatus::underReview;
    case MarketplaceModerationStatus::removed:
      return SavedUploadStatus::removed;
  }
  return SavedUploadStatus::underReview;
}

void SavedModelLibrary::whenLoadedForOwner(
    const std::string& userID, std::stop_token stop,
    std::function<void(std::variant<std::uint64_t, std::exception_ptr>)> done) {
  if (ownerUserID_ != userID) {
    done(std::make_exception_ptr(CancellationError()));
    return;
  }
  const std::uint64_t generation = ownerGeneration_;
  whenLoaded([this, generation, stop, done](std::exception_ptr failure) {
    if (!failure && (generation != ownerGeneration_ || stop.stop_requested())) {
      failure = std::make_exception_ptr(CancellationError());
    }
    if (failure) {
      done(failure);
    } else {
      done(generation);
    }
  });
}

const SavedModelRecord* SavedModelLibrary::firstLinked(const std::string& remoteModelID) const {
  const auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& r) {
    return r.isLinked() && r.remoteModelID == remoteModelID;
  });
  return found == records_.end() ? nullptr : &*found;
}

void SavedModelLibrary::linkRemoteModel(const RecordID& id, const std::string& remoteModelID,
                                        SavedUploadStatus status) {
  finishPendingIndexRead();
  const SavedModelRecord* current = record(id);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.remoteModelID = remoteModelID;
  changed.uploadStatus = status;
  storeEdits({changed});
}

void SavedModelLibrary::unlinkRemoteModel(const std::string& remoteModelID) {
  finishPendingIndexRead();
  const SavedModelRecord* current = firstLinked(remoteModelID);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.remoteModelID.reset();
  changed.uploadStatus.reset();
  storeEdits({changed});
}

void SavedModelLibrary::applyMarketplaceModel(const MarketplaceModelState& model) {
  if (!ownerUserID_ || !model.ownerUserID || *model.ownerUserID != *ownerUserID_) return;
  finishPendingIndexRead();
  const SavedModelRecord* current = firstLinked(model.modelID);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.uploadStatus = uploadStatusOf(model.moderationStatus);
  storeEdits({changed});
}

void SavedModelLibrary::updateLinkedRecordMetadata(const std::string& remoteModelID,
                                                   const std::string& title) {
  finishPendingIndexRead();
  const SavedModelRecord* current = firstLinked(remoteModelID);
  if (current == nullptr) return;
  const std::string name(trimmedASCII(title));
  if (name.empty() || name == current->title) return;
  SavedModelRecord changed = *current;
  changed.title = name;
  storeEdits({changed});
}

void SavedModelLibrary::replaceCover(const RecordID& id, std::string_view imageData) {
  finishPendingIndexRead();
  if (const SavedModelRecord* current = record(id)) replaceCoverOf(*current, imageData);
}

void SavedModelLibrary::replaceCoverForRemoteModel(const std::string& remoteModelID,
                                                   std::string_view imageData) {
  finishPendingIndexRead();
  if (const SavedModelRecord* current = firstLinked(remoteModelID)) {
    replaceCoverOf(*current, imageData);
  }
}

void SavedModelLibrary::replaceCoverOf(const SavedModelRecord& listed, std::string_view imageData) {
  const SavedModelRecord record = listed;
  const fs::path downloads = LibraryFolders::locationOf(options_.roots, ownerKey()).downloadsFolder;
  const bool ownFile = !isPathShared(record.previewImagePath, record.id, false) &&
                       LibraryFolders::confinedPath(record.previewImagePath, downloads);
  if (ownFile) {
    writeFileAtomically(record.previewImagePath, normalizedCover(imageData));
    covers_->coverChanged(record.previewImagePath);
    changes_.notify();
    return;
  }
  // Another record keeps the old file (or it lies outside the account): this record gets a file
  // of its own.
  if (indexReadError_) std::rethrow_exception(indexReadError_);
  const LibraryLocation where = location();
  const std::string jpeg = normalizedCover(imageData);
  const fs::path cover = where.downloadsFolder / (RecordID::random().text() + ".jpg");
  try {
    writeFileAtomically(cover, jpeg);
    SavedModelRecord changed = record;
    changed.previewImagePath = cover.string();
    storeEdits({changed});
  } catch (...) {
    std::error_code ignored;
    fs::remove(cover, ignored);
    throw;
  }
}

void SavedModelLibrary::applyUploadStatuses(
    const std::map<std::string, SavedUploadStatus>& statuses,
    const std::map<RecordID, SavedModelRecord>& snapshot) {
  std::vector<SavedModelRecord> changed;
  for (const SavedModelRecord& record : records_) {
    if (!record.isLinked()) continue;
    const auto status = statuses.find(*record.remoteModelID);
    const auto asked = snapshot.find(record.id);
    if (status == statuses.end() || asked == snapshot.end()) continue;
    const SavedModelRecord& before = asked->second;
    // Changed since the server was asked: the local state wins.
    if (!before.isLinked() || before.remoteModelID != record.remoteModelID ||
        before.uploadStatus != record.uploadStatus) {
      continue;
    }
    if (record.uploadStatus == status->second) continue;
    SavedModelRecord next = record;
    next.uploadStatus = status->second;
    changed.push_back(std::move(next));
  }
  // One transaction: every row or none, and the list after it.
  if (!changed.empty()) storeEdits(changed);
}

}  // namespace tessaria
