// Confined, size-limited access to the files beside a glTF model: relative URIs checked and
// turned into path components, every file opened beneath the model's folder (never above it, only
// regular files), base64 data: URIs decoded under a limit, and every side file reported to the
// dependency recorder of the current thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/import_types.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::GLTFJSON {
class Value;
}

namespace Tessaria::GLTFPackageResources {

// The limits of a model and its side files.
inline constexpr std::int64_t maxJSONBytes = 32 * 1024 * 1024;
inline constexpr std::int64_t maxImageBytes = 32 * 1024 * 1024;
inline constexpr std::int64_t maxBufferBytes = 128 * 1024 * 1024;
inline constexpr std::size_t maxEntries = 4096;

[[noreturn]] void throwResourceLimit();
[[noreturn]] void throwTextureLimit();

// The path components of a relative URI: split at "/", each piece percent-decoded; refuses
// (PosixError 22) "?" or "#" anywhere, a ":" in the first piece, empty pieces, "..", a decoded "/"
// or "\", control and format characters, and a URI with nothing left after dropping ".".
PathComponents pathComponents(std::string_view uri);

// The bytes of a base64 "data:" URI (";base64" before the first comma within 256 characters);
// none for anything malformed. Calls `limitError` when the data would exceed `limit`.
std::optional<std::vector<std::uint8_t>> decodeDataURI(std::string_view uri, std::int64_t limit,
                                                       ErrorThrower limitError);

// One model's folder, opened once. Used by one thread.
class Package {
 public:
  explicit Package(std::filesystem::path model);

  const std::filesystem::path& model() const noexcept { return model_; }
  const std::filesystem::path& directoryPath() const noexcept { return directoryPath_; }

  // The model file itself, a regular file (a final symbolic link refused).
  FileHandle openModel() const;
  // The file at `components` beneath the folder; an empty handle for a missing file when
  // `toleratingMissing`. Throws the error with which the folder failed to open, and PosixError.
  FileHandle openFile(const PathComponents& components, bool toleratingMissing) const;
  // As openFile, and reports the file (or its absence) to the current recorder.
  FileHandle openRecordedFile(const PathComponents& components, bool toleratingMissing) const;
  // Reports `handle` (empty for a missing file) at `components` to the current recorder.
  void record(const PathComponents& components, const FileHandle& handle) const;
  // Resolves and records every external image URI of the document's "images" list (a missing
  // file recorded as missing). Throws ResourceLimit past 4,096 entries and the errors of the
  // URI check and the open.
  void recordExternalImages(const GLTFJSON::Value& images) const;
  // A texture file by URI (at most 32 MiB, else ImportTextureDecoder::Limit); with
  // `lowercaseFallback`, a missing all-capitals last component is tried once in lower case.
  std::optional<std::vector<std::uint8_t>> readTexture(std::string_view uri,
                                                       bool lowercaseFallback) const;

  // Opens the file again through a fresh package of `model`; empty when it is missing now.
  static FileHandle reopen(const std::filesystem::path& model, const PathComponents& components);

 private:
  std::filesystem::path model_;
  std::filesystem::path directoryPath_;
  // The folder's handle, or the error its open gave.
  std::variant<FileHandle, PosixError> directory_;
};

}  // namespace Tessaria::GLTFPackageResources
