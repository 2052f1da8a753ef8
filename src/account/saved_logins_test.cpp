/*
 * Checks the host list for several configurations, then saves and reads logins through an
 * in-memory store, including one that refuses access and one with damaged items.
 */
#include "account/saved_logins.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(SavedLoginsTest, KeepsALoginForEachHostOfTheServiceInOrder) {
  struct Case {
    std::string web, api;
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {"https://tessaria.app", "https://api.tessaria.app/v1",
       {"tessaria.app", "www.tessaria.app", "api.tessaria.app"}},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443/api", {"127.0.0.1"}},
      {"https://www.tessaria.app", "not an address", {"www.tessaria.app"}},
  };
  for (const Case& c : cases) {
    MarketplaceAPIConfiguration configuration;
    configuration.webBaseURL = c.web;
    configuration.baseURL = c.api;
    EXPECT_EQ(savedLoginHosts(configuration), c.hosts) << c.web;
  }

  MemorySecretStore secrets;
  SavedLoginStore store(secrets.factory(), {"a.example", "b.example"});
  store.save("", "pw");
  store.save("anna@example.org", "");
  EXPECT_FALSE(store.savedLogin()) << "nothing is kept without both texts";
  store.save("anna@example.org", "pass word");
  // Both hosts must hold the same bytes, since either may be the one read later.
  EXPECT_EQ(secrets.contents("a.example"), secrets.contents("b.example"));
  EXPECT_EQ(store.savedLogin(), (SavedLogin{"anna@example.org", "pass word"}));
}

TEST(SavedLoginsTest, ARefusingOrDamagedStoreOffersNothingAndFailsNothing) {
  MemorySecretStore secrets;
  SavedLoginStore store(secrets.factory(), {"a.example", "b.example"});
  // Every access fails from here on, so the save below leaves nothing under either host.
  secrets.setFailures({.read = true, .write = true, .remove = true});
  EXPECT_NO_THROW(store.save("anna@example.org", "pw"));
  EXPECT_FALSE(store.savedLogin());
  secrets.setFailures({});
  // The samples fail at different checks: unparsable text, a wrong type, a missing key, an empty
  // user. The 20,000 brackets exceed the limit of 16,384 bytes and are refused before parsing.
  const std::string damaged[] = {"", "{", "[]", R"({"user":1,"password":"pw"})",
                                 R"({"user":"a@b.c"})", std::string(20'000, '['),
                                 R"({"user":"","password":"pw"})"};
  // "b.example" is still empty here, so the result depends on the damaged item alone.
  for (const std::string& bytes : damaged) {
    secrets.setContents("a.example", bytes);
    EXPECT_FALSE(store.savedLogin()) << bytes.substr(0, 40);
  }
  // A damaged first item does not hide a good one behind it.
  secrets.setContents("b.example", R"({"user":"b@example.org","password":"pw"})");
  EXPECT_EQ(store.savedLogin(), (SavedLogin{"b@example.org", "pw"}));
}

}  // namespace
}  // namespace Tessaria
