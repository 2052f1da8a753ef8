// The one error of the LevelDB reader: what went wrong, in the technical words a database
// library uses ("Corruption: block checksum mismatch in 000005.ldb"), for the caller to wrap in
// its own message.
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

  // The key is the message itself, shown unchanged.
  LevelDBError(Code code, std::string message) : Error(std::move(message)), code_(code) {}

  Code code() const noexcept { return code_; }
  const std::string& message() const noexcept { return key(); }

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
};

}  // namespace Tessaria
