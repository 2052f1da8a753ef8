// The per-account store of saved models. Used on the UI thread: it publishes the records of the
// active account (newest first) and tells its observers of every change. Index reads run on a
// thread of its own and are applied on the UI thread only while they are still the pending read;
// saving stages its files in a private folder off the UI thread, moves them into the account's
// Downloads folder and then rewrites the index, so a crash leaves either the old or the new
// library. Changes of one record go to the edits table, never through a rewrite of the index.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/conversion_config.hpp"
#include "core/run_detached.hpp"
#include "core/block_grid.hpp"
#include "library/artwork_migrations.hpp"
#include "library/cover_store.hpp"
#include "library/detail_grids.hpp"
#include "library/library_folders.hpp"
#include "library/saved_model_record.hpp"
#include "library/share_exports.hpp"

namespace tessaria {

class BlockCatalogStore;
struct MeshData;
class StructureFileReader;
class UploadViewRenderer;
namespace ModelExportService {
struct ConversionServices;
class PreviewImageRenderer;
}  // namespace ModelExportService

// A new record's content, as a conversion or a direct import hands it over.
struct NewRecordContent {
  std::string archiveData;
  // The cover JPEG; a save without one fails ("saved.previewFailed").
  std::optional<std::string> coverData;
  // The cover is the placeholder of a picture that could not be drawn: the record stays due for
  // the contrast re-render, which draws it once a picture can be drawn.
  bool coverIsPlaceholder = false;
  // Kept beside the archive (structure imports only).
  std::optional<std::string> sourceBytes;
  std::string sourceFilename;
  std::optional<ModelInputKind> inputKind;
  std::optional<std::int64_t> estimatedBlockCount;
  std::string subtitle;
  // Size, blocks and commands as the record states them.
  LibraryNaming::DerivedStats stats;
};

// What a marketplace download hands over of its model, besides the archive's bytes.
struct MarketplaceDownload {
  std::string modelID;
  std::string title;
  std::string subtitle;
  std::vector<std::string> tags;
  // The downloaded cover in any decodable form; empty when there was none.
  std::string previewImageData;
  std::optional<ModelInputKind> inputKind;
  LibraryNaming::DerivedStats stats;
};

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

// The records the upload screen lists: those it may upload and the others (already linked, or
// downloaded), both newest first; records shared with the user take part in neither.
struct UploadCandidates {
  std::vector<SavedModelRecord> ready;
  std::vector<SavedModelRecord> unavailable;
  std::map<RecordID, SavedModelRecord> byID;

  // The first ready record, else the first unavailable one.
  const SavedModelRecord* first() const;
};

class SavedModelLibrary {
 public:
  struct Options {
    LibraryRoots roots = LibraryRoots::standard();
    // Runs a function on the UI thread; index reads and detached steps come back through it.
    // Empty (tests and tools): every read is applied when it is first needed, waiting for it,
    // and saves and deletions run wholly on the calling thread. saveConversion needs it.
    DetachedExecutor uiThread;
    // False: the constructor and every owner switch wait for their read.
    bool loadsInBackground = true;
    // The language the texts written into new records are in ("en" or "de").
    std::function<std::string()> languageCode;
    // Handed to the conversion's save; none makes one from the shared template.
    const BlockCatalogStore* catalog = nullptr;
    // The user defaults that may hold account-wide artwork flags; none takes the standard ones.
    const UserDefaults* defaults = nullptr;
    // Encodes a preview mesh as the render cache's packet (the marketplace's mesh format); throws
    // LimitError for a mesh too large for one. None: cover regeneration leaves render caches
    // alone.
    std::function<std::string(const MeshData&)> renderCachePacket = {};
    // Decodes a render cache's packet; throws for bytes that are no valid packet. None: render
    // caches are never read and every upload builds its mesh.
    std::function<MeshData(std::string_view)> renderCacheMesh = {};
    // Throws for an archive of this many bytes that does not fit one upload request. None: only
    // the library's own archive budget applies.
    std::function<void(std::uint64_t)> checkUploadArchiveSize = {};
    // Where packaged exports are written (a folder private to the user).
    std::filesystem::path shareRoot = ShareExports::standardShareRoot();
  };

  using RecordOutcome = std::variant<SavedModelRecord, std::exception_ptr>;
  // Defined in library/upload_payload.hpp.
  struct UploadPayload;
  // A saved structure or voxel file and what its reader changed (description to count).
  struct ArchiveImport {
    SavedModelRecord record;
    std::map<std::string, std::int64_t> changes;
  };
  using ImportCompletion = std::function<void(std::variant<ArchiveImport, std::exception_ptr>)>;
  using RecordCompletion = std::function<void(RecordOutcome)>;
  using Completion = std::function<void(std::exception_ptr)>;

