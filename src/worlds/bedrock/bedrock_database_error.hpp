// The failure of opening or reading a database copy: "Could not open LevelDB: %@" or "Could not
// read LevelDB: %@" (a read, not a change of the world) around a reason in the user's words, one
// per kind of LevelDB failure. Worded where it is shown, like every error; the reader's own
// technical message stays with the error for logs.
#pragma once

#include <string>

#include "platform/error.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria {

class BedrockDatabaseError : public Error {
 public:
  static constexpr const char* openDetailKey = "worldError.bedrock.dbOpenDetail";
  static constexpr const char* openKey = "worldError.bedrock.dbOpen";
  static constexpr const char* readKey = "worldError.bedrock.dbRead";

  // `messageKey` is one of the three LevelDB keys; the reason (none for openKey) follows the
  // failure's kind.
  BedrockDatabaseError(std::string messageKey, const LevelDBError& failure)
      : Error(messageKey, reasonOf(messageKey, failure.code())), detail_(failure.message()) {}

  // The key of the LevelDB text.
  const std::string& messageKey() const noexcept { return key(); }
  // The reader's technical message ("Corruption: block checksum mismatch in 000005.ldb").
  const std::string& detail() const noexcept { return detail_; }

 private:
  static std::vector<FormatArgument> reasonOf(const std::string& key, LevelDBError::Code code) {
    if (key == openKey) return {};
    return {LocalizedArgument{LevelDBError::reasonKey(code), {}}};
  }

  std::string detail_;
};

}  // namespace Tessaria
