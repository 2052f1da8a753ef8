/*
 * Turns a captured edit into a behavior pack, a registration entry and a set of database keys.
 * submitEdit takes the session lock, compares a private copy of the database with the state the
 * preview was planned on, and then calls writeJob. writeJob plans its changes in memory, moves a
 * finished pack folder into place and only then hands the registration and the keys to the
 * journal. The head key names the newest edit, and each undo record names its parent, so edits
 * form a chain.
 */
#include "worlds/bedrock/edit_job.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "core/random_uuid.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "worlds/bedrock/bedrock_player.hpp"
#include "worlds/bedrock/edit_capture.hpp"
#include "worlds/bedrock/edit_checks.hpp"
#include "worlds/bedrock/edit_translation.hpp"
#include "worlds/bedrock/job_keys.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/bedrock/pack_folder.hpp"
#include "worlds/bedrock/pack_journal.hpp"

namespace tessaria {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void malformed() { throw MinecraftNBTError::malformed(); }

// A path that does not exist is no link, so folders still to be created pass.
bool isLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

std::string lower(std::string text) {
  // tolower is undefined for negative values, so each byte goes through unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void appendAll(std::vector<std::string>& to, const std::vector<std::string>& keys) {
  to.insert(to.end(), keys.begin(), keys.end());
}

// A word that is not listed, even an unknown one, counts as unsettled and makes
// checkNewerOrPendingJob refuse.
bool isSettled(std::string_view word) {
  for (const std::string_view settled :
       {"done", "conflict", "protectedTerrain", "checkFailed", "loadFailed", "failed", "restored"}) {
    if (word == settled) return true;
  }
  return false;
}

}  // namespace

// Fills keysToSet and writes nothing itself, so the record, the head and the pack mark reach the
// journal in one batch.
void buildUndoRecord(const std::vector<BedrockUndoCell>& cells, const std::string& id,
                     const std::optional<std::string>& parent, const std::string& dimension,
                     std::int64_t templateCount, const std::optional<WorldUndoModel>& modelInfo,
                     std::map<std::string, std::string>& keysToSet) {
  if (cells.empty()) malformed();
  BedrockUndoRecord record;
  record.parent = parent;
  record.createdAt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The record keeps all cells, but the count covers only those whose block changes.
  record.blockCount = std::count_if(cells.begin(), cells.end(), [](const auto& c) { return c.changes(); });
  record.dimension = dimension;
  record.cells = cells;
  record.templateCount = templateCount;
  record.modelInfo = modelInfo;
  if (modelInfo) {
    record.outsideCount = std::count_if(cells.begin(), cells.end(), [](const auto& c) {
      // outsideModel may be unset, and an unset value does not count as outside.
      return c.changes() && c.outsideModel == true;
    });
  }
  record.hasLiveCells =
      std::any_of(cells.begin(), cells.end(), [](const auto& c) { return c.liveTerrainPart.has_value(); });
  keysToSet[undoRecordKey(id)] = record.encode();
  keysToSet[std::string(BedrockJobKeys::headKey)] = id;
  // writeJob looks for this key later to tell the packs of earlier jobs from foreign ones in the
  // registration.
  keysToSet[packRecordKey(id)] = std::string(1, '\x01');
}

void checkNewerOrPendingJob(BedrockLevelDB& db, const std::optional<std::string>& previewUndoID) {
  const BedrockLatestEdit latest = BedrockUndo::latestEffectiveEdit(db);
  // Two empty ids are equal, so a world without edits passes when the preview saw none either.
  if (latest.currentID != previewUndoID) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.newerJob");
  }
  if (latest.currentState && !isSettled(*latest.currentState)) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.pendingJob");
  }
}

