// The per-account store of saved models: the records, their index and the edits of single
// records. Used on the UI thread: it publishes the records of the active account (newest first)
// and tells its observers of every change. Index reads run on a thread of its own and are applied
// on the UI thread only while they are still the pending read. Changes of one record go to the
// edits table, never through a rewrite of the index. New records are written by the RecordWriter
// (library/record_writer.hpp), covers drawn again by the ArtworkRegeneration, the links to the
// marketplace kept by the MarketplaceLinks and uploads prepared by the UploadPreparation: each
// works through the hooks at the end of the public part.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/block_grid.hpp"
#include "core/change_notifier.hpp"
#include "core/run_detached.hpp"
#include "library/active_staging.hpp"
#include "library/cover_store.hpp"
#include "library/detached_steps.hpp"
#include "library/detail_grids.hpp"
#include "library/library_folders.hpp"
#include "library/saved_model_record.hpp"
#include "library/share_exports.hpp"

namespace tessaria {

class SavedModelLibrary {
 public:
  struct Options {
    LibraryRoots roots = LibraryRoots::standard();
    // Runs a function on the UI thread; index reads and detached steps come back through it.
    // Empty (tests and tools): every read is applied when it is first needed, waiting for it,
    // and saves and deletions run wholly on the calling thread.
    DetachedExecutor uiThread;
    // The runner of the library's detached work (saves, exports, cover reads); required, and it
    // outlives the library.
    TaskRunner* runner = nullptr;
    // False: the constructor and every owner switch wait for their read.
    bool loadsInBackground = true;
    // The language the texts written into new records are in ("en" or "de"; English when
    // empty): the window's choice.
    std::function<std::string()> languageCode;
    // Where packaged exports are written (a folder private to the user).
    std::filesystem::path shareRoot = ShareExports::standardShareRoot();
  };

  using RecordOutcome = std::variant<SavedModelRecord, std::exception_ptr>;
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
  // The active account's Downloads folder, neither created nor migrated.
  std::filesystem::path downloadsFolder() const;

  // --- Reading -------------------------------------------------------------------------------
  // Applies the pending read, waiting for it.
  void finishPendingIndexRead();
  // Calls `done` on the UI thread when no read is pending: with the read's error, or with
  // CancellationError when the owner changed meanwhile.
  void whenLoaded(Completion done);

  // --- Changes of one record (edits table) ---------------------------------------------------
  // Throws Error ("saved.nameRequired") for a title that is empty after trimming.
  SavedModelRecord renameRecord(const RecordID& id, const std::string& title);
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

  // --- Detail grids and statistics ----------------------------------------------------------
  // The record's archive read, signed, decoded and expanded off the UI thread, tied to the
  // current account, the archive's revision and the record being listed; a change of any of them
  // meanwhile ends with CancellationError.
  void loadDetailGrid(const SavedModelRecord& record, std::stop_token stop,
                      std::function<void(std::variant<DetailGrid, std::exception_ptr>)> done);
  // Keeps the grid a save just wrote into the record's archive (the archive's signature and the
  // preview's mesh with it) for the record's first detail grid, which then reads no archive. One
  // grid at a time: the next save, an owner switch or that load lets it go.
  void keepSavedGrid(DetailGrid grid);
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

  // --- What the library's writers build on -------------------------------------------------
  // The UI thread the library and its writers hand their results to; empty without one.
  const DetachedExecutor& uiThread() const { return steps_.uiThread(); }
  TaskRunner& runner() const { return steps_.runner(); }
  std::string languageCode() const;
  // The staging folders of saves and deletions under way, which index reads leave alone.
  const std::shared_ptr<ActiveStaging>& activeStaging() const { return staging_; }
  // Grows with every change of the list.
  std::uint64_t recordsRevision() const { return recordsRevision_; }
  // Applies a pending read (retrying one that failed on the edits store's lock) and rethrows the
  // error of the last read.
  void requireReadable();
  // Whether the record is listed with this cover (a rewritten cover makes a request stale).
  bool isListedWithCover(const SavedModelRecord& record) const;
  // Whether a listed record of another id points to the same archive (or cover) path.
  bool isPathShared(const std::string& path, const RecordID& id, bool archive) const;
  // The listed records with `record` at their head.
  std::vector<SavedModelRecord> withNewRecord(const SavedModelRecord& record) const;
  // Writes the index with `record` at the head of the list, then lists it there. Throws the
  // write's error, with the list unchanged.
  void addRecord(const SavedModelRecord& record);
  // Lists a record whose files and index entry were placed in `location` from the list of
  // `revision`; the index is written again when the list changed since, so it holds both.
  void listPlacedRecord(const SavedModelRecord& record, const LibraryLocation& location,
                        std::uint64_t revision);
  // A new revision of the record's archive, whose file was rewritten in place.
  void renewArchiveRevision(const RecordID& id);
  // The record's cover file was rewritten: its image is read again and the views are told.
  void coverRewritten(const std::string& path);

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
  void post(std::function<void()> work) const { steps_.post(std::move(work)); }
  void validateDetailGrid(const DetailGrid& grid, const std::stop_token& stop) const;
  SavedModelRecord applyDerivedStats(const SavedModelRecord& record,
                                     const LibraryNaming::DerivedStats& stats,
                                     const std::string& signature);
  void commitDeletion(std::size_t position, const std::string& indexText);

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
  // The grid of the last save until its record's detail takes it (keepSavedGrid).
  std::optional<DetailGrid> savedGrid_;
  std::shared_ptr<IndexRead> pending_;
  // Ends the wait for a locked edits store (owner switch, destruction).
  std::stop_source lockWait_;
  std::vector<Waiter> waiters_;
  ChangeNotifier changes_;
  std::unique_ptr<CoverStore> covers_;
  // Index reads run one at a time on this worker.
  class Worker;
  std::unique_ptr<Worker> worker_;
  std::shared_ptr<ActiveStaging> staging_ = std::make_shared<ActiveStaging>();
  DetachedSteps steps_;
};

}  // namespace tessaria
