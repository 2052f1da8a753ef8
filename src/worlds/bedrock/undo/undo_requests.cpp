/*
 * Takes back the latest edit of a Bedrock world, either by queuing a job that puts the old blocks
 * back or by withdrawing a job that never did its work. requestUndo vets the entry and prepares
 * the target, then queueUndo does the work. Under the world's lock, queueUndo reads a temporary
 * copy of the database together with the pack journal. The state words of the edit and of its undo
 * job then decide between withdrawing, queuing and dropping the records. Changes go out through
 * writeJob or unregisterPacks, which get the real world folder.
 */
#include "worlds/bedrock/undo/undo_requests.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "platform/cancellation.hpp"
#include "worlds/bedrock/capture/edit_translation.hpp"
#include "worlds/bedrock/capture/live_terrain.hpp"
#include "worlds/bedrock/jobs/edit_job.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_folder.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/bedrock/undo/undo_checks.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
namespace S = BedrockJobState;

[[noreturn]] void refuse(const char* key) { throw MinecraftNBTError::unsupportedLocalized(key); }

// A missing word matches no list, so callers that treat "no state" as a case of its own must test
// for it separately.
bool isOneOf(const std::optional<std::string>& word, std::initializer_list<std::string_view> words) {
  return word && std::find(words.begin(), words.end(), *word) != words.end();
}

// A job that has not done its work, so it can be withdrawn.
bool withdrawableUndo(const std::optional<std::string>& word) {
  return isOneOf(word, {S::pending, S::loading, S::checking, S::restored, S::loadFailed, S::checkFailed,
                        S::conflict, S::failed});
}
// Unlike the undo list, this one holds protectedTerrain: an edit stopped there is withdrawn, while
// an undo job in that state ends in a jobState fault.
bool withdrawableEdit(const std::optional<std::string>& word) {
  return isOneOf(word, {S::pending, S::loading, S::checking, S::protectedTerrain, S::restored, S::loadFailed,
                        S::checkFailed, S::conflict, S::failed});
}
// queueUndo asks withdrawableUndo first, so an undo job with a word on both lists is withdrawn,
// not run again.
bool rerunnableUndo(const std::optional<std::string>& word) {
  return isOneOf(word, {S::started, S::uncertain, S::restored, S::loadFailed, S::checkFailed, S::conflict,
                        S::failed});
}

void appendAll(std::vector<std::string>& to, const std::vector<std::string>& keys) {
  to.insert(to.end(), keys.begin(), keys.end());
}

// The database copy of one undo, closed on every way out; its folder goes with it.
struct LockedCopy {
  std::shared_ptr<BedrockPreviewDirectory> directory;
  std::unique_ptr<BedrockLevelDB> db;
  // Members are destroyed in reverse order, so the database is closed and released before the
  // directory it lies in.
  ~LockedCopy() {
    if (db) db->close();
  }
};

// Withdraws edit `editID` (and its undo job, when it has one): its records, its pack record and
// its registration go, and the head moves to the edit's parent.
void discardEdit(const std::string& editID, const BedrockUndoRecord& record, const fs::path& worldFolder,
                 BedrockLevelDB& db) {
  std::vector<std::string> remove{undoRecordKey(editID)};
  appendAll(remove, BedrockJobs::jobKeys(editID, record.templateCount.value_or(1)));
  std::set<std::string> jobs{editID};
  if (record.inverseID) {
    appendAll(remove, BedrockJobs::jobKeys(*record.inverseID, record.inverseParts.value_or(1)));
    jobs.insert(*record.inverseID);
  }
  std::map<std::string, std::string> set;
  if (record.parent) {
    // Loaded just for its throw: a missing parent record stops the withdrawal before anything is
    // changed.
    BedrockUndo::loadRecord(*record.parent, db);  // the parent must still be there
    set[std::string(BedrockJobKeys::headKey)] = *record.parent;
  } else {
    remove.emplace_back(BedrockJobKeys::headKey);
  }
  checkCancellation();
  unregisterPacks(jobs, worldFolder, set, remove);
}

}  // namespace

