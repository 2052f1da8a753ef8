// Reading back what the game did with a pack: the owner file in the world and the job's command
// storage in the world's "data" folder.
#include <nlohmann/json.hpp>
#include <system_error>

#include "nbt/nbt_reader.hpp"
#include "platform/json_depth.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/java/undo_pack.hpp"

namespace Tessaria::JavaWorldUndoPack {
namespace fs = std::filesystem;

namespace {

// The owner file is a few hundred bytes; anything near this is not ours.
constexpr std::size_t maxOwnerFileBytes = 64 * 1024;
constexpr int maxOwnerDepth = 8;

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

const JavaNBTCompound& compoundAt(const JavaNBTCompound& parent, std::string_view key) {
  const JavaNBT* value = parent.find(key);
  if (value == nullptr || value->compoundValue() == nullptr) throwWorldFault(WorldFault::packStatus);
  return *value->compoundValue();
}

}  // namespace

std::string_view rawValue(Status status) noexcept {
  switch (status) {
    case Status::placing:
      return "placing";
    case Status::placementStopped:
      return "placementStopped";
    case Status::ready:
      return "ready";
    case Status::queued:
      return "queued";
    case Status::conflict:
      return "conflict";
    case Status::interrupted:
      return "interrupted";
    case Status::done:
      return "done";
    case Status::legacy:
      return "legacy";
    case Status::unavailable:
      return "unavailable";
  }
  return "unavailable";
}

HistoryRow historyRow(Status status) noexcept {
  switch (status) {
    case Status::placing:
      return {"worldPreview.copyStatus.pending", false};
    case Status::placementStopped:
      return {"settings.worldUndo.placementStopped", true};
    case Status::queued:
      return {"settings.worldUndo.waiting", false};
    case Status::conflict:
    case Status::interrupted:
      return {"settings.worldUndo.stopped", true};
    case Status::legacy:
      return {"settings.worldUndo.legacyJava", false};
    case Status::unavailable:
      return {"settings.worldUndo.unavailable", true};
    case Status::ready:
    case Status::done:
      return {std::nullopt, false};
  }
  return {std::nullopt, false};
}

Progress readProgress(const Owner& owner, const fs::path& worldFolder) {
  const fs::path data = worldFolder / "data";
  ensureNotSymbolicLink(data);
  const std::string ns = namespaceName(owner);
  ensureNotSymbolicLink(data / ns);
  std::optional<fs::path> storage;
  for (const fs::path& candidate :
       {data / ns / "command_storage.dat", data / ("command_storage_" + ns + ".dat")}) {
    ensureNotSymbolicLink(candidate);
    if (pathExists(candidate)) {
      storage = candidate;
      break;
    }
  }
  if (!storage) return Progress{};

  const std::string compressed = readWorldFile(*storage, maxStorageBytes);
  const std::string bytes = inflateWorldData(compressed, gzipWindowBits, maxStorageBytes);
  NBTReader reader(std::string_view(bytes), false);
  const JavaNBTCompound root = reader.readRootCompound();
  const JavaNBTCompound& job = compoundAt(compoundAt(compoundAt(root, "data"), "contents"), "job");
  const auto phase = job.stringValue("phase");
  if (!phase) throwWorldFault(WorldFault::packStatus);
  Progress progress;
  if (*phase == "done") {
    progress.status = Status::done;
  } else if (*phase == "conflict") {
    progress.status = Status::conflict;
  } else if (*phase == "busy") {
    progress.status = Status::interrupted;
  } else if (*phase == "check" || *phase == "apply") {
    progress.status = Status::queued;
  } else {
    throwWorldFault(WorldFault::packStatus);
  }
  if (const JavaNBT* attempted = job.find("attempted"))
    progress.attempted = attempted->integerValue();
  if (const JavaNBT* applied = job.find("applied"))
    progress.applied = applied->integerValue().value_or(0);
  return progress;
}

std::optional<Owner> installedOwner(const fs::path& worldFolder) {
  const fs::path pack = packFolder(worldFolder);
  if (!pathExists(pack)) return std::nullopt;
  const fs::path ownerFile = pack / ownerFileName;
  ensureNotSymbolicLink(ownerFile);
  if (!pathExists(ownerFile)) {
    // What a killed removal left holds no job, and the edits and undos remove it; a folder of
    // this name with anything else in it is the user's to move.
    if (isRemnantOfPack(pack)) return std::nullopt;
    throw MinecraftWorldError::worldWriteFailed("worldError.java.packWithoutOwner",
                                                {(fs::path("datapacks") / packFolderName).string()});
  }
  const std::string text = readWorldFile(ownerFile, maxOwnerFileBytes);
  return Owner::fromJson(parseJSONWithinDepth(text, maxOwnerDepth));
}

void ensureNoPendingJavaUndo(const fs::path& worldFolder) {
  const std::optional<Owner> owner = installedOwner(worldFolder);
  if (!owner) return;
  if (readProgress(*owner, worldFolder).status != Status::done) {
    throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.javaPending");
  }
}

void ensureNotDisabled(const JavaNBT* disabled) {
  if (disabled == nullptr) return;
  const auto list = disabled->listValue();
  if (!list) return;
  for (const JavaNBT& element : *list) {
    const auto name = element.stringValue();
    if (name && *name == packName) {
      throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.disabledPack");
    }
  }
}

}  // namespace Tessaria::JavaWorldUndoPack
