// The one way the world code removes what its own killed runs left, in a world or beside one:
// the folder that holds the leftovers is reached from a known folder name by name, none of them
// through a symbolic link, and inside a world only while the world's lock is held, taken without
// waiting, so that nothing goes from a world the game or another editor has open. Only what the
// caller judges its own, by its exact name, goes; a folder goes with everything in it, a link
// inside it as the link.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/confined_files.hpp"

namespace Tessaria {

// The lock file of the world whose folder holds the leftovers: none for a folder beside worlds
// (their parent folder, "Tessaria Backups", the undo store, the temporary folder).
enum class WorldLockFile { none, javaSession, bedrockDatabase };

// The folder that holds leftovers: `names` below `base`. The folders above `base` are the user's
// and followed as they are; `base` itself is no link when it is a world (a `lock` other than
// none), and no name below it ever is.
struct LeftoverFolder {
  std::filesystem::path base;
  PathComponents names;
  WorldLockFile lock = WorldLockFile::none;
};

enum class LeftoverFolderState {
  // `work` ran on the folder, with the world's lock held.
  visited,
  // The base was open and the folder was not there: nothing of it is left.
  missing,
  // The base cannot be seen now (its drive is away, it cannot be read), a link or anything but
  // a folder stands on the way, or the world's lock is missing or held elsewhere: nothing was
  // touched.
  refused,
};

// Runs `work` on the folder of `place`, open for listing and relative opens, while the world's
// lock is held. What `work` throws ends it quietly (a removal that failed stays for the next
// settling) and answers visited.
LeftoverFolderState inLeftoverFolder(const LeftoverFolder& place,
                                     const std::function<void(const FileHandle& folder)>& work) noexcept;

// Removes the entry `name` of the open `folder`: a folder with everything below it (no link
// followed, at most 64 levels deep), anything else as itself. Throws PosixError; what was
// removed before a failure stays removed.
void removeLeftoverEntry(const FileHandle& folder, const std::string& name);

// Removes everything inside the open `folder`, as removeLeftoverEntry removes a folder's content.
void removeFolderContents(const FileHandle& folder);

}  // namespace Tessaria
