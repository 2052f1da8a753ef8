/*
 * Reads, checks, identifies and renames world folders, and manages the drafts of first-use
 * markers. Content is rewritten by building the whole new file in memory and handing it to
 * writeFileAtomically. The marker code rests on one shared rule: a PendingFirstUseMarker holds an
 * exclusive flock on the backup folder for as long as its draft may exist, and settleDraftsIn
 * deletes drafts only after winning that same lock. settleFirstUseDrafts applies this to one
 * backup, settleBackupDrafts to each folder in the backups folder.
 */
#include "worlds/common/world_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "core/random_uuid.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/atomic_write_leftovers.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/sha256.hpp"
#include "worlds/common/edit_steps.hpp"
#include "worlds/common/own_leftovers.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// Bounds the memory that sha256HexOfFile needs, however large the file is.
constexpr std::size_t hashPiece = std::size_t{1} << 20;
// A Bedrock level.dat is a few kilobytes; this leaves room for any the game writes.
constexpr std::size_t bedrockLevelDataLimit = std::size_t{32} << 20;

// The file-system UUID of the block device `device`, from the system's list of them; empty when
// the device is not listed (network and memory file systems).
std::string volumeUUID(dev_t device) {
  std::error_code error;
  // An error, such as a missing list folder, ends the loop, and the caller falls back to the
  // device number.
  for (fs::directory_iterator it("/dev/disk/by-uuid", error), end; !error && it != end;
       it.increment(error)) {
    struct stat target {};
    // stat follows the listed link to the device node. st_rdev is the device that node stands for;
    // st_dev would be the file system the node itself lies on.
    if (::stat(it->path().c_str(), &target) == 0 && S_ISBLK(target.st_mode) &&
        target.st_rdev == device) {
      return it->path().filename().string();
    }
  }
  return {};
}

void rewriteJavaLevelName(const fs::path& levelData, std::string_view name) {
  JavaNBTCompound root = readCompressedNBTFile(levelData);
  // A "Data" tag that is not a compound is left as it is, and the name goes on the root.
  if (JavaNBT* data = root.find("Data"); data != nullptr && data->compoundValue() != nullptr) {
    data->compoundValue()->set("LevelName", JavaNBT::ofString(name));
  } else {
    root.set("LevelName", JavaNBT::ofString(name));
  }
  writeFileAtomically(levelData, deflateWorldData(NBTWriter::encodeRoot(root, false)));
}

void rewriteBedrockLevelName(const fs::path& worldFolder, std::string_view name) {
  const fs::path levelData = worldFolder / "level.dat";
  const std::string bytes = readWorldFile(levelData, bedrockLevelDataLimit);
  // Must come before substr(8), which throws std::out_of_range on fewer than 8 bytes. A file of
  // exactly 8 bytes passes here and is left to the reader.
  if (bytes.size() < 8) throwWorldFault(WorldFault::levelData);
  NBTReader reader(std::string_view(bytes).substr(8), true);
  JavaNBTCompound root = reader.readRootCompound();
  root.set("LevelName", JavaNBT::ofString(name));
  const std::string body = NBTWriter::encodeRoot(root, true);
  // The header's length field has 32 bits, so a larger body would be cut to a wrong length by the
  // cast below.
  if (body.size() > 0xFFFFFFFFu) throwWorldFault(WorldFault::levelData);
  std::string file = bytes.substr(0, 4);
  const auto length = static_cast<std::uint32_t>(body.size());
  // Lowest byte first: a body of 300 bytes (0x12C) is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((length >> shift) & 0xFF);
  file += body;
  writeFileAtomically(levelData, file);
  writeFileAtomically(worldFolder / "levelname.txt", name);
}

}  // namespace

std::string sha256HexOfFile(const fs::path& file) {
  const FileHandle handle = ConfinedFiles::openRegularFile(FileHandle(), file);
  SHA256Hasher hasher;
  std::vector<char> buffer(hashPiece);
  for (;;) {
    const ssize_t count = ::read(handle.get(), buffer.data(), buffer.size());
    if (count < 0) {
      // A signal interrupted the call before it read anything, so the same read is repeated.
      if (errno == EINTR) continue;
      throw PosixError(errno);
    }
    if (count == 0) break;
    checkCancellation();
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  }
  return sha256HexString(hasher.finish());
}

void ensureNotSymbolicLink(const fs::path& path) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error)) && !error) {
    throwWorldFault(WorldFault::symbolicLink);
  }
}

void ensureNotBackupOrPlayCopy(const fs::path& worldFolder) {
  // Has to precede the resolution below, which would replace a link by its target and so hide it.
  ensureNotSymbolicLink(worldFolder);
  std::error_code error;
  // Resolves links in the part of the path that exists, so a link higher up that leads into the
  // backups is noticed. The fallback below only tidies the path's text.
  fs::path resolved = fs::weakly_canonical(worldFolder, error);
  if (error) resolved = fs::absolute(worldFolder, error).lexically_normal();
  // Whole components are compared, so "Tessaria Backups 2" is not refused.
  for (const fs::path& component : resolved) {
    if (component == backupsFolderName) {
      throw MinecraftWorldError::worldWriteFailed("worldSafety.baseline");
    }
  }
}

LocalizedArgument nonRegularFileKind(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // Stays the answer for sockets, devices, a failed look and an empty path alike.
  const char* kind = "worldSafety.fileKind.other";
  if (fs::is_symlink(status)) kind = "worldSafety.fileKind.link";
  if (fs::is_fifo(status)) kind = "worldSafety.fileKind.pipe";
  if (fs::is_directory(status)) kind = "worldSafety.fileKind.folder";
  return LocalizedArgument{kind, {}};
}

