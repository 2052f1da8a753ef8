#include "platform/sha256.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/error.hpp"

namespace Tessaria {
namespace {

// OpenSSL is set up once, before main, and never torn down at exit: jobs of the process's task
// pool may still be hashing while it exits, and OpenSSL's exit handler would free the locks they
// use under them.
const bool openSSLReady = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

struct SHA256Hasher::Context {
  EVP_MD_CTX* digest = nullptr;
};

SHA256Hasher::SHA256Hasher() : context_(std::make_unique<Context>()) {
  if (!openSSLReady) throw Error("error.sha256");
  context_->digest = EVP_MD_CTX_new();
  if (context_->digest == nullptr ||
      EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context_->digest);
    throw Error("error.sha256");
  }
}

SHA256Hasher::~SHA256Hasher() { EVP_MD_CTX_free(context_->digest); }

void SHA256Hasher::update(std::string_view bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()) != 1) {
    throw Error("error.sha256");
  }
}

SHA256Digest SHA256Hasher::finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->digest, digest.data(), &length) != 1 || length != 32) {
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
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string sha256Hex(std::string_view bytes) { return sha256HexString(sha256Digest(bytes)); }

}  // namespace Tessaria
