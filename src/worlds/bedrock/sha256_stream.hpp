// A running SHA-256 digest fed piece by piece, with the digest as its 32 bytes in a string (the
// platform's hasher underneath). Throws Error ("error.sha256") when libcrypto cannot be loaded.
#pragma once

#include <string>
#include <string_view>

#include "platform/sha256.hpp"

namespace Tessaria {

class Sha256Stream {
 public:
  void update(std::string_view bytes) { hasher_.update(bytes); }
  // The 32 digest bytes; the stream is not fed again afterwards.
  std::string finish();

  static std::string digest(std::string_view bytes);

 private:
  SHA256Hasher hasher_;
};

}  // namespace Tessaria
