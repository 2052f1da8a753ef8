// What a world call throws, for tables of cases: the case of the world error, or the case with the
// key of the message a worldWriteFailed error carries or the reason's key of a malformedNBT one;
// none when the call returns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "worlds/common/world_error.hpp"

namespace Tessaria::TestingSupport {

using WorldFailure = std::pair<MinecraftWorldError::Case, std::string>;

inline std::optional<MinecraftWorldError::Case> worldErrorCase(const std::function<void()>& call) {
  try {
    call();
  } catch (const MinecraftWorldError& error) {
    return error.errorCase();
  }
  return std::nullopt;
}

inline std::optional<WorldFailure> worldFailure(const std::function<void()>& call) {
  try {
    call();
  } catch (const MinecraftWorldError& error) {
    return WorldFailure{error.errorCase(), error.messageKey()};
  }
  return std::nullopt;
}

// The failure of a malformedNBT error for `reason`, as worldFailure gives it.
inline WorldFailure malformedFailure(WorldFault reason) {
  return {MinecraftWorldError::Case::malformedNBT, worldFaultKey(reason)};
}

// The reason of the malformedNBT error a call throws; none when it returns or throws another case
// or another error (the NBT reader's own, for one).
inline std::optional<WorldFault> worldFault(const std::function<void()>& call) {
  try {
    call();
  } catch (const MinecraftWorldError& error) {
    if (error.errorCase() == MinecraftWorldError::Case::malformedNBT) return error.reason();
  } catch (const Error&) {
  }
  return std::nullopt;
}

}  // namespace Tessaria::TestingSupport
