// The undo records of Java edits: the snapshot of one edit with its region backups, the cells an
// undo puts back, the manifest of a first-use backup, their JSON bodies, their equality and
// order, the folder that holds the snapshots, and the check whether an older snapshot's edit is
// in the world.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/common/world_undo_model.hpp"

namespace Tessaria {

struct MinecraftWorldUndoSnapshot {
  struct BackupFile {
    std::string originalPath;
    std::string backupRelativePath;
    std::optional<std::string> contentSHA256;

    bool operator==(const BackupFile&) const = default;
    static BackupFile fromJson(const nlohmann::json& json);
  };

  // The UUID in its upper-case text form.
  std::string id;
  WorldTime createdAt;
  std::string worldName;
  std::string worldPath;
  std::string dimensionID;
  std::int64_t affectedRegionCount = 0;
  std::int64_t writtenBlockCount = 0;
  std::vector<BackupFile> backupFiles;
  std::optional<std::map<std::string, std::string>> expectedRegionSHA256;
  std::optional<std::string> folderBookmark;
  std::optional<WorldTime> restoredAt;
  std::optional<WorldUndoModel> modelInfo;
  std::optional<std::int64_t> outsideCount;
  std::optional<std::int64_t> dataVersion;
  // Seconds since 1 January 1970.
  std::optional<double> preciseCreatedAt;
  std::optional<std::string> inverseSHA256;
  std::optional<bool> gamePlacement;

  // Every field; a preciseCreatedAt that is not a number equals nothing.
  bool operator==(const MinecraftWorldUndoSnapshot& other) const;

  // The 17 keys by their field names; dates as seconds since 1970, data as Base64; optional keys
  // left out when absent and read as none when missing or null; unknown keys ignored. Throws
  // JSONDecodingError.
  static MinecraftWorldUndoSnapshot fromJson(const nlohmann::json& json);
};

nlohmann::json toJson(const MinecraftWorldUndoSnapshot::BackupFile& file);
nlohmann::json toJson(const MinecraftWorldUndoSnapshot& snapshot);

// One cell of a Java undo: what undo puts back (`before`) where it expects `after`, and the block
// entity it expects there (a big-endian NBT root compound).
struct JavaUndoCell {
  V3i position;
  BlockID before;
  BlockID after;
  std::optional<std::string> expectedEntity;

  bool operator==(const JavaUndoCell&) const = default;
  static JavaUndoCell fromJson(const nlohmann::json& json);
};

nlohmann::json toJson(const JavaUndoCell& cell);

// The order of undo lists: newest first by preciseCreatedAt (else createdAt), equal dates by the id
// text, the greater first.
bool undoSnapshotPrecedes(const MinecraftWorldUndoSnapshot& a, const MinecraftWorldUndoSnapshot& b);

// "Minecraft World Undo" in the application support folder; each snapshot lies in a subfolder
// named by its id.
std::filesystem::path javaUndoStoreFolder();

// What the world says about an older snapshot's edit, from the region files' digests.
enum class RegionBackupPlacement {
  // Every region file has the digest recorded after the edit: the edit is in the world.
  placed,
  // Every region file still has its backup's digest: the edit never reached the world.
  neverPlaced,
  // Anything else: files changed since, a record that is incomplete, a file outside the world or
  // not a region file, a file that cannot be read, or a world that is locked.
  undetermined,
};

// Checks an older snapshot's edit under the world's session lock and marks a placed one with the
// empty file "placed" in its folder. Never removes anything: a snapshot whose edit never reached
// the world is reported as such and stays for the user to remove.
RegionBackupPlacement confirmRegionBackupPlacement(const MinecraftWorldUndoSnapshot& snapshot,
                                                   const std::filesystem::path& snapshotFolder);

}  // namespace Tessaria