BedrockUndoOutcome queueUndo(const MinecraftWorldDescriptor& world, const std::string& editID,
                             const std::optional<std::string>& expectedInverseID, bool discards,
                             bool makeCopy, const BedrockEditServices& services) {
  if (world.edition != MinecraftWorldDescriptor::Edition::bedrock) throwWorldFault(WorldFault::editTarget);
  const FolderAccessScope access = worldFolderAccess(world.folderURL, services);
  const fs::path& w = world.folderURL;
  // symlink_status looks at the link itself; following it would report the folder it points to.
  if (fs::is_symlink(fs::symlink_status(w / "db"))) throwWorldFault(WorldFault::symbolicLink);
  // Taken before the database is copied and held until return, so the state that was checked and
  // the change based on it fall under one lock.
  JavaWorldSessionLock lock(w / "db" / "LOCK");
  LockedCopy copy;
  copy.directory = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  BedrockDatabaseCopy::copyDatabase(w / "db", copy.directory->url() / "db");
  copy.db = BedrockLevelDB::open(copy.directory->url() / "db");
  BedrockLevelDB& db = *copy.db;
  // Must be set before the first lookup, because undo records and the head are also found in the
  // journal.
  db.journal = BedrockPackJournal::read(w);
  const std::int32_t engine = readBedrockWriterVersion(world.levelDataURL);

  const BedrockLatestEdit latest = BedrockUndo::latestEffectiveEdit(db);
  if (latest.currentID != editID) refuse("worldError.bedrock.undoHistory");
  // The caller's idea of the action must match the current state. With no state there is no job to
  // discard, so just discards == false passes.
  if (latest.currentState ? bedrockStateDiscardsJob(*latest.currentState) != discards : discards) {
    refuse("worldError.bedrock.undoHistory");
  }
  BedrockUndoRecord record = BedrockUndo::loadRecord(editID, db);

  std::optional<std::string> editState;
  std::optional<std::string> undoState;
  if (record.inverseID) {
    if (expectedInverseID != record.inverseID) refuse("worldError.bedrock.inverseChanged");
    editState = BedrockJobs::jobState(editID, db);
    // A missing state gets a word here, so that a set undoState always means the record names an
    // undo job; the choice below relies on it.
    undoState = BedrockJobs::jobState(*record.inverseID, db).value_or("unknown");
    if (withdrawableUndo(undoState)) {
      // The undo job never did its work: it goes, and the edit can be undone again.
      const std::vector<std::string> remove =
          BedrockJobs::jobKeys(*record.inverseID, record.inverseParts.value_or(1));
      // The ID and the key list are taken before the reset, which clears the fields they come
      // from. The record is written back without its undo job by the same call that removes that
      // job's keys.
      const std::string undoJob = *record.inverseID;
      record.inverseID.reset();
      record.inverseParts.reset();
      checkCancellation();
      unregisterPacks({undoJob}, w, {{undoRecordKey(editID), record.encode()}}, remove);
      return BedrockUndoOutcome::cancelled;
    }
  } else {
    if (expectedInverseID) refuse("worldError.bedrock.inverseChanged");
    editState = BedrockJobs::jobState(editID, db);
  }

  bool run = false;
  if (undoState) {
    if (!rerunnableUndo(undoState)) throwWorldFault(WorldFault::jobState);
    // An undo job that was interrupted is replaced; cells it never reached are skipped.
    if (isOneOf(undoState, {S::started, S::uncertain})) record.allowPartialRecovery = true;
    run = true;
  } else if (!editState || isOneOf(editState, {S::done, S::started, S::uncertain})) {
    // An edit with no state, or one that may have changed blocks, needs its blocks restored. A
    // withdrawable edit leaves run false and falls through to discardEdit.
    run = true;
  } else if (!withdrawableEdit(editState)) {
    throwWorldFault(WorldFault::jobState);
  }

  if (run) {
    if (std::any_of(record.cells.begin(), record.cells.end(),
                    [](const BedrockUndoCell& cell) { return cell.liveTerrainPart.has_value(); })) {
      BedrockUndo::applyUndoBackup(record, editID, db);
    }
    // Either job can be the interrupted one: an edit that is done, with an undo job that is
    // started, is still partial through the flag set above.
    const bool partial = isOneOf(editState, {S::started, S::uncertain}) || record.allowPartialRecovery == true;
    const std::vector<BedrockUndoCell> restore = undoRestoreCells(record, db, partial);
    if (!restore.empty()) {
      // Lowest corner, taken per axis: cells (5, -3, 9) and (2, 4, 11) give (2, -3, 9). Starting
      // from a real cell, not zero, keeps it right when all coordinates are positive.
      V3i origin = restore.front().p;
      for (const BedrockUndoCell& cell : restore) {
        origin = {std::min(origin.x, cell.p.x), std::min(origin.y, cell.p.y), std::min(origin.z, cell.p.z)};
      }
      const BedrockCapturedEdit edit =
          buildEditPayload(restore, origin, world.id, std::nullopt, record.dimension, engine);
      // Comes before writeJob, so a copy that throws leaves no job queued.
      if (makeCopy) services.createCopy(w, world.displayName, lock, db);
      writeJob(edit, w, db, editID, record.dimension, std::pair{editID, record});
      return BedrockUndoOutcome::queued;
    }
  }
  // Reached by a withdrawable edit and by one with no cells left to restore. The first, such as
  // conflict, reports cancelled; the second, such as done, reports completed.
  discardEdit(editID, record, w, db);
  return withdrawableEdit(editState) ? BedrockUndoOutcome::cancelled : BedrockUndoOutcome::completed;
}

std::pair<BedrockUndoOutcome, MinecraftWorldDescriptor> requestUndo(
    const MinecraftBedrockWorldStore::SettingsUndoEntry& entry, bool makeCopy,
    const BedrockEditServices& services) {
  if (!entry.isLatest) refuse("worldError.bedrock.newerJob");
  const FolderAccessScope access = worldFolderAccess(entry.world.folderURL, services);
  ensureNotBackupOrPlayCopy(entry.world.folderURL);
  if (entry.discardsJob) {
    // Discarding queues no job, so it skips the target preparation, the copy and the marker.
    return {queueUndo(entry.world, entry.editID, entry.inverseID, true, false, services), entry.world};
  }
  const BedrockEditTarget target =
      services.prepareTarget(entry.world, [&] { refusePendingJob(entry.world); });
  // The first-use marker's write comes before the job, so that its failure leaves nothing
  // queued; it is named when a job stands.
  std::optional<PendingFirstUseMarker> marker;
  if (target.firstUseMarker) marker.emplace(*target.firstUseMarker);
  // From here on the prepared target's world is used and returned, not the entry's.
  const BedrockUndoOutcome outcome =
      queueUndo(target.world, entry.editID, entry.inverseID, false, makeCopy, services);
  // An undo that ended as cancelled or completed queued nothing, so the marker is left
  // uncommitted.
  if (outcome == BedrockUndoOutcome::queued && marker) marker->commit();
  return {outcome, target.world};
}

}  // namespace Tessaria
