// The folders the user granted for Bedrock worlds, kept as folder bookmarks (canonical path,
// device and inode) in the user defaults, and the granted folder that holds a world.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/folder_access.hpp"

namespace Tessaria {
class UserDefaults;
}

namespace Tessaria::MinecraftBedrockWorldFolderProbe {

inline constexpr const char* savedFolderBookmarksKey =
    "MinecraftBedrockWorldFolderProbe.savedFolderBookmarks";
inline constexpr const char* selectedFolderBookmarkKey =
    "MinecraftBedrockWorldFolderProbe.selectedFolderBookmark";
// The key of the older single bookmark in the merged view.
inline constexpr const char* legacyBookmarkKey = "legacy";

// Every saved folder by its standardised path, plus the single selected bookmark under "legacy"
// when it equals none of them. A damaged entry is skipped (and logged); the others are kept.
std::map<std::string, FolderBookmark> savedBookmarks(const UserDefaults& defaults);

// Makes the bookmark of the folder and stores it under its standardised path (and as the selected
// folder when asked); false, with nothing stored, when the folder gives no bookmark. Saves are
// serialised within the process.
bool saveBookmark(const std::filesystem::path& folder, bool asSelected, UserDefaults& defaults);

// The folder of the longest saved bookmark that resolves and contains the world folder (the same
// folder, or one of its ancestors compared by whole path components); the world folder as given
// when there is none. Starts no access.
std::filesystem::path scopedFolderURL(const std::filesystem::path& worldFolder,
                                      const UserDefaults& defaults);

// The standardised form of a path: absolute, lexically normal, without a trailing separator.
std::filesystem::path standardizedPath(const std::filesystem::path& path);

// Whether `folder` is `root` or lies below it, by whole path components of the standardised paths.
bool containsFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

}  // namespace Tessaria::MinecraftBedrockWorldFolderProbe