  SavedModelLibrary(std::optional<std::string> ownerUserID, Options options);
  ~SavedModelLibrary();
  SavedModelLibrary(const SavedModelLibrary&) = delete;
  SavedModelLibrary& operator=(const SavedModelLibrary&) = delete;

  // --- State the views watch -----------------------------------------------------------------
  const std::vector<SavedModelRecord>& downloads() const { return records_; }
  const SavedModelRecord* record(const RecordID& id) const;
  bool isLoading() const { return isLoading_; }
  // The error of the last applied read; none after a successful one.
  std::exception_ptr indexReadError() const { return indexReadError_; }
  // Set when the last read found an index it could not decode and kept it under this name (the
  // list was rebuilt from the files); cleared by clearIndexNotice().
  const std::optional<std::filesystem::path>& setAsideIndex() const { return setAsideIndex_; }
  void clearIndexNotice();
  ChangeNotifier& changes() { return changes_; }
  // Computed once per state of the list.
  const UploadCandidates& uploadCandidates() const;
  // The covers of the listed records; reset at every owner switch.
  CoverStore& covers() { return *covers_; }

  // --- Account ---------------------------------------------------------------------------------
  const std::optional<std::string>& activeOwner() const { return ownerUserID_; }
  std::string ownerKey() const { return LibraryFolders::ownerKey(ownerUserID_); }
  // Counts owner switches; long operations compare it to drop results of another account.
  std::uint64_t ownerGeneration() const { return ownerGeneration_; }
  // Trims the id (empty counts as none); another owner empties the list and reads its index.
  void setActiveOwner(std::optional<std::string> ownerUserID);
  // The active account's folders, created when missing.
  LibraryLocation location() const;

  // --- Reading -------------------------------------------------------------------------------
  // Applies the pending read, waiting for it.
  void finishPendingIndexRead();
  // Calls `done` on the UI thread when no read is pending: with the read's error, or with
  // CancellationError when the owner changed meanwhile.
  void whenLoaded(Completion done);

  // --- Saving --------------------------------------------------------------------------------
  // Converts (or takes the preview's grid), encodes and renders the cover through the export,
  // then saves the record. `done` runs on the UI thread.
  void saveConversion(const ConversionConfig& config,
                      ModelExportService::PreviewImageRenderer& renderer,
                      ModelExportService::ConversionServices& services, std::stop_token stop,
                      RecordCompletion done);
  // Saves a ".vox", ".nbt" or ".mcstructure" file as it is: read and encoded off the UI thread,
  // its cover rendered on it; structure files keep their bytes beside the archive. Any other
  // extension fails with "worldError.nbt.invalid" before anything is read.
  void saveArchive(const std::filesystem::path& file,
                   ModelExportService::PreviewImageRenderer& renderer,
                   ModelExportService::ConversionServices& services,
                   StructureFileReader* structures, std::stop_token stop, ImportCompletion done);
  // Stages the files off the UI thread, then places them and rewrites the index.
  void writeNewRecord(NewRecordContent content, std::stop_token stop, RecordCompletion done);
  // The same, all on the calling thread.
  SavedModelRecord writeNewRecordNow(const NewRecordContent& content);

  // Saves a downloaded model (source marketplace or shared) on the calling thread: the archive
  // is decoded first and refused unless it reads as a whole; then a new record goes to the head
  // of the list (the index rewritten), while a model saved before under the same source has its
  // record updated in place (one edit row, a new archive revision, its cover made stale). The
  // cover is written last and only when it decodes; its failure is no failure of the save.
  SavedModelRecord saveMarketplaceDownload(const std::string& archiveData,
                                           const MarketplaceDownload& model,
                                           SavedModelSource source);

  // --- Marketplace links ---------------------------------------------------------------------
  // Calls `done` on the UI thread with the owner generation once the library of `userID` has
  // loaded: CancellationError when another user is active, or the owner changes meanwhile; the
  // read's error when it failed.
  void whenLoadedForOwner(const std::string& userID, std::stop_token stop,
                          std::function<void(std::variant<std::uint64_t, std::exception_ptr>)> done);
  // The hooks below apply a pending read, change only the first record that matches (linked
  // records: of a source the user may upload, with the remote id), store it as one edit row
  // and change nothing when none matches.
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

  // --- Changes of one record (edits table) ---------------------------------------------------
  // Throws Error ("saved.nameRequired") for a title that is empty after trimming.
  SavedModelRecord rename(const RecordID& id, const std::string& title);
  void setFavorite(const RecordID& id, bool favorite);
  // Stores the records' new values, replacing them in the list.
  void storeEdits(const std::vector<SavedModelRecord>& changed);

