// Saving a converted model as a reusable function inside a Java world on this machine. Every
// function the program installs in a world lives in the world's data pack "Tessaria Functions"
// under the namespace "tessaria"; "/function tessaria:<name>" builds the model with its minimum
// corner at the position where the function runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_grid.hpp"
#include "export/function_files.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

class JavaWorldSessionLock;

namespace MinecraftFunctionInstaller {

inline constexpr std::string_view packFolderName = "Tessaria Functions";
inline constexpr std::string_view packDescription = "Tessaria Functions";
inline constexpr std::string_view functionDirectory = "data/tessaria/function";
inline constexpr std::string_view gameVersionLabel = "26.3";
inline constexpr std::int32_t requiredDataVersion = 5023;
inline constexpr std::int64_t maxLinesPerFile = 64000;
inline constexpr std::string_view fallbackFunctionName = "modell";
// The longest function name, in bytes (its characters are ASCII). A part file adds
// ".part.NNN.mcfunction" and an atomic write's temporary name 22 bytes more, which keeps every
// file name the install makes within the 255 bytes that file systems allow.
inline constexpr std::size_t maxFunctionNameBytes = 200;

// The world that is actually written and the marker of its first use, as the world-edit safety
// layer prepares them: the chosen world, or the playable copy it makes on a world's first use.
struct PreparedTarget {
  MinecraftWorldDescriptor world;
  std::optional<std::filesystem::path> firstUseMarker;
};

// The world-edit safety services the install runs through. An empty `createJavaCopy` means this
// build makes no playable copies: an install asking for one is refused before anything changes.
struct WorldEditSafety {
  std::function<PreparedTarget(const MinecraftWorldDescriptor&)> prepareJavaTarget;
  // Throws "settings.worldUndo.javaPending" while a job of the program is pending in the world.
  std::function<void(const std::filesystem::path& worldFolder)> ensureNoPendingJavaUndo;
  std::function<void(const std::filesystem::path& worldFolder, const std::string& displayName,
                     const JavaWorldSessionLock& lock)>
      createJavaCopy;

  // Writes into the chosen world itself, without a first-use marker and without copies.
  static WorldEditSafety direct();
  // The Java world-edit safety copies: the backup and play copy of a world's first job, the
  // pending-job check and the checkpoint copy, named in the language of `languageCode`.
  static WorldEditSafety javaWorlds(std::string languageCode);
};

struct InstallResult {
  MinecraftWorldDescriptor target;
  // "tessaria:" + the function name: the argument of the game's /function command.
  std::string functionName;
  std::int64_t writtenFileCount = 0;
  std::int64_t deletedFileCount = 0;
  std::filesystem::path functionDirectory;
};

// Blocking; callers run it off the interface thread. In order: the version of the chosen world,
// the target's preparation, the target's session lock (held to the end, released on every path),
// the target's version, the export, the optional copy, the staged pack exchange and the first-use
// marker. Throws the errors of each step; nothing done before a failure is rolled back, and the
// live pack changes only in the exchange.
InstallResult install(const BlockGrid& grid, std::string_view modelTitle,
                      const MinecraftWorldDescriptor& world, bool deleteExistingFunctions,
                      bool createCopy, const WorldEditSafety& safety);

// Passes a Java world whose level.dat holds the int DataVersion 5023 in "Data" (or on the root
// when there is no "Data"). Throws "minecraftFunction.javaRequired" for a Bedrock world,
// "minecraftFunction.wrongVersion" for any other version or tag type, and the read, inflate and
// NBT errors of the file.
void checkWorldVersion(const MinecraftWorldDescriptor& world);

// The function name of a title: diacritics and width folded away, lower-cased; each character
// kept when all its scalars are in a-z, 0-9, "-" or "_", a single space turned into "-", anything
// else dropped; cut to maxFunctionNameBytes; "-" and "_" trimmed from both ends; "modell" when
// nothing is left.
std::string functionName(std::string_view title);

// With two or more files: the parts renamed name + ".part." + %03d + ".mcfunction", behind an
// entry file name + ".mcfunction" that runs them one a tick (each part stays within the game's
// chain limit, all of them together would not): the entry runs part 1 and leaves a marker of its
// own where it runs, and the step files name + ".step." + %03d + ".mcfunction" run the later parts
// at that marker, each scheduling the next (McFunctionExporter::partsOneATick), so that a second
// run started while one builds builds whole too. Returned in the order entry, parts, steps. Fewer
// files stay as they are.
std::vector<McFunctionExporter::ExportedFile> makeFunctionFiles(
    const std::vector<McFunctionExporter::ExportedFile>& files, std::string_view functionName);

}  // namespace MinecraftFunctionInstaller
}  // namespace Tessaria
