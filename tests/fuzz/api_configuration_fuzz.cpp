// The API configuration resources: whatever the three files hold, loading never throws and gives
// a record with a non-blank base address or none; a request address made from it keeps the base
// address's host whatever the path, and the hosts of the saved logins are distinct and not empty.
//
// The input is sections (fuzz_sections.hpp): one per resource, its header the resource's name
// ("CloudflareSecretsMac", "CloudflareSecrets", "MarketplaceSecrets"), and "path", a request path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "account/api_configuration.hpp"
#include "account/saved_logins.hpp"
#include "core/unicode_text.hpp"
#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "platform/http.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const fs::path folder = Fuzz::scratchFolder("api-configuration");
  std::set<std::string, std::less<>> present;
  std::string path = "models/mine";
  for (const auto& name : {"CloudflareSecretsMac", "CloudflareSecrets", "MarketplaceSecrets"}) {
    fs::remove(folder / (std::string(name) + ".json"));
  }
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 8)) {
    if (section.header == "path") {
      path = section.content;
    } else if (section.header == "CloudflareSecretsMac" || section.header == "CloudflareSecrets" ||
               section.header == "MarketplaceSecrets") {
      Fuzz::writeFile(folder / (std::string(section.header) + ".json"), section.content);
      present.emplace(section.header);
    }
  }
  const std::optional<MarketplaceAPIConfiguration> configuration =
      loadMarketplaceAPIConfiguration([&](std::string_view name) -> std::optional<fs::path> {
        if (!present.contains(name)) return std::nullopt;
        return folder / (std::string(name) + ".json");
      });
  if (!configuration) return 0;
  Fuzz::require(!trimWhitespaceAndNewlines(configuration->baseURL).empty(),
                "a loaded configuration has a base address");
  std::set<std::string> hosts;
  for (const std::string& host : savedLoginHosts(*configuration)) {
    Fuzz::require(!host.empty(), "a saved login's host is not empty");
    Fuzz::require(hosts.insert(host).second, "a saved login's hosts are distinct");
  }
  const std::optional<std::string> base = configuration->baseURLValue();
  const std::optional<std::string> url = apiRequestURL(*configuration, path);
  Fuzz::require(url.has_value() == base.has_value(), "a usable base address gives request addresses");
  if (!url) return 0;
  const std::optional<URLParts> request = splitURL(*url);
  Fuzz::require(request.has_value(), "a request address is a URL");
  Fuzz::require(request->host == splitURL(*base)->host && !request->query,
                "a request path never changes the host or adds a query");
  return 0;
}
