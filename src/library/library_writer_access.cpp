/*
 * Hands calls on to a SavedModelLibrary and to the members it keeps: its steps, staging, revisions
 * and maps by record id. The methods are const, yet that covers only this access object; several
 * of them change the library behind it.
 */
#include "library/library_writer_access.hpp"

#include "library/saved_model_library.hpp"

namespace Tessaria {

const DetachedExecutor& LibraryWriterAccess::uiThread() const { return library_.steps_.uiThread(); }

TaskRunner& LibraryWriterAccess::runner() const { return library_.steps_.runner(); }

const DetachedSteps& LibraryWriterAccess::steps() const { return library_.steps_; }

std::string LibraryWriterAccess::languageCode() const { return library_.languageCode(); }

// Returned by reference into the library; copy the pointer to keep the staging state alive beyond
// it.
const std::shared_ptr<ActiveStaging>& LibraryWriterAccess::activeStaging() const {
  return library_.staging_;
}

std::uint64_t LibraryWriterAccess::recordsRevision() const { return library_.recordsRevision_; }

void LibraryWriterAccess::requireReadable() const { library_.requireReadable(); }

// The key alone decides, so a record whose cover path is empty still counts as listed.
bool LibraryWriterAccess::isListed(const RecordID& id) const {
  return library_.coverPathByID_.contains(id);
}

// False when the id is gone or its listed cover is another one; paths compare as plain text.
bool LibraryWriterAccess::isListedWithCover(const SavedModelRecord& record) const {
  const auto cover = library_.coverPathByID_.find(record.id);
  return cover != library_.coverPathByID_.end() && cover->second == record.previewImagePath;
}

bool LibraryWriterAccess::isPathShared(const std::string& path, const RecordID& id, bool archive) const {
  return library_.isPathShared(path, id, archive);
}

std::vector<SavedModelRecord> LibraryWriterAccess::withNewRecord(const SavedModelRecord& record) const {
  return library_.withNewRecord(record);
}

void LibraryWriterAccess::addRecord(const SavedModelRecord& record) const { library_.addRecord(record); }

void LibraryWriterAccess::listPlacedRecord(const SavedModelRecord& record, const LibraryLocation& location,
                                           std::uint64_t revision) const {
  library_.listPlacedRecord(record, location, revision);
}

// Looked up with find, as operator[] would add an entry for an unknown id.
std::optional<RecordID> LibraryWriterAccess::archiveRevision(const RecordID& id) const {
  const auto found = library_.archiveRevisions_.find(id);
  if (found == library_.archiveRevisions_.end()) return std::nullopt;
  return found->second;
}

// A random value serves as the mark: whoever kept the earlier one, or nullopt before the first
// renewal, sees a difference.
void LibraryWriterAccess::renewArchiveRevision(const RecordID& id) const {
  library_.archiveRevisions_[id] = RecordID::random();
}

void LibraryWriterAccess::coverRewritten(const std::string& path) const { library_.coverRewritten(path); }

void LibraryWriterAccess::unlistDeletedRecord(const RecordID& id) const { library_.unlistDeletedRecord(id); }

}  // namespace Tessaria
