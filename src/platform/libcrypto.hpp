// The functions of libcrypto that the program calls (digests, random bytes, base64), loaded with
// the library when first needed. Include only where they are called: it brings OpenSSL's headers.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

namespace Tessaria {

struct LibCrypto {
  decltype(&EVP_MD_CTX_new) mdContextNew = nullptr;
  decltype(&EVP_MD_CTX_free) mdContextFree = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) digestInit = nullptr;
  decltype(&EVP_DigestUpdate) digestUpdate = nullptr;
  decltype(&EVP_DigestFinal_ex) digestFinal = nullptr;
  decltype(&EVP_EncodeBlock) encodeBlock = nullptr;
  decltype(&RAND_bytes) randomBytes = nullptr;
  // Empty when the library and all the functions above were found and the library is set up;
  // else what failed, and the functions are not to be called.
  std::string failure;

  bool ready() const { return failure.empty(); }
};

// The library, opened and set up at the first call from any thread. It is never torn down at
// exit: jobs of the process's task pool may still be hashing while it exits, and OpenSSL's exit
// handler would free the locks they use under them.
const LibCrypto& libCrypto();

}  // namespace Tessaria
