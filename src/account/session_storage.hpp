// Where the account subsystem keeps its secrets: the signed-in user's session record and the
// sessions still to be logged out on the server, each one item of the secure store (the desktop's
// Secret Service; an in-memory store in tests). Nothing of it ever goes into a plain file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"

namespace Tessaria {

// A failed access to the secure store. The status follows the keychain's numbers where one
// applies (-25300 for a missing item is never thrown: reading it gives nothing); the message
// names the store's own reason and never holds the item's data.
class SecureStorageError : public std::runtime_error {
 public:
  SecureStorageError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// One item holding one opaque blob.
class SessionCredentialStorage {
 public:
  virtual ~SessionCredentialStorage() = default;
  // The item's bytes; none when the item does not exist. Throws SecureStorageError.
  virtual std::optional<std::string> read() = 0;
  // With bytes the item holds exactly them afterwards (created when missing); with none the item
  // is deleted, and deleting a missing item succeeds. Throws SecureStorageError.
  virtual void write(const std::optional<std::string>& bytes) = 0;
};

// The items of the application: the session record and the pending logouts, current and of the
// earlier release.
struct SessionItemNames {
  static constexpr std::string_view activeSession = "active-session-v1";
  static constexpr std::string_view pendingLogouts = "pending-session-logouts-v2";
  static constexpr std::string_view legacyPendingLogouts = "pending-session-logouts-v1";
  // The service every item is filed under.
  static constexpr std::string_view service = "Tessaria";
};

// Makes the item of one account name (the names above).
using SessionItemFactory =
    std::function<std::unique_ptr<SessionCredentialStorage>(std::string_view account)>;

// Items in memory, shared by every item made from one store (a restart in a test makes new
// items over the same store). Each access can be made to fail.
class MemorySecretStore {
 public:
  struct Failures {
    bool read = false;
    bool write = false;
    bool remove = false;
  };

  std::unique_ptr<SessionCredentialStorage> item(std::string_view account);
  SessionItemFactory factory();

  std::optional<std::string> contents(std::string_view account) const;
  void setContents(std::string_view account, std::optional<std::string> bytes);
  // Every item, or one account's item only.
  void setFailures(Failures failures) { allFailures_ = failures; }
  void setFailures(std::string_view account, Failures failures);
  // Reads of one item, for checks that an item is left alone.
  int reads(std::string_view account) const;

 private:
  friend class MemorySecretItem;
  Failures failuresOf(std::string_view account) const;

  std::map<std::string, std::string, std::less<>> items_;
  std::map<std::string, Failures, std::less<>> failures_;
  std::map<std::string, int, std::less<>> reads_;
  Failures allFailures_;
};

// The Secret Service item of `service` and `account` (libsecret, the login collection).
std::unique_ptr<SessionCredentialStorage> secretServiceItem(std::string service,
                                                            std::string account);
SessionItemFactory secretServiceItems(std::string service = std::string(SessionItemNames::service));

// One session to be logged out on the server.
struct PendingSessionLogout {
  std::string token;
  SessionTime expiresAt;
  std::string url;

  bool operator==(const PendingSessionLogout&) const = default;
};

// The stored list: a JSON array of {"token", "expiresAt" (seconds since 2001), "url"}. Decoding
// throws JSONDecodingError, and LimitError over 1 MiB, 4096 entries or 8 levels of nesting.
std::string encodePendingLogouts(const std::vector<PendingSessionLogout>& entries);
std::vector<PendingSessionLogout> decodePendingLogouts(std::string_view bytes);

class PendingSessionLogoutStorage {
 public:
  virtual ~PendingSessionLogoutStorage() = default;
  // Throws on a failed access or a list that does not decode.
  virtual std::vector<PendingSessionLogout> load() = 0;
  // An empty list deletes the item.
  virtual void save(const std::vector<PendingSessionLogout>& entries) = 0;
};

// The list in one item, folding in once per process the list an earlier release kept in
// another: its entries that are not in the current list and have not expired are appended, then
// the old item is deleted.
class KeychainSessionLogoutStorage final : public PendingSessionLogoutStorage {
 public:
  KeychainSessionLogoutStorage(std::unique_ptr<SessionCredentialStorage> item,
                               std::unique_ptr<SessionCredentialStorage> legacy,
                               std::function<SessionTime()> now);

  std::vector<PendingSessionLogout> load() override;
  void save(const std::vector<PendingSessionLogout>& entries) override;

 private:
  std::unique_ptr<SessionCredentialStorage> item_;
  std::unique_ptr<SessionCredentialStorage> legacy_;
  std::function<SessionTime()> now_;
};

}  // namespace Tessaria
