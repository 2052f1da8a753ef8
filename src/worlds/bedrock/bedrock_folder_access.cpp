/*
 * Stores folder bookmarks in the user defaults, as an object keyed by folder path plus one
 * separately stored selected bookmark, and finds the bookmarked folder that holds a given world.
 * Reading merges both into one map, and saving and lookup both start from that map. Paths are
 * standardized before they are compared or used as keys.
 */
#include "worlds/bedrock/bedrock_folder_access.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/bedrock/world_orderings.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria::MinecraftBedrockWorldFolderProbe {

namespace {

// Held by `saveBookmark` over its whole read, change and write, so that two saves in this process
// cannot drop each other's entry. Reading alone does not take it.
std::mutex& bookmarkLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Works on the text of the path and does not follow symbolic links: `/a/b/../c/` becomes `/a/c`.
// If no absolute path can be made, the path is normalized as given.
std::filesystem::path standardizedPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // Normalizing keeps a trailing slash, which would make a second key for the same folder, so it
  // is cut off afterwards. A lone `/` stays.
  absolute = absolute.lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Compares whole path components, so `/games/world` does not contain `/games/world2`. A folder
// contains itself.
bool containsFolder(const std::filesystem::path& root, const std::filesystem::path& folder) {
  const std::filesystem::path r = standardizedPath(root);
  const std::filesystem::path f = standardizedPath(folder);
  auto fi = f.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
    if (ri->empty()) continue;
    if (fi == f.end() || *fi != *ri) return false;
  }
  return true;
}

std::map<std::string, FolderBookmark> savedBookmarks(const UserDefaults& defaults) {
  std::map<std::string, FolderBookmark> bookmarks;
  if (const auto stored = defaults.value(savedFolderBookmarksKey); stored && stored->is_object()) {
    for (const auto& [key, value] : stored->items()) {
      if (auto bookmark = folderBookmarkFromJson(value)) {
        bookmarks.emplace(key, std::move(*bookmark));
      } else {
        logMessage(LogLevel::warning,
                   "A saved Bedrock folder bookmark is damaged and was skipped: " + key);
      }
    }
  }
  if (const auto selected = defaults.value(selectedFolderBookmarkKey)) {
    if (auto bookmark = folderBookmarkFromJson(*selected)) {
      // Compares the bookmarks and not their keys, so a selected folder already saved under its
      // path is not listed twice.
      const bool saved = std::any_of(bookmarks.begin(), bookmarks.end(),
                                     [&](const auto& entry) { return entry.second == *bookmark; });
      if (!saved) bookmarks.insert_or_assign(legacyBookmarkKey, std::move(*bookmark));
    } else {
      logMessage(LogLevel::warning, "The selected Bedrock folder bookmark is damaged and was skipped");
    }
  }
  return bookmarks;
}

bool saveBookmark(const std::filesystem::path& folder, bool asSelected, UserDefaults& defaults) {
  const std::optional<FolderBookmark> bookmark = makeFolderBookmark(folder);
  if (!bookmark) return false;
  const std::lock_guard guard(bookmarkLock());
  std::map<std::string, FolderBookmark> bookmarks = savedBookmarks(defaults);
  // The standardized path is the key, so saving a folder again replaces its entry.
  bookmarks.insert_or_assign(standardizedPath(folder).string(), *bookmark);
  nlohmann::json stored = nlohmann::json::object();
  // The map also holds an earlier selected bookmark that was stored only on its own, so it
  // survives here when a new selection overwrites it below.
  for (const auto& [key, value] : bookmarks) stored[key] = folderBookmarkJson(value);
  // Entries that did not read are written back as they were: a damaged one never costs the others,
  // and is not lost either.
  if (const auto previous = defaults.value(savedFolderBookmarksKey); previous && previous->is_object()) {
    for (const auto& [key, value] : previous->items()) {
      // A key already present wins, so a fresh bookmark replaces a damaged one for the same
      // folder.
      if (!stored.contains(key)) stored[key] = value;
    }
  }
  defaults.set(savedFolderBookmarksKey, std::move(stored));
  if (asSelected) defaults.set(selectedFolderBookmarkKey, folderBookmarkJson(*bookmark));
  return true;
}

std::filesystem::path scopedFolderURL(const std::filesystem::path& worldFolder,
                                      const UserDefaults& defaults) {
  const std::map<std::string, FolderBookmark> bookmarks = savedBookmarks(defaults);
  std::vector<std::pair<std::string, FolderBookmark>> entries(bookmarks.begin(), bookmarks.end());
  // The first folder that contains the world is returned, so this order decides between nested
  // bookmarks.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return bookmarkKeyPrecedes(a.first, b.first);
  });
  for (const auto& [key, bookmark] : entries) {
    const std::optional<std::filesystem::path> resolved = resolveFolderBookmark(bookmark);
    // A bookmark that no longer resolves is passed over, and a later one can still match.
    if (!resolved) continue;
    if (containsFolder(*resolved, worldFolder)) return *resolved;
  }
  // With no match the caller gets its own path back, unchanged.
  return worldFolder;
}

}  // namespace Tessaria::MinecraftBedrockWorldFolderProbe
