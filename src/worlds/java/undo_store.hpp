// The undo store of Java edits at work: the inverse cell list of a snapshot as a binary property
// list, the snapshot folders (recording, deleting, loading and listing them), the job status of a
// snapshot, the stop of a pending job, and the retirement of a finished pack before the next.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_access.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {

class UserDefaults;

// The inverse list as a binary property list: an array of dictionaries {"position": {"x", "y",
// "z"}, "before": {"raw"}, "after": {"raw"}, "expectedEntity": data when present}. The digest in
// a snapshot covers these exact bytes, so this is the one encoder of the list.
std::string encodeInverseList(std::span<const JavaUndoCell> cells);
// Throws MinecraftWorldError (propertyList) for bytes that hold no such list.
std::vector<JavaUndoCell> decodeInverseList(std::string_view bytes);

// Holds access to the folder that reaches a snapshot's world for as long as a flow runs: the
// snapshot's own bookmark when it has one (malformedNBT when it no longer resolves), else the
// chosen Java worlds folder when one is saved (quietly none without it).
class SnapshotFolderAccess {
 public:
  SnapshotFolderAccess(const MinecraftWorldUndoSnapshot& snapshot, UserDefaults* defaults);

 private:
  std::optional<FolderAccessScope> scope_;
  std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess> chosen_;
};

// A snapshot folder of the store that cannot be read as one: its manifest is missing, unreadable
// or does not describe its folder. Named by the folder; dated by its last change.
struct DamagedUndoSnapshot {
  std::string folderName;
  WorldTime modified{};
  bool operator==(const DamagedUndoSnapshot&) const = default;
};

// The store as the history lists it: the snapshots that can be shown, newest first, and the
// snapshot folders that are damaged, in name order.
struct JavaUndoListing {
  std::vector<MinecraftWorldUndoSnapshot> snapshots;
  std::vector<DamagedUndoSnapshot> damaged;
};

// The snapshot folders live in `store` (javaUndoStoreFolder() in the application). Every
// operation that builds a path from a snapshot's id first checks that the id is a UUID in its
// upper-case text, so no record can reach outside the store.
class JavaUndoStore {
 public:
  explicit JavaUndoStore(std::filesystem::path store, UserDefaults* defaults = nullptr)
      : store_(std::move(store)), defaults_(defaults) {}

  const std::filesystem::path& folder() const noexcept { return store_; }
  // The snapshot's folder; malformedNBT for an id that is no upper-case UUID text.
  std::filesystem::path snapshotFolder(std::string_view id) const;

  // Removes the snapshot's folder with everything in it; never fails (an id that is no UUID
  // removes nothing).
  void deleteUndoSnapshotFolder(std::string_view id) const noexcept;

  // Records an inverse list in the snapshot's existing folder: "inverse.plist", the empty
  // "placed" and "manifest.json" with the list's digest and `dataVersion`, each atomically and in
  // that order. Throws the first write's error (a missing folder fails at the first write).
  void writeUndoSnapshot(const MinecraftWorldUndoSnapshot& snapshot,
                         std::span<const JavaUndoCell> cells, std::int64_t dataVersion) const;

  // The snapshot of one folder, or none: none when "undone" exists, the manifest is unreadable,
  // the snapshot was restored, its world path is not a plain absolute path, or its folder is not
  // named by its id; a game placement without "placed" only while its status is not
  // `unavailable`; an edit with an inverse list without "placed" only when its region files show
  // the edit. Never throws.
  std::optional<MinecraftWorldUndoSnapshot> load(const std::filesystem::path& folder) const;

  // The loadable snapshots of the store, newest first; empty when the store cannot be listed.
  std::vector<MinecraftWorldUndoSnapshot> loadUndoSnapshots() const;
  // The same, but a store that exists and cannot be listed throws std::filesystem::filesystem_error
  // (a missing store has no snapshots), so that the history can say it failed.
  std::vector<MinecraftWorldUndoSnapshot> listUndoSnapshots() const;
  // The listing of the history: as listUndoSnapshots, with every folder named as a snapshot (an
  // upper-case UUID) that does not read as one among the damaged, never left out.
  JavaUndoListing listUndoHistory() const;

