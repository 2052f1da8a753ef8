// SHA-256 through libcrypto (loaded at the first digest): a running digest for data fed in
// pieces, and the one text form of a digest that the program stores and compares (64 lower-case
// hexadecimal digits).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tessaria {

using SHA256Digest = std::array<std::uint8_t, 32>;

class SHA256Hasher {
 public:
  // Throws Error ("error.sha256") when libcrypto cannot be loaded or cannot start a digest.
  SHA256Hasher();
  ~SHA256Hasher();
  SHA256Hasher(const SHA256Hasher&) = delete;
  SHA256Hasher& operator=(const SHA256Hasher&) = delete;

  // Feeds the bytes in order; an empty piece feeds nothing.
  void update(std::string_view bytes);
  // The digest of everything fed; the hasher is not used again afterwards.
  SHA256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

SHA256Digest sha256Digest(std::string_view bytes);
// Two lower-case hexadecimal digits per byte, in byte order.
std::string sha256HexString(const SHA256Digest& digest);
// sha256HexString(sha256Digest(bytes)).
std::string sha256Hex(std::string_view bytes);

}  // namespace Tessaria
