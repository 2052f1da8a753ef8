/*
 * Binds libcrypto.so.3's functions by symbol name into one shared table, then runs OpenSSL's
 * initialiser.
 */
#include "platform/libcrypto.hpp"

#include "platform/shared_library.hpp"

namespace Tessaria {

const LibCrypto& libCrypto() {
  return loadedOnce<LibCrypto>("libcrypto.so.3", [](SharedLibrary& library, LibCrypto& table) {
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
    // A failed bind may leave `initialise` null, so the failure test must come first. This call
    // must precede any other into the library, which would otherwise initialise itself implicitly
    // and register its exit handler.
    if (library.failure().empty() && initialise(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
      table.failure = "libcrypto.so.3: cannot be set up";
    }
  });
}

}  // namespace Tessaria
