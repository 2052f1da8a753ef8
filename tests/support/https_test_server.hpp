// A small HTTPS server on 127.0.0.1 at a free port for tests of clients: a certificate authority
// and a server certificate for 127.0.0.1 and localhost made fresh for each server, the
// authority's PEM written to a file the client can trust, and the handlers the test registers.
#pragma once

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/scratch_folder.hpp"

namespace Tessaria::TestingSupport {

// The constructor builds a two-level certificate chain, saves the issuing certificate as PEM and
// hands the other one with its key to the TLS server. A test then registers handlers through
// routes(), calls start(), and points its client at origin() with authorityFile() as the trusted
// root. Requests are served on a background thread, which stop() ends and joins. The OpenSSL
// objects are raw pointers owned by this class, so copying is disabled.
class HTTPSTestServer {
 public:
  HTTPSTestServer() {
    authorityKey_ = EVP_EC_gen("P-256");
    serverKey_ = EVP_EC_gen("P-256");
    authority_ = makeCertificate(authorityKey_, nullptr, nullptr, "Tessaria Test Authority", true);
    // Needs the authority made above: its subject becomes the issuer name here and its key signs.
    certificate_ = makeCertificate(serverKey_, authority_, authorityKey_, "127.0.0.1", false);
    caFile_ = folder_.path() / "authority.pem";
    FILE* file = std::fopen(caFile_.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("no authority file");
    PEM_write_X509(file, authority_);
    std::fclose(file);
    server_ = std::make_unique<httplib::SSLServer>(certificate_, serverKey_);
  }

  ~HTTPSTestServer() {
    // The thread must be joined first: it serves with the objects freed below, and destroying a
    // joinable std::thread terminates the process.
    stop();
    X509_free(certificate_);
    X509_free(authority_);
    EVP_PKEY_free(serverKey_);
    EVP_PKEY_free(authorityKey_);
  }

  HTTPSTestServer(const HTTPSTestServer&) = delete;
  HTTPSTestServer& operator=(const HTTPSTestServer&) = delete;

  // Register handlers on it before start().
  httplib::SSLServer& routes() { return *server_; }

  void start() {
    // Binding happens before the thread starts, so the port is already known when start() returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void stop() {
    // Makes a second call, or one without start(), do nothing, so a test may stop early and the
    // destructor still runs this.
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& authorityFile() const { return caFile_; }

 private:
  static X509* makeCertificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                               const char* commonName, bool authority) {
    X509* certificate = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(certificate, 2);
    static long serial = 1;
    // Shared by all servers in the process, so serials differ: the first authority gets 2, its
    // server certificate 3.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    // Valid from an hour ago until a day ahead, which tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself, and below signs itself with its own key.
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    const auto add = [&](int nid, const char* value) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      X509_add_ext(certificate, extension, -1);
      X509_EXTENSION_free(extension);
    };
    if (authority) {
      add(NID_basic_constraints, "critical,CA:TRUE");
      add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add(NID_basic_constraints, "critical,CA:FALSE");
      add(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
      add(NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
  }

  ScratchFolder folder_{"tessaria-https"};
  EVP_PKEY* authorityKey_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* authority_ = nullptr;
  X509* certificate_ = nullptr;
  std::filesystem::path caFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  // Stays 0 until start() binds, so origin() is usable only after that.
  int port_ = 0;
};

}  // namespace Tessaria::TestingSupport
