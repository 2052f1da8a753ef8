// The error of all world access of both editions: six cases, each shown through its own text key.
// Like every error it carries keys and raw arguments and is put into words only where it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace tessaria {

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
  // "worldError.java.readData".
  static MinecraftWorldError malformedNBT();
  // malformedNBT for world data past one of the readers' byte budgets; the user sees the same
  // text, callers and tests can tell it apart through exceededBudget().
  static MinecraftWorldError budgetExceeded();
  // "worldError.java.player".
  static MinecraftWorldError missingPlayerData();

  Case errorCase() const noexcept { return case_; }
  bool exceededBudget() const noexcept { return exceededBudget_; }
  // The key of the message inside a worldWriteFailed error; empty for the other cases.
  std::string messageKey() const;

  // The user text in the language of `languageCode` ("en" or "de").
  std::string errorDescription(std::string_view languageCode) const;

 private:
  MinecraftWorldError(Case errorCase, std::string key, std::vector<FormatArgument> arguments)
      : Error(std::move(key), std::move(arguments)), case_(errorCase) {}

  Case case_;
  bool exceededBudget_ = false;
};

}  // namespace tessaria
