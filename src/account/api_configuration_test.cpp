/*
 * Checks how the API configuration is chosen, overridden and turned into request addresses. The
 * resource cases write real files to a scratch folder and load them through a finder that knows
 * only the names of that case, while the environment is a map, so neither installed resources nor
 * the process's variables affect a result. Most checks run over tables whose label or base address
 * is printed on failure.
 */
#include "account/api_configuration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/user_defaults.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

class APIConfigurationTest : public ::testing::Test {
 protected:
  // Loads from the resources given by name and text; a missing name is no resource.
  std::optional<MarketplaceAPIConfiguration> load(
      const std::map<std::string, std::string>& resources) {
    // Written in binary mode so that the file holds exactly the bytes of the case, which matters
    // for sizes and line ends.
    for (const auto& [name, text] : resources) {
      std::ofstream(folder.path() / (name + ".json"), std::ios::binary) << text;
    }
    auto found = loadMarketplaceAPIConfiguration(
        [&](std::string_view name) -> std::optional<std::filesystem::path> {
          if (!resources.contains(std::string(name))) return std::nullopt;
          return folder.path() / (std::string(name) + ".json");
        });
    // The files can go only after loading, since the loader reads them through the paths the
    // finder returned.
    for (const auto& [name, text] : resources) std::filesystem::remove(folder.path() / (name + ".json"));
    return found;
  }

  // Shared by the resource files and the defaults file of the override test.
  TestingSupport::ScratchFolder folder{"tessaria-api-configuration"};
};

