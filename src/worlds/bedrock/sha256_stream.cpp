/*
 * Hands out SHA-256 digests as raw bytes, not hex, from a running stream or in one call.
 */
#include "worlds/bedrock/sha256_stream.hpp"

namespace Tessaria {

std::string Sha256Stream::finish() {
  const SHA256Digest digest = hasher_.finish();
  return std::string(digest.begin(), digest.end());
}

std::string Sha256Stream::digest(std::string_view bytes) {
  Sha256Stream stream;
  stream.update(bytes);
  return stream.finish();
}

}  // namespace Tessaria
