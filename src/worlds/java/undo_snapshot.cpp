/*
 * Converts undo snapshots, their backup files and undo cells to and from JSON, compares and orders
 * snapshots, and checks by digest whether a snapshot's edit is in the world. The decoders go
 * through small typed readers that throw JSONDecodingError on a missing or mistyped value, and the
 * encoders leave absent optionals out, so a record survives a round trip. The placement check
 * works on a decoded snapshot: it opens folder access, takes the session lock and only then hashes
 * the region files. Where the evidence is incomplete it answers undetermined and does not guess.
 */
#include "worlds/java/undo_snapshot.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>
#include <tuple>

#include "core/json_coding.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/java/region_file.hpp"
#include "platform/sha256.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

double secondsSince1970(WorldTime time) {
  // A floating-point duration keeps fractions of a second, which a cast to whole seconds would
  // drop.
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Accepts integers as well as fractions, so a stored 100 reads as 100.0, while the text "100" is
// refused.
double requireDouble(const nlohmann::json& json, const char* key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_number()) throw JSONDecodingError(key);
  return value.get<double>();
}

// Turns a number the clock cannot hold into a decoding error under the same key, so a far-off date
// such as 9.5e9 seconds fails the record and does not become a wrong time.
WorldTime requireTime(const nlohmann::json& json, const char* key) {
  const std::optional<WorldTime> time = worldTimeOfSeconds(requireDouble(json, key));
  if (!time) throw JSONDecodingError(key);
  return *time;
}

// Only a missing or null key gives none. A value that is present goes through the strict reader,
// so a wrong type still throws and is not mistaken for an absent key.
template <typename Read>
auto optionalValue(const nlohmann::json& json, const char* key, Read read)
    -> std::optional<decltype(read(json, key))> {
  if (optionalMember(json, key) == nullptr) return std::nullopt;
  return read(json, key);
}

bool requireBool(const nlohmann::json& json, const char* key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_boolean()) throw JSONDecodingError(key);
  return value.get<bool>();
}

std::optional<std::string> optionalString(const nlohmann::json& json, const char* key) {
  return optionalValue(json, key, [](const nlohmann::json& j, const char* k) {
    return requireString(j, k);
  });
}

// The canonical form of a path, or none when it cannot be resolved.
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  // Links are resolved in the part of the path that exists and the rest is only normalized, so a
  // missing file still gets a path here and fails later, when it is read.
  fs::path result = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return result;
}

}  // namespace

bool MinecraftWorldUndoSnapshot::operator==(const MinecraftWorldUndoSnapshot& other) const {
  // Presence is compared first, so neither optional is dereferenced while empty; two absent values
  // count as equal.
  const bool preciseEqual =
      preciseCreatedAt.has_value() == other.preciseCreatedAt.has_value() &&
      (!preciseCreatedAt || *preciseCreatedAt == *other.preciseCreatedAt);
  // The ties pair their members by position, so a new field has to go into both at the same place.
  return std::tie(id, createdAt, worldName, worldPath, dimensionID, affectedRegionCount,
                  writtenBlockCount, backupFiles, expectedRegionSHA256, folderBookmark, restoredAt,
                  modelInfo, outsideCount, dataVersion) ==
             std::tie(other.id, other.createdAt, other.worldName, other.worldPath,
                      other.dimensionID, other.affectedRegionCount, other.writtenBlockCount,
                      other.backupFiles, other.expectedRegionSHA256, other.folderBookmark,
                      other.restoredAt, other.modelInfo, other.outsideCount, other.dataVersion) &&
         preciseEqual && inverseSHA256 == other.inverseSHA256 &&
         gamePlacement == other.gamePlacement;
}

MinecraftWorldUndoSnapshot::BackupFile MinecraftWorldUndoSnapshot::BackupFile::fromJson(
    const nlohmann::json& json) {
  return {requireString(json, "originalPath"), requireString(json, "backupRelativePath"),
          optionalString(json, "contentSHA256")};
}

nlohmann::json toJson(const MinecraftWorldUndoSnapshot::BackupFile& file) {
  nlohmann::json json{{"originalPath", file.originalPath},
                      {"backupRelativePath", file.backupRelativePath}};
  if (file.contentSHA256) json["contentSHA256"] = *file.contentSHA256;
  return json;
}

