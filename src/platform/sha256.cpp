/*
 * Computes SHA-256 through functions that libCrypto() provides at run time. A hasher owns one
 * digest context from construction to destruction: the constructor starts it, update feeds it and
 * finish reads the result, while the free functions wrap that sequence for data in one piece. A
 * failing step throws the same error key.
 */
#include "platform/sha256.hpp"

#include "platform/error.hpp"
#include "platform/libcrypto.hpp"

namespace Tessaria {

struct SHA256Hasher::Context {
  const LibCrypto& crypto = libCrypto();
  EVP_MD_CTX* digest = nullptr;
};

SHA256Hasher::SHA256Hasher() : context_(std::make_unique<Context>()) {
  const LibCrypto& crypto = context_->crypto;
  if (!crypto.ready()) throw Error("error.sha256");
  context_->digest = crypto.mdContextNew();
  if (context_->digest == nullptr ||
      crypto.digestInit(context_->digest, crypto.sha256(), nullptr) != 1) {
    // Freed here because the destructor does not run when the constructor throws.
    crypto.mdContextFree(context_->digest);
    throw Error("error.sha256");
  }
}

// Defined here, where Context is complete, as the unique_ptr needs that to delete it.
SHA256Hasher::~SHA256Hasher() {
  if (context_->digest != nullptr) context_->crypto.mdContextFree(context_->digest);
}

void SHA256Hasher::update(std::string_view bytes) {
  if (bytes.empty()) return;
  if (context_->crypto.digestUpdate(context_->digest, bytes.data(), bytes.size()) != 1) {
    throw Error("error.sha256");
  }
}

SHA256Digest SHA256Hasher::finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (context_->crypto.digestFinal(context_->digest, digest.data(), &length) != 1 || length != 32) {
    throw Error("error.sha256");
  }
  SHA256Digest result{};
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = digest[i];
  return result;
}

SHA256Digest sha256Digest(std::string_view bytes) {
  SHA256Hasher hasher;
  hasher.update(bytes);
  return hasher.finish();
}

std::string sha256HexString(const SHA256Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const std::uint8_t byte : digest) {
    // High half first: 0xba gives digits[11] and digits[10], "ba".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string sha256Hex(std::string_view bytes) { return sha256HexString(sha256Digest(bytes)); }

}  // namespace Tessaria
