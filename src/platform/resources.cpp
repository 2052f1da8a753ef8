/*
 * Finds the resource root and the files below it. The root is worked out anew for each lookup,
 * from the override, then the environment variable, then the default rule, so a changed override
 * takes effect at once. The name lookups all go through resourceCandidates, which tests the
 * subfolders in the caller's order; that order is the precedence.
 */
#include "platform/resources.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#ifndef TESSARIA_BUILD_RESOURCES
#define TESSARIA_BUILD_RESOURCES ""
#endif

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

// Guards overrideRoot, where an empty path means that no override is set.
std::mutex overrideMutex;
fs::path overrideRoot;

fs::path executableFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the working folder stands in for the executable's folder.
  return error ? fs::current_path() : self.parent_path();
}

}  // namespace

void setResourceRootOverride(fs::path root) {
  std::lock_guard lock(overrideMutex);
  overrideRoot = std::move(root);
}

fs::path resourceRoot() {
  {
    std::lock_guard lock(overrideMutex);
    if (!overrideRoot.empty()) return overrideRoot;
  }
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("TESSARIA_RESOURCES"); env && *env) return fs::path(env);
  return defaultResourceRoot(executableFolder(), TESSARIA_BUILD_RESOURCES);
}

fs::path defaultResourceRoot(const fs::path& executableFolder, const fs::path& buildResources) {
  // The overloads taking an error code return false for a missing or unreadable path instead of
  // throwing, so the search moves on. For the executable folder /opt/app/bin the installed path is
  // /opt/app/share/tessaria.
  std::error_code error;
  if (fs::path beside = executableFolder / "resources"; fs::is_directory(beside, error)) {
    return beside;
  }
  // An installed program reads its own copy, even while the tree it was built in still exists.
  fs::path installed = executableFolder.parent_path() / "share" / "tessaria";
  if (fs::is_directory(installed, error)) return installed;
  if (!buildResources.empty() && fs::is_directory(buildResources, error)) return buildResources;
  return installed;
}

std::vector<fs::path> resourceCandidates(std::string_view name, std::string_view extension,
                                         const std::vector<std::string_view>& subfolders) {
  const fs::path root = resourceRoot();
  std::string file(name);
  // "t" with "json" gives "t.json"; without an extension no dot is added.
  if (!extension.empty()) file.append(".").append(extension);
  std::vector<fs::path> found;
  std::error_code error;
  for (std::string_view subfolder : subfolders) {
    fs::path path = subfolder.empty() ? root / file : root / fs::path(subfolder) / file;
    if (fs::is_regular_file(path, error)) found.push_back(std::move(path));
  }
  return found;
}

std::vector<fs::path> blockResourceCandidates(std::string_view name, std::string_view extension) {
  return resourceCandidates(name, extension, {"Core/Blocks", "Blocks", ""});
}

std::optional<fs::path> findResource(std::string_view name, std::string_view extension,
                                     const std::vector<std::string_view>& subfolders) {
  auto found = resourceCandidates(name, extension, subfolders);
  if (found.empty()) return std::nullopt;
  return found.front();
}

}  // namespace Tessaria
