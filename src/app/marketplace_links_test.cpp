#include "app/marketplace_links.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Tessaria {
namespace {

TEST(MarketplaceLinks, ModelIDFromWebLinks) {
  struct Case {
    std::string url;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      // A title in words, then 32 hexadecimal digits in mixed case.
      {"https://tessaria.app/3d-models/red-castle-tower-0123456789ABCDEFabcdef0123456789",
       "01234567-89ab-cdef-abcd-ef0123456789"},
      // A short number after the last hyphen.
      {"https://tessaria.app/3d-models/old-mill-42", "42"},
      {"https://tessaria.app/3d-models/old-mill-", std::nullopt},
      {"https://tessaria.app/3d-models/---", std::nullopt},
      {"https://tessaria.app/3d-models/0123456789abcdef0123456789ABCDEF",
       "01234567-89ab-cdef-0123-456789abcdef"},
      // A hyphenated id gives only its last group.
      {"https://tessaria.app/3d-models/01234567-89ab-cdef-0123-456789abcdef", "456789abcdef"},
      {"https://tessaria.app/3d-models/castle", "castle"},
      {"https://TESSARIA.App/3d-models/castle-7", "7"},
      {"https://www.tessaria.app/3d-models/castle-7", "7"},
      {"https://tessaria.app/3d-models/castle-7/", "7"},
      {"http://user@tessaria.app:8443/3d-models/castle-7?ref=mail#top", "7"},
      {"https://tessaria.app/3d-models/castle-7/comments", std::nullopt},
      {"https://tessaria.app/3d-models", std::nullopt},
      {"https://tessaria.app/3D-models/castle-7", std::nullopt},
      {"https://tessaria.app/models/castle-7", std::nullopt},
      {"https://example.com/3d-models/castle-7", std::nullopt},
      {"https://shop.tessaria.app/3d-models/castle-7", std::nullopt},
      {"https://tessaria.app.example.com/3d-models/castle-7", std::nullopt},
      {"/3d-models/castle-7", std::nullopt},
      {"", std::nullopt},
      // Percent escapes are decoded; a broken escape stays as written.
      {"https://tessaria.app/3d-models/castle-caf%C3%A9", "caf\xC3\xA9"},
      {"https://tessaria.app/3d-models/castle-%20id%20", "id"},
      {"https://tessaria.app/3d-models/castle-ab%2", "ab%2"},
      {"https://tessaria.app/3d-models/castle-%zz", "%zz"},
      {"https://[::1]:80/3d-models/castle-7", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marketplaceModelIDFromURL(c.url, "tessaria.app"), c.id) << c.url;
  }
  EXPECT_EQ(marketplaceModelIDFromURL("https://[::1]/3d-models/castle-7", "[::1]"), "7");
}

// The links of a stand-in (or any other configured web site) are read on its host.
TEST(MarketplaceLinks, TheWebHostIsTheConfiguredSites) {
  EXPECT_EQ(marketplaceWebHost("https://tessaria.app"), "tessaria.app");
  EXPECT_EQ(marketplaceWebHost("https://www.Tessaria.App/"), "tessaria.app");
  EXPECT_EQ(marketplaceWebHost("https://127.0.0.1:8443"), "127.0.0.1");
  EXPECT_EQ(marketplaceWebHost("http://localhost:9000/site/"), "localhost");
  EXPECT_EQ(marketplaceWebHost("https://[::1]:8443"), "[::1]");
  EXPECT_EQ(marketplaceWebHost(""), "");
  EXPECT_EQ(marketplaceWebHost("tessaria.app"), "");
  const std::string host = marketplaceWebHost("https://127.0.0.1:8443");
  EXPECT_EQ(marketplaceModelIDFromURL("https://127.0.0.1:8443/3d-models/castle-7", host), "7");
  EXPECT_EQ(marketplaceModelIDFromURL("https://tessaria.app/3d-models/castle-7", host), std::nullopt);
  // No configured host takes no link.
  EXPECT_EQ(marketplaceModelIDFromURL("https:///3d-models/castle-7", ""), std::nullopt);
}

// An id written with plain hyphens of its own is read with one hyphen more each time, after the
// reading of the rule; a UUID of 32 digits, or one word, has its one reading.
TEST(MarketplaceLinks, ReadingsOfTheIDWithHyphensOfItsOwn) {
  struct Case {
    std::string url;
    std::vector<std::string> readings;
  };
  const Case cases[] = {
      {"https://tessaria.app/3d-models/watchtower-3-seed-003",
       {"003", "seed-003", "3-seed-003", "watchtower-3-seed-003"}},
      {"https://tessaria.app/3d-models/watchtower-3-seed%2D003", {"seed-003", "3-seed-003", "watchtower-3-seed-003"}},
      {"https://tessaria.app/3d-models/red-castle-tower-0123456789ABCDEFabcdef0123456789",
       {"01234567-89ab-cdef-abcd-ef0123456789"}},
      // A dashed UUID is found among the readings, within their bound.
      {"https://tessaria.app/3d-models/tower-01234567-89ab-cdef-0123-456789abcdef",
       {"456789abcdef", "0123-456789abcdef", "cdef-0123-456789abcdef", "89ab-cdef-0123-456789abcdef",
        "01234567-89ab-cdef-0123-456789abcdef", "tower-01234567-89ab-cdef-0123-456789abcdef"}},
      {"https://tessaria.app/3d-models/a-b-c-d-e-f-g-h", {"h", "g-h", "f-g-h", "e-f-g-h", "d-e-f-g-h", "c-d-e-f-g-h"}},
      {"https://tessaria.app/3d-models/castle", {"castle"}},
      {"https://tessaria.app/3d-models/castle--7", {"7", "-7", "castle--7"}},
      {"https://tessaria.app/3d-models/old-mill-", {}},
      {"https://tessaria.app/3d-models/---", {}},
      {"https://tessaria.app/3d-models/-7", {"7", "-7"}},
      {"https://tessaria.app/3d-models/castle-7/comments", {}},
      {"https://example.com/3d-models/castle-7", {}},
      {"https://tessaria.app/3d-models/castle-%20id%20", {"id", "castle- id"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marketplaceModelIDReadings(c.url, "tessaria.app"), c.readings) << c.url;
    // The first reading is the rule's own.
    EXPECT_EQ(marketplaceModelIDFromURL(c.url, "tessaria.app"),
              c.readings.empty() ? std::nullopt : std::optional(c.readings.front()))
        << c.url;
  }
}

TEST(MarketplaceLinks, AModelLinkOfAnotherSiteNamesItsHost) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://www.Tessaria.app/3d-models/castle-7", "tessaria.app"},
      {"https://example.com:8443/3d-models/castle-7/?x=1#top", "example.com"},
      // Links of this marketplace, and links that name no model, name no other site.
      {"https://127.0.0.1:8443/3d-models/castle-7", ""},
      {"https://www.127.0.0.1:8443/3d-models/castle-7", ""},
      {"https://tessaria.app/models/castle-7", ""},
      {"https://tessaria.app/3d-models/", ""},
      {"https://tessaria.app/3d-models/castle-7/more", ""},
      {"tessaria.app/3d-models/castle-7", ""},
      {"https://tessaria.app/3d-models/x-" + std::string(10000, 'a'), ""},
  };
  for (const auto& [url, host] : cases) {
    EXPECT_EQ(otherMarketplaceHost(url, "127.0.0.1"), host) << url.substr(0, 80);
  }
}

