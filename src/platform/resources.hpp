// The application's resource folder and lookups in its subfolders.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaria {

// The resource root: $TESSARIA_RESOURCES when set, else "resources" next to the executable, else
// ../share/tessaria beside the executable's folder (an installed program).
std::filesystem::path resourceRoot();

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

}  // namespace tessaria
