#include "worlds/bedrock/jobs/edit_job.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "core/random_uuid.hpp"
#include "platform/atomic_write_leftovers.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "worlds/bedrock/bedrock_player.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/bedrock/capture/edit_checks.hpp"
#include "worlds/bedrock/capture/edit_translation.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_folder.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/common/edit_steps.hpp"
#include "worlds/common/own_leftovers.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_file_failures.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

bool isLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void appendAll(std::vector<std::string>& to, const std::vector<std::string>& keys) {
  to.insert(to.end(), keys.begin(), keys.end());
}

bool isSettled(std::string_view word) {
  for (const std::string_view settled :
       {"done", "conflict", "protectedTerrain", "checkFailed", "loadFailed", "failed", "restored"}) {
    if (word == settled) return true;
  }
  return false;
}

}  // namespace

void buildUndoRecord(const std::vector<BedrockUndoCell>& cells, const std::string& id,
                     const std::optional<std::string>& parent, const std::string& dimension,
                     std::int64_t templateCount, const std::optional<WorldUndoModel>& modelInfo,
                     std::map<std::string, std::string>& keysToSet) {
  if (cells.empty()) throwWorldFault(WorldFault::noCells);
  BedrockUndoRecord record;
  record.parent = parent;
  record.createdAt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  record.blockCount = std::count_if(cells.begin(), cells.end(), [](const auto& c) { return c.changes(); });
  record.dimension = dimension;
  record.templateCount = templateCount;
  record.modelInfo = modelInfo;
  if (modelInfo) {
    record.outsideCount = std::count_if(cells.begin(), cells.end(), [](const auto& c) {
      return c.changes() && c.outsideModel == true;
    });
  }
  record.hasLiveCells =
      std::any_of(cells.begin(), cells.end(), [](const auto& c) { return c.liveTerrainPart.has_value(); });
  keysToSet[undoRecordKey(id)] = record.encode(cells);
  keysToSet[std::string(BedrockJobKeys::headKey)] = id;
  keysToSet[packRecordKey(id)] = std::string(1, '\x01');
}

void checkNewerOrPendingJob(BedrockLevelDB& db, const std::optional<std::string>& previewUndoID) {
  const BedrockLatestEdit latest = BedrockUndo::latestEffectiveEdit(db);
  if (latest.currentID != previewUndoID) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.newerJob");
  }
  if (latest.currentState && !isSettled(*latest.currentState)) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.pendingJob");
  }
}

namespace {

// The registration file's text before the job (none without the file) and its entries.
struct Registration {
  std::optional<std::string> text;
  nlohmann::json entries;
};

Registration readRegistration(const fs::path& registration) {
  Registration read;
  if (fs::exists(registration)) {
    read.text = readFileBytes(registration, BedrockPackJournal::maxFileBytes, FinalLink::refuse);
  }
  read.entries = nlohmann::json::parse(read.text ? *read.text : std::string("[]"));
  if (!read.entries.is_array()) throwWorldFault(WorldFault::packRegistration);
  return read;
}

// The registration with the job's pack and without the earlier job packs it supersedes.
struct NewRegistration {
  std::string text;
  std::vector<std::string> superseded;
};

NewRegistration registerPack(const nlohmann::json& entries, BedrockLevelDB& db, const std::string& id) {
  nlohmann::json kept = nlohmann::json::array();
  NewRegistration out;
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) throwWorldFault(WorldFault::packRegistration);
    const auto packID = entry.find("pack_id");
    if (packID != entry.end() && packID->is_string()) {
      const std::string lowered = lower(packID->get<std::string>());
      if (isUUIDText(lowered) && db.get(packRecordKey(lowered))) {
        out.superseded.push_back(lowered);
        continue;
      }
    }
    kept.push_back(entry);
  }
  kept.push_back({{"pack_id", id}, {"version", nlohmann::json::array({1, 0, 0})}});
  out.text = kept.dump();
  return out;
}

// The database changes of the job, written with the registration in one journal.
struct JobKeyChanges {
  std::map<std::string, std::string> set;
  std::vector<std::string> remove;
};

// A head that was undone completely after the preview was read is discarded with its undo.
void discardUndoneHead(BedrockLevelDB& db, const std::optional<std::string>& expectedHead,
                       JobKeyChanges& keys) {
  const std::optional<std::string> head = BedrockJobs::headEditID(db);
  if (!head || expectedHead == head) return;
  const BedrockUndoRecord record = BedrockUndo::loadRecord(*head, db);
  if (!record.inverseID || BedrockJobs::jobState(*record.inverseID, db) != std::optional<std::string>("done")) {
    throwWorldFault(WorldFault::jobHistory);
  }
  appendAll(keys.remove, BedrockJobs::jobKeys(*head, record.templateCount.value_or(1)));
  appendAll(keys.remove, BedrockJobs::jobKeys(*record.inverseID, record.inverseParts.value_or(1)));
  keys.remove.push_back(undoRecordKey(*head));
}

