// What the Bedrock store needs of the world code's safety copies: where a job goes (the chosen
// world, or its play copy for the world's first job, with the marker to create once that job is
// written) and a named copy of a world made before a job. The safety copies supply both; the
// store only calls them, and finds the granted folder of a world through the saved bookmarks.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_access.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

class UserDefaults;

struct BedrockEditTarget {
  MinecraftWorldDescriptor world;  // the world to write: the chosen world or its play copy
  std::optional<std::filesystem::path> firstUseMarker;  // created, empty, once the job is written
};

struct BedrockEditServices {
  // The target for a chosen world. Calls `pendingCheck` before it copies anything and stops with
  // its error; its own errors pass.
  std::function<BedrockEditTarget(const MinecraftWorldDescriptor& world,
                                  const std::function<void()>& pendingCheck)>
      prepareTarget;
  // A named copy of the world folder beside it, made while the caller holds `lock` on the
  // world's "db/LOCK"; `db` is open on a copy of the world's database with its journal, from
  // which the copy is cleared of the program's jobs. Answers the copy's folder.
  std::function<std::filesystem::path(const std::filesystem::path& worldFolder,
                                      const std::string& displayName, JavaWorldSessionLock& lock,
                                      BedrockLevelDB& db)>
      createCopy;
  // The saved folder bookmarks through which a world's granted folder is found; none: the world
  // folder itself is used.
  const UserDefaults* bookmarks = nullptr;
};

// The access a job needs to the granted folder holding `worldFolder`, kept for the object's life.
FolderAccessScope worldFolderAccess(const std::filesystem::path& worldFolder,
                                    const BedrockEditServices& services);

// The safety copies of the world code: targets from prepareTarget, named copies from
// createBedrockCopy in the language `languageCode` gives (English when empty), and `bookmarks`
// (may be none) for the granted folders.
BedrockEditServices defaultBedrockEditServices(const UserDefaults* bookmarks,
                                               std::function<std::string()> languageCode = {});

namespace MinecraftWorldEditDestination {

// A checkpoint copy "Tessaria-Backup-<UUID>" of a Bedrock world beside it, made under the
// caller's lock on the world's "db/LOCK" as createJavaCopy makes it; before it is named, the copy
// is cleared of this program's job packs and edit head (installBehaviorPack with `db`, a copy of
// the world's database with its journal), so that it neither replays the world's jobs nor shows
// its history. Named in the language of `languageCode`. Returns the copy's folder; throws as
// createJavaCopy and installBehaviorPack do.
std::filesystem::path createBedrockCopy(const std::filesystem::path& worldFolder,
                                        std::string_view displayName,
                                        const JavaWorldSessionLock& lock, BedrockLevelDB& db,
                                        std::string_view languageCode);

}  // namespace MinecraftWorldEditDestination

}  // namespace Tessaria
