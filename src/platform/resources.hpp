// The application's resource folder and lookups in its subfolders.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace Tessaria {

// The resource root: $TESSARIA_RESOURCES when set, else defaultResourceRoot() for the running
// executable and the build tree it was built in.
std::filesystem::path resourceRoot();

// The first folder of: "resources" in the executable's folder, share/tessaria under the install
// prefix (the parent of the executable's folder), and the build tree's copy of the resources
// (`buildResources`, skipped when empty); share/tessaria when none of them is a folder. No other
// folder is searched.
std::filesystem::path defaultResourceRoot(const std::filesystem::path& executableFolder,
                                          const std::filesystem::path& buildResources);

// Overrides the root for this process (tests); an empty path restores the default rule.
void setResourceRootOverride(std::filesystem::path root);

// The existing files named "name.extension" in the given subfolders of the root, in that order;
// an empty subfolder stands for the top level.
std::vector<std::filesystem::path> resourceCandidates(
    std::string_view name, std::string_view extension,
    const std::vector<std::string_view>& subfolders);

// The block-table lookup order: "Core/Blocks", then "Blocks", then the top level.
std::vector<std::filesystem::path> blockResourceCandidates(std::string_view name,
                                                           std::string_view extension);

// The first candidate, if any.
std::optional<std::filesystem::path> findResource(std::string_view name, std::string_view extension,
                                                  const std::vector<std::string_view>& subfolders);

}  // namespace Tessaria