// An undo job: the undone edit's record names this job as its inverse (replacing an earlier one)
// and becomes the head again.
void recordUndoJob(const BedrockCapturedEdit& edit, const std::pair<std::string, BedrockUndoRecord>& prepared,
                   std::int64_t structureCount, JobKeyChanges& keys) {
  BedrockUndoRecord record = prepared.second;
  if (record.inverseID) {
    appendAll(keys.remove, BedrockJobs::jobKeys(*record.inverseID, record.inverseParts.value_or(1)));
  }
  record.inverseID = edit.id;
  record.inverseParts = structureCount;
  keys.set[undoRecordKey(prepared.first)] = record.encode();
  keys.set[std::string(BedrockJobKeys::headKey)] = prepared.first;
  keys.set[packRecordKey(edit.id)] = std::string(1, '\x01');
}

// The job packs that no registration entry names, and so the game never runs: a job killed
// before the journal registered its pack, or after the journal but before the packs it superseded
// were removed, leaves them. Each goes when it is recognisably this program's (removePackFolder).
std::vector<std::string> unregisteredPacks(const nlohmann::json& entries, const fs::path& packs) {
  std::set<std::string> registered;
  for (const nlohmann::json& entry : entries) {
    const auto id = entry.find("pack_id");
    if (id != entry.end() && id->is_string()) registered.insert(lower(id->get<std::string>()));
  }
  std::vector<std::string> ids;
  std::error_code error;
  for (fs::directory_iterator it(packs, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(jobPackFolderPrefix)) continue;
    const std::string id = name.substr(jobPackFolderPrefix.size());
    if (isUUIDText(id) && id == lower(id) && !registered.contains(id)) ids.push_back(id);
  }
  return ids;
}

void removeUnregisteredPacks(const nlohmann::json& entries, const fs::path& packs) {
  for (const std::string& id : unregisteredPacks(entries, packs)) removePackFolder(id, packs);
}

// The pack journal and the registration, each replaced atomically.
bool isJournalFile(std::string_view name) {
  return name == BedrockPackJournal::fileName || name == BedrockPackJournal::registrationFileName;
}

// The job's pack, written into a staging folder and renamed into place whole. The staging folder
// is journaled: a failure removes it, and so does the next scan or edit after a killed run.
void writePackFolder(const BedrockCapturedEdit& edit, const fs::path& packs, const fs::path& pack) {
  fs::create_directories(packs);
  JournaledCopyFolder staging(fs::absolute(packs / (".tessaria-" + randomUUIDString())).lexically_normal(),
                              unfinishedCopiesJournal());
  writePackManifest(edit, staging.path());
  const fs::path structures = staging.path() / "structures/tessaria_capture";
  fs::create_directories(structures);
  for (std::size_t i = 0; i < edit.structures.size(); ++i) {
    writeFileAtomically(structures / ("edit_" + partName(edit.id, static_cast<std::int64_t>(i)) + ".mcstructure"),
                        edit.structures[i]);
  }
  checkCancellation();
  fs::rename(staging.path(), pack);
  staging.release();
}

}  // namespace

void writeJob(const BedrockCapturedEdit& edit, const fs::path& worldFolder, BedrockLevelDB& db,
              const std::optional<std::string>& expectedHead, const std::string& dimension,
              const std::optional<std::pair<std::string, BedrockUndoRecord>>& prepared) {
  const fs::path packs = worldFolder / "behavior_packs";
  const fs::path pack = packs / (std::string(jobPackFolderPrefix) + edit.id);
  const fs::path registration = worldFolder / BedrockPackJournal::registrationFileName;
  for (const fs::path& path : {worldFolder, packs, pack, registration}) {
    if (isLink(path)) throwWorldFault(WorldFault::symbolicLink);
  }
  const Registration before = readRegistration(registration);
  if (fs::exists(fs::symlink_status(pack))) throwWorldFault(WorldFault::packExists);
  if (db.get(editTemplateKey(edit.id))) throwWorldFault(WorldFault::jobExists);
  const NewRegistration after = registerPack(before.entries, db, edit.id);
  if (edit.structures.empty()) throwWorldFault(WorldFault::noCells);

  JobKeyChanges keys;
  discardUndoneHead(db, expectedHead, keys);
  const auto structureCount = static_cast<std::int64_t>(edit.structures.size());
  if (!prepared) {
    buildUndoRecord(edit.undoCells, edit.id, expectedHead, dimension, structureCount, edit.modelInfo,
                    keys.set);
  } else {
    recordUndoJob(edit, *prepared, structureCount, keys);
  }

  removeUnregisteredPacks(before.entries, packs);
  writePackFolder(edit, packs, pack);
  EditSteps::reached("bedrockJob.packInPlace");
  try {
    BedrockPackJournal::write(worldFolder, before.text, after.text, keys.set, keys.remove);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(pack, ignored);
    throw;
  }
  EditSteps::reached("bedrockJob.journaled");
  for (const std::string& id : after.superseded) removePackFolder(id, packs);
}