  // --- Deleting ------------------------------------------------------------------------------
  // Encodes the remaining index off the UI thread, then deletes. An unknown id does nothing.
  void deleteRecord(const RecordID& id, std::stop_token stop, Completion done);
  void deleteRecordNow(const RecordID& id);

  // --- Archives ------------------------------------------------------------------------------
  // The record's archive: blockArchivePath, else a filePath ending in ".blockarchive". Throws
  // Error ("library.archiveMissing") when there is none or it lies outside the account's
  // Downloads folder; whether the file exists is left to the reader.
  std::filesystem::path archivePath(const SavedModelRecord& record) const;
  // The archive path with its extension replaced by "render-v263.tsf".
  static std::filesystem::path renderCachePath(const SavedModelRecord& record);
  // The record's grid, read, decoded and expanded off the UI thread.
  void loadGrid(const SavedModelRecord& record, std::stop_token stop,
                std::function<void(std::variant<BlockGrid, std::exception_ptr>)> done);

  // --- Artwork migrations ----------------------------------------------------------------------
  // The re-renders of the record's cover that are still due in the active account.
  ArtworkMigrationKeys artworkMigrations(const SavedModelRecord& record) const;
  // Marks them done; every new record gets this when it is saved, so its fresh cover stays.
  // Throws SQLiteError.
  void markArtworkMigrationsDone(const SavedModelRecord& record) const;

  // Renders the cover of a shown record again when a migration asks for it (a chest in the model,
  // a pale and flat cover, a polished-block or debug single-block record), renews its render
  // cache where the mesh changed, and marks the migrations done; a record that needs no new cover
  // has them marked at once. Never fails: a step that fails, or a request gone stale (owner
  // switch, cover rewritten, record deleted), ends the run with the flags unset. One run per
  // request at a time; `done` (optional) runs on the UI thread when the run ends.
  void ensureArtwork(const SavedModelRecord& record, const CoverRequest& request,
                     ModelExportService::PreviewImageRenderer& renderer, std::stop_token stop,
                     std::function<void()> done = {});

  // --- Detail grids and statistics ----------------------------------------------------------
  // The record's archive read, signed, decoded and expanded off the UI thread, tied to the
  // current account, the archive's revision and the record being listed; a change of any of them
  // meanwhile ends with CancellationError.
  void loadDetailGrid(const SavedModelRecord& record, std::stop_token stop,
                      std::function<void(std::variant<DetailGrid, std::exception_ptr>)> done);
  // Writes the statistics of the grid's placement commands and the archive's signature into the
  // listed record (one edit row) when they changed, and hands back the record as it is now
  // listed. A listed record that already carries the grid's signature is returned as it is; a
  // stale grid, or one of another record, ends with CancellationError.
  void refreshStats(const SavedModelRecord& record, const DetailGrid& grid, std::stop_token stop,
                    RecordCompletion done);
  // The revision of a record's archive, renewed whenever its archive is replaced.
  std::optional<RecordID> archiveRevision(const RecordID& id) const;

  // --- Packaged exports ----------------------------------------------------------------------
  // Builds the package of a listed record (kind "java", "bedrock", "mcpack" or "server") in a
  // fresh folder of the share root and hands back the file; a record that is no longer listed,
  // or listed with another cover, and an owner switch meanwhile end with CancellationError.
  void exportFile(const SavedModelRecord& record, const std::string& kind,
                  ShareExports::PackageBuilder builder, std::stop_token stop,
                  std::function<void(std::variant<std::filesystem::path, std::exception_ptr>)> done);
  // Removes an export's folder; anything that is not an export of the share root is left alone.
  void removeShareExport(const std::filesystem::path& file) const;

  // --- Marketplace upload --------------------------------------------------------------------
  // Prepares the upload of a listed record under `title` (see library/upload_payload.hpp): the
  // normalised archive, the preview-mesh packet (renderCachePacket must be set), the packages and
  // the views of `views` (optional; it must outlive the call). A record that is no longer listed,
  // or listed with another cover, ends with CancellationError before any file is read; so does an
  // owner switch or a stop request meanwhile. Every other error ends it unchanged; `done` runs on
  // the UI thread.
  void prepareUploadPayload(
      const SavedModelRecord& record, const std::string& title, UploadViewRenderer* views,
      std::stop_token stop,
      std::function<void(std::variant<UploadPayload, std::exception_ptr>)> done);

 private:
  struct IndexRead;
  struct Waiter {
    std::uint64_t generation;
    Completion done;
  };