TEST_F(APIConfigurationTest, TheFirstResourceWithABaseAddressGivesTheWholeRecord) {
  const std::string marketplace = R"({"MARKETPLACE_API_BASE_URL":"https://m.example/api"})";
  // The spaces and the escaped line break around the address show that the value is trimmed when
  // loaded.
  const std::string cloudflare =
      R"({"CLOUDFLARE_API_BASE_URL":" https://c.example/api\n","GOOGLE_CLIENT_ID":"c-id"})";
  struct Case {
    const char* name;
    std::map<std::string, std::string> resources;
    std::optional<std::string> base;
    std::optional<std::string> client;
  };
  // The third case has a client only in the second resource, and the result must not borrow it. In
  // the fourth, the three resources fail in turn on the value's type, the root's type and the
  // parsing. The oversized text would be valid JSON, as leading spaces are allowed, but its 70,000
  // spaces exceed the limit of 65,536 bytes. The nested text has just 10,000 bytes, so it passes
  // the size limit and reaches the parser.
  const Case cases[] = {
      {"only the marketplace resource", {{"MarketplaceSecrets", marketplace}},
       "https://m.example/api", std::nullopt},
      {"a blank first source", {{"CloudflareSecretsMac", R"({"CLOUDFLARE_API_BASE_URL":"  "})"},
                                {"CloudflareSecrets", cloudflare},
                                {"MarketplaceSecrets", marketplace}},
       "https://c.example/api", "c-id"},
      {"no client in the first usable source",
       {{"CloudflareSecretsMac", R"({"CLOUDFLARE_API_BASE_URL":"https://mac.example"})"},
        {"CloudflareSecrets", cloudflare}},
       "https://mac.example", std::nullopt},
      {"a number, an array root, a truncated file",
       {{"CloudflareSecretsMac", R"({"CLOUDFLARE_API_BASE_URL":5})"},
        {"CloudflareSecrets", R"(["https://c.example"])"},
        {"MarketplaceSecrets", R"({"MARKETPLACE_API_BASE_URL":"https://m.exa)"}},
       std::nullopt, std::nullopt},
      {"an oversized file", {{"MarketplaceSecrets", std::string(70'000, ' ') + marketplace}},
       std::nullopt, std::nullopt},
      {"a deeply nested file",
       {{"MarketplaceSecrets", std::string(5000, '[') + std::string(5000, ']')}}, std::nullopt,
       std::nullopt},
      {"no resource", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = load(c.resources);
    // Wrapping the address in an optional lets a missing record compare equal to a case that
    // expects none.
    EXPECT_EQ(found ? std::optional(found->baseURL) : std::nullopt, c.base) << c.name;
    if (found) {
      EXPECT_EQ(found->googleClientID, c.client) << c.name;
    }
  }
  // Bad optional values must not cost the record its good base address: the blank client becomes
  // none and the numeric scheme leaves the default.
  const auto blankValues = load({{"MarketplaceSecrets",
                                  R"({"MARKETPLACE_API_BASE_URL":"https://m.example",
                                      "GOOGLE_CLIENT_ID":"   ","GOOGLE_REDIRECT_SCHEME":7})"}});
  // Must stop the test on failure, because the next lines dereference the result.
  ASSERT_TRUE(blankValues);
  EXPECT_FALSE(blankValues->googleClientID);
  EXPECT_EQ(blankValues->googleRedirectScheme,
            MarketplaceAPIConfiguration::defaultGoogleRedirectScheme);
}

TEST_F(APIConfigurationTest, TheEnvironmentAndTheSettingReplaceTheBaseAddress) {
  UserDefaults defaults(folder.path() / "defaults.json");
  std::map<std::string, std::string> variables;
  // Looks the map up by reference at call time, so the variables assigned further down take effect
  // without a new function.
  const auto environment = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  // With no resource, variable or setting there is no record at all.
  EXPECT_FALSE(applyAPIOverrides(std::nullopt, defaults, environment));
  defaults.set("tessaria.api.baseURL", "https://setting.example");
  EXPECT_EQ(applyAPIOverrides(std::nullopt, defaults, environment)->baseURL,
            "https://setting.example");
  // The setting from above stays in place, so the result shows the environment winning over both
  // the setting and the loaded record, with its spaces trimmed.
  variables = {{"TESSARIA_API_BASE_URL", " https://env.example "},
               {"TESSARIA_GOOGLE_CLIENT_ID", "local"},
               {"TESSARIA_WEB_BASE_URL", "https://127.0.0.1:9"}};
  MarketplaceAPIConfiguration loaded;
  loaded.baseURL = "https://resource.example";
  const auto replaced = applyAPIOverrides(loaded, defaults, environment);
  EXPECT_EQ(replaced->baseURL, "https://env.example");
  EXPECT_EQ(replaced->googleClientID, "local");
  EXPECT_EQ(replaced->webBaseURL, "https://127.0.0.1:9");
}

TEST_F(APIConfigurationTest, OnlyHTTPSAndHTTPBaseAddressesAreUsable) {
  struct Case {
    const char* base;
    std::optional<std::string> value;
    // The address expected for "/models"; none wherever the base itself is refused.
    std::optional<std::string> models;
  };
  // The third base keeps its closing slash, and the joining slash makes it "//models". The last
  // one has a permitted scheme but no host.
  const Case cases[] = {
      {"https://a.example", "https://a.example", "https://a.example/models"},
      {" http://a.example/api \n", "http://a.example/api", "http://a.example/api/models"},
      {"https://a.example/api/", "https://a.example/api/", "https://a.example/api//models"},
      {"HTTPS://a.example", std::nullopt, std::nullopt},
      {"ftp://a.example", std::nullopt, std::nullopt},
      {"a.example", std::nullopt, std::nullopt},
      {"https://", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = c.base;
    EXPECT_EQ(configuration.baseURLValue(), c.value) << c.base;
    EXPECT_EQ(apiRequestURL(configuration, "/models"), c.models) << c.base;
  }
  MarketplaceAPIConfiguration configuration;
  configuration.baseURL = "https://a.example";
  // The letter "ä" is two bytes in UTF-8, so it gives two escapes. The "%" is followed by "?",
  // which is no hex digit, so it is encoded itself; "?" and "#" are encoded so that they cannot
  // end the path.
  EXPECT_EQ(apiRequestURL(configuration, "models/ä b%?#"),
            "https://a.example/models/%C3%A4%20b%25%3F%23");
  // Encoding the "%" again would give "%252F" and so name a different identifier.
  EXPECT_EQ(apiRequestURL(configuration, "models/x%2F..%2Fadmin/like"),
            "https://a.example/models/x%2F..%2Fadmin/like");
}

}  // namespace
}  // namespace Tessaria
