// The failure of opening or reading a database copy: "Could not change the world: %@" around the
// LevelDB text ("Could not open LevelDB: %@", "Could not read LevelDB: %@") and the reader's own
// message. Worded where it is shown, like every error.
#pragma once

#include <string>

#include "platform/error.hpp"

namespace tessaria {

class BedrockDatabaseError : public Error {
 public:
  static constexpr const char* writeFailedKey = "worldError.java.write";
  static constexpr const char* openDetailKey = "worldError.bedrock.dbOpenDetail";
  static constexpr const char* openKey = "worldError.bedrock.dbOpen";
  static constexpr const char* readKey = "worldError.bedrock.dbRead";

  // `messageKey` is one of the three LevelDB keys; `detail` its argument (none for openKey).
  BedrockDatabaseError(std::string messageKey, std::string detail)
      : Error(writeFailedKey, {message(std::move(messageKey), std::move(detail))}) {}

  // The key of the LevelDB text inside.
  const std::string& messageKey() const noexcept {
    return std::get<LocalizedArgument>(arguments().front()).key;
  }

 private:
  static LocalizedArgument message(std::string key, std::string detail) {
    LocalizedArgument argument{std::move(key), {}};
    if (argument.key != openKey) argument.arguments.emplace_back(std::move(detail));
    return argument;
  }
};

}  // namespace tessaria