void settleKilledJobs(const fs::path& worldFolder) noexcept {
  try {
    const fs::path packs = worldFolder / "behavior_packs";
    const fs::path registration = worldFolder / BedrockPackJournal::registrationFileName;
    for (const fs::path& path : {worldFolder, packs, registration, worldFolder / "db"}) {
      if (isLink(path)) return;
    }
    bool temporaries = false;
    std::error_code error;
    for (fs::directory_iterator it(worldFolder, error), end; !error && it != end; it.increment(error)) {
      const std::optional<std::string> target = atomicWriteTarget(it->path().filename().string());
      temporaries = temporaries || (target && isJournalFile(*target));
    }
    if (!temporaries && unregisteredPacks(readRegistration(registration).entries, packs).empty()) return;
    inLeftoverFolder({worldFolder, {}, WorldLockFile::bedrockDatabase}, [&](const FileHandle& world) {
      for (const std::string& name : ConfinedFiles::listNames(world)) {
        const std::optional<std::string> target = atomicWriteTarget(name);
        if (target && isJournalFile(*target) &&
            ConfinedFiles::entryStatus(world, name).kind == ConfinedFiles::EntryKind::regularFile) {
          ConfinedFiles::removeFile(world, name);
        }
      }
      removeUnregisteredPacks(readRegistration(registration).entries, packs);
    });
  } catch (...) {
    // Housekeeping: what cannot be settled now waits for the next scan or job.
  }
}

namespace {

// Runs `check` on a private copy of the world's database with its journal.
void onDatabaseCopy(const MinecraftWorldDescriptor& world, const std::function<void(BedrockLevelDB&, const BedrockPreviewCopy&)>& check) {
  const BedrockPreviewCopy copy = makePreviewCopy(world);
  std::unique_ptr<BedrockLevelDB> db = BedrockLevelDB::open(copy.directory->url() / "db");
  struct Closer {
    BedrockLevelDB& db;
    ~Closer() { db.close(); }
  } closer{*db};
  db->journal = copy.journal;
  check(*db, copy);
}

void refusePendingJobIn(BedrockLevelDB& db, const BedrockPreviewCopy& copy) {
  std::optional<std::string> word = BedrockUndo::latestEffectiveEdit(db).currentState;
  if (!word) word = BedrockJobs::readReceipt(copy.legacyJobID, db);
  if (word && (*word == "pending" || *word == "loading" || *word == "checking" || *word == "undoPending")) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.pendingJob");
  }
}

// The edit's own checks: its world, id, preview and count.
void checkEdit(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot,
               const MinecraftWorldDescriptor& world) {
  if (world.edition != MinecraftWorldDescriptor::Edition::bedrock || edit.worldID != snapshot.world.id ||
      !isUUIDText(edit.id)) {
    throwWorldFault(WorldFault::editTarget);
  }
  if (!snapshot.previewDirectory || edit.previewDirectory != snapshot.previewDirectory->url()) throwWorldFault(WorldFault::editTarget);
  const auto changing = static_cast<std::size_t>(
      std::count_if(edit.undoCells.begin(), edit.undoCells.end(), [](const auto& c) { return c.changes(); }));
  if (changing == 0 || changing != edit.count) throwWorldFault(WorldFault::editCount);
  // A job over a column the preview could not read would record and restore what it never saw.
  if (!snapshot.damagedChunks.empty()) {
    for (const auto& [chunk, cells] : cellsByChunk(edit.undoCells)) refuseDamagedColumn(snapshot.damagedChunks, chunk);
  }
}