  void startIndexRead();
  void applyRead(IndexRead& read);
  // After a read that failed on the edits store's lock: reads again once the lock is gone (in
  // the background with a UI thread; else at the next call that needs the list).
  void awaitEditsStore();
  void retryLockedRead();
  void resolveWaiters();
  void setDownloads(std::vector<SavedModelRecord> records);
  std::string languageCode() const;
  const BlockCatalogStore& catalog() const;
  void post(std::function<void()> work) const;
  void requireReadable();
  struct ArtworkRun;
  struct UploadRun;
  void finishUpload(std::shared_ptr<UploadRun> run);
  bool isArtworkCurrent(const ArtworkRun& run) const;
  void endArtwork(const ArtworkRun& run, bool markDone);
  void renderArtwork(std::shared_ptr<ArtworkRun> run);
  ArtworkMigrations::Flags artworkFlags() const;
  // After a new record was saved: a failure is logged, the save stands.
  void markNewRecordArtworkDone(const SavedModelRecord& record,
                                bool coverIsPlaceholder = false) const;
  const SavedModelRecord* firstLinked(const std::string& remoteModelID) const;
  void replaceCoverOf(const SavedModelRecord& record, std::string_view imageData);
  // Whether a listed record of another id points to the same archive (or cover) path.
  bool isPathShared(const std::string& path, const RecordID& id, bool archive) const;
  // Runs `work` off the UI thread, then `next` with its value on the UI thread while the library
  // lives; an error of either goes to `done`.
  template <class Work, class Done, class Next>
  void afterDetached(Work work, std::stop_token stop, Done done, Next next);
  void validateDetailGrid(const DetailGrid& grid, const std::stop_token& stop) const;
  SavedModelRecord applyDerivedStats(const SavedModelRecord& record,
                                     const LibraryNaming::DerivedStats& stats,
                                     const std::string& signature);
  void commitDeletion(std::size_t position, const std::string& indexText);
  SavedModelRecord placeStagedRecord(const std::filesystem::path& staging,
                                     const NewRecordContent& content,
                                     const LibraryLocation& location);
  // The new record of the content, under a fresh id in the location's Downloads folder.
  SavedModelRecord newRecordOf(const NewRecordContent& content,
                               const LibraryLocation& location) const;
  // Moves the staged files to the record's places and writes `next` as the index; takes back
  // what it moved when a step fails. Touches no library state (runs off the UI thread).
  static void placeStagedFiles(const std::filesystem::path& staging,
                               const NewRecordContent& content, const LibraryLocation& location,
                               const SavedModelRecord& record,
                               const std::vector<SavedModelRecord>& next);
  // Shows a placed record; the index is written again when the records changed since
  // `revision`, when the placed index was made.
  void showPlacedRecord(const SavedModelRecord& record, const NewRecordContent& content,
                        const LibraryLocation& location, std::uint64_t revision);

  Options options_;
  std::optional<std::string> ownerUserID_;
  std::uint64_t ownerGeneration_ = 0;
  // Grows with every change of records_.
  std::uint64_t recordsRevision_ = 0;
  std::vector<SavedModelRecord> records_;
  bool isLoading_ = false;
  std::exception_ptr indexReadError_;
  std::optional<std::filesystem::path> setAsideIndex_;
  std::map<RecordID, std::string> coverPathByID_;
  std::map<RecordID, RecordID> archiveRevisions_;
  std::set<CoverRequest> artworkInProgress_;
  mutable std::optional<UploadCandidates> cachedUploadCandidates_;
  std::shared_ptr<IndexRead> pending_;
  // Ends the wait for a locked edits store (owner switch, destruction).
  std::stop_source lockWait_;
  std::vector<Waiter> waiters_;
  ChangeNotifier changes_;
  std::unique_ptr<CoverStore> covers_;
  // Index reads run one at a time on this worker.
  class Worker;
  std::unique_ptr<Worker> worker_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class Work, class Done, class Next>
inline void SavedModelLibrary::afterDetached(Work work, std::stop_token stop, Done done, Next next) {
  using Result = std::invoke_result_t<Work&>;
  std::weak_ptr<bool> alive = alive_;
  runDetached(std::move(work), std::move(stop))
      .then(
          [alive, done = std::move(done), next = std::move(next)](
              DetachedOutcome<Result> outcome) mutable {
            const auto living = alive.lock();
            if (!living || !*living) return;
            try {
              if constexpr (std::is_void_v<Result>) {
                std::move(outcome).get();
                next();
              } else {
                next(std::move(outcome).get());
              }
            } catch (...) {
              done(std::current_exception());
            }
          },
          options_.uiThread);
}

}  // namespace tessaria
