// The exclusive lock of one writer on a world: a process-wide registry of held lock files, which
// keeps two jobs of this program apart, and an open-file-description lock on the world's own lock
// file, which keeps the program away from a world the game (or another editor) has open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>

#include "worlds/common/world_error.hpp"

namespace Tessaria {

// One instance per held lock (never copied). A Java world's lock file is "session.lock" in the
// world folder; a Bedrock world's is "LOCK" in its "db" folder.
//
// The registry is keyed by the lock file's device and inode, so two spellings of one file (a
// symbolic link to the world folder, a relative path) are the same lock. The file lock is an
// open-file-description lock (F_OFD_SETLK): it belongs to this instance's descriptor alone, so
// closing some other descriptor of the same file in this process never drops it, while it
// conflicts with the record locks the game takes.
class JavaWorldSessionLock {
 public:
  // Takes both locks without waiting, or throws MinecraftWorldError::worldWriteFailed carrying
  // "worldError.java.lockMissing" (there is no such file: the game has not opened the world
  // here), "worldError.java.readOnly" (it may not be opened for writing: a read-only disk, no
  // permission), "worldError.java.lock" (the file is a symbolic link or not a regular file; it is
  // never created), "worldError.java.busy" (this process holds it already) or
  // "worldError.java.worldOpen" (another process holds a lock on it). A failure leaves nothing
  // behind.
  explicit JavaWorldSessionLock(const std::filesystem::path& lockFile);
  // The lock file at `lockFile` (relative, such as "db/LOCK") inside the open folder `folder`,
  // reached without following a symbolic link on the way; refused as above.
  JavaWorldSessionLock(int folder, const std::filesystem::path& lockFile);
  ~JavaWorldSessionLock() { release(); }
  JavaWorldSessionLock(const JavaWorldSessionLock&) = delete;
  JavaWorldSessionLock& operator=(const JavaWorldSessionLock&) = delete;

  // Gives both locks up; harmless when called again.
  void release() noexcept;

  bool isHeld() const noexcept { return descriptor_ >= 0; }
  // The open lock file while held, -1 after release; the safety copies read the locked file
  // through it.
  int descriptor() const noexcept { return descriptor_; }
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  // Takes both locks on the file open at descriptor_ (closed on refusal), as the constructors do.
  void take();

  std::filesystem::path path_;
  int descriptor_ = -1;
  bool ownsKey_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// The lock's refusals known before any question is asked: throws what JavaWorldSessionLock throws
// when there is no such file ("worldError.java.lockMissing") and for a regular lock file that may
// not be written ("worldError.java.readOnly"); every other state of the file is left to the lock.
void requireLockFile(const std::filesystem::path& lockFile);

// What the user was doing when a world turned out to have no lock file: the refusal says what to
// do again once the game has opened the world.
enum class WorldLockAction { placeModel, undo, discardJob, saveFunction };

// The text of a world without a lock file for the action ("worldError.java.lockMissing" for a
// placement or a carve).
const char* missingLockKey(WorldLockAction action) noexcept;

// Runs `work`; its refusal for a missing lock file (of the world, a backup or a copy it makes on
// the way) comes out naming `action`. Everything else passes unchanged.
template <class Work>
decltype(auto) namingLockAction(WorldLockAction action, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const MinecraftWorldError& error) {
    if (error.errorCase() != MinecraftWorldError::Case::worldWriteFailed ||
        error.messageKey() != missingLockKey(WorldLockAction::placeModel)) {
      throw;
    }
    throw MinecraftWorldError::worldWriteFailed(missingLockKey(action));
  }
}

}  // namespace Tessaria
