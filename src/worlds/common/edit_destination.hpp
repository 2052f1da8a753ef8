// The safety copies made before a job changes a world: before the first job ever queued into a
// world, a full backup beside it (verified file by file with SHA-256) and a playable copy in which
// that first job runs; on request, a named checkpoint copy. Every copy is taken while the world's
// lock file is held, compared with the world afterwards, and gets its final name only by its last
// move, so a failure never leaves a half-made copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

class JavaWorldSessionLock;

// The manifest of a first-use backup: its id, label and the digests of its files by path.
struct MinecraftWorldEditDestinationRecord {
  std::string id;
  std::string label;
  std::map<std::string, std::string> files;

  bool operator==(const MinecraftWorldEditDestinationRecord&) const = default;
  static MinecraftWorldEditDestinationRecord fromJson(const nlohmann::json& json);
};

nlohmann::json toJson(const MinecraftWorldEditDestinationRecord& record);

// Relative path of every entry below a world folder ("/"-joined, hidden entries included) to
// "directory" or the SHA-256 text of the file.
using WorldFolderDigest = std::map<std::string, std::string>;

// Walks the folder and digests it, copying every entry into `copyTo` (an existing folder) when
// given; the file named `lockFileName` is never read from disk but digested (and copied) as
// `lockFileContents`. Throws worldWriteFailed "worldSafety.unsupportedFileAt" naming (relative to
// the folder) an entry that is neither a folder nor a regular file and what stands there
// (nonRegularFileKind), malformedNBT for a digest without "level.dat", the file
// system's errors and CancellationError (checked before every entry and every 1 MiB).
WorldFolderDigest digestWorldFolder(const std::filesystem::path& folder,
                                    const std::optional<std::filesystem::path>& copyTo,
                                    const std::optional<std::string>& lockFileName,
                                    std::string_view lockFileContents);

// The bytes of the lock file a held lock has open, read without moving its position; malformedNBT
// when it is larger than 4096 bytes or reads short.
std::string lockedFileContents(const JavaWorldSessionLock& lock);

// Whether a world identity can name a backup folder: 1 to 149 characters, each a letter, mark or
// digit or "-".
bool isUsableWorldIdentity(std::string_view identity);

namespace MinecraftWorldEditDestination {

// The world a job goes into, and for the first job of a world the marker the caller creates
// (empty) once the job has been queued.
struct Target {
  MinecraftWorldDescriptor world;
  std::optional<std::filesystem::path> firstUseMarker;
};

// Refuses a world folder that the safety copies could not copy, as they would: worldWriteFailed
// "worldSafety.unsupportedFileAt" naming (relative to the folder) the first entry found that is
// neither a folder nor a regular file (a link, a pipe) and what stands there. Reads only the folders' listings; the
// file system's failures as prepareTarget reports them, and CancellationError.
void ensureCopyable(const std::filesystem::path& worldFolder);

// The space a copy needs beyond the world's own size: 64 MiB or 5 % of it, the larger.
std::uintmax_t copySpaceNeeded(std::uintmax_t worldBytes, int copies) noexcept;

// Prepares a job on the world the user selected, of either edition: the first job makes and
// verifies the backup and the play copy and goes into the play copy; later jobs go into the
// selected world. Whenever a copy is to be made, the world's lock is taken and, with it held and
// before anything is made beside the world, `check` (when given) runs: a refusal there leaves the
// folder beside the world as it was (the Java store refuses a world with a pending Java job
// there, prepareJavaTarget). Unfinished copies of earlier runs are settled first
// (settleUnfinishedCopies), and so are the first-use drafts that killed runs left in the
// world's backup (settleFirstUseDrafts). Runs under one process-wide preparation lock.
//
// Throws worldWriteFailed with "worldSafety.baseline" (a world inside a backups folder),
// "worldSafety.damaged" (a play copy without its backup, a backup that does not verify),
// "worldSafety.parentAccess" (the backups folder cannot be made), "worldSafety.changed" (the
// world changed while copying), "worldSafety.unsupportedFileAt", "worldSafety.readOnly" (the world
// or the folder beside it cannot be written), "worldSafety.space" (not enough free space beside
// the world for the copies, or the disk filled while copying), "worldSafety.files" (any other
// failure of the file system); malformedNBT for symbolic links on the way, an unusable identity
// or a play copy marked for another world; the lock's and the check's errors and
// CancellationError.
Target prepareTarget(const MinecraftWorldDescriptor& world, const std::function<void()>& check);

// A checkpoint copy "Tessaria-Backup-<UUID>" beside the world, made under the caller's lock on the
// world; its level name is "worldSafety.copyName" with the first origin's name and the time, in
// the language of `languageCode` (the user's, as the caller knows it). Returns the copy's folder.
// Throws as prepareTarget does.
std::filesystem::path createJavaCopy(const std::filesystem::path& worldFolder,
                                     std::string_view displayName,
                                     MinecraftWorldDescriptor::Edition edition,
                                     const JavaWorldSessionLock& lock,
                                     std::string_view languageCode);
// createJavaCopy for either edition, with `prepareCopy` (when given) run on the copy's folder
// after it was copied and verified and before it is named; its errors fail the copy.
std::filesystem::path createCheckpointCopy(
    const std::filesystem::path& worldFolder, std::string_view displayName,
    MinecraftWorldDescriptor::Edition edition, const JavaWorldSessionLock& lock,
    std::string_view languageCode,
    const std::function<void(const std::filesystem::path&)>& prepareCopy);

}  // namespace MinecraftWorldEditDestination
}  // namespace Tessaria
