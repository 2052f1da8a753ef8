/*
 * Holds the list of records in memory together with two maps by id, one for cover paths and one
 * for archive revisions. Changes build a new list, bring the maps in line and end in set(), which
 * swaps the list, raises the revision and notifies. Because the notification comes last, observers
 * find list and maps in agreement. replaceAll and clear raise the revision but leave the notifying
 * to their caller.
 */
#include "library/record_listing.hpp"

#include <algorithm>
#include <exception>

#include "core/change_notifier.hpp"
#include "library/cover_store.hpp"
#include "library/library_index.hpp"
#include "platform/log.hpp"

namespace Tessaria {

// The pointer refers into the list itself and is dead after the next change of the list.
const SavedModelRecord* RecordListing::find(const RecordID& id) const {
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&](const SavedModelRecord& r) { return r.id == id; });
  return found == records_.end() ? nullptr : &*found;
}

bool RecordListing::isListedWithCover(const RecordID& id, const std::string& cover) const {
  const auto found = coverPathByID_.find(id);
  return found != coverPathByID_.end() && found->second == cover;
}

bool RecordListing::isPathShared(const std::string& path, const RecordID& id, bool archive) const {
  for (const auto& record : records_) {
    // The record itself naturally has the path; only another record's use of it counts as sharing.
    if (record.id == id) continue;
    if ((archive ? record.archivePath() : record.previewImagePath) == path) return true;
  }
  return false;
}

std::vector<SavedModelRecord> RecordListing::withNewRecord(const SavedModelRecord& record) const {
  std::vector<SavedModelRecord> next;
  next.reserve(records_.size() + 1);
  next.push_back(record);
  next.insert(next.end(), records_.begin(), records_.end());
  return next;
}

std::optional<RecordID> RecordListing::archiveRevision(const RecordID& id) const {
  const auto found = archiveRevisions_.find(id);
  // Empty until the archive is first renewed, so a listed record without a revision is normal.
  if (found == archiveRevisions_.end()) return std::nullopt;
  return found->second;
}

void RecordListing::set(std::vector<SavedModelRecord> records) {
  records_ = std::move(records);
  ++revision_;
  changes_.notify();
}

void RecordListing::add(const SavedModelRecord& record, const LibraryLocation& location) {
  std::vector<SavedModelRecord> next = withNewRecord(record);
  // The write comes before any change in memory, so if it throws, the list and the cover map stay
  // as they were.
  LibraryIndex::writeIndex(location, next);
  coverPathByID_[record.id] = record.previewImagePath;
  set(std::move(next));
}

void RecordListing::listPlaced(const SavedModelRecord& record, const LibraryLocation& location,
                               std::uint64_t revision) {
  std::vector<SavedModelRecord> next = withNewRecord(record);
  // For example, files placed from the list of revision 7 while the list is now at 8: the index on
  // disk lacks the change that made it 8. With equal revisions the placed index is already right
  // and no write is needed.
  if (revision != revision_) {
    // Another change (a save, a deletion, an edit) came in between: the index gets both.
    try {
      LibraryIndex::writeIndex(location, next);
    } catch (const std::exception& error) {
      // The record's files are in place: the next read of the folder adopts it.
      logMessage(LogLevel::warning,
                 std::string("library: the index was not written again: ") + error.what());
    }
  }
  coverPathByID_[record.id] = record.previewImagePath;
  set(std::move(next));
}

void RecordListing::unlist(const RecordID& id) {
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&](const SavedModelRecord& r) { return r.id == id; });
  if (found == records_.end()) return;
  const std::string cover = found->previewImagePath;
  std::vector<SavedModelRecord> next = records_;
  // The iterator belongs to records_, so its offset is used to erase the same entry from the copy.
  next.erase(next.begin() + (found - records_.begin()));
  coverPathByID_.erase(id);
  archiveRevisions_.erase(id);
  covers_.coverChanged(cover);
  set(std::move(next));
}

void RecordListing::update(const std::vector<SavedModelRecord>& changed) {
  std::vector<SavedModelRecord> next = records_;
  for (const auto& record : changed) {
    const auto found = std::find_if(next.begin(), next.end(),
                                    [&](const SavedModelRecord& r) { return r.id == record.id; });
    // A record no longer listed is passed over, so a late edit cannot bring back a deleted one.
    if (found == next.end()) continue;
    *found = record;
    coverPathByID_[record.id] = record.previewImagePath;
  }
  set(std::move(next));
}

void RecordListing::coverRewritten(const std::string& path) {
  covers_.coverChanged(path);
  // The path and the list are unchanged, so the revision stays; a writer comparing revisions sees
  // no reason to write the index again.
  changes_.notify();
}

void RecordListing::renewArchiveRevision(const RecordID& id) {
  // Random rather than counted, so a revision noted before clear() is not met again by a count
  // that starts over.
  archiveRevisions_[id] = RecordID::random();
}

void RecordListing::replaceAll(std::vector<SavedModelRecord> records) {
  // Rebuilt from nothing, so that records missing from the new read no longer count as listed.
  coverPathByID_.clear();
  for (const auto& record : records) coverPathByID_[record.id] = record.previewImagePath;
  records_ = std::move(records);
  ++revision_;
}

void RecordListing::clear() {
  records_.clear();
  ++revision_;
  coverPathByID_.clear();
  archiveRevisions_.clear();
}

}  // namespace Tessaria
