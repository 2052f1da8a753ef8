// The records a library lists for its active account (newest first) and what is kept beside
// them: the list's revision, each listed record's cover path and the revisions of archives
// rewritten in place. The library owns the listing; the screens read the list through the
// library, the writers that only check what is listed (uploads, detail grids, exports) get it
// read-only, and those that change the list or a listed record's files (the record writer,
// deletion, the cover rewrites) get it whole. Used on the UI thread, like its library.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/library_folders.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

class ChangeNotifier;
class CoverStore;

class RecordListing {
 public:
  // The covers of the listed records and the observers of the library, which outlive the listing.
  RecordListing(CoverStore& covers, ChangeNotifier& changes) : covers_(covers), changes_(changes) {}
  RecordListing(const RecordListing&) = delete;
  RecordListing& operator=(const RecordListing&) = delete;

  // --- Reading -------------------------------------------------------------------------------
  const std::vector<SavedModelRecord>& records() const { return records_; }
  const SavedModelRecord* find(const RecordID& id) const;
  // Grows with every change of the list.
  std::uint64_t revision() const { return revision_; }
  bool isListed(const RecordID& id) const { return coverPathByID_.contains(id); }
  // Whether the record is listed with this cover (a rewritten cover makes a request stale).
  bool isListedWithCover(const RecordID& id, const std::string& cover) const;
  bool isListedWithCover(const SavedModelRecord& record) const {
    return isListedWithCover(record.id, record.previewImagePath);
  }
  // Whether a listed record of another id points to the same archive (or cover) path.
  bool isPathShared(const std::string& path, const RecordID& id, bool archive) const;
  // The listed records with `record` at their head.
  std::vector<SavedModelRecord> withNewRecord(const SavedModelRecord& record) const;
  // The revision of a record's archive, renewed whenever its archive is replaced.
  std::optional<RecordID> archiveRevision(const RecordID& id) const;

  // --- Changes; each tells the library's observers -------------------------------------------
  // Writes the index of `location` with `record` at the head of the list, then lists it there.
  // Throws the write's error, with the list unchanged.
  void add(const SavedModelRecord& record, const LibraryLocation& location);
  // Lists a record whose files and index entry were placed in `location` from the list of
  // `revision`; the index is written again when the list changed since, so it holds both.
  void listPlaced(const SavedModelRecord& record, const LibraryLocation& location,
                  std::uint64_t revision);
  // The list without the deleted record, whose cover and archive revision are forgotten.
  void unlist(const RecordID& id);
  // The listed records of the same ids as these (their edits stored) replaced by them.
  void update(const std::vector<SavedModelRecord>& changed);
  // A listed record's cover file was rewritten: its image is read again.
  void coverRewritten(const std::string& path);
  // A new revision of the record's archive, whose file was rewritten in place (tells nobody).
  void renewArchiveRevision(const RecordID& id);

  // --- The library's reads and owner switches (the library tells its observers) -------------
  // The records of a read, with their covers; the archive revisions stay.
  void replaceAll(std::vector<SavedModelRecord> records);
  // Another account: nothing listed, no archive revision kept.
  void clear();

 private:
  void set(std::vector<SavedModelRecord> records);

  CoverStore& covers_;
  ChangeNotifier& changes_;
  std::vector<SavedModelRecord> records_;
  std::uint64_t revision_ = 0;
  std::map<RecordID, std::string> coverPathByID_;
  std::map<RecordID, RecordID> archiveRevisions_;
};

}  // namespace Tessaria
