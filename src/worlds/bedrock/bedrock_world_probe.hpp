// Bedrock worlds below the folders the user granted: the world folder test, the worlds root of a
// chosen folder, and the scans of every saved folder and of one folder just chosen. Nothing here
// reads a world's database; what is written is only the settling of what killed jobs of the
// program left in a world (settleKilledJobs) and in the backups beside it (settleBackupDrafts).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {
class UserDefaults;
}

namespace Tessaria::MinecraftBedrockWorldFolderProbe {

struct Result {
  std::vector<MinecraftWorldDescriptor> worlds;
  // The folder paths searched, for display.
  std::vector<std::string> scannedRoots;
  // What the scan found for the user: one or two texts, worded where they are shown.
  std::vector<LocalizedArgument> message;

  // The texts of `message` in the language of `languageCode`, one line each.
  std::string messageText(std::string_view languageCode) const;
};

// A world folder holds a folder "db" and a "level.dat".
bool isWorldFolder(const std::filesystem::path& folder);

// The folder below which worlds are listed: the folder itself when it is a world or is named
// "minecraftWorlds", its child "minecraftWorlds", or "games/com.mojang/minecraftWorlds" below it.
std::optional<std::filesystem::path> worldsRoot(const std::filesystem::path& folder);

// The world folders of a root (the root alone when it is a world), hidden entries skipped,
// newest first.
std::vector<std::filesystem::path> worldFolders(const std::filesystem::path& root);

// The worlds of worldFolders, each settled first (settleKilledJobs), after the first-use drafts
// that killed first jobs left in the backups beside them (settleBackupDrafts).
std::vector<MinecraftWorldDescriptor> worlds(const std::filesystem::path& root);

std::optional<std::filesystem::path> iconURL(const std::filesystem::path& worldFolder);

// Searches every saved folder; none when no saved folder gives a worlds root. Blocking: run it
// off the UI thread.
std::optional<Result> scan(UserDefaults& defaults);

// Searches a folder just chosen and saves access to it when it has a worlds root. Blocking.
Result scanSelectedFolder(const std::filesystem::path& folder, UserDefaults& defaults);

}  // namespace Tessaria::MinecraftBedrockWorldFolderProbe
