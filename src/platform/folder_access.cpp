#include "platform/folder_access.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>
#include <vector>

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
};

// The identity of the folder at `path` (symbolic links followed); none for anything else.
std::optional<FileIdentity> folderIdentity(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

// The path components after resolving symbolic links and normalising "." and "..".
std::vector<fs::path> resolvedComponents(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) resolved = fs::absolute(path, error).lexically_normal();
  std::vector<fs::path> components;
  for (const auto& component : resolved) {
    // A trailing separator yields an empty last element; it names no component.
    if (!component.empty()) components.push_back(component);
  }
  return components;
}

}  // namespace

std::optional<FolderBookmark> makeFolderBookmark(const fs::path& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(folder, error);
  if (error) return std::nullopt;
  const auto identity = folderIdentity(canonical);
  if (!identity) return std::nullopt;
  return FolderBookmark{std::move(canonical), identity->device, identity->inode};
}

std::optional<fs::path> resolveFolderBookmark(const FolderBookmark& bookmark) {
  const auto identity = folderIdentity(bookmark.path);
  if (!identity || identity->device != bookmark.device || identity->inode != bookmark.inode) {
    return std::nullopt;
  }
  return bookmark.path;
}

FolderAccessScope::FolderAccessScope(fs::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  started_ = fs::is_directory(folder_, error);
}

FolderAccessScope::~FolderAccessScope() { stop(); }

FolderAccessScope::FolderAccessScope(FolderAccessScope&& other) noexcept
    : folder_(std::move(other.folder_)), started_(std::exchange(other.started_, false)) {}

FolderAccessScope& FolderAccessScope::operator=(FolderAccessScope&& other) noexcept {
  if (this != &other) {
    stop();
    folder_ = std::move(other.folder_);
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

void FolderAccessScope::stop() noexcept {
  // Nothing to release on the desktop; the flag keeps a stop from happening twice.
  started_ = false;
}

std::shared_ptr<const ModelFolderAccess> ModelFolderAccess::make(const fs::path& folder,
                                                                 const fs::path& file) {
  // Created first so that every failure below releases it and so stops the access it started.
  std::shared_ptr<const ModelFolderAccess> access(new ModelFolderAccess(folder));
  const auto folderComponents = resolvedComponents(folder);
  const auto fileComponents = resolvedComponents(file);
  if (folderComponents.size() >= fileComponents.size()) return nullptr;
  for (std::size_t index = 0; index < folderComponents.size(); ++index) {
    if (folderComponents[index] != fileComponents[index]) return nullptr;
  }
  if (::access(folder.c_str(), R_OK) != 0) return nullptr;
  return access;
}

}  // namespace Tessaria