TEST(MarketplaceLinks, RefusesAnOverlongLink) {
  const std::string slug(10000, 'a');
  EXPECT_EQ(marketplaceModelIDFromURL("https://tessaria.app/3d-models/x-" + slug, "tessaria.app"), std::nullopt);
  EXPECT_TRUE(marketplaceModelIDReadings("https://tessaria.app/3d-models/x-" + slug, "tessaria.app").empty());
}

TEST(MarketplaceLinks, NormalizedModelID) {
  struct Case {
    std::string text;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"  Ab12  ", "Ab12"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\n0123456789ABCDEF0123456789abcdef\t", "01234567-89ab-cdef-0123-456789abcdef"},
      {"01234567-89AB-cdef-0123-456789abcdef", "01234567-89AB-cdef-0123-456789abcdef"},
      {"0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdeg"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizedModelID(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace Tessaria

namespace Tessaria {
namespace {

// Every share link the detail screen makes opens the model it was made for: UUIDs in any case,
// ids with dashes of their own, ids with characters a path cannot hold, titles of any script.
TEST(MarketplaceLinks, ShareLinksOpenTheModelTheyWereMadeFor) {
  const std::string ids[] = {"seed-001", "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                             "3f2504e04f8911d39a0c0305e82c3301", "abc_123", "x-y-z", "a/b?c#d",
                             "50%off", "m 1", "%2D"};
  const std::string titles[] = {"Schloß Neuschwanstein!", "Über — Brücke", "!!!", "Дом 3-7"};
  for (const std::string& id : ids) {
    for (const std::string& title : titles) {
      MarketplaceModel model;
      model.id = id;
      model.title = title;
      const std::string link = MarketplaceViews::shareURL("https://tessaria.app", model);
      const std::optional<std::string> opened = marketplaceModelIDFromURL(link, "tessaria.app");
      ASSERT_TRUE(opened) << link;
      EXPECT_TRUE(MarketplaceViews::sameModelID(*opened, id)) << link << " opened " << *opened;
    }
  }
}

}  // namespace
}  // namespace Tessaria
