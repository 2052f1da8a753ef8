// The orders of the Bedrock world lists and of the lists around placement (the combined world
// list is ordered by worldDescriptorPrecedes). Each predicate says whether its first argument
// belongs before its second; the lists are sorted stably, so elements neither of which precedes
// the other keep their order.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

// A folder's content modification time; none when the file system gives none.
std::optional<WorldTime> folderModificationTime(const std::filesystem::path& folder);

// Later modification first; an absent time counts as the distant past.
bool worldTimePrecedes(const std::optional<WorldTime>& a, const std::optional<WorldTime>& b);

// World folders newest first, each folder's time read once.
void sortWorldFoldersNewestFirst(std::vector<std::filesystem::path>& folders);

// The worlds of the Bedrock saved-folder scan: newest first, equal times by id in the system's
// text order (Unicode scalars of the canonically normalised texts).
bool probeWorldPrecedes(const MinecraftWorldDescriptor& a, const MinecraftWorldDescriptor& b);

// Saved bookmarks tried for a world folder: the key with more characters (grapheme clusters)
// first.
bool bookmarkKeyPrecedes(std::string_view a, std::string_view b);

// The entries of a support column: the larger number first.
bool columnEntryPrecedes(const std::pair<std::int64_t, BlockID>& a,
                         const std::pair<std::int64_t, BlockID>& b);

// The number of grapheme clusters of UTF-8 text.
std::size_t graphemeCount(std::string_view text);

}  // namespace Tessaria
