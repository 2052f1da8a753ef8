#include "worlds/common/world_error.hpp"

#include <utility>
#include <variant>

#include "localization/localizer.hpp"

namespace tessaria {

MinecraftWorldError MinecraftWorldError::noWorldsFound(
    const std::vector<std::string>& searchedPaths) {
  std::string joined;
  for (const std::string& path : searchedPaths) {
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
  return MinecraftWorldError(Case::unreadableChunk, "worldError.java.readChunk", {chunkX, chunkZ});
}

MinecraftWorldError MinecraftWorldError::worldWriteFailed(std::string messageKey,
                                                          std::vector<FormatArgument> arguments) {
  return MinecraftWorldError(Case::worldWriteFailed, "worldError.java.write",
                             {LocalizedArgument{std::move(messageKey), std::move(arguments)}});
}

MinecraftWorldError MinecraftWorldError::malformedNBT() {
  return MinecraftWorldError(Case::malformedNBT, "worldError.java.readData", {});
}

MinecraftWorldError MinecraftWorldError::budgetExceeded() {
  MinecraftWorldError error = malformedNBT();
  error.exceededBudget_ = true;
  return error;
}

MinecraftWorldError MinecraftWorldError::missingPlayerData() {
  return MinecraftWorldError(Case::missingPlayerData, "worldError.java.player", {});
}

std::string MinecraftWorldError::messageKey() const {
  if (case_ != Case::worldWriteFailed || arguments().empty()) return {};
  const auto* message = std::get_if<LocalizedArgument>(&arguments().front());
  return message != nullptr ? message->key : std::string();
}

std::string MinecraftWorldError::errorDescription(std::string_view languageCode) const {
  return localizedText(*this, languageCode);
}

}  // namespace tessaria
