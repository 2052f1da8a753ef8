// The per-account store of saved models: the records, their index and the edits of single
// records. Used on the UI thread: it publishes the records of the active account (newest first)
// and tells its observers of every change. Index reads run on the task runner one at a time and
// are applied on the UI thread only while they are still the pending read. Changes of one record
// go to the edits table, never through a rewrite of the index. New records are written by the
// RecordWriter (library/record_writer.hpp), covers drawn again by the ArtworkRegeneration, the
// links to the marketplace kept by the MarketplaceLinks and uploads prepared by the
// UploadPreparation: each works with the library's context and, read-only or whole as its job
// needs, its RecordListing (library/record_listing.hpp). The archives, the detail grids with
// their statistics, the packaged exports and deletion are jobs of their own classes, which the
// library holds.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/block_grid.hpp"
#include "core/change_notifier.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "library/cover_store.hpp"
#include "library/detail_grid_loads.hpp"
#include "library/library_context.hpp"
#include "library/library_folders.hpp"
#include "library/packaged_exports.hpp"
#include "library/record_archives.hpp"
#include "library/record_deletion.hpp"
#include "library/saved_model_record.hpp"
#include "library/share_exports.hpp"

namespace Tessaria {

class RecordListing;

class SavedModelLibrary {
 public:
  struct Options {
    LibraryRoots roots = LibraryRoots::standard();
    // Runs a function on the UI thread; index reads and detached work come back through it.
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
  const std::vector<SavedModelRecord>& downloads() const;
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
  // The runner of the library's detached work, which the screens' own file work shares.
  TaskRunner& runner() const { return context_.runner(); }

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
  // Applies a pending read (retrying one that failed on the edits store's lock) and rethrows the
  // error of the last read: what a writer calls before it changes anything.
  void requireReadable();
  // Calls `done` on the UI thread when no read is pending: with the read's error, or with
  // CancellationError when the owner changed meanwhile.
  void whenLoaded(Completion done);

  // --- Changes of one record (edits table) ---------------------------------------------------
  // Throws Error ("saved.nameRequired") for a title that is empty after trimming.
  SavedModelRecord renameRecord(const RecordID& id, const std::string& title);
  void setFavorite(const RecordID& id, bool favorite);
  // Stores the records' new values, replacing them in the list.
  void storeEdits(const std::vector<SavedModelRecord>& changed);

  // --- The library's jobs, each in a class of its own ------------------------------------------
  const RecordArchives& archives() const { return *archives_; }
  DetailGridLoads& detailGrids() { return *detailGrids_; }
  PackagedExports& exports() { return *exports_; }
  RecordDeletion& deletion() { return *deletion_; }

  // --- What the writers work with (see the top of this file) ---------------------------------
  const LibraryContext& context() const { return context_; }
  RecordListing& listing() { return *listing_; }
  const RecordListing& listing() const { return *listing_; }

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

  Options options_;
  LibraryContext context_;
  std::optional<std::string> ownerUserID_;
  std::uint64_t ownerGeneration_ = 0;
  bool isLoading_ = false;
  std::exception_ptr indexReadError_;
  std::optional<std::filesystem::path> setAsideIndex_;
  std::shared_ptr<IndexRead> pending_;
  // Ends the wait for a locked edits store (owner switch, destruction).
  std::stop_source lockWait_;
  std::vector<Waiter> waiters_;
  ChangeNotifier changes_;
  std::unique_ptr<CoverStore> covers_;
  std::unique_ptr<RecordListing> listing_;
  // Index reads run one at a time on this worker.
  class Worker;
  std::unique_ptr<Worker> worker_;
  std::unique_ptr<RecordArchives> archives_;
  std::unique_ptr<DetailGridLoads> detailGrids_;
  std::unique_ptr<PackagedExports> exports_;
  std::unique_ptr<RecordDeletion> deletion_;
  // Ends first in the destructor: no continuation of the library runs from then on.
  Lifetime lifetime_;
};

}  // namespace Tessaria
