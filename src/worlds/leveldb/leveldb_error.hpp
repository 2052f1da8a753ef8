// The one error of the LevelDB reader: its kind, as a text key in the user's words (Error's key,
// so wherever it is shown it is shown in the user's language), and what went wrong in the
// technical words a database library uses ("Corruption: block checksum mismatch in 000005.ldb")
// for logs and for the caller to keep beside its own message.
#pragma once

#include <string>
#include <utility>

#include "platform/error.hpp"

namespace Tessaria {

class LevelDBError : public Error {
 public:
  enum class Code {
    ioError,          // a file could not be opened or read
    corruption,       // bytes that break the format or fail their checksum
    notSupported,     // a well-formed feature this reader does not read (comparator, compressor)
    limit,            // a block, record or file beyond the reader's byte or count budgets
  };

  LevelDBError(Code code, std::string message)
      : Error(reasonKey(code)), code_(code), message_(std::move(message)) {}

  Code code() const noexcept { return code_; }
  // The technical message, never shown to the user.
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // "worldError.leveldb.<kind>": the kind of failure in the user's words.
  static const char* reasonKey(Code code) noexcept {
    switch (code) {
      case Code::ioError:
        return "worldError.leveldb.ioError";
      case Code::corruption:
        return "worldError.leveldb.corruption";
      case Code::notSupported:
        return "worldError.leveldb.notSupported";
      case Code::limit:
        return "worldError.leveldb.limit";
    }
    return "worldError.leveldb.corruption";
  }

  static LevelDBError corruption(const std::string& what) {
    return LevelDBError(Code::corruption, "Corruption: " + what);
  }
  static LevelDBError ioError(const std::string& what) {
    return LevelDBError(Code::ioError, "IO error: " + what);
  }
  static LevelDBError notSupported(const std::string& what) {
    return LevelDBError(Code::notSupported, "Not supported: " + what);
  }
  static LevelDBError limit(const std::string& what) {
    return LevelDBError(Code::limit, "Limit exceeded: " + what);
  }

 private:
  Code code_;
  std::string message_;
};

}  // namespace Tessaria
