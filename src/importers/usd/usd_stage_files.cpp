/*
 * Opens the layers and textures of a model's folder through a handle of that folder and reports
 * them to the current thread's dependency recorder, if there is one. The constructor opens the
 * folder and the root layer; readLayer serves the root from that handle and other names through
 * openRecorded, then hands the bytes to parseLayer. A missing file is reported too, with a way to
 * try it again, while a refused name is treated as absent and not reported.
 */
#include "importers/usd/usd_stage_files.hpp"

#include <cerrno>

#include "core/import_types.hpp"
#include "core/model_source_dependencies.hpp"
#include "importers/mesh/import_files.hpp"

namespace Tessaria::USD {
namespace {

// ENOENT and ENOTDIR mean no such file; the other three codes count as a refused name. Another
// error, such as EACCES, is rethrown by openRecorded, so an unreadable file is not mistaken for a
// missing one.
bool isMissingOrRefused(const PosixError& error) noexcept {
  const int code = error.code();
  return code == ENOENT || code == ENOTDIR || code == EINVAL || code == ELOOP || code == EXDEV;
}

PathComponents namePieces(const std::string& name) { return archivePathPieces(name); }

FileHandle reopenBeneath(const std::filesystem::path& folder, const PathComponents& pieces) {
  try {
    return ConfinedFiles::openBeneath(ConfinedFiles::openDirectory(folder), pieces);
  } catch (const PosixError& error) {
    if (error.code() == ENOENT || error.code() == ENOTDIR) return FileHandle();
    throw;
  }
}

void record(const std::filesystem::path& file, const FileHandle& handle,
            ModelSourceDependencies::Recorder::Reopen reopen) {
  if (ModelSourceDependencies::Recorder* recorder = ModelSourceDependencies::currentRecorder()) {
    recorder->recordConfined(file, handle ? &handle : nullptr, std::move(reopen));
  }
}

}  // namespace

void throwStageLimit() { throw GLTFPackageResources::ResourceLimit(); }

FileHandle openRecordedModelFile(const std::filesystem::path& file) {
  const std::filesystem::path absolute = std::filesystem::absolute(file);
  const std::filesystem::path folder = absolute.parent_path();
  const std::filesystem::path name = absolute.filename();
  FileHandle handle = ConfinedFiles::openRegularFile(ConfinedFiles::openDirectory(folder), name);
  // The callback holds its own copies of the folder and name because it can run after this
  // function has returned.
  record(absolute, handle, [folder, name] {
    try {
      return ConfinedFiles::openRegularFile(ConfinedFiles::openDirectory(folder), name);
    } catch (const PosixError& error) {
      if (error.code() == ENOENT) return FileHandle();
      throw;
    }
  });
  return handle;
}

// The members initialize in declaration order: directory_ needs folder_ to be set already.
FolderStageFiles::FolderStageFiles(const std::filesystem::path& rootLayer)
    : folder_(std::filesystem::absolute(rootLayer).parent_path()),
      rootName_(rootLayer.filename().string()),
      directory_(ConfinedFiles::openDirectory(folder_)),
      root_(openRecordedModelFile(rootLayer)) {}

FileHandle FolderStageFiles::openRecorded(const std::string& name) const {
  const PathComponents pieces = namePieces(name);
  FileHandle handle;
  try {
    handle = ConfinedFiles::openBeneath(directory_, pieces);
  } catch (const PosixError& error) {
    if (!isMissingOrRefused(error)) throw;
    if (error.code() != ENOENT && error.code() != ENOTDIR) return FileHandle();
  }
  // A missing file arrives here with an empty handle and is recorded as absent, so its later
  // appearance can be noticed through the reopen callback.
  record(folder_ / name, handle,
         [folder = folder_, pieces] { return reopenBeneath(folder, pieces); });
  return handle;
}

std::optional<Layer> FolderStageFiles::readLayer(const std::string& name,
                                                 const LayerLimits& limits) {
  FileHandle opened;
  const FileHandle* file = &root_;
  if (name != rootName_) {
    opened = openRecorded(name);
    file = &opened;
  }
  if (!*file) return std::nullopt;
  const std::vector<std::uint8_t> bytes =
      ConfinedFiles::readAll(*file, limits.maxLayerBytes, throwStageLimit);
  return parseLayer(name, bytes, limits);
}

PlatformScene::Contents FolderStageFiles::texture(const std::string& name) {
  if (!openRecorded(name)) return std::monostate{};
  return PlatformScene::fileURL(folder_ / name);
}

}  // namespace Tessaria::USD