  // The job state of a snapshot for the history; unavailable for every failure.
  JavaWorldUndoPack::Status undoPackStatus(const MinecraftWorldUndoSnapshot& snapshot) const;

  // Stops the snapshot's pending job under the world's session lock: a stopped placement records
  // how many cells the game wrote ("forward-count.json"; with none written the whole snapshot
  // goes), a stopped undo the highest write page it began ("interrupted-page.json"); then the
  // pack is removed. Throws malformedNBT for a world without this snapshot's pack, a finished
  // job, an applied count outside 0 to writtenBlockCount and symbolic links; the lock's, the
  // folder guard's and the file errors. A failure before the removal leaves the pack in place.
  void prepareUndo(const MinecraftWorldUndoSnapshot& snapshot) const;

  // Clears a finished pack out of the world before a new one is installed (a remnant of a pack,
  // JavaWorldUndoPack::removeRemnant, goes first); a finished undo also
  // marks its snapshot "undone" and deletes its folder. Throws worldWriteFailed
  // "settings.worldUndo.javaPending" while the world's job is unfinished, and the errors of
  // reading the owner file, writing "undone" and removing the pack.
  void retireFinishedPack(const std::filesystem::path& worldFolder) const;

  // Records a new snapshot: sets its inverseSHA256 from the encoded list and writes
  // "inverse.plist", the `extraFiles` (name, bytes) and "manifest.json", each atomically, into a
  // journaled staging folder ".tessaria-undo-<id>" of the store, then renames it to the
  // snapshot's folder (which must not exist); any failure removes the staging folder and passes
  // on. A run killed on the way leaves only that staging folder, which the journal settles.
  void recordNewSnapshot(MinecraftWorldUndoSnapshot& snapshot, std::span<const JavaUndoCell> cells,
                         const std::vector<std::pair<std::string, std::string>>& extraFiles) const;

  // Removes the snapshot folders that runs killed on the way left and that nothing lists or
  // needs: one marked "undone" (its undo finished and retired), and a game placement of which
  // nothing was written and that has no pack (no "placed", no "forward-count.json", and its
  // world, whose session lock this takes without waiting, holds no pack of it and no progress of
  // its job beyond none applied): recorded by an edit killed before its pack was in place, or
  // stopped with no cell written by a run killed before it removed the snapshot.
  // A folder whose world cannot be reached or locked now, or whose manifest does not read, stays.
  // The world of each snapshot that holds a pack folder without its owner file is settled too,
  // under its lock: a remnant that an earlier version's removal left goes (removeRemnant); and so
  // are, under the same lock, the temporary files that killed atomic writes of the snapshot's
  // own files left in its folder.
  // Never throws.
  void settleUnfinishedSnapshots() const noexcept;

  // A stopped placement's list cut to the cells its forward run wrote: for a game placement whose
  // folder holds "forward-count.json" with N, the first N cells in the pack's order. Throws
  // malformedNBT for N below 1 or above the list's length, and the counter's read errors.
  void keepWrittenPrefix(const MinecraftWorldUndoSnapshot& snapshot,
                         std::vector<JavaUndoCell>& cells) const;

  // The highest write page a stopped undo of the snapshot began, when one was recorded.
  std::optional<std::int64_t> interruptedPage(std::string_view snapshotID) const;

  // True when the snapshot's folder holds no "forward-count.json".
  bool forwardCountMissing(std::string_view snapshotID) const;

 private:
  // load() with a damaged folder thrown instead of left out.
  std::optional<MinecraftWorldUndoSnapshot> loadChecked(const std::filesystem::path& folder) const;

  std::filesystem::path store_;
  UserDefaults* defaults_;
};

// The world folder a snapshot names: its worldPath when that is absolute and holds no "." or ".."
// component (compared by component); malformedNBT otherwise.
std::filesystem::path snapshotWorldFolder(const MinecraftWorldUndoSnapshot& snapshot);

}  // namespace Tessaria