void removeItemQuietly(const fs::path& path) noexcept {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::string worldFolderIdentity(const fs::path& folder) {
  struct statx status {};
  if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
              &status) != 0 ||
      !S_ISDIR(status.stx_mode)) {
    throwWorldFault(WorldFault::folderIdentity);
  }
  // Rebuilt as a dev_t so that volumeUUID can compare it with st_rdev.
  const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
  std::string volume = volumeUUID(device);
  if (volume.empty()) volume = std::to_string(static_cast<std::uint64_t>(device));
  // Asking for the creation time does not guarantee it; the returned mask says whether the file
  // system supplied one.
  const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
  const std::int64_t seconds = hasBirth ? status.stx_btime.tv_sec : 0;
  const std::int64_t nanoseconds = hasBirth ? status.stx_btime.tv_nsec : 0;
  // Example: device 8:1 without a listed UUID, inode 77 and no creation time give "2049-77-0-0".
  return volume + "-" + std::to_string(status.stx_ino) + "-" + std::to_string(seconds) + "-" +
         std::to_string(nanoseconds);
}

void rewriteLevelName(const fs::path& worldFolder, MinecraftWorldDescriptor::Edition edition,
                      std::string_view name) {
  if (edition == MinecraftWorldDescriptor::Edition::java) {
    rewriteJavaLevelName(worldFolder / "level.dat", name);
  } else {
    rewriteBedrockLevelName(worldFolder, name);
  }
}

namespace {

// The marker's folder, open to be locked; an empty handle when it cannot be opened (the draft's
// write then fails on its own).
FileHandle openMarkerFolder(const fs::path& marker) {
  return FileHandle(::open(marker.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// For the marker "first-job", the dot, the name, a dash and an upper-case UUID must follow one
// another to the end. ".first-job" and ".first-job-notes" therefore stay untouched as the user's
// files.
bool isDraftOf(std::string_view name, std::string_view markerName) {
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  if (!name.starts_with(markerName)) return false;
  name.remove_prefix(markerName.size());
  return name.starts_with('-') && isUpperCaseUUID(name.substr(1));
}

}  // namespace

// marker_ is declared before folderLock_, so it is already set when openMarkerFolder reads it. The
// lock is taken before the draft is written; otherwise a settling could delete the draft in
// between.
PendingFirstUseMarker::PendingFirstUseMarker(fs::path marker)
    : marker_(std::move(marker)), folderLock_(openMarkerFolder(marker_)) {
  // Waits for a settling that holds the lock for a moment; a file system without such locks
  // leaves the draft unguarded, which costs at worst the marker (commit() reports it).
  if (folderLock_) {
    while (::flock(folderLock_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
  std::string name(1, '.');
  name.append(marker_.filename().string()).append(1, '-').append(randomUUIDString());
  draft_ = marker_.parent_path() / name;
  // If this throws, the destructor does not run, because construction never finished.
  writeFileAtomically(draft_, "");
  EditSteps::reached("firstUse.draft");
}

PendingFirstUseMarker::~PendingFirstUseMarker() {
  // The body runs before the members are destroyed, so the draft goes while the folder is still
  // locked.
  if (!committed_) removeItemQuietly(draft_);
}

bool PendingFirstUseMarker::commit() noexcept {
  std::error_code error;
  // Both names lie in one folder, so the rename is a single step that replaces any marker already
  // there. On failure committed_ stays false and the destructor removes the draft.
  fs::rename(draft_, marker_, error);
  committed_ = !error;
  return committed_;
}

namespace {

// Removes from the open backup folder the drafts of `markerName` and their temporary files that
// killed runs left, when no job holds the folder's lock.
void settleDraftsIn(const FileHandle& backup, const std::string& markerName) {
  // flock belongs to the open file description, so a fresh one conflicts even with a marker held
  // by this same process.
  const FileHandle locked(::openat(backup.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Does not wait: a folder whose job is running is skipped until a later call.
  if (!locked || ::flock(locked.get(), LOCK_EX | LOCK_NB) != 0) return;
  for (const std::string& name : ConfinedFiles::listNames(backup)) {
    // A run killed inside the draft's own write left its temporary file.
    const std::optional<std::string> target = atomicWriteTarget(name);
    const bool ours = isDraftOf(name, markerName) || (target && isDraftOf(*target, markerName));
    // A folder that merely bears a draft's name is kept.
    if (ours && ConfinedFiles::entryStatus(backup, name).kind == ConfinedFiles::EntryKind::regularFile) {
      ConfinedFiles::removeFile(backup, name);
    }
  }
}

}  // namespace

void settleFirstUseDrafts(const fs::path& marker) noexcept {
  const fs::path backup = marker.parent_path().lexically_normal();
  const std::string markerName = marker.filename().string();
  // For "/saves/Tessaria Backups/W/first-job" the starting folder is "/saves", and "Tessaria
  // Backups" and "W" are the names to descend through.
  inLeftoverFolder({backup.parent_path().parent_path(),
                    {backup.parent_path().filename().string(), backup.filename().string()}},
                   [&](const FileHandle& folder) { settleDraftsIn(folder, markerName); });
}

void settleBackupDrafts(const fs::path& worldsFolder) noexcept {
  inLeftoverFolder({worldsFolder, {std::string(backupsFolderName)}}, [](const FileHandle& backups) {
    for (const std::string& name : ConfinedFiles::listNames(backups)) {
      if (ConfinedFiles::entryStatus(backups, name).kind != ConfinedFiles::EntryKind::directory) continue;
      // Caught inside the loop, so that one backup's failure does not end the scan.
      try {
        settleDraftsIn(ConfinedFiles::openSubfolder(backups, name), "first-job");
      } catch (const PosixError&) {
        // This backup waits for the next scan; the others are settled.
      }
    }
  });
}

}  // namespace Tessaria
