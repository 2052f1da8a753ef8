#include "worlds/common/own_leftovers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "worlds/common/session_lock.hpp"

namespace Tessaria {
namespace fs = std::filesystem;
namespace CF = ConfinedFiles;

namespace {

// A removed folder nests no deeper than this; a deeper one is no leftover of ours.
constexpr int maxDepth = 64;

void removeContents(const FileHandle& folder, int depth) {
  if (depth > maxDepth) throw PosixError(ELOOP);
  for (const std::string& name : CF::listNames(folder)) {
    if (CF::entryStatus(folder, name).kind == CF::EntryKind::directory) {
      removeContents(CF::openSubfolder(folder, name), depth + 1);
      if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0) throw PosixError(errno);
    } else {
      CF::removeFile(folder, name);
    }
  }
}

// The base folder: followed as the user set it up, but no link itself when it is a world.
FileHandle openBase(const fs::path& base, bool world) {
  if (!world) return FileHandle(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const fs::path normal = base.lexically_normal();
  const fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..") return {};
  const FileHandle parent(::open(normal.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return {};
  return FileHandle(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

LeftoverFolderState inLeftoverFolder(const LeftoverFolder& place,
                                     const std::function<void(const FileHandle& folder)>& work) noexcept {
  try {
    const FileHandle base = openBase(place.base, place.lock != WorldLockFile::none);
    if (!base) return LeftoverFolderState::refused;
    // Held by the game while the world is open, and by every job of this program that writes it.
    std::optional<JavaWorldSessionLock> lock;
    if (place.lock == WorldLockFile::javaSession) lock.emplace(base.get(), "session.lock");
    if (place.lock == WorldLockFile::bedrockDatabase) lock.emplace(base.get(), "db/LOCK");
    std::optional<FileHandle> below;
    for (const std::string& name : place.names) {
      const FileHandle& at = below ? *below : base;
      const CF::EntryKind kind = CF::entryStatus(at, name).kind;
      if (kind == CF::EntryKind::missing) return LeftoverFolderState::missing;
      if (kind != CF::EntryKind::directory) return LeftoverFolderState::refused;
      below = CF::openSubfolder(at, name);
    }
    try {
      work(below ? *below : base);
    } catch (...) {
      // What could not be removed now waits for the next settling.
    }
    return LeftoverFolderState::visited;
  } catch (...) {
    return LeftoverFolderState::refused;
  }
}

void removeLeftoverEntry(const FileHandle& folder, const std::string& name) {
  if (CF::entryStatus(folder, name).kind != CF::EntryKind::directory) {
    CF::removeFile(folder, name);
    return;
  }
  removeContents(CF::openSubfolder(folder, name), 1);
  if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0) throw PosixError(errno);
}

void removeFolderContents(const FileHandle& folder) { removeContents(folder, 1); }

}  // namespace Tessaria
