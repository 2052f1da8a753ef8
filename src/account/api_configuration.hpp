// Where the application's API server lives and how the web sign-ins of this build are set up:
// read once from the configuration resource when a consumer is made, then never changed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

class UserDefaults;

struct MarketplaceAPIConfiguration {
  // The API base address as written (trimmed when loaded; its scheme is checked only by
  // baseURLValue()).
  std::string baseURL;
  // OAuth client of the Google sign-in; none when this build has none.
  std::optional<std::string> googleClientID;
  std::string googleRedirectScheme = std::string(defaultGoogleRedirectScheme);
  // The Google OAuth endpoints and the web site; the defaults are the public services, a local
  // stand-in server replaces them through the resource or the environment.
  std::string googleAuthorizationEndpoint = std::string(defaultGoogleAuthorizationEndpoint);
  std::string googleTokenEndpoint = std::string(defaultGoogleTokenEndpoint);
  std::string webBaseURL = std::string(defaultWebBaseURL);

  static constexpr std::string_view defaultGoogleRedirectScheme = "app.tessaria.desktop";
  static constexpr std::string_view defaultGoogleAuthorizationEndpoint =
      "https://accounts.google.com/o/oauth2/v2/auth";
  static constexpr std::string_view defaultGoogleTokenEndpoint =
      "https://oauth2.googleapis.com/token";
  static constexpr std::string_view defaultWebBaseURL = "https://tessaria.app";

  // The base address trimmed, when it then begins with "https://" or "http://" (exact case)
  // and has a host; else none. No scheme is ever added.
  std::optional<std::string> baseURLValue() const;

  bool operator==(const MarketplaceAPIConfiguration&) const = default;
};

// The address of `path` on the API server: the base address without its query, "/", then the
// path with one leading "/" dropped (a base path that ends in "/" keeps it, giving "//");
// characters a URL path cannot hold are percent-encoded, and escapes already made ("%2F") kept.
// None without a usable base address.
std::optional<std::string> apiRequestURL(const MarketplaceAPIConfiguration& configuration,
                                         std::string_view path);

// Reads the resources "CloudflareSecretsMac", "CloudflareSecrets" and "MarketplaceSecrets"
// (JSON objects, ".json", in the resource root or its "Config" folder) in this order; the first
// whose base-address key ("CLOUDFLARE_API_BASE_URL" for the first two, "MARKETPLACE_API_BASE_URL"
// for the third) holds a non-blank string gives the whole record. Files over 64 KiB, unreadable
// or malformed files and values of other types are skipped. Never throws.
std::optional<MarketplaceAPIConfiguration> loadMarketplaceAPIConfiguration(
    const std::function<std::optional<std::filesystem::path>(std::string_view name)>& find);
std::optional<MarketplaceAPIConfiguration> loadMarketplaceAPIConfiguration();

// The user's or the environment's choice of server: TESSARIA_API_BASE_URL, else the setting
// "tessaria.api.baseURL", replaces the base address of `loaded` (making a record when nothing was
// loaded); TESSARIA_GOOGLE_CLIENT_ID, TESSARIA_GOOGLE_AUTHORIZATION_URL,
// TESSARIA_GOOGLE_TOKEN_URL and TESSARIA_WEB_BASE_URL replace their fields. `environment` reads
// a variable (none when unset).
std::optional<MarketplaceAPIConfiguration> applyAPIOverrides(
    std::optional<MarketplaceAPIConfiguration> loaded, const UserDefaults& defaults,
    const std::function<std::optional<std::string>(std::string_view)>& environment);

// The configuration the program runs with: the resource, then the overrides of the process's
// environment and the run's user defaults.
std::optional<MarketplaceAPIConfiguration> currentAPIConfiguration(const UserDefaults& defaults);

// TESSARIA_API_CA_FILE: a further trusted certificate authority (PEM) for a local server.
std::optional<std::filesystem::path> apiCAFileFromEnvironment();

}  // namespace Tessaria
