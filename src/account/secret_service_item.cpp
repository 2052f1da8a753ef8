// The session items in the desktop's Secret Service through libsecret: one password item per
// account name under the application's service, in the default (login) collection. libsecret
// (with GIO and GObject) is loaded at the first access, which comes after the window is up.
#include <libsecret/secret.h>

#include <memory>

#include "account/session_storage.hpp"
#include "platform/shared_library.hpp"

namespace Tessaria {

namespace {

// The functions of libsecret, GIO, GObject and GLib that an access calls, all found through
// libsecret, which needs the others.
struct SecretFunctions {
  decltype(&secret_service_get_sync) serviceGet = nullptr;
  decltype(&secret_service_disconnect) serviceDisconnect = nullptr;
  decltype(&secret_service_search_sync) serviceSearch = nullptr;
  decltype(&secret_attributes_build) attributesBuild = nullptr;
  decltype(&secret_item_get_locked) itemLocked = nullptr;
  decltype(&secret_item_get_secret) itemSecret = nullptr;
  decltype(&secret_value_get) valueGet = nullptr;
  decltype(&secret_value_unref) valueUnref = nullptr;
  decltype(&secret_password_clear_sync) passwordClear = nullptr;
  decltype(&secret_password_store_sync) passwordStore = nullptr;
  decltype(&g_dbus_proxy_get_connection) proxyConnection = nullptr;
  decltype(&g_dbus_connection_is_closed) connectionClosed = nullptr;
  decltype(&g_object_unref) objectUnref = nullptr;
  decltype(&g_list_free_full) listFreeFull = nullptr;
  decltype(&g_hash_table_unref) hashTableUnref = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  // Empty when every function above was found.
  std::string failure;
};

const SecretFunctions& secretLibrary() {
  return loadedOnce<SecretFunctions>(
      "libsecret-1.so.0", [](SharedLibrary& library, SecretFunctions& table) {
        library.bind(table.serviceGet, "secret_service_get_sync");
        library.bind(table.serviceDisconnect, "secret_service_disconnect");
        library.bind(table.serviceSearch, "secret_service_search_sync");
        library.bind(table.attributesBuild, "secret_attributes_build");
        library.bind(table.itemLocked, "secret_item_get_locked");
        library.bind(table.itemSecret, "secret_item_get_secret");
        library.bind(table.valueGet, "secret_value_get");
        library.bind(table.valueUnref, "secret_value_unref");
        library.bind(table.passwordClear, "secret_password_clear_sync");
        library.bind(table.passwordStore, "secret_password_store_sync");
        library.bind(table.proxyConnection, "g_dbus_proxy_get_connection");
        library.bind(table.connectionClosed, "g_dbus_connection_is_closed");
        library.bind(table.objectUnref, "g_object_unref");
        library.bind(table.listFreeFull, "g_list_free_full");
        library.bind(table.hashTableUnref, "g_hash_table_unref");
        library.bind(table.errorFree, "g_error_free");
      });
}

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
    secretLibrary().errorFree(error);
  }
  throw SecureStorageError(unavailableStatus, message);
}

// Owners of the GLib objects of one call.
struct ObjectUnref {
  void operator()(gpointer object) const { secretLibrary().objectUnref(object); }
};
using ServiceRef = std::unique_ptr<SecretService, ObjectUnref>;
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { secretLibrary().listFreeFull(items, secretLibrary().objectUnref); }
};
struct Attributes {
  GHashTable* table = nullptr;
  ~Attributes() {
    if (table != nullptr) secretLibrary().hashTableUnref(table);
  }
};

// The shared connection to the Secret Service. libsecret keeps one for the process; when its bus
// has gone (the session bus or the keyring daemon ended) every call would answer as if nothing
// were stored, so it is dropped and the access fails; the next access connects afresh. Without
// libsecret the service is not available.
ServiceRef liveService() {
  const SecretFunctions& api = secretLibrary();
  if (!api.failure.empty()) fail(nullptr, "secret service: " + api.failure);
  GError* error = nullptr;
  ServiceRef connection(
      api.serviceGet(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                     SECRET_SERVICE_LOAD_COLLECTIONS),
                     nullptr, &error));
  if (error != nullptr || connection == nullptr) fail(error, "secret service");
  // A SecretService is a GDBusProxy (its first member).
  GDBusConnection* bus = api.proxyConnection(reinterpret_cast<GDBusProxy*>(connection.get()));
  if (bus == nullptr || api.connectionClosed(bus) != FALSE) {
    api.serviceDisconnect();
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
    const SecretFunctions& api = secretLibrary();
    const Attributes attributes{api.attributesBuild(sessionSchema(), "service", service_.c_str(),
                                                    "account", account_.c_str(), nullptr)};
    const ItemList found{
        api.serviceSearch(connection.get(), sessionSchema(), attributes.table,
                          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                         SECRET_SEARCH_LOAD_SECRETS),
                          nullptr, &error)};
    if (error != nullptr) fail(error, "secret lookup");
    if (found.items == nullptr) return std::nullopt;
    bool locked = false;
    for (GList* entry = found.items; entry != nullptr; entry = entry->next) {
      auto* item = static_cast<SecretItem*>(entry->data);
      if (api.itemLocked(item) != FALSE) {
        locked = true;
        continue;
      }
      SecretValue* value = api.itemSecret(item);
      if (value == nullptr) {
        locked = true;
        continue;
      }
      gsize length = 0;
      const gchar* bytes = api.valueGet(value, &length);
      std::string secret(bytes, length);
      api.valueUnref(value);
      return secret;
    }
    if (locked) throw SecureStorageError(lockedStatus, "secret lookup: the keyring is locked");
    return std::nullopt;
  }

  void write(const std::optional<std::string>& bytes) override {
    liveService();
    const SecretFunctions& api = secretLibrary();
    GError* error = nullptr;
    if (!bytes) {
      api.passwordClear(sessionSchema(), nullptr, &error, "service", service_.c_str(), "account",
                        account_.c_str(), nullptr);
      if (error != nullptr) fail(error, "secret delete");
      return;
    }
    // Storing into a locked keyring asks it to unlock first and fails when it stays locked.
    const std::string label = "Tessaria " + account_;
    const gboolean stored = api.passwordStore(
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
