// The staged rewrite of one function pack folder inside a Java world's "datapacks" folder: the new
// pack is built in a hidden staging folder beside the live one, starting from a copy of the
// existing pack, and then exchanged with the live folder by one atomic rename, so the game sees
// the whole old pack or the whole new one, never a mix. Every path written is relative to the
// staged pack and checked on the way: no link, socket or folder is followed or replaced where a
// folder or a file belongs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "export/datapack_files.hpp"
#include "export/function_files.hpp"
#include "platform/error.hpp"

namespace Tessaria::JavaFunctionPackTransaction {

// The folder that holds the staged pack; every relative path is resolved against `root`.
struct StagingPack {
  std::filesystem::path root;
};

// Thrown for every refused path: an empty, "." or ".." piece, a NUL character, an intermediate
// piece that is not a folder, or a file to write that is not a regular file.
class InvalidNameError : public Error {
 public:
  explicit InvalidNameError(const std::filesystem::path& path)
      : Error("error.file.invalidName", {path.filename().string()}) {}
};

// The staging folder's name prefix inside the "datapacks" folder; a random upper-case UUID follows.
inline constexpr std::string_view stagingPrefix = ".tessaria-install-";

// Runs one transaction on `packFolder` and returns the number of function files removed (0 when
// earlier functions stay). `functionDirectory` is relative to the pack root. The live pack folder
// changes only in the final exchange; every failure before it leaves it as it was and removes the
// staging folder. Throws InvalidNameError, PosixError, the writers' errors and the German
// refusal of a name that a foreign entry file calls.
std::int64_t installPack(const std::filesystem::path& packFolder, std::string_view packMetadata,
                         const std::vector<McFunctionExporter::PackFile>& tagFiles,
                         bool deleteExistingFunctions, std::string_view functionDirectory,
                         std::string_view functionName,
                         const std::vector<McFunctionExporter::ExportedFile>& files);

// The pieces of a relative path split at "/"; InvalidNameError for an empty piece (leading,
// trailing or doubled "/", or an empty path), ".", ".." or a piece holding NUL.
std::vector<std::string> pathComponents(std::string_view relativePath);

// The folder root/pieces..., each missing piece created on its own; InvalidNameError where a piece
// exists as anything but a folder (a link to a folder included).
std::filesystem::path ensureDirectories(const std::vector<std::string>& pieces,
                                        const std::filesystem::path& root);

// The path of a file that may be written: its folders ensured, the file itself absent or regular.
std::filesystem::path fileURL(std::string_view relativePath, const StagingPack& pack);

// The file-type bits (S_IFMT) of the item, read without following links; 0 when it is absent.
// Throws PosixError for any other failure of lstat.
mode_t fileKind(const std::filesystem::path& path);

// Removes the regular "*.mcfunction" files (extension in any case) directly in the folder, which
// is created when missing; sub-folders, links, hidden files and other files stay. Returns the
// number removed.
std::int64_t removeFunctionFiles(std::string_view directory, const StagingPack& pack);

// Moves one file of the staged pack to a name that must be free.
void moveFile(std::string_view from, std::string_view to, const StagingPack& pack);

// Frees `functionName` when an earlier install of a multi-part function named one of its parts so
// (base + "_part_" + three or more digits): that part is renamed base + ".part." + digits and the
// entry file base + ".mcfunction" calls it by its new name. An entry file of other origin that
// calls the name is refused with MinecraftNBTError::unsupported; nothing changes then.
void freeLegacyPartName(std::string_view functionName, std::string_view directory,
                        const StagingPack& pack);

}  // namespace Tessaria::JavaFunctionPackTransaction
