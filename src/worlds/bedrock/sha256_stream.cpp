#include "worlds/bedrock/sha256_stream.hpp"

#include <utility>

#include "platform/error.hpp"
#include "platform/libcrypto.hpp"

namespace Tessaria {

Sha256Stream::Sha256Stream() : context_(nullptr) {
  const LibCrypto& crypto = libCrypto();
  if (!crypto.ready()) throw Error("error.sha256");
  context_ = crypto.mdContextNew();
  if (context_ == nullptr || crypto.digestInit(context_, crypto.sha256(), nullptr) != 1) {
    crypto.mdContextFree(context_);
    throw Error("error.sha256");
  }
}

// A stream exists only once the library is loaded; a moved-from one holds null.
Sha256Stream::~Sha256Stream() {
  if (context_ != nullptr) libCrypto().mdContextFree(context_);
}

Sha256Stream::Sha256Stream(Sha256Stream&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)) {}

Sha256Stream& Sha256Stream::operator=(Sha256Stream&& other) noexcept {
  std::swap(context_, other.context_);
  return *this;
}

void Sha256Stream::update(std::string_view bytes) {
  libCrypto().digestUpdate(context_, bytes.data(), bytes.size());
}

std::string Sha256Stream::finish() {
  std::string digest(32, '\0');
  unsigned int length = 0;
  libCrypto().digestFinal(context_, reinterpret_cast<unsigned char*>(digest.data()), &length);
  return digest;
}

std::string Sha256Stream::digest(std::string_view bytes) {
  Sha256Stream stream;
  stream.update(bytes);
  return stream.finish();
}

}  // namespace Tessaria
