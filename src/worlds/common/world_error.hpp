// The error of all world access of both editions: six cases, each shown through its own text key.
// Like every error it carries keys and raw arguments and is put into words only where it is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {

// Why world data, a world folder or a stored record of the world code cannot be used. Each
// reason has its own text key (worldFaultKey), so a user reads what is wrong and a test can tell
// one refusal from another.
enum class WorldFault : std::uint8_t {
  // Files and folders
  unreadableData,     // a compressed stream that does not inflate, or data of no known layout
  tooLarge,           // data past one of the readers' byte, count or area budgets
  symbolicLink,       // a link where a world folder, pack or record file is expected
  folderIdentity,     // a world folder whose identity cannot be read, or that is no folder
  folderBookmark,     // a folder that cannot be remembered or found again
  noLevelData,        // a world folder without "level.dat"
  levelData,          // a "level.dat" too short or too long for its header
  sessionLock,        // a session lock that cannot be read back
  propertyList,       // a property list that cannot be decoded or lacks a required entry
  dimensionID,        // a dimension name that cannot name a folder or a command
  // Java chunks and regions
  regionHeader,       // a region file too small or not of whole sectors
  chunkCompression,   // a chunk payload of an unknown compression kind
  chunkData,          // a chunk payload whose NBT does not decode
  chunkVersion,       // a chunk without the world's data version
  chunkSections,      // a chunk whose section list is damaged
  sectionPalette,     // a section palette that is missing, empty, too long or has bad entries
  sectionBlocks,      // packed block indices that do not fit the section's palette
  blockEntities,      // a block entity list with bad entries or a position twice
  chunkPosition,      // a chunk that names another position than where it is stored
  targetOutsideChunk, // a planned block outside its chunk or the build height
  orphanedEntity,     // model block entity data without a block to go with
  // Java undo
  recordID,           // an undo record whose id is no upper-case UUID or not its folder's
  undoWorldPath,      // an undo record naming a world path that is not plain and absolute
  undoCounter,        // an undo progress counter that is no number or out of range
  undoCellCount,      // an undo record whose cells do not match the written block count
  undoDataVersion,    // a world whose data version differs from the one the edit wrote
  undoRegistry,       // no block state registry for the world's data version
  undoBackup,         // an undo backup that is missing or fails its digest
  backupPath,         // a region backup path outside its folders
  backupChunks,       // backup and world do not hold the same chunks
  backupEntity,       // block entity data in a backup that undo cannot restore
  undoPackState,      // an installed undo pack of another record, finished or out of range
  packStatus,         // an undo pack's progress record that is damaged
  packVersion,        // a data version without a known pack format
  packDimension,      // an undo pack for a dimension other than the game's three
  recordedEntity,     // recorded block entity data that does not decode
  recordedState,      // a recorded block state that is not in its normal form
  // Structure files
  structureFormat,    // a structure file of an unknown format version or layout
  structureSize,      // a structure size that is not positive or past the cell limit
  structurePalette,   // a structure palette with bad entries
  structureBlocks,    // structure blocks outside the size, twice, or of no palette entry
  structureEntities,  // structure entities without data, id or position
  structureTables,    // a structure file read without the state tables it needs
  // Preview
  areaOutsideChunk,   // a preview area that does not touch the chunk it is cut from
  // Bedrock worlds and jobs
  bedrockPlayer,      // a player record with a bad position, rotation or dimension number
  bedrockDimension,   // a dimension number of none of the three Bedrock dimensions
  trackingRecord,     // a lodestone tracking record without its dimension or position
  databaseFile,       // a database file that is a link or no regular file
  captureTemplate,    // a stored capture or undo template that is missing or does not fit
  undoRecord,         // a Bedrock undo record with a bad value
  jobHistory,         // a chain of jobs and undo jobs that does not hold together
  jobState,           // a job in a state that cannot be undone or withdrawn
  editTarget,         // an edit for another world or preview, or of a bad id
  noCells,            // an edit or job without blocks
  editCount,          // an edit whose block count does not match its blocks
  duplicateCell,      // an edit naming one position twice
  cellOutsideWorld,   // a block of an edit outside the world or its height
  cellData,           // block data of an edit that is missing or out of range
  tickData,           // pending or random ticks that do not decode
  oldSubchunk,        // a subchunk of a format older than the one written
  stateTables,        // the Bedrock block state tables are missing
  packRegistration,   // the world's behavior pack list that is no list of pack entries
  packRegistrationChanged,  // the pack list changed since it was read
  packExists,         // a pack folder of this job already exists
  jobExists,          // the database already holds data of this job
  journalKey,         // a journal key outside the program's own prefix
  noEditServices,     // a store made without the services that write a world (the last)
};
inline constexpr std::size_t worldFaultCount =
    static_cast<std::size_t>(WorldFault::noEditServices) + 1;

// The text key of a reason: "worldError.data.<reason>", or the key the reason shares with a
// refusal of the same words ("worldError.java.readData" for unreadableData).
const char* worldFaultKey(WorldFault fault) noexcept;

class MinecraftWorldError : public Error {
 public:
  enum class Case {
    noWorldsFound,
    missingRegionDirectory,
    unreadableChunk,
    worldWriteFailed,
    malformedNBT,
    missingPlayerData,
  };

  // "worldError.java.noWorlds" with the searched paths joined by line feeds.
  static MinecraftWorldError noWorldsFound(const std::vector<std::string>& searchedPaths);
  // "worldError.java.dimension" with the dimension id.
  static MinecraftWorldError missingRegionDirectory(std::string dimensionID);
  // "worldError.java.readChunk" with the chunk coordinates.
  static MinecraftWorldError unreadableChunk(std::int64_t chunkX, std::int64_t chunkZ);
  // "worldError.java.write" ("Could not change the world: %@") around the text of `messageKey`.
  static MinecraftWorldError worldWriteFailed(std::string messageKey,
                                              std::vector<FormatArgument> arguments = {});
  // World data or a folder that cannot be used, for `reason`: the key is the reason's
  // (worldFaultKey); `detail` says more for logs and tests, in English, and is never shown.
  static MinecraftWorldError malformed(WorldFault reason, std::string detail = {});
  // "worldError.java.player".
  static MinecraftWorldError missingPlayerData();

  Case errorCase() const noexcept { return case_; }
  // The reason of a malformedNBT error; unreadableData for the other cases.
  WorldFault reason() const noexcept { return reason_; }
  const std::string& detail() const noexcept { return detail_; }
  // Whether a reader stopped at one of its budgets (a malformedNBT error for tooLarge).
  bool exceededBudget() const noexcept {
    return case_ == Case::malformedNBT && reason_ == WorldFault::tooLarge;
  }
  // The key of the message inside a worldWriteFailed error, the reason's key of a malformedNBT
  // error; empty for the other cases.
  std::string messageKey() const;

  // The user text in the language of `languageCode` ("en" or "de").
  std::string errorDescription(std::string_view languageCode) const;

 private:
  MinecraftWorldError(Case errorCase, std::string key, std::vector<FormatArgument> arguments)
      : Error(std::move(key), std::move(arguments)), case_(errorCase) {}

  Case case_;
  WorldFault reason_ = WorldFault::unreadableData;
  std::string detail_;
};

// Throws MinecraftWorldError::malformed(reason, detail).
[[noreturn]] void throwWorldFault(WorldFault reason, std::string detail = {});

}  // namespace Tessaria
