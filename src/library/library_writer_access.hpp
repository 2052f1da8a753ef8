// What the library's writers (RecordWriter, ArtworkRegeneration, MarketplaceLinks,
// MarketplaceDownloads, UploadPreparation) and its job classes (archives, detail grids, exports,
// deletion) build on beyond the library's public part: its executors and staging folders, the
// revision of its list, and the steps that list a new record or tell of a rewritten file. Only
// they reach these, through this narrow interface; the views see the public part alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/run_detached.hpp"
#include "library/active_staging.hpp"
#include "library/library_folders.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

class DetachedSteps;
class SavedModelLibrary;

class LibraryWriterAccess {
 public:
  explicit LibraryWriterAccess(SavedModelLibrary& library) : library_(library) {}

  // The UI thread the library and its writers hand their results to; empty without one.
  const DetachedExecutor& uiThread() const;
  TaskRunner& runner() const;
  // The library's steps off the UI thread, which end with the library.
  const DetachedSteps& steps() const;
  std::string languageCode() const;
  // The staging folders of saves and deletions under way, which index reads leave alone.
  const std::shared_ptr<ActiveStaging>& activeStaging() const;
  // Grows with every change of the list.
  std::uint64_t recordsRevision() const;
  // Applies a pending read (retrying one that failed on the edits store's lock) and rethrows the
  // error of the last read.
  void requireReadable() const;
  // Whether a record of this id is listed (as the cover store knows the list).
  bool isListed(const RecordID& id) const;
  // Whether the record is listed with this cover (a rewritten cover makes a request stale).
  bool isListedWithCover(const SavedModelRecord& record) const;
  // Whether a listed record of another id points to the same archive (or cover) path.
  bool isPathShared(const std::string& path, const RecordID& id, bool archive) const;
  // The listed records with `record` at their head.
  std::vector<SavedModelRecord> withNewRecord(const SavedModelRecord& record) const;
  // Writes the index with `record` at the head of the list, then lists it there. Throws the
  // write's error, with the list unchanged.
  void addRecord(const SavedModelRecord& record) const;
  // Lists a record whose files and index entry were placed in `location` from the list of
  // `revision`; the index is written again when the list changed since, so it holds both.
  void listPlacedRecord(const SavedModelRecord& record, const LibraryLocation& location,
                        std::uint64_t revision) const;
  // The revision of a record's archive, renewed whenever its archive is replaced.
  std::optional<RecordID> archiveRevision(const RecordID& id) const;
  // A new revision of the record's archive, whose file was rewritten in place.
  void renewArchiveRevision(const RecordID& id) const;
  // The record's cover file was rewritten: its image is read again and the views are told.
  void coverRewritten(const std::string& path) const;
  // The list without the deleted record, whose cover and archive revision are forgotten.
  void unlistDeletedRecord(const RecordID& id) const;

 private:
  SavedModelLibrary& library_;
};

}  // namespace Tessaria
