// The links of saved records to the user's published marketplace models: linking after an upload,
// moderation states, titles, covers and the status sync. Every hook applies a pending read of its
// library, changes only the first record that matches (linked records: of a source the user may
// upload, with the remote id), stores it as one edit row and changes nothing when none matches.
// Used on the UI thread, like its library.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "library/saved_model_library.hpp"

namespace Tessaria {

// The server's moderation state of a marketplace model.
enum class MarketplaceModerationStatus : std::uint8_t { listed, quarantined, removed };

// What the marketplace store tells the library of one of the user's published models.
struct MarketplaceModelState {
  std::string modelID;
  std::optional<std::string> ownerUserID;
  MarketplaceModerationStatus moderationStatus = MarketplaceModerationStatus::quarantined;
};

// The upload state a record keeps of its model's moderation state.
SavedUploadStatus uploadStatusOf(MarketplaceModerationStatus status);

class MarketplaceLinks {
 public:
  // The library must outlive the links.
  explicit MarketplaceLinks(SavedModelLibrary& library) : library_(library) {}

  // Calls `done` on the UI thread with the owner generation once the library of `userID` has
  // loaded: CancellationError when another user is active, or the owner changes meanwhile; the
  // read's error when it failed.
  void whenLoadedForOwner(const std::string& userID, std::stop_token stop,
                          std::function<void(std::variant<std::uint64_t, std::exception_ptr>)> done);
  void linkRemoteModel(const RecordID& id, const std::string& remoteModelID,
                       SavedUploadStatus status);
  void unlinkRemoteModel(const std::string& remoteModelID);
  // Only models of the active user count.
  void applyMarketplaceModel(const MarketplaceModelState& model);
  // A title that is blank after trimming, or unchanged, changes nothing.
  void updateLinkedRecordMetadata(const std::string& remoteModelID, const std::string& title);
  // Rewrites the record's cover from the image (normalised to the 512-pixel JPEG); a cover file
  // another record shares, or one outside the account, is left alone and the record gets a new
  // file. Throws Error ("saved.previewFailed") for data that gives no image, before any write.
  void replaceCover(const RecordID& id, std::string_view imageData);
  void replaceCoverForRemoteModel(const std::string& remoteModelID, std::string_view imageData);
  // The statuses the server reported by remote id, applied in one transaction to the linked
  // records whose status is still what `snapshot` (by record id) held when they were asked for.
  void applyUploadStatuses(const std::map<std::string, SavedUploadStatus>& statuses,
                           const std::map<RecordID, SavedModelRecord>& snapshot);

 private:
  const SavedModelRecord* firstLinked(const std::string& remoteModelID) const;
  void replaceCoverOf(const SavedModelRecord& record, std::string_view imageData);

  SavedModelLibrary& library_;
};

}  // namespace Tessaria
