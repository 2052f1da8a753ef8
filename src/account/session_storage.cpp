/*
 * Keeps secrets in memory for tests, turns the list of pending logouts into JSON and back, and
 * stores that list in one item of a secure store. Each item made by a MemorySecretStore holds a
 * reference to the store and its account name, so items of the same account share contents,
 * failure flags and read counts, and the store must outlive them. KeychainSessionLogoutStorage
 * works over any two items: load reads, decodes and, while the legacy item is still held, merges
 * it in and writes the result back through save. Stored bytes are checked for size, depth and
 * shape before use, and a list that fails a check is never written over by load.
 */
#include "account/session_storage.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {

namespace {

// 1u << 20 is 1,048,576 bytes; a list of exactly that size still passes.
constexpr std::size_t maxLogoutListBytes = 1u << 20;
constexpr std::size_t maxLogoutEntries = 4096;
// A list written by encodePendingLogouts nests two levels, the array and its objects.
constexpr int maxLogoutListDepth = 8;
// The status of an item the store refused to touch (the keychain's "not available").
constexpr int unavailableStatus = -25291;

}  // namespace

class MemorySecretItem final : public SessionCredentialStorage {
 public:
  MemorySecretItem(MemorySecretStore& store, std::string account)
      : store_(store), account_(std::move(account)) {}

  std::optional<std::string> read() override {
    // Counted before the failure check, so a read that throws counts too.
    ++store_.reads_[account_];
    if (store_.failuresOf(account_).read) throw SecureStorageError(unavailableStatus, "read");
    return store_.contents(account_);
  }

  void write(const std::optional<std::string>& bytes) override {
    const MemorySecretStore::Failures failures = store_.failuresOf(account_);
    // No bytes means a deletion, which has its own flag. The throw comes before the store is
    // touched, so a failed access leaves the old contents in place.
    if (bytes ? failures.write : failures.remove) {
      throw SecureStorageError(unavailableStatus, bytes ? "write" : "delete");
    }
    store_.setContents(account_, bytes);
  }

 private:
  MemorySecretStore& store_;
  std::string account_;
};

std::unique_ptr<SessionCredentialStorage> MemorySecretStore::item(std::string_view account) {
  return std::make_unique<MemorySecretItem>(*this, std::string(account));
}

// The factory captures the store's address and must not be called after the store is gone.
SessionItemFactory MemorySecretStore::factory() {
  return [this](std::string_view account) { return item(account); };
}

std::optional<std::string> MemorySecretStore::contents(std::string_view account) const {
  const auto found = items_.find(account);
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

void MemorySecretStore::setContents(std::string_view account, std::optional<std::string> bytes) {
  if (bytes) {
    items_.insert_or_assign(std::string(account), std::move(*bytes));
  } else if (const auto found = items_.find(account); found != items_.end()) {
    items_.erase(found);
  }
}

void MemorySecretStore::setFailures(std::string_view account, Failures failures) {
  failures_.insert_or_assign(std::string(account), failures);
}

int MemorySecretStore::reads(std::string_view account) const {
  const auto found = reads_.find(account);
  return found == reads_.end() ? 0 : found->second;
}

// Flags are combined with "or": an account's own entry can add failures to the general ones but
// cannot switch them off.
MemorySecretStore::Failures MemorySecretStore::failuresOf(std::string_view account) const {
  Failures failures = allFailures_;
  if (const auto found = failures_.find(account); found != failures_.end()) {
    failures.read = failures.read || found->second.read;
    failures.write = failures.write || found->second.write;
    failures.remove = failures.remove || found->second.remove;
  }
  return failures;
}

std::string encodePendingLogouts(const std::vector<PendingSessionLogout>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const PendingSessionLogout& entry : entries) {
    nlohmann::json object = nlohmann::json::object();
    object["token"] = entry.token;
    object["expiresAt"] = referenceSeconds(entry.expiresAt);
    object["url"] = entry.url;
    list.push_back(std::move(object));
  }
  return list.dump();
}

std::vector<PendingSessionLogout> decodePendingLogouts(std::string_view bytes) {
  // Checked before parsing, so an oversized text costs no parse.
  if (bytes.size() > maxLogoutListBytes) throw LimitError("error.file.tooLarge", {"logouts"});
  nlohmann::json list;
  try {
    list = parseJSONWithinDepth(bytes, maxLogoutListDepth);
  } catch (const JSONTooDeep&) {
    throw LimitError("error.file.tooLarge", {"logouts"});
  } catch (const nlohmann::json::exception&) {
    throw JSONDecodingError("logouts");
  }
  if (!list.is_array()) throw JSONDecodingError("logouts");
  if (list.size() > maxLogoutEntries) throw LimitError("error.file.tooLarge", {"logouts"});
  std::vector<PendingSessionLogout> entries;
  entries.reserve(list.size());
  for (const nlohmann::json& object : list) {
    PendingSessionLogout entry;
    entry.token = requireString(object, "token");
    const nlohmann::json& expiry = requireMember(object, "expiresAt");
    if (!expiry.is_number()) throw JSONDecodingError("expiresAt");
    // A number that gives no representable time, such as 1e20, is rejected like a value of the
    // wrong type.
    const std::optional<SessionTime> expiresAt = fromReferenceSeconds(expiry.get<double>());
    if (!expiresAt) throw JSONDecodingError("expiresAt");
    entry.expiresAt = *expiresAt;
    entry.url = requireString(object, "url");
    entries.push_back(std::move(entry));
  }
  return entries;
}

KeychainSessionLogoutStorage::KeychainSessionLogoutStorage(
    std::unique_ptr<SessionCredentialStorage> item,
    std::unique_ptr<SessionCredentialStorage> legacy, std::function<SessionTime()> now)
    : item_(std::move(item)), legacy_(std::move(legacy)), now_(std::move(now)) {}

void KeychainSessionLogoutStorage::save(const std::vector<PendingSessionLogout>& entries) {
  if (entries.empty()) {
    item_->write(std::nullopt);
    return;
  }
  item_->write(encodePendingLogouts(entries));
}

std::vector<PendingSessionLogout> KeychainSessionLogoutStorage::load() {
  const std::optional<std::string> bytes = item_->read();
  std::vector<PendingSessionLogout> current;
  if (bytes) current = decodePendingLogouts(*bytes);
  if (!legacy_) return current;

  const std::optional<std::string> legacyBytes = legacy_->read();
  // Nothing to fold in: dropping the item spares later loads the read.
  if (!legacyBytes) {
    legacy_.reset();
    return current;
  }
  std::vector<std::string> known;
  known.reserve(current.size());
  for (const PendingSessionLogout& entry : current) known.push_back(entry.token);
  // Decoded before anything is written, so a legacy list that throws here leaves both items as
  // they were.
  const std::vector<PendingSessionLogout> old = decodePendingLogouts(*legacyBytes);
  const SessionTime now = now_();
  for (const PendingSessionLogout& entry : old) {
    if (std::find(known.begin(), known.end(), entry.token) != known.end()) continue;
    // An entry that expires exactly now is dropped. Only legacy entries are filtered by time;
    // expired ones in the current list stay.
    if (entry.expiresAt <= now) continue;
    current.push_back(entry);
  }
  // The merged list is saved before the legacy item is deleted, so a failure between the two loses
  // no entry. legacy_ is reset last: if either write throws, the next load merges again, and the
  // token check skips what was already saved.
  save(current);
  legacy_->write(std::nullopt);
  legacy_.reset();
  return current;
}

}  // namespace Tessaria
