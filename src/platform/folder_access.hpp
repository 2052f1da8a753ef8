// Folders the user granted: bookmarks that name a folder by its canonical path and its file
// identity (device and inode), access scopes that hold a folder for as long as they live, and the
// model-folder access that keeps a model's side files readable during a conversion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace Tessaria {

// A folder as it was when the bookmark was made. Resolution checks that the folder at `path` is
// still that folder, so one that was moved away, or replaced by another under the same name, is
// noticed instead of silently followed.
struct FolderBookmark {
  // Canonical: absolute, without symbolic links, "." or "..".
  std::filesystem::path path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FolderBookmark&) const = default;
};

// The bookmark of an existing folder (symbolic links resolved); none when `folder` is no folder.
std::optional<FolderBookmark> makeFolderBookmark(const std::filesystem::path& folder);

// The bookmarked folder's path while a folder with the bookmark's device and inode stands there;
// none when the folder is gone or another one took its place.
std::optional<std::filesystem::path> resolveFolderBookmark(const FolderBookmark& bookmark);

// Access to a user folder from construction to destruction. The desktop has no sandbox: starting
// access succeeds when the folder is there and stopping it has nothing to release, but users of a
// folder hold a scope, so the lifetime rules stay those of systems where access must be started
// and stopped.
class FolderAccessScope {
 public:
  explicit FolderAccessScope(std::filesystem::path folder);
  ~FolderAccessScope();
  FolderAccessScope(FolderAccessScope&& other) noexcept;
  FolderAccessScope& operator=(FolderAccessScope&& other) noexcept;
  FolderAccessScope(const FolderAccessScope&) = delete;
  FolderAccessScope& operator=(const FolderAccessScope&) = delete;

  // The folder exactly as passed.
  const std::filesystem::path& folder() const noexcept { return folder_; }
  // Whether starting access succeeded (a moved-from scope holds none).
  bool started() const noexcept { return started_; }

 private:
  void stop() noexcept;

  std::filesystem::path folder_;
  bool started_ = false;
};

// Holds a user-granted folder readable for a model's side files (textures, buffers, material
// files) for as long as the object lives; every copy of a conversion configuration shares the one
// object. Access is started once on creation and stopped when the last reference goes.
class ModelFolderAccess {
 public:
  // The access for `folder` when `file`, with symbolic links resolved in both, lies strictly
  // inside it (at any depth) and the folder as passed is readable; null otherwise.
  static std::shared_ptr<const ModelFolderAccess> make(const std::filesystem::path& folder,
                                                       const std::filesystem::path& file);

  ModelFolderAccess(const ModelFolderAccess&) = delete;
  ModelFolderAccess& operator=(const ModelFolderAccess&) = delete;

  // The folder exactly as passed to make.
  const std::filesystem::path& path() const noexcept { return scope_.folder(); }
  // Whether starting access on the folder succeeded.
  bool scoped() const noexcept { return scope_.started(); }

  // Equal folders; `scoped` takes no part.
  bool operator==(const ModelFolderAccess& other) const { return path() == other.path(); }

 private:
  explicit ModelFolderAccess(std::filesystem::path folder) : scope_(std::move(folder)) {}

  FolderAccessScope scope_;
};

}  // namespace Tessaria
