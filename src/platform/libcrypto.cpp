#include "platform/libcrypto.hpp"

#include "platform/shared_library.hpp"

namespace Tessaria {

const LibCrypto& libCrypto() {
  // Never destroyed: threads may still call through it while the process exits.
  static const LibCrypto& functions = *new LibCrypto([] {
    SharedLibrary library("libcrypto.so.3");
    LibCrypto table;
    decltype(&OPENSSL_init_crypto) initialise = nullptr;
    library.bind(initialise, "OPENSSL_init_crypto");
    library.bind(table.mdContextNew, "EVP_MD_CTX_new");
    library.bind(table.mdContextFree, "EVP_MD_CTX_free");
    library.bind(table.sha256, "EVP_sha256");
    library.bind(table.digestInit, "EVP_DigestInit_ex");
    library.bind(table.digestUpdate, "EVP_DigestUpdate");
    library.bind(table.digestFinal, "EVP_DigestFinal_ex");
    library.bind(table.encodeBlock, "EVP_EncodeBlock");
    library.bind(table.randomBytes, "RAND_bytes");
    table.failure = library.failure();
    if (table.ready() && initialise(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
      table.failure = "libcrypto.so.3: cannot be set up";
    }
    return table;
  }());
  return functions;
}

}  // namespace Tessaria
