// The session items in the desktop's Secret Service through libsecret: one password item per
// account name under the application's service, in the default (login) collection.
#include <libsecret/secret.h>

#include <memory>

#include "account/session_storage.hpp"

namespace Tessaria {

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

// The statuses of a Secret Service failure, in the keychain's numbers: "not available" (no
// service on the bus, a refused call) and "interaction not allowed" (the item's keyring stayed
// locked).
constexpr int unavailableStatus = -25291;
constexpr int lockedStatus = -25308;

[[noreturn]] void fail(GError* error, std::string_view what) {
  std::string message(what);
  if (error != nullptr) {
    message += ": ";
    message += error->message;
    g_error_free(error);
  }
  throw SecureStorageError(unavailableStatus, message);
}

// Owners of the GLib objects of one call.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ServiceRef = std::unique_ptr<SecretService, ObjectUnref>;
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};
struct Attributes {
  GHashTable* table = nullptr;
  ~Attributes() {
    if (table != nullptr) g_hash_table_unref(table);
  }
};

// The shared connection to the Secret Service. libsecret keeps one for the process; when its bus
// has gone (the session bus or the keyring daemon ended) every call would answer as if nothing
// were stored, so it is dropped and the access fails; the next access connects afresh.
ServiceRef liveService() {
  GError* error = nullptr;
  ServiceRef connection(secret_service_get_sync(
      static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                      SECRET_SERVICE_LOAD_COLLECTIONS),
      nullptr, &error));
  if (error != nullptr || connection == nullptr) fail(error, "secret service");
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(connection.get()));
  if (bus == nullptr || g_dbus_connection_is_closed(bus) != FALSE) {
    secret_service_disconnect();
    fail(nullptr, "secret service: the session bus has closed");
  }
  return connection;
}

class SecretServiceItem final : public SessionCredentialStorage {
 public:
  SecretServiceItem(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  // A locked keyring is asked to unlock (the desktop shows its own prompt); when it stays locked
  // the read fails rather than reporting the item missing, so a kept session is never taken for
  // a missing one.
  std::optional<std::string> read() override {
    GError* error = nullptr;
    const ServiceRef connection = liveService();
    const Attributes attributes{secret_attributes_build(sessionSchema(), "service",
                                                        service_.c_str(), "account",
                                                        account_.c_str(), nullptr)};
    const ItemList found{secret_service_search_sync(
        connection.get(), sessionSchema(), attributes.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error)};
    if (error != nullptr) fail(error, "secret lookup");
    if (found.items == nullptr) return std::nullopt;
    bool locked = false;
    for (GList* entry = found.items; entry != nullptr; entry = entry->next) {
      auto* item = static_cast<SecretItem*>(entry->data);
      if (secret_item_get_locked(item) != FALSE) {
        locked = true;
        continue;
      }
      SecretValue* value = secret_item_get_secret(item);
      if (value == nullptr) {
        locked = true;
        continue;
      }
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      std::string secret(bytes, length);
      secret_value_unref(value);
      return secret;
    }
    if (locked) throw SecureStorageError(lockedStatus, "secret lookup: the keyring is locked");
    return std::nullopt;
  }

  void write(const std::optional<std::string>& bytes) override {
    liveService();
    GError* error = nullptr;
    if (!bytes) {
      secret_password_clear_sync(sessionSchema(), nullptr, &error, "service", service_.c_str(),
                                 "account", account_.c_str(), nullptr);
      if (error != nullptr) fail(error, "secret delete");
      return;
    }
    // Storing into a locked keyring asks it to unlock first and fails when it stays locked.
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

}  // namespace Tessaria
