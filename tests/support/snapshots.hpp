// Images that tests write for a person to look at: only when TESSARIA_WRITE_SNAPSHOTS names a
// folder, into that folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace Tessaria::TestingSupport {

// The path of `fileName` in the snapshot folder (created), or none when no folder is asked for.
inline std::optional<std::filesystem::path> snapshotFile(const std::string& fileName) {
  const char* folder = std::getenv("TESSARIA_WRITE_SNAPSHOTS");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  std::filesystem::create_directories(folder);
  return std::filesystem::path(folder) / fileName;
}

}  // namespace Tessaria::TestingSupport