// Fills a local snapshot, so a throw on any key leaves the caller with nothing half read.
MinecraftWorldUndoSnapshot MinecraftWorldUndoSnapshot::fromJson(const nlohmann::json& json) {
  MinecraftWorldUndoSnapshot snapshot;
  snapshot.id = requireString(json, "id");
  snapshot.createdAt = requireTime(json, "createdAt");
  snapshot.worldName = requireString(json, "worldName");
  snapshot.worldPath = requireString(json, "worldPath");
  snapshot.dimensionID = requireString(json, "dimensionID");
  snapshot.affectedRegionCount = requireInt64(json, "affectedRegionCount");
  snapshot.writtenBlockCount = requireInt64(json, "writtenBlockCount");
  const nlohmann::json& files = requireMember(json, "backupFiles");
  if (!files.is_array()) throw JSONDecodingError("backupFiles");
  // One malformed entry fails the whole record, since a shorter list would hide a region that has
  // a backup.
  for (const nlohmann::json& file : files) snapshot.backupFiles.push_back(BackupFile::fromJson(file));
  snapshot.expectedRegionSHA256 = optionalValue(json, "expectedRegionSHA256", requireStringMap);
  snapshot.folderBookmark = optionalDataMember(json, "folderBookmark");
  snapshot.restoredAt = optionalValue(json, "restoredAt", requireTime);
  snapshot.modelInfo = optionalValue(json, "modelInfo", [](const nlohmann::json& j, const char* k) {
    return WorldUndoModel::fromJson(requireMember(j, k));
  });
  snapshot.outsideCount = optionalValue(json, "outsideCount", requireInt64);
  snapshot.dataVersion = optionalValue(json, "dataVersion", requireInt64);
  // Kept as a plain number and not turned into a clock time, so equality and sorting see the exact
  // stored value.
  snapshot.preciseCreatedAt = optionalValue(json, "preciseCreatedAt", requireDouble);
  snapshot.inverseSHA256 = optionalString(json, "inverseSHA256");
  snapshot.gamePlacement = optionalValue(json, "gamePlacement", requireBool);
  return snapshot;
}

nlohmann::json toJson(const MinecraftWorldUndoSnapshot& snapshot) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& file : snapshot.backupFiles) files.push_back(toJson(file));
  nlohmann::json json{{"id", snapshot.id},
                      {"createdAt", secondsSince1970(snapshot.createdAt)},
                      {"worldName", snapshot.worldName},
                      {"worldPath", snapshot.worldPath},
                      {"dimensionID", snapshot.dimensionID},
                      {"affectedRegionCount", snapshot.affectedRegionCount},
                      {"writtenBlockCount", snapshot.writtenBlockCount},
                      {"backupFiles", std::move(files)}};
  if (snapshot.expectedRegionSHA256) json["expectedRegionSHA256"] = *snapshot.expectedRegionSHA256;
  // These bytes need not be UTF-8, and dumping a JSON string that is not UTF-8 throws, so they are
  // stored as Base64.
  if (snapshot.folderBookmark) json["folderBookmark"] = encodeBase64(*snapshot.folderBookmark);
  if (snapshot.restoredAt) json["restoredAt"] = secondsSince1970(*snapshot.restoredAt);
  if (snapshot.modelInfo) json["modelInfo"] = toJson(*snapshot.modelInfo);
  if (snapshot.outsideCount) json["outsideCount"] = *snapshot.outsideCount;
  if (snapshot.dataVersion) json["dataVersion"] = *snapshot.dataVersion;
  if (snapshot.preciseCreatedAt) json["preciseCreatedAt"] = *snapshot.preciseCreatedAt;
  if (snapshot.inverseSHA256) json["inverseSHA256"] = *snapshot.inverseSHA256;
  if (snapshot.gamePlacement) json["gamePlacement"] = *snapshot.gamePlacement;
  return json;
}

JavaUndoCell JavaUndoCell::fromJson(const nlohmann::json& json) {
  JavaUndoCell cell;
  cell.position = V3i::fromJson(requireMember(json, "position"));
  cell.before = BlockID::fromJson(requireMember(json, "before"));
  cell.after = BlockID::fromJson(requireMember(json, "after"));
  cell.expectedEntity = optionalDataMember(json, "expectedEntity");
  return cell;
}

