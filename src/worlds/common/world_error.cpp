/*
 * Builds the world errors and keeps them as keys and raw arguments until errorDescription asks for
 * words. A fault in world data goes from throwWorldFault through malformed, where worldFaultKey
 * picks the text key for the reason. A failed write is built differently: its own message is
 * nested as an argument inside a general one, and messageKey takes that inner key out again.
 */
#include "worlds/common/world_error.hpp"

#include <utility>
#include <variant>

#include "localization/localizer.hpp"

namespace Tessaria {

const char* worldFaultKey(WorldFault fault) noexcept {
  // The switch has no default, so a compiler that warns about unhandled enumerators points out a
  // new reason without a key. No two cases return the same key, so the key alone identifies the
  // reason. The results are string literals, which callers may keep and must not free.
  switch (fault) {
    // This is also the initial value of reason_, so errors of other cases report it too; check
    // errorCase() before relying on reason().
    case WorldFault::unreadableData:
      return "worldError.java.readData";
    case WorldFault::tooLarge:
      return "worldError.data.tooLarge";
    case WorldFault::symbolicLink:
      return "worldError.data.symbolicLink";
    case WorldFault::folderIdentity:
      return "worldError.data.folderIdentity";
    case WorldFault::folderBookmark:
      return "worldError.data.folderBookmark";
    case WorldFault::noLevelData:
      return "worldError.data.noLevelData";
    case WorldFault::levelData:
      return "worldError.data.levelData";
    case WorldFault::sessionLock:
      return "worldError.data.sessionLock";
    case WorldFault::propertyList:
      return "worldError.data.propertyList";
    case WorldFault::dimensionID:
      return "worldError.data.dimensionID";
    // The key does not follow the enumerator's name here, nor in several cases below, so keys
    // cannot be built from the names and have to be listed.
    case WorldFault::regionHeader:
      return "worldError.java.regionSmall";
    case WorldFault::chunkCompression:
      return "worldError.data.chunkCompression";
    case WorldFault::chunkData:
      return "worldError.data.chunkData";
    case WorldFault::chunkVersion:
      return "worldError.data.chunkVersion";
    case WorldFault::chunkSections:
      return "worldError.data.chunkSections";
    case WorldFault::sectionPalette:
      return "worldError.data.sectionPalette";
    case WorldFault::sectionBlocks:
      return "worldError.data.sectionBlocks";
    case WorldFault::blockEntities:
      return "worldError.data.blockEntities";
    case WorldFault::chunkPosition:
      return "worldError.data.chunkPosition";
    case WorldFault::targetOutsideChunk:
      return "worldError.data.targetOutsideChunk";
    case WorldFault::orphanedEntity:
      return "worldError.java.orphanedEntity";
    case WorldFault::recordID:
      return "worldError.data.recordID";
    case WorldFault::undoWorldPath:
      return "worldError.data.undoWorldPath";
    case WorldFault::undoCounter:
      return "worldError.data.undoCounter";
    case WorldFault::undoCellCount:
      return "worldError.data.undoCellCount";
    case WorldFault::undoDataVersion:
      return "worldError.data.undoDataVersion";
    case WorldFault::undoRegistry:
      return "worldError.java.registryMissing";
    // The text speaks of a damaged backup, and the same reason also covers a backup that is
    // missing.
    case WorldFault::undoBackup:
      return "worldError.java.backupDamaged";
    case WorldFault::backupPath:
      return "worldError.java.backupPath";
    case WorldFault::backupChunks:
      return "worldError.data.backupChunks";
    case WorldFault::backupEntity:
      return "worldError.data.backupEntity";
    case WorldFault::undoPackState:
      return "worldError.data.undoPackState";
    case WorldFault::packStatus:
      return "worldError.data.packStatus";
    case WorldFault::packVersion:
      return "worldError.java.version";
    case WorldFault::packDimension:
      return "worldError.data.packDimension";
    case WorldFault::recordedEntity:
      return "worldError.data.recordedEntity";
    case WorldFault::recordedState:
      return "worldError.data.recordedState";
    case WorldFault::structureFormat:
      return "worldError.data.structureFormat";
    case WorldFault::structureSize:
      return "worldError.data.structureSize";
    case WorldFault::structurePalette:
      return "worldError.data.structurePalette";
    case WorldFault::structureBlocks:
      return "worldError.data.structureBlocks";
    case WorldFault::structureEntities:
      return "worldError.data.structureEntities";
    case WorldFault::structureTables:
      return "worldError.data.structureTables";
    case WorldFault::areaOutsideChunk:
      return "worldError.data.areaOutsideChunk";
    case WorldFault::bedrockPlayer:
      return "worldError.data.bedrockPlayer";
    // Distinct from "worldError.java.dimension", which missingRegionDirectory uses and which takes
    // the dimension id as an argument; a fault key has no arguments.
    case WorldFault::bedrockDimension:
      return "worldError.bedrock.dimension";
    case WorldFault::trackingRecord:
      return "worldError.data.trackingRecord";
    case WorldFault::databaseFile:
      return "worldError.data.databaseFile";
    case WorldFault::captureTemplate:
      return "worldError.data.captureTemplate";
    case WorldFault::undoRecord:
      return "worldError.data.undoRecord";
    case WorldFault::jobHistory:
      return "worldError.data.jobHistory";
    case WorldFault::jobState:
      return "worldError.data.jobState";
    case WorldFault::editTarget:
      return "worldError.data.editTarget";
    case WorldFault::noCells:
      return "worldError.data.noCells";
    case WorldFault::editCount:
      return "worldError.data.editCount";
    case WorldFault::duplicateCell:
      return "worldError.data.duplicateCell";
    case WorldFault::cellOutsideWorld:
      return "worldError.data.cellOutsideWorld";
    case WorldFault::cellData:
      return "worldError.data.cellData";
    case WorldFault::tickData:
      return "worldError.bedrock.tickData";
    case WorldFault::oldSubchunk:
      return "worldError.bedrock.oldSubchunk";
    case WorldFault::stateTables:
      return "worldError.bedrock.missingStates";
    case WorldFault::packRegistration:
      return "worldError.data.packRegistration";
    case WorldFault::packRegistrationChanged:
      return "worldError.data.packRegistrationChanged";
    case WorldFault::packExists:
      return "worldError.data.packExists";
    case WorldFault::jobExists:
      return "worldError.data.jobExists";
    case WorldFault::journalKey:
      return "worldError.data.journalKey";
    case WorldFault::noEditServices:
      return "worldError.bedrock.writeAccess";
  }
  // Reached only by a value that is none of the enumerators, such as a number cast to WorldFault;
  // it gets the same key as unreadableData.
  return "worldError.java.readData";
}

MinecraftWorldError MinecraftWorldError::noWorldsFound(
    const std::vector<std::string>& searchedPaths) {
  std::string joined;
  for (const std::string& path : searchedPaths) {
    // The separator goes in front of a path once there is text before it, so "a" and "b" give "a",
    // a line feed and "b", with none at the end. With no searched paths the argument is an empty
    // string, but it is still passed.
    if (!joined.empty()) joined += '\n';
    joined += path;
  }
  return MinecraftWorldError(Case::noWorldsFound, "worldError.java.noWorlds", {std::move(joined)});
}

MinecraftWorldError MinecraftWorldError::missingRegionDirectory(std::string dimensionID) {
  return MinecraftWorldError(Case::missingRegionDirectory, "worldError.java.dimension",
                             {std::move(dimensionID)});
}

MinecraftWorldError MinecraftWorldError::unreadableChunk(std::int64_t chunkX,
                                                         std::int64_t chunkZ) {
  // The coordinates stay numbers, x before z, and the text for this key has to take them in that
  // order.
  return MinecraftWorldError(Case::unreadableChunk, "worldError.java.readChunk", {chunkX, chunkZ});
}

MinecraftWorldError MinecraftWorldError::worldWriteFailed(std::string messageKey,
                                                          std::vector<FormatArgument> arguments) {
  // The inner message is passed as a key with its own arguments, not as finished text, so it can
  // still be worded in the language asked for later. For
  // worldWriteFailed("worldError.java.compression"), key() is "worldError.java.write" and
  // messageKey() is "worldError.java.compression".
  return MinecraftWorldError(Case::worldWriteFailed, "worldError.java.write",
                             {LocalizedArgument{std::move(messageKey), std::move(arguments)}});
}

MinecraftWorldError MinecraftWorldError::malformed(WorldFault reason, std::string detail) {
  // The key goes to the base class at construction, while reason_ and detail_ are filled in
  // afterwards because the private constructor does not take them. The detail is kept out of the
  // arguments, so it cannot get into the user's text.
  MinecraftWorldError error(Case::malformedNBT, worldFaultKey(reason), {});
  error.reason_ = reason;
  error.detail_ = std::move(detail);
  return error;
}

// Being declared noreturn, it can end a function that returns a value, as the handlers in
// inflateWorldData do, without a return statement after it.
void throwWorldFault(WorldFault reason, std::string detail) {
  throw MinecraftWorldError::malformed(reason, std::move(detail));
}

MinecraftWorldError MinecraftWorldError::missingPlayerData() {
  return MinecraftWorldError(Case::missingPlayerData, "worldError.java.player", {});
}

std::string MinecraftWorldError::messageKey() const {
  if (case_ == Case::malformedNBT) return key();
  // The empty test comes before front(), which is undefined on an empty vector. Cases such as
  // unreadableChunk give an empty string here although key() holds their text key.
  if (case_ != Case::worldWriteFailed || arguments().empty()) return {};
  // get_if gives null when the first argument holds another kind of value, and the result is then
  // empty instead of an exception.
  const auto* message = std::get_if<LocalizedArgument>(&arguments().front());
  return message != nullptr ? message->key : std::string();
}

// Nothing is stored, so one error can be worded in several languages, one call after another.
std::string MinecraftWorldError::errorDescription(std::string_view languageCode) const {
  return localizedText(*this, languageCode);
}

}  // namespace Tessaria
