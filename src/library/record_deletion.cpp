/*
 * Deletes a record so that its files and the index change together. The remaining list is encoded
 * on the runner, and back on the UI thread the text is used only if the list is still the one that
 * was encoded. The commit then moves the files aside, writes the index, and only after that drops
 * the files and the listing entry. Until the index is written, a failure moves the files back.
 */
#include "library/record_deletion.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/run_detached.hpp"
#include "library/active_staging.hpp"
#include "library/library_folders.hpp"
#include "library/record_edits.hpp"
#include "library/record_listing.hpp"
#include "library/saved_model_library.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

std::ptrdiff_t positionOf(const std::vector<SavedModelRecord>& records, const RecordID& id) {
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](const SavedModelRecord& r) { return r.id == id; });
  return found == records.end() ? -1 : found - records.begin();
}

}  // namespace

void RecordDeletion::commit(std::size_t position, const std::string& indexText) {
  // After a failed index read the list may lack records the index still holds, and writing it out
  // would lose them.
  if (library_.indexReadError()) std::rethrow_exception(library_.indexReadError());
  // A copy, since unlist() replaces the list and the victim's id and favorite state are still
  // needed afterwards.
  const SavedModelRecord victim = library_.downloads()[position];
  const LibraryLocation where = library_.location();
  std::vector<fs::path> files;
  const std::string& archive = victim.archivePath();
  // The source copy and both caches are derived from the archive's path, so they stay or go with
  // it. The cover is checked separately because it can be shared on its own.
  if (!listing_.isPathShared(archive, victim.id, true)) {
    files.push_back(archive);
    files.push_back(LibraryFolders::sourceCopyPath(archive));
    files.push_back(LibraryFolders::renderCachePath(archive));
    files.push_back(LibraryFolders::oldMeshCachePath(archive));
  }
  if (!listing_.isPathShared(victim.previewImagePath, victim.id, false)) {
    files.push_back(victim.previewImagePath);
  }

  const fs::path stagingPath = where.downloadsFolder / (".deleting-" + victim.id.text());
  std::vector<std::pair<fs::path, fs::path>> moved;
  {
    const ActiveStaging::Hold held(library_.context().staging(), stagingPath);
    std::error_code error;
    // A folder that already exists also counts as a failure, so the files of two attempts never
    // mix in one staging folder.
    if (!fs::create_directory(stagingPath, error) || error) {
      throw Error("error.file.write", {stagingPath.string()});
    }
    try {
      for (const fs::path& file : files) {
        // Only files inside the Downloads folder are ever moved or removed.
        if (!LibraryFolders::isConfinedFile(file.string(), where.downloadsFolder)) continue;
        const fs::path staged = stagingPath / file.filename();
        // Files are staged under their bare names. If a name is already taken, the later file
        // stays where it is, because a rename could replace the staged one and leave nothing to
        // put back.
        if (fs::exists(fs::symlink_status(staged, error))) continue;
        fs::rename(file, staged, error);
        if (error) throw Error("error.file.write", {file.string()});
        moved.emplace_back(file, staged);
      }
      // The turning point: before this write everything can be undone, after it the record is gone
      // from the index.
      writeFileAtomically(where.indexFile, indexText);
    } catch (...) {
      // Undone in reverse order. If a file cannot be put back, the error leaves before the staging
      // folder is removed, since that folder still holds the file.
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        fs::rename(it->second, it->first, error);
        if (error) throw Error("error.file.write", {it->first.string()});
      }
      LibraryFolders::removeQuietly(stagingPath);
      throw;
    }
    // The edits may go only now that the new index is written; emptied earlier, they would be lost
    // if the write failed.
    RecordEdits::clearEditsIfPresent(where.editsStore());
    LibraryFolders::removeQuietly(stagingPath);
  }
  listing_.unlist(victim.id);
  std::error_code error;
  // The override file is named after the state it sets, for example the id followed by ".on" for a
  // favorite. The result is ignored because the deletion is already complete.
  fs::remove(where.favoriteOverrides() / (victim.id.text() + (victim.isFavorite ? ".on" : ".off")),
             error);
}

void RecordDeletion::deleteRecordNow(const RecordID& id) {
  // Finishing the read first keeps the position and the encoded list based on the same records.
  library_.finishPendingIndexRead();
  const std::ptrdiff_t position = positionOf(library_.downloads(), id);
  if (position < 0) return;
  std::vector<SavedModelRecord> remaining = library_.downloads();
  remaining.erase(remaining.begin() + position);
  commit(static_cast<std::size_t>(position), encodeIndex(remaining));
}

void RecordDeletion::deleteRecord(const RecordID& id, std::stop_token stop, Completion done) {
  // With no UI thread to return to, the whole deletion runs on the caller's thread and done is
  // called before this returns.
  if (!library_.context().uiThread()) {
    try {
      if (stop.stop_requested()) throw CancellationError();
      deleteRecordNow(id);
      done(nullptr);
    } catch (...) {
      done(std::current_exception());
    }
    return;
  }
  library_.whenLoaded([this, id, stop, done](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
      if (stop.stop_requested()) throw CancellationError();
      const std::ptrdiff_t position = positionOf(library_.downloads(), id);
      if (position < 0) {
        done(nullptr);
        return;
      }
      // Shared by the encoding and the completion, so the list compared later is exactly the one
      // that was encoded.
      auto snapshot = std::make_shared<std::vector<SavedModelRecord>>(library_.downloads());
      const std::uint64_t generation = library_.ownerGeneration();
      const LibraryContext& context = library_.context();
      runDetached(
          context.runner(),
          [snapshot, position] {
            std::vector<SavedModelRecord> remaining = *snapshot;
            remaining.erase(remaining.begin() + position);
            return encodeIndex(remaining);
          },
          stop)
          .then(valueOrFailure(
                    [this, snapshot, id, generation, done](const std::string& text) {
                      // The encoded text belongs to the account that was active at the start;
                      // after a switch it would overwrite another account's index.
                      if (generation != library_.ownerGeneration()) throw CancellationError();
                      library_.finishPendingIndexRead();
                      const std::ptrdiff_t again = positionOf(library_.downloads(), id);
                      if (again >= 0) {
                        // If a record was added or renamed during the encoding, the prepared text
                        // lacks that change, so the remaining list is encoded again from the
                        // current one.
                        if (library_.downloads() == *snapshot) {
                          commit(static_cast<std::size_t>(again), text);
                        } else {
                          deleteRecordNow(id);
                        }
                      }
                      // Also reached when the record vanished in the meantime: the wanted state
                      // holds, so that counts as success.
                      done(nullptr);
                    },
                    done),
                context.uiThread(), lifetime_.token());
    } catch (...) {
      done(std::current_exception());
    }
  });
}

}  // namespace Tessaria
