/*
 * Keeps saved records in step with the marketplace models they are linked to. Most hooks take the
 * same path: finish a pending index read, look the record up, copy it, change the copy and hand it
 * to the library as an edit. Covers differ, as a file is rewritten in place where the record alone
 * holds it and otherwise written anew under another path. The status sync compares the list with a
 * snapshot taken earlier and stores its changes as one batch.
 */
#include "library/marketplace_links.hpp"

#include <algorithm>
#include <system_error>

#include "core/ascii.hpp"
#include "library/library_index.hpp"
#include "library/record_edits.hpp"
#include "library/record_listing.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "preview/snapshot_images.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// The 512-pixel JPEG of a cover; "saved.previewFailed" for data that gives none.
std::string normalizedCover(std::string_view imageData) {
  // Empty data, data that cannot be decoded and an image that yields no JPEG all end in the one
  // throw below, so callers see a single error key.
  if (!imageData.empty()) {
    try {
      ImageLimits limits;
      // The cap is 67,108,864 pixels, multiplied in 64 bits.
      limits.maxPixels = std::int64_t{8192} * 8192;
      if (auto jpeg = normalizeCoverImage(decodeImage(imageData, limits))) return *jpeg;
    } catch (const Error&) {
    }
  }
  throw Error("saved.previewFailed");
}

}  // namespace

// The switch has no default, so compilers can warn when a new state is not handled. The return
// after it serves a value outside the three enumerators and picks the cautious "under review".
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

void MarketplaceLinks::whenLoadedForOwner(
    const std::string& userID, std::stop_token stop,
    std::function<void(std::variant<std::uint64_t, std::exception_ptr>)> done) {
  // With another user active, `done` runs before this call returns; callers must be ready for
  // that.
  if (library_.activeOwner() != userID) {
    done(std::make_exception_ptr(CancellationError()));
    return;
  }
  const std::uint64_t generation = library_.ownerGeneration();
  // Captures `this`, so the links must still exist when the load ends. The generation taken above
  // is compared here, after the wait, to notice a change of owner during it.
  library_.whenLoaded([this, generation, stop, done](std::exception_ptr failure) {
    // A read error is passed on as it is, even if the owner changed or a stop was requested too;
    // cancellation is reported just for a load that succeeded.
    if (!failure && (generation != library_.ownerGeneration() || stop.stop_requested())) {
      failure = std::make_exception_ptr(CancellationError());
    }
    if (failure) {
      done(failure);
    } else {
      done(generation);
    }
  });
}

// Returns a pointer into the library's own list, good until that list changes; callers copy the
// record before they store an edit. New records are listed at the head, so of two records linked
// to one model the newer is found.
const SavedModelRecord* MarketplaceLinks::firstLinked(const std::string& remoteModelID) const {
  const std::vector<SavedModelRecord>& records = library_.downloads();
  const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) {
    return r.isLinked() && r.remoteModelID == remoteModelID;
  });
  return found == records.end() ? nullptr : &*found;
}

void MarketplaceLinks::linkRemoteModel(const RecordID& id, const std::string& remoteModelID,
                                        SavedUploadStatus status) {
  // Applied before the lookup, so that the record is sought in the list as read and the pointer is
  // not taken from a list about to be replaced.
  library_.finishPendingIndexRead();
  const SavedModelRecord* current = library_.record(id);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.remoteModelID = remoteModelID;
  changed.uploadStatus = status;
  library_.storeEdits({changed});
}

void MarketplaceLinks::unlinkRemoteModel(const std::string& remoteModelID) {
  library_.finishPendingIndexRead();
  const SavedModelRecord* current = firstLinked(remoteModelID);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  // Both fields go together: a status without a model id would describe no upload. An older record
  // with the same id stays linked.
  changed.remoteModelID.reset();
  changed.uploadStatus.reset();
  library_.storeEdits({changed});
}

void MarketplaceLinks::applyMarketplaceModel(const MarketplaceModelState& model) {
  const std::optional<std::string>& owner = library_.activeOwner();
  // An owner missing on either side counts as no match, so a model without an owner changes
  // nothing.
  if (!owner || !model.ownerUserID || *model.ownerUserID != *owner) return;
  library_.finishPendingIndexRead();
  const SavedModelRecord* current = firstLinked(model.modelID);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.uploadStatus = uploadStatusOf(model.moderationStatus);
  library_.storeEdits({changed});
}

