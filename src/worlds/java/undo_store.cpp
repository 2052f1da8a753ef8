/*
 * Keeps undo snapshots as folders in a store: writes them, lists them, clears away unfinished ones
 * and moves them through the life of a world's undo pack. Small marker and counter files in a
 * snapshot's folder carry the state between runs: "placed", "undone", "forward-count.json" and
 * "interrupted-page.json". New snapshots are staged and renamed whole, and the listing decides
 * from the manifest, the markers and the pack's status what can still be undone. Steps that remove
 * a pack first write down what the pack alone knew, so a stop in between loses nothing that a
 * later undo needs.
 */
#include "worlds/java/undo_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/random_uuid.hpp"
#include "platform/atomic_write_leftovers.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/folder_access.hpp"
#include "platform/json_depth.hpp"
#include "platform/sha256.hpp"
#include "worlds/common/edit_steps.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// These limits bound what is read before parsing. A 64-bit integer takes at most 20 characters, so
// 64 bytes are ample for a counter.
constexpr std::size_t maxManifestBytes = 16 * 1024 * 1024;
constexpr std::size_t maxCounterBytes = 64;
constexpr int maxManifestDepth = 16;

// Does not follow links, so a dangling link counts as present. A path that cannot be examined
// counts as absent.
bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

PropertyList::Owned positionNode(const V3i& position) {
  PropertyList::Owned node = PropertyList::dictionary();
  PropertyList::set(node.get(), "x", PropertyList::integer(position.x));
  PropertyList::set(node.get(), "y", PropertyList::integer(position.y));
  PropertyList::set(node.get(), "z", PropertyList::integer(position.z));
  return node;
}

PropertyList::Owned blockNode(const BlockID& block) {
  PropertyList::Owned node = PropertyList::dictionary();
  PropertyList::set(node.get(), "raw", PropertyList::string(block.raw()));
  return node;
}

// A JSON integer file of the stop flow.
// The files of a snapshot folder, each written atomically.
bool isSnapshotFile(std::string_view name) {
  // Settling uses this list to tell which temporary files are leftovers of a snapshot's own
  // writes. A new kind of file in the folder has to be added here, or its leftovers stay.
  for (const std::string_view file :
       {"inverse.plist", "placed", "manifest.json", "undone", "forward-count.json", "interrupted-page.json"}) {
    if (name == file) return true;
  }
  return false;
}

// The file is a bare JSON integer such as 12; a fraction or quoted text is refused. The range is
// left to the caller, as keepWrittenPrefix shows.
std::int64_t readCounter(const fs::path& file) {
  const nlohmann::json json =
      parseJSONWithinDepth(readFileBytes(file, maxCounterBytes, FinalLink::refuse), 1);
  if (!json.is_number_integer()) throwWorldFault(WorldFault::undoCounter);
  return json.get<std::int64_t>();
}

}  // namespace

// A bookmark in the snapshot takes precedence, and one that cannot be resolved throws and does not
// fall back to the user's chosen folder. Without a bookmark and with null defaults no access is
// opened. The object has to live as long as the world's files are used.
SnapshotFolderAccess::SnapshotFolderAccess(const MinecraftWorldUndoSnapshot& snapshot,
                                           UserDefaults* defaults) {
  if (snapshot.folderBookmark) {
    const std::optional<FolderBookmark> bookmark = decodeFolderBookmark(*snapshot.folderBookmark);
    const std::optional<fs::path> folder =
        bookmark ? resolveFolderBookmark(*bookmark) : std::nullopt;
    if (!folder) throwWorldFault(WorldFault::folderBookmark);
    scope_.emplace(*folder);
  } else if (defaults != nullptr) {
    chosen_ = restoreJavaFolderAccess(*defaults);
  }
}

// Checks the text of the path only and touches no file. "saves/World", "/saves/World/" and
// "/saves/../World" are all refused: the first is relative, the second ends in an empty name and
// the third has a parent step.
fs::path snapshotWorldFolder(const MinecraftWorldUndoSnapshot& snapshot) {
  const fs::path path(snapshot.worldPath);
  if (!path.is_absolute() || path.filename().empty()) throwWorldFault(WorldFault::undoWorldPath);
  for (const fs::path& component : path) {
    if (component == "." || component == "..") throwWorldFault(WorldFault::undoWorldPath);
  }
  return path;
}