// Without `prepared` the edit becomes a new head with its own undo record. With it, the edit is
// the inverse of that existing record, which is updated instead.
void writeJob(const BedrockCapturedEdit& edit, const fs::path& worldFolder, BedrockLevelDB& db,
              const std::optional<std::string>& expectedHead, const std::string& dimension,
              const std::optional<std::pair<std::string, BedrockUndoRecord>>& prepared) {
  const fs::path packs = worldFolder / "behavior_packs";
  const fs::path pack = packs / (std::string(jobPackFolderPrefix) + edit.id);
  const fs::path registration = worldFolder / BedrockPackJournal::registrationFileName;
  // A link in one of these places could send the writes or the later folder removal outside the
  // world.
  for (const fs::path& path : {worldFolder, packs, pack, registration}) {
    if (isLink(path)) malformed();
  }
  // The text as read is kept for the journal write; it stays empty when the file does not exist,
  // and an empty list is parsed instead.
  std::optional<std::string> expected;
  if (fs::exists(registration)) {
    expected = readFileBytes(registration, BedrockPackJournal::maxFileBytes, FinalLink::refuse);
  }
  const nlohmann::json entries = nlohmann::json::parse(expected ? *expected : std::string("[]"));
  if (!entries.is_array()) malformed();
  // An id serves for one job only: an existing pack folder or template key under it is refused.
  if (fs::exists(fs::symlink_status(pack))) malformed();
  if (db.get(editTemplateKey(edit.id))) malformed();

  nlohmann::json kept = nlohmann::json::array();
  std::vector<std::string> superseded;
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) malformed();
    const auto id = entry.find("pack_id");
    if (id != entry.end() && id->is_string()) {
      const std::string packID = lower(id->get<std::string>());
      // The id must have the form of a UUID before it is used in a key and, further down, to name
      // the folder to remove. Entries without a pack record in this database are kept in their
      // order: [foreign, earlier job] becomes [foreign, new job].
      if (isUUIDText(packID) && db.get(packRecordKey(packID))) {
        superseded.push_back(packID);
        continue;
      }
    }
    kept.push_back(entry);
  }
  kept.push_back({{"pack_id", edit.id}, {"version", nlohmann::json::array({1, 0, 0})}});
  const std::string newRegistration = kept.dump();
  if (edit.structures.empty()) malformed();

  std::map<std::string, std::string> keysToSet;
  std::vector<std::string> keysToRemove;
  const std::optional<std::string> head = BedrockJobs::headEditID(db);
  if (head && expectedHead != head) {
    // The head was undone completely after the preview was read: it is discarded.
    const BedrockUndoRecord record = BedrockUndo::loadRecord(*head, db);
    // A head other than the expected one is accepted only if its inverse job is "done". Otherwise
    // the world holds an edit the preview did not know, and dropping its record would lose its
    // undo.
    if (!record.inverseID || BedrockJobs::jobState(*record.inverseID, db) != std::optional<std::string>("done")) {
      malformed();
    }
    // The number of parts decides which keys are removed; a record without that number counts as
    // one part.
    appendAll(keysToRemove, BedrockJobs::jobKeys(*head, record.templateCount.value_or(1)));
    appendAll(keysToRemove, BedrockJobs::jobKeys(*record.inverseID, record.inverseParts.value_or(1)));
    keysToRemove.push_back(undoRecordKey(*head));
  }
  const auto structureCount = static_cast<std::int64_t>(edit.structures.size());
  if (!prepared) {
    // The parent is the expected head, not the stored one, so a discarded head drops out of the
    // chain.
    buildUndoRecord(edit.undoCells, edit.id, expectedHead, dimension, structureCount, edit.modelInfo,
                    keysToSet);
  } else {
    BedrockUndoRecord record = prepared->second;
    if (record.inverseID) {
      // A record holds one inverse, so the keys of an earlier attempt go before the new one takes
      // its place.
      appendAll(keysToRemove, BedrockJobs::jobKeys(*record.inverseID, record.inverseParts.value_or(1)));
    }
    record.inverseID = edit.id;
    record.inverseParts = structureCount;
    keysToSet[undoRecordKey(prepared->first)] = record.encode();
    // The head stays on the edit being undone; the inverse job does not become a head itself.
    keysToSet[std::string(BedrockJobKeys::headKey)] = prepared->first;
    keysToSet[packRecordKey(edit.id)] = std::string(1, '\x01');
  }

  fs::create_directories(packs);
  // Staging sits beside the final folder, so the rename stays within "behavior_packs" and the pack
  // appears under its real name only when complete.
  const fs::path staging = packs / (".tessaria-" + randomUUIDString());
  try {
    fs::create_directory(staging);
    writePackManifest(edit, staging);
    const fs::path structures = staging / "structures/tessaria_capture";
    fs::create_directories(structures);
    for (std::size_t i = 0; i < edit.structures.size(); ++i) {
      writeFileAtomically(structures / ("edit_" + partName(edit.id, static_cast<std::int64_t>(i)) + ".mcstructure"),
                          edit.structures[i]);
    }
    // Stopping here costs no more than the staging folder, which the handler below removes.
    checkCancellation();
    fs::rename(staging, pack);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    throw;
  }
  try {
    // The pack is already in place, so the new registration does not name a missing folder. If
    // this write throws, the pack is removed again.
    BedrockPackJournal::write(worldFolder, expected, newRegistration, keysToSet, keysToRemove);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(pack, ignored);
    throw;
  }
  // The old folders go last, once the registration no longer names them.
  for (const std::string& id : superseded) removePackFolder(id, packs);
}