void MarketplaceLinks::updateLinkedRecordMetadata(const std::string& remoteModelID,
                                                   const std::string& title) {
  library_.finishPendingIndexRead();
  const SavedModelRecord* current = firstLinked(remoteModelID);
  if (current == nullptr) return;
  // An own copy of the trimmed text: "  Tower\n" becomes "Tower", while " b " on a record titled
  // "b" ends below without an edit row.
  const std::string name(trimmedASCII(title));
  if (name.empty() || name == current->title) return;
  SavedModelRecord changed = *current;
  changed.title = name;
  library_.storeEdits({changed});
}

void MarketplaceLinks::replaceCover(const RecordID& id, std::string_view imageData) {
  library_.finishPendingIndexRead();
  if (const SavedModelRecord* current = library_.record(id)) replaceCoverOf(*current, imageData);
}

void MarketplaceLinks::replaceCoverForRemoteModel(const std::string& remoteModelID,
                                                   std::string_view imageData) {
  library_.finishPendingIndexRead();
  if (const SavedModelRecord* current = firstLinked(remoteModelID)) {
    replaceCoverOf(*current, imageData);
  }
}

void MarketplaceLinks::replaceCoverOf(const SavedModelRecord& listed, std::string_view imageData) {
  // Copied because `listed` refers into the library's list, which changes when the edit is stored.
  const SavedModelRecord record = listed;
  const fs::path downloads = library_.downloadsFolder();
  // Both must hold for a rewrite in place: no other record uses the file, and it lies within this
  // account's Downloads folder.
  const bool ownFile =
      !library_.listing().isPathShared(record.previewImagePath, record.id, false) &&
      LibraryFolders::confinedPath(record.previewImagePath, downloads);
  if (ownFile) {
    // The image is normalised before the write begins, so bad data throws with the old cover
    // intact. The path stays the same, which is why no edit is stored and the views are told
    // separately.
    writeFileAtomically(record.previewImagePath, normalizedCover(imageData));
    library_.listing().coverRewritten(record.previewImagePath);
    return;
  }
  // Another record keeps the old file (or it lies outside the account): this record gets a file
  // of its own.
  if (library_.indexReadError()) std::rethrow_exception(library_.indexReadError());
  const LibraryLocation where = library_.location();
  // Done before a path is chosen, so unusable data leaves no file behind.
  const std::string jpeg = normalizedCover(imageData);
  const fs::path cover = where.downloadsFolder / (RecordID::random().text() + ".jpg");
  try {
    // The file is written before the edit, so the stored path names an existing cover. If either
    // step fails, the new file is removed and the record keeps its old path.
    writeFileAtomically(cover, jpeg);
    SavedModelRecord changed = record;
    changed.previewImagePath = cover.string();
    library_.storeEdits({changed});
  } catch (...) {
    std::error_code ignored;
    fs::remove(cover, ignored);
    throw;
  }
}

void MarketplaceLinks::applyUploadStatuses(
    const std::map<std::string, SavedUploadStatus>& statuses,
    const std::map<RecordID, SavedModelRecord>& snapshot) {
  // Collected first and stored after the loop, since storing changes the list being walked.
  std::vector<SavedModelRecord> changed;
  for (const SavedModelRecord& record : library_.downloads()) {
    if (!record.isLinked()) continue;
    // Reading the remote id relies on the check for linked records just above.
    const auto status = statuses.find(*record.remoteModelID);
    const auto asked = snapshot.find(record.id);
    if (status == statuses.end() || asked == snapshot.end()) continue;
    // Example: the snapshot holds "under review", the user's record has since become "removed",
    // and the server answers "published"; the record stays "removed".
    const SavedModelRecord& before = asked->second;
    // Changed since the server was asked: the local state wins.
    if (!before.isLinked() || before.remoteModelID != record.remoteModelID ||
        before.uploadStatus != record.uploadStatus) {
      continue;
    }
    // An equal status needs no row, and if no record differs the store is not touched.
    if (record.uploadStatus == status->second) continue;
    SavedModelRecord next = record;
    next.uploadStatus = status->second;
    changed.push_back(std::move(next));
  }
  // One transaction: every row or none, and the list after it.
  if (!changed.empty()) library_.storeEdits(changed);
}

}  // namespace Tessaria
