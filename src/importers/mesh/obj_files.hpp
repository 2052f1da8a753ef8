// The folder an OBJ reader may look into: every file it reads, lists or tests for lies below one
// root once symbolic links are resolved, so a reference in a model (an absolute path, a ".." that
// climbs out, a link that points elsewhere) never reaches a file outside the model's folder or the
// staged copy. Reads go through the root's descriptor (resolve-beneath opens) and a byte limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::OBJLoader {

class ModelRoot {
 public:
  // The folder with its symbolic links resolved. Throws PosixError when it is not a folder.
  explicit ModelRoot(const std::filesystem::path& folder);

  const std::filesystem::path& path() const noexcept { return path_; }

  // The path with its links resolved when something stands there and it lies at or below the
  // root; none otherwise (missing, outside, or unreadable).
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& path) const;
  // Whether `path` lies lexically at or below the root (after "." and ".." are applied).
  bool containsLexically(const std::filesystem::path& path) const;

  bool exists(const std::filesystem::path& path) const { return resolve(path).has_value(); }
  // A regular file strictly below the root.
  bool isRegularFile(const std::filesystem::path& path) const;
  // A folder at or below the root.
  bool isFolder(const std::filesystem::path& path) const;

  // The entries of a folder at or below the root, in listing order; none when it cannot be listed.
  std::optional<std::vector<std::filesystem::path>> list(const std::filesystem::path& folder) const;

  // Opens a regular file below the root for reading. Throws PosixError when it is missing, not a
  // regular file, or outside the root.
  FileHandle open(const std::filesystem::path& path) const;
  // Reads a regular file below the root; LimitError (GLTFPackageResources::ResourceLimit) when it
  // holds more than `limit` bytes; none when it cannot be opened or read.
  std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path,
                                                std::int64_t limit) const;
  // The same into room that is not cleared first, a large file read by the conversion's workers
  // side by side.
  std::optional<ConfinedFiles::FileBytes> readBytes(const std::filesystem::path& path,
                                                    std::int64_t limit) const;

 private:
  std::filesystem::path path_;
  FileHandle directory_;
};

// The folder that the reader of `objFile` confines itself to by default: the staging folder when
// the file lies in one (a folder "TessariaOBJ-…" in the temporary folder), else the file's folder.
std::filesystem::path defaultReadRoot(const std::filesystem::path& objFile);

// The nine image extensions, lower-cased: png, jpg, jpeg, tga, bmp, gif, tif, tiff, webp.
bool isImageExtension(std::string_view lowerExtension) noexcept;

}  // namespace Tessaria::OBJLoader