// Works on a private copy, so it needs no session lock. The legacy receipt is asked only when the
// latest edit gives no state.
void refusePendingJob(const MinecraftWorldDescriptor& world) {
  const BedrockPreviewCopy copy = makePreviewCopy(world);
  std::unique_ptr<BedrockLevelDB> db = BedrockLevelDB::open(copy.directory->url() / "db");
  db->journal = copy.journal;
  std::optional<std::string> word = BedrockUndo::latestEffectiveEdit(*db).currentState;
  if (!word) word = BedrockJobs::readReceipt(copy.legacyJobID, *db);
  db->close();
  if (word && (*word == "pending" || *word == "loading" || *word == "checking" || *word == "undoPending")) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.pendingJob");
  }
}

// Everything that can refuse the edit on account of the world's state runs before writeJob, and
// the access scope and the lock are held until the function returns.
BedrockEditTarget submitEdit(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot,
                             bool keepCopy, const BedrockEditServices& services) {
  const FolderAccessScope access = worldFolderAccess(snapshot.world.folderURL, services);
  const BedrockEditTarget target =
      services.prepareTarget(snapshot.world, [&] { refusePendingJob(snapshot.world); });
  const MinecraftWorldDescriptor& world = target.world;
  // The target may be another world than the previewed one, so the edit's world id is compared
  // with the snapshot's.
  if (world.edition != MinecraftWorldDescriptor::Edition::bedrock || edit.worldID != snapshot.world.id ||
      !isUUIDText(edit.id)) {
    malformed();
  }
  if (!snapshot.previewDirectory || edit.previewDirectory != snapshot.previewDirectory->url()) malformed();
  const auto changing = static_cast<std::size_t>(
      std::count_if(edit.undoCells.begin(), edit.undoCells.end(), [](const auto& c) { return c.changes(); }));
  // The captured count must equal the number of cells that really change, and an edit that changes
  // nothing is refused.
  if (changing == 0 || changing != edit.count) malformed();
  const fs::path& w = world.folderURL;
  for (const fs::path& path : {w / "behavior_packs", w / "behavior_packs" / (std::string(jobPackFolderPrefix) + edit.id),
                               w / BedrockPackJournal::registrationFileName, w / "db"}) {
    if (isLink(path)) malformed();
  }
  // Taken before the database is copied, so the checks and the write see the same state.
  JavaWorldSessionLock lock(w / "db" / "LOCK");
  const std::shared_ptr<BedrockPreviewDirectory> copy = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  BedrockDatabaseCopy::copyDatabase(w / "db", copy->url() / "db");
  std::unique_ptr<BedrockLevelDB> db = BedrockLevelDB::open(copy->url() / "db");
  // Declared after the folder and the handle, so it runs first on every exit and closes the
  // database before its files are deleted.
  struct Closer {
    BedrockLevelDB& db;
    ~Closer() { db.close(); }
  } closer{*db};
  // Attached before the first lookup, so the checks take the journal into account and not the
  // database files alone.
  db->journal = BedrockPackJournal::read(w);
  if (readBedrockWriterVersion(world.levelDataURL) != edit.engine) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.changedWhileReading");
  }
  checkNewerOrPendingJob(*db, snapshot.undoID);
  const MinecraftPlayerSnapshot player = readLocalPlayer(*db, world.levelDataURL);
  // Only the dimension and the anchor must match, not the whole player snapshot.
  if (player.dimensionID != snapshot.player.dimensionID ||
      bedrockAnchor(player) != bedrockAnchor(snapshot.player)) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.playerChanged");
  }
  checkPlacedLodestones(*db, edit.undoCells, player.dimensionID);
  // Grouping by chunk lets the protected positions be read once per chunk. They come from the
  // current database, so a cell that became protected after the preview stops the edit.
  for (const auto& [chunk, cells] : cellsByChunk(edit.undoCells)) {
    const std::string prefix = bedrockChunkKey(chunk.first, chunk.second, player.dimensionID);
    const std::unordered_set<V3i> guarded = protectedPositions(*db, prefix, {});
    for (const BedrockUndoCell& cell : cells) {
      if (guarded.contains(cell.p)) throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.protectedChanged");
    }
  }
  // Made after the checks and before the job is written, so the copy shows the world without this
  // edit; if it throws, nothing is written.
  if (keepCopy) services.createCopy(w, world.displayName, lock, *db);
  writeJob(edit, w, *db, snapshot.undoID, player.dimensionID);
  // Written only after the job succeeded, so a failed submission does not use up the first use.
  if (target.firstUseMarker) writeFirstUseMarker(*target.firstUseMarker);
  return target;
}

}  // namespace tessaria