// Keeps the order of the cells. The encoded bytes are also what inverseSHA256 is computed from, so
// they have to be stored exactly as returned.
std::string encodeInverseList(std::span<const JavaUndoCell> cells) {
  PropertyList::Owned root = PropertyList::array();
  for (const JavaUndoCell& cell : cells) {
    PropertyList::Owned node = PropertyList::dictionary();
    PropertyList::set(node.get(), "position", positionNode(cell.position));
    PropertyList::set(node.get(), "before", blockNode(cell.before));
    PropertyList::set(node.get(), "after", blockNode(cell.after));
    // An absent entity leaves the key out, which decodeInverseList reads back as none.
    if (cell.expectedEntity)
      PropertyList::set(node.get(), "expectedEntity", PropertyList::data(*cell.expectedEntity));
    PropertyList::append(root.get(), std::move(node));
  }
  return PropertyList::encodeBinary(root.get());
}

// Mirrors encodeInverseList key by key, so the two have to change together. It does not compare
// the bytes with inverseSHA256; that is left to the caller.
std::vector<JavaUndoCell> decodeInverseList(std::string_view bytes) {
  const PropertyList::Owned root = PropertyList::decode(bytes);
  std::vector<JavaUndoCell> cells;
  for (const PropertyList::Node item : PropertyList::arrayItems(root.get())) {
    const PropertyList::Node position = PropertyList::required(item, "position");
    JavaUndoCell cell;
    cell.position = {PropertyList::integerValue(PropertyList::required(position, "x")),
                     PropertyList::integerValue(PropertyList::required(position, "y")),
                     PropertyList::integerValue(PropertyList::required(position, "z"))};
    cell.before = BlockID::fromRaw(
        PropertyList::stringValue(PropertyList::required(PropertyList::required(item, "before"), "raw")));
    cell.after = BlockID::fromRaw(
        PropertyList::stringValue(PropertyList::required(PropertyList::required(item, "after"), "raw")));
    if (const PropertyList::Node entity = PropertyList::find(item, "expectedEntity")) {
      cell.expectedEntity = PropertyList::dataValue(entity);
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

fs::path JavaUndoStore::snapshotFolder(std::string_view id) const {
  // Checked before the id is joined to the store's path, because text such as "../x" would
  // otherwise name a folder outside the store.
  if (!isUpperCaseUUID(id)) throwWorldFault(WorldFault::recordID);
  return store_ / std::string(id);
}

// Reports nothing: an id that is not an upper-case UUID is ignored, and a failure of the journaled
// way falls back to a direct removal.
void JavaUndoStore::deleteUndoSnapshotFolder(std::string_view id) const noexcept {
  if (!isUpperCaseUUID(id)) return;
  const fs::path folder = store_ / std::string(id);
  try {
    // The random part of the name keeps two removals from sharing one staging folder.
    removeFolderThroughJournal(
        folder, store_ / (std::string(JavaWorldUndoPack::stagingPrefix) + randomUUIDString()),
        unfinishedCopiesJournal());
  } catch (...) {
    // Without the journal the folder still goes, in place.
    removeItemQuietly(folder);
  }
}

// Records the digest and data version in a copy, so the caller's snapshot stays as it was, unlike
// in recordNewSnapshot. The "placed" marker makes loadChecked list the snapshot without asking the
// world.
void JavaUndoStore::writeUndoSnapshot(const MinecraftWorldUndoSnapshot& snapshot,
                                      std::span<const JavaUndoCell> cells,
                                      std::int64_t dataVersion) const {
  const fs::path folder = snapshotFolder(snapshot.id);
  const std::string list = encodeInverseList(cells);
  MinecraftWorldUndoSnapshot recorded = snapshot;
  recorded.inverseSHA256 = sha256Hex(list);
  recorded.dataVersion = dataVersion;
  writeFileAtomically(folder / "inverse.plist", list);
  writeFileAtomically(folder / "placed", "");
  // Written last, so that on a first write the manifest does not name the digest of a list that is
  // not yet there.
  writeFileAtomically(folder / "manifest.json", toJson(recorded).dump());
}

// Sets the digest in the caller's snapshot too. It writes no "placed" marker of its own, so until
// one appears the listing has to find other evidence that the edit reached the world.
void JavaUndoStore::recordNewSnapshot(
    MinecraftWorldUndoSnapshot& snapshot, std::span<const JavaUndoCell> cells,
    const std::vector<std::pair<std::string, std::string>>& extraFiles) const {
  const fs::path folder = snapshotFolder(snapshot.id);
  const std::string list = encodeInverseList(cells);
  snapshot.inverseSHA256 = sha256Hex(list);
  // Written under a journaled staging name and renamed whole: a run killed on the way leaves no
  // folder that reads as a damaged snapshot, only the staging folder, which the next install, edit
  // or scan removes. Any failure removes it at once.
  fs::create_directories(store_);
  // Staged inside the store itself, so the final rename stays within one directory and can happen
  // in one step.
  JournaledCopyFolder staging(
      fs::absolute(store_ / (std::string(JavaWorldUndoPack::stagingPrefix) + snapshot.id)).lexically_normal(),
      unfinishedCopiesJournal());
  writeFileAtomically(staging.path() / "inverse.plist", list);
  for (const auto& [name, bytes] : extraFiles) writeFileAtomically(staging.path() / name, bytes);
  EditSteps::reached("javaSnapshot.unfinished");
  writeFileAtomically(staging.path() / "manifest.json", toJson(snapshot).dump());
  // A POSIX rename silently replaces an empty folder, so an existing one has to be refused
  // beforehand.
  if (pathExists(folder)) throw PosixError(EEXIST);
  fs::rename(staging.path(), folder);
  // Only after the rename: until then the staging object must still clean up when something
  // throws.
  staging.release();
}

// Best effort over the whole store: a snapshot that cannot be judged now is left for a later run,
// and a failure with one does not stop the others.
void JavaUndoStore::settleUnfinishedSnapshots() const noexcept {
  // Settles the snapshot's world, whose session lock it takes without waiting, and answers whether
  // the snapshot is a placement of which nothing was written and that has no pack.
  const auto settleWorld = [&](const fs::path& folder) {
    const MinecraftWorldUndoSnapshot snapshot = MinecraftWorldUndoSnapshot::fromJson(parseJSONWithinDepth(
        readFileBytes(folder / "manifest.json", maxManifestBytes, FinalLink::refuse), maxManifestDepth));
    // A manifest that names another id does not describe this folder, so nothing is decided from
    // it.
    if (snapshot.id != folder.filename().string()) return false;
    // A stop that wrote some blocks leaves "forward-count.json", so a snapshot with that file has
    // something to undo and must not count as unplaced.
    const bool unplaced = snapshot.gamePlacement.value_or(false) && !pathExists(folder / "placed") &&
                          !pathExists(folder / "forward-count.json");
    const SnapshotFolderAccess access(snapshot, defaults_);
    const fs::path world = snapshotWorldFolder(snapshot);
    const fs::path pack = JavaWorldUndoPack::packFolder(world);
    // A pack folder without its owner file cannot be tied to a snapshot and is treated as what
    // remains of an unfinished install or removal.
    const bool remnant = pathExists(pack) && !pathExists(pack / JavaWorldUndoPack::ownerFileName);
    bool temporaries = false;
    std::error_code listing;
    for (fs::directory_iterator file(folder, listing), last; !listing && file != last; file.increment(listing)) {
      const std::optional<std::string> target = atomicWriteTarget(file->path().filename().string());
      temporaries = temporaries || (target && isSnapshotFile(*target));
    }
    // Leaves before the lock is taken when there is nothing to settle or the folder holds no
    // world, so an ordinary scan does not get in the way of an edit or the game.
    if ((!unplaced && !remnant && !temporaries) || !pathExists(world / "level.dat")) return false;
    // Held while an edit records a snapshot and installs its pack, while a job's files of the
    // snapshot are written, and while the game has the world open.
    const JavaWorldSessionLock lock(world / "session.lock");
    if (temporaries) removeAtomicWriteLeftovers(folder, isSnapshotFile);
    if (remnant) JavaWorldUndoPack::removeRemnant(world);
    if (!unplaced) return false;
    // Asked under the lock, because an install may have finished since the first look. A snapshot
    // that owns the installed pack is still in use.
    const std::optional<JavaWorldUndoPack::Owner> owner = JavaWorldUndoPack::installedOwner(world);
    if (owner && owner->snapshot == snapshot.id) return false;
    // Nothing of it was written: a job never run, or one stopped before its first cell.
    const JavaWorldUndoPack::Progress progress =
        JavaWorldUndoPack::readProgress({snapshot.id, snapshot.id, true}, world);
    // Both parts are needed: a job that is done is kept even if its count is zero.
    return progress.applied == 0 && progress.status != JavaWorldUndoPack::Status::done;
  };
  std::error_code error;
  for (fs::directory_iterator it(store_, error), end; !error && it != end; it.increment(error)) {
    const fs::path folder = it->path();
    const std::string id = folder.filename().string();
    std::error_code ignored;
    // The status is taken without following links, so a link named like a snapshot is passed over.
    if (!isUpperCaseUUID(id) || !fs::is_directory(fs::symlink_status(folder, ignored))) continue;
    // The "undone" marker settles the matter without the world, so such a folder goes even when
    // its world is gone or locked.
    bool settled = pathExists(folder / "undone");
    try {
      settled = settled || settleWorld(folder);
    } catch (...) {
      // Not known to be left over now: it stays.
    }
    if (settled) deleteUndoSnapshotFolder(id);
  }
}

// Cuts the list down to the cells a stopped placement really wrote. With 500 cells and a count of
// 120, the first 120 in pack order stay. Snapshots without a counter keep their cells and their
// order untouched.
void JavaUndoStore::keepWrittenPrefix(const MinecraftWorldUndoSnapshot& snapshot,
                                      std::vector<JavaUndoCell>& cells) const {
  const fs::path counter = snapshotFolder(snapshot.id) / "forward-count.json";
  if (!snapshot.gamePlacement.value_or(false) || !pathExists(counter)) return;
  const std::int64_t written = readCounter(counter);
  // Zero is refused because prepareUndo writes this file only for a positive count. The upper
  // bound matters as well: a larger count would make the resize below add empty cells.
  if (written < 1 || written > static_cast<std::int64_t>(cells.size())) throwWorldFault(WorldFault::undoCounter);
  // The count refers to the order in which the pack places cells, so the list has to be in that
  // order before it is cut.
  std::stable_sort(cells.begin(), cells.end(), JavaWorldUndoPack::precedesInPackOrder);
  cells.resize(static_cast<std::size_t>(written));
}

std::optional<std::int64_t> JavaUndoStore::interruptedPage(std::string_view snapshotID) const {
  const fs::path file = snapshotFolder(snapshotID) / "interrupted-page.json";
  if (!pathExists(file)) return std::nullopt;
  return readCounter(file);
}

// A malformed id answers true and does not throw, unlike in interruptedPage.
bool JavaUndoStore::forwardCountMissing(std::string_view snapshotID) const {
  if (!isUpperCaseUUID(snapshotID)) return true;
  return !pathExists(store_ / std::string(snapshotID) / "forward-count.json");
}

// Has three outcomes: a snapshot to list, none for one that is valid but has nothing to undo, and
// an exception for a folder that does not read as a snapshot. listUndoHistory turns the exception
// into a damaged entry.
std::optional<MinecraftWorldUndoSnapshot> JavaUndoStore::loadChecked(const fs::path& folder) const {
  // Looked at first, so an undone snapshot whose removal stopped halfway is skipped and not
  // reported as damaged for want of a manifest.
  if (pathExists(folder / "undone")) return std::nullopt;
  const std::string text =
      readFileBytes(folder / "manifest.json", maxManifestBytes, FinalLink::refuse);
  MinecraftWorldUndoSnapshot snapshot =
      MinecraftWorldUndoSnapshot::fromJson(parseJSONWithinDepth(text, maxManifestDepth));
  // A record must describe its own folder and a plain world path.
  if (snapshot.id != folder.filename().string() || !isUpperCaseUUID(snapshot.id)) throwWorldFault(WorldFault::recordID);
  // Called only for its checks; the returned path is not needed.
  snapshotWorldFolder(snapshot);
  if (snapshot.restoredAt) return std::nullopt;
  const bool placed = pathExists(folder / "placed");
  if (snapshot.gamePlacement.value_or(false)) {
    // Without the marker, the pack or the stop counter can still show that the placement is
    // running, was stopped or has finished.
    if (placed || undoPackStatus(snapshot) != JavaWorldUndoPack::Status::unavailable)
      return snapshot;
    return std::nullopt;
  }
  if (snapshot.inverseSHA256) {
    if (placed) return snapshot;
    try {
      // A positive answer also writes the "placed" marker, so the next load takes the short way
      // above.
      if (confirmRegionBackupPlacement(snapshot, folder) == RegionBackupPlacement::placed)
        return snapshot;
    } catch (...) {
      // The world cannot confirm the edit: it is not listed, as one it does not show.
    }
    return std::nullopt;
  }
  // A record with neither gamePlacement nor an inverse list is listed as it is; undoPackStatus
  // calls it legacy.
  return snapshot;
}

std::optional<MinecraftWorldUndoSnapshot> JavaUndoStore::load(const fs::path& folder) const {
  try {
    return loadChecked(folder);
  } catch (...) {
    return std::nullopt;
  }
}

// Shows an unreadable store as an empty one, which suits display only. Code that acts on the
// result calls listUndoSnapshots, where the error comes through.
std::vector<MinecraftWorldUndoSnapshot> JavaUndoStore::loadUndoSnapshots() const {
  try {
    return listUndoSnapshots();
  } catch (const fs::filesystem_error&) {
    return {};
  }
}

std::vector<MinecraftWorldUndoSnapshot> JavaUndoStore::listUndoSnapshots() const {
  return listUndoHistory().snapshots;
}

JavaUndoListing JavaUndoStore::listUndoHistory() const {
  JavaUndoListing listing;
  std::error_code error;
  fs::directory_iterator entries(store_, error);
  // A store that was never created is simply empty, while any other error is thrown so that it is
  // not taken for an empty store.
  if (error == std::errc::no_such_file_or_directory) return listing;
  if (error) throw fs::filesystem_error("undo store", store_, error);
  // The loop advances with the throwing increment, so a read error halfway also surfaces and does
  // not give a short list.
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) continue;
    try {
      if (auto snapshot = loadChecked(entry.path())) listing.snapshots.push_back(std::move(*snapshot));
    } catch (const CancellationError&) {
      // Has to stand before the general handler, which would otherwise report a cancelled load as
      // a damaged snapshot.
      throw;
    } catch (...) {
      // A folder named as a snapshot that does not read as one is shown as damaged; anything
      // else in the store is no snapshot.
      if (!isUpperCaseUUID(name) || !entry.is_directory(error)) continue;
      struct stat status {};
      // Stays at the clock's origin when the folder's status cannot be read, so the entry is still
      // listed.
      WorldTime modified{};
      if (::stat(entry.path().c_str(), &status) == 0) {
        modified = WorldTime(std::chrono::duration_cast<WorldTime::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
      }
      listing.damaged.push_back({name, modified});
    }
  }
  std::sort(listing.snapshots.begin(), listing.snapshots.end(), undoSnapshotPrecedes);
  // Directory order is unspecified, so sorting by name keeps the list the same from one call to
  // the next.
  std::sort(listing.damaged.begin(), listing.damaged.end(),
            [](const auto& a, const auto& b) { return a.folderName < b.folderName; });
  return listing;
}

// Looks first for an installed pack that belongs to this snapshot and then at what the snapshot
// itself records. A pack of another snapshot does not affect the answer.
JavaWorldUndoPack::Status JavaUndoStore::undoPackStatus(
    const MinecraftWorldUndoSnapshot& snapshot) const {
  using JavaWorldUndoPack::Status;
  try {
    const SnapshotFolderAccess access(snapshot, defaults_);
    const fs::path world = snapshotWorldFolder(snapshot);
    if (!pathExists(world / "level.dat")) return Status::unavailable;
    if (const auto owner = JavaWorldUndoPack::installedOwner(world)) {
      if (owner->snapshot == snapshot.id) {
        const Status progress = JavaWorldUndoPack::readProgress(*owner, world).status;
        // For an undo pack the progress is the answer. A forward pack places the edit, so its
        // progress is translated: done means the edit can now be undone, queued means it is still
        // being placed, and the rest count as a stopped placement.
        if (!owner->isForward()) return progress;
        if (progress == Status::done) return Status::ready;
        if (progress == Status::queued) return Status::placing;
        return Status::placementStopped;
      }
    }
    if (snapshot.gamePlacement.value_or(false)) {
      // With no pack of its own installed, a stop counter shows that blocks were written. Failing
      // that, the progress kept in the world for this snapshot's placement decides.
      if (!forwardCountMissing(snapshot.id)) return Status::ready;
      const JavaWorldUndoPack::Owner own{snapshot.id, snapshot.id, true};
      return JavaWorldUndoPack::readProgress(own, world).status == Status::done
                 ? Status::ready
                 : Status::unavailable;
    }
    return snapshot.inverseSHA256 ? Status::ready : Status::legacy;
  } catch (...) {
    // Any failure reads as unavailable, and loadChecked then leaves out a game placement that has
    // no "placed" marker.
    return Status::unavailable;
  }
}

// Takes an unfinished pack out of the world so that an undo can start. A forward pack leaves its
// count of written cells behind, and an undo pack leaves the page it was working on. The lock is
// held from before the owner is read until the pack is gone.
void JavaUndoStore::prepareUndo(const MinecraftWorldUndoSnapshot& snapshot) const {
  const SnapshotFolderAccess access(snapshot, defaults_);
  const fs::path world = snapshotWorldFolder(snapshot);
  const fs::path folder = snapshotFolder(snapshot.id);
  ensureNotBackupOrPlayCopy(world);
  JavaWorldSessionLock lock(world / "session.lock");
  const std::optional<JavaWorldUndoPack::Owner> installed =
      JavaWorldUndoPack::installedOwner(world);
  if (!installed || installed->snapshot != snapshot.id) throwWorldFault(WorldFault::undoPackState);
  const JavaWorldUndoPack::Owner& owner = *installed;
  const JavaWorldUndoPack::Progress progress = JavaWorldUndoPack::readProgress(owner, world);
  // A finished pack is refused here; retireFinishedPack is the one that clears it.
  if (progress.status == JavaWorldUndoPack::Status::done) throwWorldFault(WorldFault::undoPackState);
  if (owner.isForward()) {
    const std::int64_t applied = progress.applied;
    // Checked before anything is written, so a count such as 101 for a snapshot of 100 blocks
    // changes nothing on disk.
    if (applied < 0 || applied > snapshot.writtenBlockCount) throwWorldFault(WorldFault::undoPackState);
    // Must be on disk before the pack goes. From then on this file makes undoPackStatus answer
    // ready and tells keepWrittenPrefix how many cells to undo.
    if (applied > 0) writeFileAtomically(folder / "forward-count.json", std::to_string(applied));
    // With nothing written the snapshot goes too: without "placed" it is no longer listed once
    // its pack is gone, and what a kill leaves of it the next settling removes.
    std::error_code ignored;
    if (applied == 0) fs::remove(folder / "placed", ignored);
    JavaWorldUndoPack::removePack(world);
    if (applied == 0) deleteUndoSnapshotFolder(snapshot.id);
    return;
  }
  if (progress.attempted) {
    const fs::path pageFile = folder / "interrupted-page.json";
    // With -1 for no earlier record, page 0 is still kept as a real value. The larger page wins:
    // an earlier 5 and a new 3 store 5, so an undo stopped a second time does not shrink the
    // record.
    const std::int64_t earlier = interruptedPage(snapshot.id).value_or(-1);
    writeFileAtomically(pageFile, std::to_string(std::max(*progress.attempted, earlier)));
  }
  JavaWorldUndoPack::removePack(world);
}

// Clears a pack whose job is done to make room for the next one. An unfinished job throws, and a
// world without a pack needs nothing. A finished placement keeps its snapshot, because that edit
// can still be undone; a finished undo loses its snapshot.
void JavaUndoStore::retireFinishedPack(const fs::path& worldFolder) const {
  JavaWorldUndoPack::removeRemnant(worldFolder);
  const std::optional<JavaWorldUndoPack::Owner> owner =
      JavaWorldUndoPack::installedOwner(worldFolder);
  if (!owner) return;
  if (JavaWorldUndoPack::readProgress(*owner, worldFolder).status !=
      JavaWorldUndoPack::Status::done) {
    throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.javaPending");
  }
  if (!owner->isForward()) {
    // An unreadable store fails the retirement: taken for an empty one, it would leave the undone
    // edit listed as one that can still be undone.
    for (const MinecraftWorldUndoSnapshot& snapshot : listUndoSnapshots()) {
      // The world has to match as well as the id. The paths are compared as written, without
      // resolving links.
      if (snapshot.id != owner->snapshot || fs::path(snapshot.worldPath) != worldFolder) continue;
      // Marked before the removal, so if that stops halfway the listing skips the folder and a
      // later settling removes it.
      writeFileAtomically(snapshotFolder(snapshot.id) / "undone", "");
      deleteUndoSnapshotFolder(snapshot.id);
      break;
    }
  }
  // Comes last: if an earlier step throws, the finished pack is still installed and the call can
  // be repeated.
  JavaWorldUndoPack::removePack(worldFolder);
}

}  // namespace Tessaria
