#include "worlds/common/session_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "platform/confined_files.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>;

struct HeldLocks {
  std::mutex guard;
  std::set<FileKey> keys;
};

HeldLocks& heldLocks() {
  static HeldLocks held;
  return held;
}

}  // namespace

const char* missingLockKey(WorldLockAction action) noexcept {
  switch (action) {
    case WorldLockAction::undo:
      return "worldError.java.lockMissing.undo";
    case WorldLockAction::discardJob:
      return "worldError.java.lockMissing.discardJob";
    case WorldLockAction::saveFunction:
      return "worldError.java.lockMissing.function";
    case WorldLockAction::placeModel:
      break;
  }
  return "worldError.java.lockMissing";
}

namespace {

// A lock file that may not be opened for writing: the world cannot be written at all.
bool isReadOnlyError(int code) noexcept { return code == EROFS || code == EACCES || code == EPERM; }

}  // namespace

void requireLockFile(const std::filesystem::path& lockFile) {
  struct stat status {};
  if (::lstat(lockFile.c_str(), &status) != 0 && errno == ENOENT) {
    throw MinecraftWorldError::worldWriteFailed(missingLockKey(WorldLockAction::placeModel));
  }
  if (S_ISREG(status.st_mode) && ::access(lockFile.c_str(), W_OK) != 0 && isReadOnlyError(errno)) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.readOnly");
  }
}

JavaWorldSessionLock::JavaWorldSessionLock(const std::filesystem::path& lockFile)
    : path_(lockFile) {
  descriptor_ = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  take();
}

JavaWorldSessionLock::JavaWorldSessionLock(int folder, const std::filesystem::path& lockFile)
    : path_(lockFile) {
  // Each folder on the way is opened from the one before it, none of them through a link.
  FileHandle at;
  errno = EINVAL;
  for (auto part = lockFile.begin(); part != lockFile.end(); ++part) {
    if (part->empty() || *part == "." || *part == ".." || lockFile.is_absolute()) {
      errno = EINVAL;
      break;
    }
    const int from = at ? at.get() : folder;
    if (std::next(part) == lockFile.end()) {
      descriptor_ = ::openat(from, part->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      break;
    }
    at = FileHandle(::openat(from, part->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!at) break;
  }
  take();
}

void JavaWorldSessionLock::take() {
  // The game makes the lock file the first time it opens the world: without one, the user can
  // open the world once in the game and try again.
  if (descriptor_ < 0 && errno == ENOENT) throw MinecraftWorldError::worldWriteFailed(missingLockKey(WorldLockAction::placeModel));
  if (descriptor_ < 0 && isReadOnlyError(errno)) throw MinecraftWorldError::worldWriteFailed("worldError.java.readOnly");
  struct stat status {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    release();
    throw MinecraftWorldError::worldWriteFailed("worldError.java.lock");
  }
  device_ = static_cast<std::uint64_t>(status.st_dev);
  inode_ = static_cast<std::uint64_t>(status.st_ino);
  {
    HeldLocks& held = heldLocks();
    const std::lock_guard lock(held.guard);
    ownsKey_ = held.keys.insert({device_, inode_}).second;
  }
  if (!ownsKey_) {
    release();
    throw MinecraftWorldError::worldWriteFailed("worldError.java.busy");
  }
  struct flock record {};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  record.l_start = 0;
  record.l_len = 0;
  record.l_pid = 0;
  if (::fcntl(descriptor_, F_OFD_SETLK, &record) != 0) {
    release();
    throw MinecraftWorldError::worldWriteFailed("worldError.java.worldOpen");
  }
}

void JavaWorldSessionLock::release() noexcept {
  if (descriptor_ >= 0) {
    // Closing the last descriptor of the open file description ends its lock.
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (ownsKey_) {
    HeldLocks& held = heldLocks();
    const std::lock_guard lock(held.guard);
    held.keys.erase({device_, inode_});
    ownsKey_ = false;
  }
}

}  // namespace Tessaria