// The checks of a job against a world, all reads: on the world's database copy, the game
// version that wrote it, its newest job, the player, tracked lodestones and protected targets.
void checkEditAgainst(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot,
                      const MinecraftWorldDescriptor& world, BedrockLevelDB& db) {
  if (readBedrockWriterVersion(world.levelDataURL) != edit.engine) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.changedWhileReading");
  }
  checkNewerOrPendingJob(db, snapshot.undoID);
  const MinecraftPlayerSnapshot player = readLocalPlayer(db, world.levelDataURL);
  if (player.dimensionID != snapshot.player.dimensionID ||
      bedrockAnchor(player) != bedrockAnchor(snapshot.player)) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.playerChanged");
  }
  checkPlacedLodestones(db, edit.undoCells, player.dimensionID);
  for (const auto& [chunk, cells] : cellsByChunk(edit.undoCells)) {
    const std::string prefix = bedrockChunkKey(chunk.first, chunk.second, player.dimensionID);
    const std::unordered_set<V3i> guarded = protectedPositions(db, prefix, {});
    for (const BedrockUndoCell& cell : cells) {
      if (guarded.contains(cell.p)) throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.protectedChanged");
    }
  }
}

// The job written into the target world under its lock, after the checks against it.
void writeCheckedJob(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot, bool keepCopy,
                     const BedrockEditServices& services, const BedrockEditTarget& target) {
  const MinecraftWorldDescriptor& world = target.world;
  const fs::path& w = world.folderURL;
  for (const fs::path& path : {w / "behavior_packs", w / "behavior_packs" / (std::string(jobPackFolderPrefix) + edit.id),
                               w / BedrockPackJournal::registrationFileName, w / "db"}) {
    if (isLink(path)) throwWorldFault(WorldFault::symbolicLink);
  }
  JavaWorldSessionLock lock(w / "db" / "LOCK");
  const std::shared_ptr<BedrockPreviewDirectory> copy = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  BedrockDatabaseCopy::copyDatabase(w / "db", copy->url() / "db");
  std::unique_ptr<BedrockLevelDB> db = BedrockLevelDB::open(copy->url() / "db");
  struct Closer {
    BedrockLevelDB& db;
    ~Closer() { db.close(); }
  } closer{*db};
  db->journal = BedrockPackJournal::read(w);
  checkEditAgainst(edit, snapshot, world, *db);
  if (keepCopy) services.createCopy(w, world.displayName, lock, *db);
  // The first-use marker's write comes before the job, so that its failure leaves nothing
  // queued; it is named once the job stands.
  std::optional<PendingFirstUseMarker> marker;
  if (target.firstUseMarker) marker.emplace(*target.firstUseMarker);
  writeJob(edit, w, *db, snapshot.undoID, snapshot.player.dimensionID);
  if (marker) marker->commit();
}

// Whether the target of a first job is a play copy that already holds a job the chosen world
// had not when the preview read it.
bool firstJobStoodInPlayCopy(const BedrockEditTarget& target, const BedrockAreaEnvironment& snapshot) {
  if (!target.firstUseMarker || target.world.folderURL == snapshot.world.folderURL) return false;
  bool newer = false;
  onDatabaseCopy(target.world, [&](BedrockLevelDB& db, const BedrockPreviewCopy&) {
    newer = BedrockUndo::latestEffectiveEdit(db).currentID != snapshot.undoID;
  });
  return newer;
}

}  // namespace

void refusePendingJob(const MinecraftWorldDescriptor& world) { onDatabaseCopy(world, refusePendingJobIn); }

BedrockEditTarget submitEdit(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot,
                             bool keepCopy, const BedrockEditServices& services) {
  const FolderAccessScope access = worldFolderAccess(snapshot.world.folderURL, services);
  checkEdit(edit, snapshot, snapshot.world);
  // Before the first job's copies are made, the world they would copy is checked: a job refused
  // there copies nothing.
  const auto prepare = [&] {
    return services.prepareTarget(snapshot.world, [&] {
      onDatabaseCopy(snapshot.world, [&](BedrockLevelDB& db, const BedrockPreviewCopy& copy) {
        refusePendingJobIn(db, copy);
        checkEditAgainst(edit, snapshot, snapshot.world, db);
      });
    });
  };
  BedrockEditTarget target = prepare();
  if (firstJobStoodInPlayCopy(target, snapshot)) {
    // A first job killed once it was written, before its marker was named: it stands, so the
    // marker is named now and this job goes where every later job goes.
    PendingFirstUseMarker(*target.firstUseMarker).commit();
    target = prepare();
  }
  const MinecraftWorldDescriptor& world = target.world;
  checkEdit(edit, snapshot, world);
  const fs::path& w = world.folderURL;
  reportingFileFailures(w, [&] { writeCheckedJob(edit, snapshot, keepCopy, services, target); });
  return target;
}

}  // namespace Tessaria