nlohmann::json toJson(const JavaUndoCell& cell) {
  nlohmann::json json{
      {"position", {{"x", cell.position.x}, {"y", cell.position.y}, {"z", cell.position.z}}},
      {"before", toJson(cell.before)},
      {"after", toJson(cell.after)}};
  if (cell.expectedEntity) json["expectedEntity"] = encodeBase64(*cell.expectedEntity);
  return json;
}

// The two kinds of date mix freely: a snapshot with createdAt 1 and preciseCreatedAt 50.5 comes
// before one that has only createdAt 50. Equal date and equal id give false in both directions,
// which sorting needs.
bool undoSnapshotPrecedes(const MinecraftWorldUndoSnapshot& a, const MinecraftWorldUndoSnapshot& b) {
  const double first = a.preciseCreatedAt.value_or(secondsSince1970(a.createdAt));
  const double second = b.preciseCreatedAt.value_or(secondsSince1970(b.createdAt));
  if (first != second) return first > second;
  return a.id > b.id;
}

fs::path javaUndoStoreFolder() { return applicationSupportFolder() / "Minecraft World Undo"; }

RegionBackupPlacement confirmRegionBackupPlacement(const MinecraftWorldUndoSnapshot& snapshot,
                                                   const fs::path& snapshotFolder) {
  const auto& expected = snapshot.expectedRegionSHA256;
  // An empty list has to be refused here, because the loop below would not run and would leave
  // `placed` true. The sizes must also agree: two backups with one recorded digest prove nothing
  // about the second.
  if (!expected || expected->empty() || expected->size() != snapshot.backupFiles.size()) {
    return RegionBackupPlacement::undetermined;
  }
  // Declared outside the branch so that the folder access lasts until the function returns and
  // covers the lock, the reads and the marker.
  std::optional<FolderAccessScope> access;
  if (snapshot.folderBookmark) {
    const std::optional<FolderBookmark> bookmark = decodeFolderBookmark(*snapshot.folderBookmark);
    const std::optional<fs::path> folder = bookmark ? resolveFolderBookmark(*bookmark) : std::nullopt;
    if (!folder) return RegionBackupPlacement::undetermined;
    access.emplace(*folder);
  }
  const std::optional<fs::path> world = resolved(snapshot.worldPath);
  if (!world) return RegionBackupPlacement::undetermined;
  try {
    // Taken before the first read, so the digests do not come from a world that another holder of
    // the lock is changing. When the lock is held elsewhere the answer is undetermined.
    JavaWorldSessionLock lock(*world / "session.lock");
    bool placed = true;
    bool neverPlaced = true;
    // The closing slash keeps a sibling out: without it "/saves/World" would also match
    // "/saves/World2/region/r.0.0.mca". Both sides are resolved paths, so a link inside the world
    // that leads out of it does not match.
    const std::string prefix = world->string() + "/";
    for (const auto& file : snapshot.backupFiles) {
      const std::optional<fs::path> region = resolved(file.originalPath);
      if (!region || !region->string().starts_with(prefix) || region->extension() != ".mca") {
        return RegionBackupPlacement::undetermined;
      }
      const std::string digest = sha256Hex(readWorldFile(*region, regionFileLimit));
      // Looked up by the path as recorded, not the resolved one, because the map is keyed by the
      // recorded text.
      const auto recorded = expected->find(file.originalPath);
      // Both flags can only fall. With two regions, one matching the edit and one matching its
      // backup, both end false and the answer is undetermined. A backup without a digest equals no
      // digest, so it rules out neverPlaced.
      placed = placed && recorded != expected->end() && recorded->second == digest;
      neverPlaced = neverPlaced && file.contentSHA256 == digest;
    }
    if (placed) {
      // Later loads find this marker and list the snapshot without hashing the regions again.
      writeFileAtomically(snapshotFolder / "placed", "");
      return RegionBackupPlacement::placed;
    }
    return neverPlaced ? RegionBackupPlacement::neverPlaced : RegionBackupPlacement::undetermined;
  } catch (const Error&) {
    return RegionBackupPlacement::undetermined;
  }
}

}  // namespace Tessaria
