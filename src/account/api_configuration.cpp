/*
 * Finds the API server's settings and turns API paths into full request addresses. The loader
 * walks a fixed list of JSON resources and stops at the first one with a usable base address; the
 * overrides are then laid over that record, or over a fresh one, so currentAPIConfiguration() is
 * the two steps in that order. Blank text counts as absent in both steps. The base address is
 * stored without a check of its scheme or host, which happens when baseURLValue() or
 * apiRequestURL() is called, so a record can exist and still give no address.
 */
#include "account/api_configuration.hpp"

#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/unicode_text.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/json_depth.hpp"
#include "platform/resources.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {

namespace {

// Both limits bound the work a wrong or damaged resource can cause: the size is limited when the
// file is read, the nesting when its text is parsed.
constexpr std::size_t maxResourceBytes = 64u << 10;
constexpr int maxResourceDepth = 8;
constexpr std::string_view baseURLSettingKey = "tessaria.api.baseURL";

struct Source {
  std::string_view resource;
  std::string_view baseKey;
};
// The order is the priority. The first two entries share a key, so the resource name alone decides
// between them.
constexpr Source sources[] = {
    {"CloudflareSecretsMac", "CLOUDFLARE_API_BASE_URL"},
    {"CloudflareSecrets", "CLOUDFLARE_API_BASE_URL"},
    {"MarketplaceSecrets", "MARKETPLACE_API_BASE_URL"},
};

// Every failure becomes none, so the caller can simply go on to the next source. An empty object
// counts as a failure too.
std::optional<nlohmann::json> readObject(const std::filesystem::path& path) {
  std::string text;
  try {
    text = readFileBytes(path, maxResourceBytes);
  } catch (const Error&) {
    return std::nullopt;
  }
  try {
    nlohmann::json json = parseJSONWithinDepth(text, maxResourceDepth);
    if (!json.is_object() || json.empty()) return std::nullopt;
    return json;
  } catch (...) {
    return std::nullopt;
  }
}

// The trimmed string under `key`; none when missing, no string or blank.
std::optional<std::string> trimmedString(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  std::string value = trimWhitespaceAndNewlines(found->get_ref<const std::string&>());
  if (value.empty()) return std::nullopt;
  return value;
}

// A variable that is set but blank counts as unset, so it neither hides the stored setting nor
// wipes a loaded value.
std::optional<std::string> nonBlank(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  std::string trimmed = trimWhitespaceAndNewlines(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> processEnvironment(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> MarketplaceAPIConfiguration::baseURLValue() const {
  const std::string trimmed = trimWhitespaceAndNewlines(baseURL);
  if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) return std::nullopt;
  if (!splitURL(trimmed)) return std::nullopt;
  return trimmed;
}

std::optional<MarketplaceAPIConfiguration> loadMarketplaceAPIConfiguration(
    const std::function<std::optional<std::filesystem::path>(std::string_view name)>& find) {
  for (const Source& source : sources) {
    const std::optional<std::filesystem::path> path = find(source.resource);
    if (!path) continue;
    const std::optional<nlohmann::json> object = readObject(*path);
    if (!object) continue;
    std::optional<std::string> base = trimmedString(*object, source.baseKey);
    // Without a base address the whole resource is passed over, its client and endpoints included:
    // values of two resources are never mixed.
    if (!base) continue;
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = std::move(*base);
    configuration.googleClientID = trimmedString(*object, "GOOGLE_CLIENT_ID");
    // The optional keys are assigned only when present, so a missing, blank or mistyped one leaves
    // the field's default.
    if (auto scheme = trimmedString(*object, "GOOGLE_REDIRECT_SCHEME")) {
      configuration.googleRedirectScheme = std::move(*scheme);
    }
    if (auto endpoint = trimmedString(*object, "GOOGLE_AUTHORIZATION_ENDPOINT")) {
      configuration.googleAuthorizationEndpoint = std::move(*endpoint);
    }
    if (auto endpoint = trimmedString(*object, "GOOGLE_TOKEN_ENDPOINT")) {
      configuration.googleTokenEndpoint = std::move(*endpoint);
    }
    if (auto web = trimmedString(*object, "WEB_BASE_URL")) configuration.webBaseURL = *web;
    return configuration;
  }
  return std::nullopt;
}

std::optional<MarketplaceAPIConfiguration> loadMarketplaceAPIConfiguration() {
  return loadMarketplaceAPIConfiguration([](std::string_view name) {
    return findResource(name, "json", {"", "Config"});
  });
}

std::optional<MarketplaceAPIConfiguration> applyAPIOverrides(
    std::optional<MarketplaceAPIConfiguration> loaded, const UserDefaults& defaults,
    const std::function<std::optional<std::string>(std::string_view)>& environment) {
  std::optional<std::string> base = nonBlank(environment("TESSARIA_API_BASE_URL"));
  // The setting is read only when the environment gave nothing, so the environment wins.
  if (!base) base = nonBlank(defaults.string(baseURLSettingKey));
  if (base) {
    // A base address alone is enough for a record; its other fields start from their defaults.
    if (!loaded) loaded.emplace();
    loaded->baseURL = std::move(*base);
  }
  // The remaining variables only adjust a record. Without a base address from any place they are
  // not read.
  if (!loaded) return std::nullopt;
  if (auto id = nonBlank(environment("TESSARIA_GOOGLE_CLIENT_ID"))) loaded->googleClientID = *id;
  if (auto url = nonBlank(environment("TESSARIA_GOOGLE_AUTHORIZATION_URL"))) {
    loaded->googleAuthorizationEndpoint = *url;
  }
  if (auto url = nonBlank(environment("TESSARIA_GOOGLE_TOKEN_URL"))) {
    loaded->googleTokenEndpoint = *url;
  }
  if (auto url = nonBlank(environment("TESSARIA_WEB_BASE_URL"))) loaded->webBaseURL = *url;
  return loaded;
}

std::optional<MarketplaceAPIConfiguration> currentAPIConfiguration(const UserDefaults& defaults) {
  return applyAPIOverrides(loadMarketplaceAPIConfiguration(), defaults, processEnvironment);
}

std::optional<std::filesystem::path> apiCAFileFromEnvironment() {
  std::optional<std::string> file = nonBlank(processEnvironment("TESSARIA_API_CA_FILE"));
  if (!file) return std::nullopt;
  return std::filesystem::path(*file);
}

std::optional<std::string> apiRequestURL(const MarketplaceAPIConfiguration& configuration,
                                         std::string_view path) {
  const std::optional<std::string> base = configuration.baseURLValue();
  if (!base) return std::nullopt;
  const std::optional<URLParts> parts = splitURL(*base);
  if (!parts) return std::nullopt;
  if (path.starts_with('/')) path.remove_prefix(1);
  // Appended piece by piece: GCC 12 at -O3 takes a literal + string for an overlapping copy.
  std::string url = parts->scheme;
  // Only scheme, host, port and path are carried over, which is how a query in the base address
  // gets dropped.
  url.append("://").append(parts->host);
  if (parts->port) url.append(":").append(std::to_string(*parts->port));
  url += parts->path;
  url += "/";
  // Unreserved characters, sub-delimiters, ":", "@" and "/" stand as they are in a path.
  constexpr std::string_view kept = "-._~!$&'()*+,;=:@/";
  constexpr char hex[] = "0123456789ABCDEF";
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // The character functions need an unsigned value: a byte of a UTF-8 sequence may be negative
    // as a char.
    const auto byte = static_cast<unsigned char>(c);
    // An escape the caller made (an identifier encoded as one segment) is kept as it is.
    const bool escape = c == '%' && i + 2 < path.size() && isHex(path[i + 1]) &&
                        isHex(path[i + 2]);
    // The 0x80 bound keeps a locale from passing bytes beyond ASCII as letters.
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      url += c;
    } else if (escape || kept.find(c) != std::string_view::npos) {
      // For an escape only the "%" is added here; its two hex digits follow as ordinary characters
      // in the next rounds. A "%" without two hex digits after it goes to the branch below and
      // becomes "%25".
      url += c;
    } else {
      url += '%';
      // High half first, then low: byte 0xC3 gives hex[12] and hex[3], so "%C3".
      url += hex[byte >> 4];
      url += hex[byte & 0xF];
    }
  }
  return url;
}

}  // namespace Tessaria
