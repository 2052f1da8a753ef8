/*
 * Turns folders the user granted into lists of world descriptors. worldsRoot picks the folder to
 * list, worldFolders filters and sorts its children, and worlds settles leftovers before
 * describing each one. scan takes this path for every saved bookmark and merges the results by
 * world id, while scanSelectedFolder takes it for one folder and then saves a bookmark. Both hold
 * a FolderAccessScope for as long as they look into the folder.
 */
#include "worlds/bedrock/bedrock_world_probe.hpp"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "core/unicode_text.hpp"
#include "core/utf8.hpp"
#include "localization/localizer.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/folder_access.hpp"
#include "worlds/bedrock/bedrock_folder_access.hpp"
#include "worlds/bedrock/jobs/edit_job.hpp"
#include "worlds/bedrock/world_orderings.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria::MinecraftBedrockWorldFolderProbe {

namespace fs = std::filesystem;

namespace {

// "levelname.txt" is a one-line name; more than this is not read.
constexpr std::size_t levelNameByteLimit = 4096;

// The error_code overload answers false for a missing or unreadable path instead of throwing.
// Links are followed, so a link to a directory counts.
bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// symlink_status looks at the entry itself, so a link counts as present even when its target is
// gone.
bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error)) && !error;
}

// Every file the scan reads is opened non-blocking and checked on the open descriptor, so a named
// pipe or a device in a world folder is passed over at once instead of stalling the scan.
bool isReadableFile(const fs::path& path) {
  try {
    return static_cast<bool>(
        ConfinedFiles::regularFileHandle(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
  } catch (const PosixError&) {
    // A PosixError only rules out this candidate; iconURL goes on to the next name.
    return false;
  }
}

// Falls back to the folder's name when the file cannot be read, is not UTF-8 or is blank after
// trimming: "  Castle \n" gives "Castle", while " \r\n" in the folder "def=" gives "def=".
std::string displayName(const fs::path& folder) {
  std::string bytes;
  try {
    bytes = readFileBytes(folder / "levelname.txt", levelNameByteLimit);
  } catch (const Error&) {
    return folder.filename().string();
  }
  if (isValidUTF8(bytes)) {
    std::string name = trimWhitespaceAndNewlines(bytes);
    if (!name.empty()) return name;
  }
  return folder.filename().string();
}

MinecraftWorldDescriptor descriptor(const fs::path& folder) {
  MinecraftWorldDescriptor world;
  // The path serves as the id, which is what lets scan recognise a world it reaches twice.
  world.id = folder.string();
  world.displayName = displayName(folder);
  world.folderURL = folder;
  world.levelDataURL = folder / "level.dat";
  world.iconURL = iconURL(folder);
  world.lastModified = folderModificationTime(folder);
  world.edition = MinecraftWorldDescriptor::Edition::bedrock;
  return world;
}

}  // namespace

std::string Result::messageText(std::string_view languageCode) const {
  std::string text;
  // The separator goes before each line but the first, so there is no trailing newline and an
  // empty message gives "".
  for (const LocalizedArgument& line : message) {
    if (!text.empty()) text += '\n';
    text += localizedString(line.key, line.arguments, languageCode);
  }
  return text;
}

bool isWorldFolder(const fs::path& folder) {
  // A plain file named "db" disqualifies the folder; "level.dat" only has to exist and is not
  // opened here.
  return isDirectory(folder / "db") && isDirectory(folder) && pathExists(folder / "level.dat");
}

// The world test comes first, so a world is its own root whatever its name. A folder "games" gives
// nothing: the last step would look for games/games/com.mojang/minecraftWorlds.
std::optional<fs::path> worldsRoot(const fs::path& folder) {
  if (isWorldFolder(folder)) return folder;
  if (folder.filename() == "minecraftWorlds") return folder;
  if (isDirectory(folder / "minecraftWorlds")) return folder / "minecraftWorlds";
  const fs::path deep = folder / "games" / "com.mojang" / "minecraftWorlds";
  if (isDirectory(deep)) return deep;
  return std::nullopt;
}

std::vector<fs::path> worldFolders(const fs::path& root) {
  if (isWorldFolder(root)) return {root};
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator children(root, error);
  if (error) return {};
  for (const fs::directory_entry& child : children) {
    if (child.path().filename().string().starts_with(".")) continue;
    if (isWorldFolder(child.path())) folders.push_back(child.path());
  }
  sortWorldFoldersNewestFirst(folders);
  return folders;
}

std::vector<MinecraftWorldDescriptor> worlds(const fs::path& root) {
  std::vector<MinecraftWorldDescriptor> found;
  // The backups beside the worlds: those of the root's worlds, or of the root itself when it is
  // a world.
  settleBackupDrafts(isWorldFolder(root) ? root.parent_path() : root);
  for (const fs::path& folder : worldFolders(root)) {
    // Settling comes before the description, so the name, icon and date are read from the folder
    // as settling leaves it.
    settleKilledJobs(folder);
    found.push_back(descriptor(folder));
  }
  return found;
}

std::optional<fs::path> iconURL(const fs::path& worldFolder) {
  for (const char* name : {"world_icon.jpeg", "world_icon.jpg", "world_icon.png"}) {
    if (isReadableFile(worldFolder / name)) return worldFolder / name;
  }
  return std::nullopt;
}

std::optional<Result> scan(UserDefaults& defaults) {
  std::map<std::string, MinecraftWorldDescriptor> found;
  std::set<std::string> searched;
  for (const auto& [key, bookmark] : savedBookmarks(defaults)) {
    const std::optional<fs::path> resolved = resolveFolderBookmark(bookmark);
    if (!resolved) continue;
    // Lives until the end of this loop pass, so access covers both worldsRoot and the reading of
    // the worlds.
    const FolderAccessScope access(*resolved);
    const std::optional<fs::path> root = worldsRoot(*resolved);
    if (!root) continue;
    searched.insert(resolved->string());
    searched.insert(root->string());
    for (MinecraftWorldDescriptor& world : worlds(*root)) {
      // The key needs a string of its own, because the descriptor holding the id is moved in the
      // same call.
      std::string id = world.id;
      found.insert_or_assign(std::move(id), std::move(world));
    }
  }
  // No usable bookmark is told apart from usable folders without worlds, which give a Result with
  // the "noWorlds" text.
  if (searched.empty()) return std::nullopt;
  Result result;
  for (auto& [id, world] : found) result.worlds.push_back(std::move(world));
  std::stable_sort(result.worlds.begin(), result.worlds.end(), probeWorldPrecedes);
  result.scannedRoots.assign(searched.begin(), searched.end());
  result.message = {{result.worlds.empty() ? "worldAccess.scan.noWorlds" : "worldAccess.scan.previous", {}}};
  return result;
}

Result scanSelectedFolder(const fs::path& chosen, UserDefaults& defaults) {
  const fs::path folder = standardizedPath(chosen);
  const FolderAccessScope access(folder);
  Result result;
  const std::optional<fs::path> root = worldsRoot(folder);
  if (!root) {
    result.scannedRoots = {folder.string()};
    result.message = {{"worldAccess.scan.selected", {folder.filename().string()}},
                      {"worldPreview.noWorldsHint", {}}};
    return result;
  }
  result.worlds = worlds(*root);
  // The chosen folder is saved, not the root found below it, and also when it holds no worlds yet.
  // Without a root the function has already returned and nothing is saved.
  const bool saved = saveBookmark(folder, true, defaults);
  result.scannedRoots = {folder.string(), root->string()};
  if (result.worlds.empty()) {
    result.message = {{"worldAccess.scan.noWorlds", {}}};
  } else {
    result.message = {{saved ? "worldAccess.scan.saved" : "worldAccess.scan.notSaved", {}}};
  }
  return result;
}

}  // namespace Tessaria::MinecraftBedrockWorldFolderProbe
