// A running SHA-256 digest fed piece by piece (OpenSSL's EVP interface, loaded at the first
// stream). Throws Error ("error.sha256") when libcrypto cannot be loaded.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace Tessaria {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(Sha256Stream&&) noexcept;
  Sha256Stream& operator=(Sha256Stream&&) noexcept;

  void update(std::string_view bytes);
  // The 32 digest bytes; the stream is not fed again afterwards.
  std::string finish();

  static std::string digest(std::string_view bytes);

 private:
  evp_md_ctx_st* context_;
};

}  // namespace Tessaria
