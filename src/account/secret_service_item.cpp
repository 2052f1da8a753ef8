// The session items in the desktop's Secret Service through libsecret: one password item per
// account name under the application's service, in the default (login) collection.
#include <libsecret/secret.h>

#include "account/session_storage.hpp"

namespace tessaria {

namespace {

const SecretSchema* sessionSchema() {
  static const SecretSchema schema = {"app.tessaria.Session",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// The status of a Secret Service failure: the keychain's "not available".
constexpr int unavailableStatus = -25291;

[[noreturn]] void fail(GError* error, std::string_view what) {
  std::string message(what);
  if (error != nullptr) {
    message += ": ";
    message += error->message;
    g_error_free(error);
  }
  throw SecureStorageError(unavailableStatus, message);
}

class SecretServiceItem final : public SessionCredentialStorage {
 public:
  SecretServiceItem(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  std::optional<std::string> read() override {
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(sessionSchema(), nullptr, &error, "service", service_.c_str(),
                                    "account", account_.c_str(), nullptr);
    if (error != nullptr) fail(error, "secret lookup");
    if (secret == nullptr) return std::nullopt;
    std::string bytes(secret);
    secret_password_free(secret);
    return bytes;
  }

  void write(const std::optional<std::string>& bytes) override {
    GError* error = nullptr;
    if (!bytes) {
      secret_password_clear_sync(sessionSchema(), nullptr, &error, "service", service_.c_str(),
                                 "account", account_.c_str(), nullptr);
      if (error != nullptr) fail(error, "secret delete");
      return;
    }
    const std::string label = "Tessaria " + account_;
    const gboolean stored = secret_password_store_sync(
        sessionSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), bytes->c_str(), nullptr, &error,
        "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (error != nullptr || stored == FALSE) fail(error, "secret store");
  }

 private:
  std::string service_;
  std::string account_;
};

}  // namespace

std::unique_ptr<SessionCredentialStorage> secretServiceItem(std::string service,
                                                            std::string account) {
  return std::make_unique<SecretServiceItem>(std::move(service), std::move(account));
}

SessionItemFactory secretServiceItems(std::string service) {
  return [service = std::move(service)](std::string_view account) {
    return secretServiceItem(service, std::string(account));
  };
}

}  // namespace tessaria
