// File-level helpers of the world code of both editions: digests of world files, the guards that
// refuse folders which must not be edited, the identity of a world folder on disk, quiet removal,
// and the renaming of a world copy inside its own level.dat.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/confined_files.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

// The folder under which the safety copies keep the baseline backups.
inline constexpr std::string_view backupsFolderName = "Tessaria Backups";

// The SHA-256 text of the file's bytes, read in pieces of 1 MiB; checks for cancellation before
// each piece. Opening or reading errors are thrown (PosixError), as is CancellationError.
std::string sha256HexOfFile(const std::filesystem::path& file);

// Throws MinecraftWorldError::malformed when `path` is a symbolic link; nothing at the path, or
// anything else there, passes.
void ensureNotSymbolicLink(const std::filesystem::path& path);

// Refuses a world folder that is a symbolic link (malformedNBT) or lies, with its links resolved,
// under a folder named exactly "Tessaria Backups" (worldWriteFailed with "worldSafety.baseline").
// Reads only.
void ensureNotBackupOrPlayCopy(const std::filesystem::path& worldFolder);

// What stands at `path` where a regular file belongs, looked at without following a link, as the
// localised words of its kind ("worldSafety.fileKind.link", ".pipe", ".folder", ".other").
LocalizedArgument nonRegularFileKind(const std::filesystem::path& path);

// Removes the file or folder with everything in it; every failure is ignored.
void removeItemQuietly(const std::filesystem::path& path) noexcept;

// The identity of a folder on disk: "<volume>-<inode>-<seconds>-<nanoseconds>", the volume being
// the file system's UUID where the system lists one (else the device number in decimal) and the
// time the folder's creation time (0-0 on a file system that keeps none). A final symbolic link
// is not followed; anything but a folder throws malformedNBT.
std::string worldFolderIdentity(const std::filesystem::path& folder);

// Gives a world copy its new name inside its own files, each replaced atomically: for Java the
// "LevelName" in "Data" (or on the root without "Data") of level.dat, written back as gzip; for
// Bedrock the root's "LevelName" of level.dat (its first four header bytes kept, the length
// written anew) and "levelname.txt". Throws the file, inflate, NBT and write errors; a Bedrock
// level.dat shorter than its 8-byte header is malformedNBT.
void rewriteLevelName(const std::filesystem::path& worldFolder,
                      MinecraftWorldDescriptor::Edition edition, std::string_view name);

// The first-use marker of a world's first job, written before the job is queued so that the one
// write of it that can fail comes first: the constructor writes it empty under a hidden draft
// name beside it (throwing the write's error, when nothing is queued yet); `commit()`, once the
// job stands, gives it its name. A marker never committed is removed. Should the naming itself
// fail, the job still stands: without the marker the next job goes into the play copy again, as
// after a first job that failed, so commit() reports it (false) and throws nothing. From before
// the draft is made until the value goes, it holds a lock on the marker's folder, by which
// settleFirstUseDrafts tells the draft of a running job from one that a killed run left.
class PendingFirstUseMarker {
 public:
  explicit PendingFirstUseMarker(std::filesystem::path marker);
  ~PendingFirstUseMarker();
  PendingFirstUseMarker(const PendingFirstUseMarker&) = delete;
  PendingFirstUseMarker& operator=(const PendingFirstUseMarker&) = delete;

  bool commit() noexcept;

 private:
  std::filesystem::path marker_;
  std::filesystem::path draft_;
  FileHandle folderLock_;
  bool committed_ = false;
};

// Removes the drafts of `marker` (".<name>-<UUID>" beside it, regular files only, and the
// temporary files of their writes) that runs which were killed left, when no job holds the lock
// of the marker's folder; the backup folder and the "Tessaria Backups" folder it lies in are
// reached without following a link (inLeftoverFolder). Quiet.
void settleFirstUseDrafts(const std::filesystem::path& marker) noexcept;

// settleFirstUseDrafts for the first-use marker ("first-job") of every world's backup in the
// "Tessaria Backups" folder of `worldsFolder`, as a scan of that folder settles them; quiet.
void settleBackupDrafts(const std::filesystem::path& worldsFolder) noexcept;

}  // namespace Tessaria
