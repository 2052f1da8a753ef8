// File-level helpers of the world code of both editions: digests of world files, the guards that
// refuse folders which must not be edited, the identity of a world folder on disk, quiet removal,
// and the renaming of a world copy inside its own level.dat.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "worlds/common/world_descriptor.hpp"

namespace tessaria {

// The folder under which the safety copies keep the baseline backups.
inline constexpr std::string_view backupsFolderName = "Tessaria Backups";

// The SHA-256 text of the file's bytes, read in pieces of 1 MiB; checks for cancellation before
// each piece. Opening or reading errors are thrown (PosixError), as is CancellationError.
std::string sha256HexOfFile(const std::filesystem::path& file);

// Throws MinecraftWorldError::malformedNBT when `path` is a symbolic link; nothing at the path, or
// anything else there, passes.
void ensureNotSymbolicLink(const std::filesystem::path& path);

// Refuses a world folder that is a symbolic link (malformedNBT) or lies, with its links resolved,
// under a folder named exactly "Tessaria Backups" (worldWriteFailed with "worldSafety.baseline").
// Reads only.
void ensureNotBackupOrPlayCopy(const std::filesystem::path& worldFolder);

// Removes the file or folder with everything in it; every failure is ignored.
void removeItemQuietly(const std::filesystem::path& path) noexcept;

// The identity of a folder on disk: "<volume>-<inode>-<seconds>-<nanoseconds>", the volume being
// the file system's UUID where the system lists one (else the device number in decimal) and the
// time the folder's creation time (0-0 on a file system that keeps none). A final symbolic link
// is not followed; anything but a folder throws malformedNBT.
std::string worldFolderIdentity(const std::filesystem::path& folder);

// Gives a world copy its new name inside its own files, each replaced atomically: for Java the
// "LevelName" in "Data" (or on the root without "Data") of level.dat, written back as gzip; for
// Bedrock the root's "LevelName" of level.dat (its first four header bytes kept, the length
// written anew) and "levelname.txt". Throws the file, inflate, NBT and write errors; a Bedrock
// level.dat shorter than its 8-byte header is malformedNBT.
void rewriteLevelName(const std::filesystem::path& worldFolder,
                      MinecraftWorldDescriptor::Edition edition, std::string_view name);

}  // namespace tessaria
