/*
 * Works out the hosts a login belongs to, writes the same JSON item under each of them and reads
 * back the first usable one. The order of the hosts decides which login is offered when their
 * items differ. Each host is handled on its own, so a store error at one does not keep the others
 * from being tried.
 */
#include "account/saved_logins.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/http.hpp"

namespace Tessaria {

namespace {

// The item's bytes: {"password", "user"}. Anything larger is not one of ours.
constexpr std::size_t maximumItemBytes = 16 * 1024;

// An address that cannot be split gives an empty host, which savedLoginHosts leaves out.
std::string hostOf(std::string_view url) {
  const std::optional<URLParts> parts = splitURL(url);
  return parts ? parts->host : std::string();
}

}  // namespace

std::vector<std::string> savedLoginHosts(const MarketplaceAPIConfiguration& configuration) {
  std::vector<std::string> hosts;
  auto add = [&hosts](std::string host) {
    if (host.empty() || std::find(hosts.begin(), hosts.end(), host) != hosts.end()) return;
    hosts.push_back(std::move(host));
  };
  const std::string web = hostOf(configuration.webBaseURL);
  add(web);
  // An address such as a local stand-in's has no "www." host.
  const bool numeric = web.find_first_not_of("0123456789.:[]") == std::string::npos;
  if (!web.empty() && !numeric && !web.starts_with("www.")) add("www." + web);
  if (const std::optional<std::string> base = configuration.baseURLValue()) add(hostOf(*base));
  return hosts;
}

SavedLoginStore::SavedLoginStore(SessionItemFactory items, std::vector<std::string> hosts)
    : items_(std::move(items)), hosts_(std::move(hosts)) {}

void SavedLoginStore::save(std::string_view email, std::string_view password) {
  if (email.empty() || password.empty() || !items_) return;
  const std::string bytes =
      nlohmann::json{{"user", std::string(email)}, {"password", std::string(password)}}.dump();
  for (const std::string& host : hosts_) {
    try {
      if (auto item = items_(host)) item->write(bytes);
    } catch (const SecureStorageError&) {
      // A locked or missing keyring only costs the offer to fill the form next time.
    }
  }
}

std::optional<SavedLogin> SavedLoginStore::savedLogin() const {
  if (!items_) return std::nullopt;
  for (const std::string& host : hosts_) {
    try {
      auto item = items_(host);
      const std::optional<std::string> bytes = item ? item->read() : std::nullopt;
      // The size is checked before parsing, so an oversized item is never parsed.
      if (!bytes || bytes->size() > maximumItemBytes) continue;
      // With exceptions turned off, broken text gives a discarded value, which fails the is_object
      // test below.
      const nlohmann::json json = nlohmann::json::parse(*bytes, nullptr, false);
      // The order matters: on a const object, operator[] needs a key that exists, so contains
      // comes first.
      if (!json.is_object() || !json.contains("user") || !json.contains("password") ||
          !json["user"].is_string() || !json["password"].is_string()) {
        continue;
      }
      SavedLogin login{json["user"].get<std::string>(), json["password"].get<std::string>()};
      // A login with an empty half is passed over, and the search goes on with the next host.
      if (!login.username.empty() && !login.password.empty()) return login;
    } catch (const SecureStorageError&) {
    }
  }
  return std::nullopt;
}

SessionItemFactory savedLoginItems() { return secretServiceItems("Tessaria Web Credentials"); }

}  // namespace Tessaria
