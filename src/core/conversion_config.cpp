#include "core/conversion_config.hpp"

#include <unistd.h>

#include <system_error>
#include <utility>

namespace tessaria {
namespace {

// The desktop has no sandbox: starting access on a user folder succeeds when the folder is there,
// and stopping it has nothing to release. The flag is kept so that the lifetime rules stay the
// same as where access must be started and stopped.
bool startFolderAccess(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

void stopFolderAccess(const std::filesystem::path&) noexcept {}

// The path components after resolving symbolic links and normalising "." and "..".
std::vector<std::filesystem::path> resolvedComponents(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
  std::vector<std::filesystem::path> components;
  for (const auto& component : resolved) {
    // A trailing separator yields an empty last element; it names no component.
    if (!component.empty()) components.push_back(component);
  }
  return components;
}

}  // namespace

ModelFolderAccess::ModelFolderAccess(std::filesystem::path url, bool scoped)
    : url_(std::move(url)), scoped_(scoped) {}

ModelFolderAccess::~ModelFolderAccess() {
  if (scoped_) stopFolderAccess(url_);
}

std::shared_ptr<const ModelFolderAccess> ModelFolderAccess::make(
    const std::filesystem::path& folder, const std::filesystem::path& file) {
  // Created first so that every failure below releases it and so stops the access it started.
  std::shared_ptr<const ModelFolderAccess> access(
      new ModelFolderAccess(folder, startFolderAccess(folder)));
  const auto folderComponents = resolvedComponents(folder);
  const auto fileComponents = resolvedComponents(file);
  if (folderComponents.size() >= fileComponents.size()) return nullptr;
  for (std::size_t index = 0; index < folderComponents.size(); ++index) {
    if (folderComponents[index] != fileComponents[index]) return nullptr;
  }
  if (::access(folder.c_str(), R_OK) != 0) return nullptr;
  return access;
}

bool ConversionConfig::operator==(const ConversionConfig& other) const {
  const bool sameAccess =
      modelFolderAccess == nullptr
          ? other.modelFolderAccess == nullptr
          : other.modelFolderAccess != nullptr && *modelFolderAccess == *other.modelFolderAccess;
  return sameAccess && input == other.input && options == other.options &&
         displayFilename == other.displayFilename &&
         targetMaxEdgeBlocks == other.targetMaxEdgeBlocks &&
         estimatedBlockCount == other.estimatedBlockCount;
}

}  // namespace tessaria
