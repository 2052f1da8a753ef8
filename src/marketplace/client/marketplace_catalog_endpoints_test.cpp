/*
 * Drives the catalogue operations of the marketplace client against a scripted transport, without
 * a network. A test sets the transport's reply, calls the client, and then checks the decoded
 * result or the kind of failure, along with the URL, headers and body of the request last sent.
 * The reply stays in place until it is replaced, so several calls can share one. Failures are
 * compared by kind, which separates a server's refusal from an unreadable reply and from a
 * favourites filter that was not applied.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"

namespace Tessaria {
namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using Kind = ClientError::Kind;

// The client shares the transport, so a new reply set through `transport` is used by its next
// call. The transport must be declared first, because the client's initialiser uses it.
struct Fixture {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  MarketplaceHTTPClient client = marketplaceClientAt("https://api.example.org", transport);

  // Needs at least one request sent before it, as back() on an empty list is undefined.
  const HTTPRequest& last() const { return transport->sent.back(); }
};

nlohmann::json liked(std::string id) {
  nlohmann::json model = minimalModelJSON(std::move(id));
  model["viewerHasLiked"] = true;
  return model;
}

TEST(MarketplaceCatalogEndpointsTest, BuildsTheListingQuery) {
  Fixture f;
  f.transport->reply = jsonReply({{"items", nlohmann::json::array()}, {"total", 0}});
  struct Case {
    std::string query;
    MarketplaceFilters filters;
    const char* url;
  };
  MarketplaceFilters every;
  every.fileType = MarketplaceFilters::FileTypeFilter::javaStructure;
  every.sourceKind = MarketplaceFilters::SourceKindFilter::downloadAI;
  // One below the unlimited count, the largest value that still appears as "blockMax".
  every.maxBlockCount = 249'999;
  every.sort = MarketplaceSortMode::newest;
  every.moderation = MarketplaceModerationStatus::quarantined;
  MarketplaceFilters unlimited;
  // Above the unlimited count, so the second case expects no "blockMax" in its URL. That case also
  // shows that a search of spaces is sent as typed.
  unlimited.maxBlockCount = 300'000;
  const Case cases[] = {
      {"", {}, "https://api.example.org/models?offset=0&limit=21&sort=popular"},
      {"   ", unlimited, "https://api.example.org/models?offset=0&limit=21&sort=popular&q=%20%20%20"},
      {"red castle", every,
       "https://api.example.org/models?offset=0&limit=21&sort=newest&q=red%20castle&inputKind=nbt"
       "&sourceKind=download_ai&blockMax=249999&moderation=quarantined"},
  };
  for (const Case& c : cases) {
    f.client.models(c.query, c.filters, 0, 21, std::nullopt);
    EXPECT_EQ(f.last().url, c.url);
    EXPECT_EQ(f.last().method, "GET");
  }
  // The reply now has to echo the filter, or models() would throw before the URL could be checked.
  // Its empty item list passes the check for liked models.
  f.transport->reply = jsonReply({{"items", nlohmann::json::array()},
                                  {"total", 0},
                                  {"filters", {{"favoritesOnly", true}}}});
  MarketplaceFilters favourites;
  favourites.favoritesOnly = true;
  f.client.models("", favourites, 42, 21, std::string("tok"));
  EXPECT_EQ(f.last().url, "https://api.example.org/models?offset=42&limit=21&sort=popular&favorites=1");
  EXPECT_EQ(f.last().headers.back(), (std::pair<std::string, std::string>{"X-Session-Token", "tok"}));
}

TEST(MarketplaceCatalogEndpointsTest, TakesSuggestionsOnlyForAnEmptySearch) {
  Fixture f;
  // Two more than the three that models() keeps, so the cut is visible: "s3" must be the last.
  nlohmann::json five = nlohmann::json::array();
  for (const char* id : {"s1", "s2", "s3", "s4", "s5"}) five.push_back(minimalModelJSON(id));
  const nlohmann::json empty = {{"items", nlohmann::json::array()},
                                {"total", 0},
                                {"suggestions", five},
                                {"tags", {"Tower", " castle"}}};
  f.transport->reply = jsonReply(empty);
  const auto page = f.client.models("castle", {}, 0, 21, std::nullopt);
  ASSERT_EQ(page.suggestions.size(), 3U);
  EXPECT_EQ(page.suggestions[2].id, "s3");
  // The tags come back trimmed, in lower case and sorted: "Tower" and " castle" become "castle"
  // and "tower".
  EXPECT_EQ(page.tags, (std::vector<std::string>{"castle", "tower"}));
  // The same reply gives no suggestions here, because a search of white space counts as no search.
  EXPECT_TRUE(f.client.models(" \n", {}, 0, 21, std::nullopt).suggestions.empty());
  nlohmann::json counted = empty;
  // One hit is counted although the page is empty, which is enough to hold the suggestions back.
  counted["total"] = 1;
  f.transport->reply = jsonReply(counted);
  EXPECT_TRUE(f.client.models("castle", {}, 0, 21, std::nullopt).suggestions.empty());
  // The first page never carries suggestions.
  f.transport->reply = jsonReply(empty);
  EXPECT_TRUE(f.client.bootstrap(21, std::nullopt).suggestions.empty());
  EXPECT_EQ(f.last().url, "https://api.example.org/bootstrap?limit=21");
}

TEST(MarketplaceCatalogEndpointsTest, HoldsTheServerToTheFavouritesFilter) {
  Fixture f;
  MarketplaceFilters favourites;
  favourites.favoritesOnly = true;
  const nlohmann::json applied = {{"favoritesOnly", true}};
  nlohmann::json notLiked = minimalModelJSON("n");
  // In order: no echo of the filter, an echo that says false, an echo that says true beside a
  // model that is not liked, and an empty page whose suggestion is not liked.
  const nlohmann::json refused[] = {
      {{"items", {liked("a")}}, {"total", 1}},
      {{"items", {liked("a")}}, {"total", 1}, {"filters", {{"favoritesOnly", false}}}},
      {{"items", {liked("a"), notLiked}}, {"total", 2}, {"filters", applied}},
      {{"items", nlohmann::json::array()}, {"total", 0}, {"filters", applied},
       {"suggestions", {notLiked}}},
  };
  for (const nlohmann::json& reply : refused) {
    f.transport->reply = jsonReply(reply);
    EXPECT_EQ(failureKind([&] { f.client.models("q", favourites, 0, 21, std::nullopt); }),
              Kind::favoritesUnavailable)
        << reply.dump().substr(0, 80);
  }
  // The counterpart to the refused replies: the filter echoed and the only model liked.
  f.transport->reply = jsonReply({{"items", {liked("a")}}, {"total", 1}, {"filters", applied}});
  EXPECT_EQ(f.client.models("", favourites, 0, 21, std::nullopt).items.size(), 1U);
}

TEST(MarketplaceCatalogEndpointsTest, FetchesTagsBytesAndUploadStates) {
  Fixture f;
  // " Castle" and "castle" become one tag once trimmed and in lower case, and the empty tag is
  // dropped.
  f.transport->reply = jsonReply({{"tags", {" Castle", "castle", "", "Tower"}}});
  EXPECT_EQ(f.client.tags(), (std::vector<std::string>{"castle", "tower"}));
  EXPECT_EQ(f.last().url, "https://api.example.org/tags");
  for (const auto& header : f.last().headers) EXPECT_NE(header.first, "X-Session-Token");

  // The length is given because the bytes end in a zero; built from the literal alone, the string
  // would stop after four bytes and the test would not show that binary data survives.
  f.transport->reply = {200, {}, std::string("PK\x03\x04\x00", 5)};
  EXPECT_EQ(f.client.downloadArchive("x/../admin", std::string("t")), std::string("PK\x03\x04\x00", 5));
  // Slash and dots are escaped, so the id stays a single path segment and cannot lead to another
  // endpoint.
  EXPECT_EQ(f.last().url, "https://api.example.org/models/x%2F%2E%2E%2Fadmin/archive");
  f.client.previewMesh("m 1", std::string("t"), false);
  EXPECT_EQ(f.last().url, "https://api.example.org/models/m%201/mesh");
  // 8 * 1024 * 1024 bytes: the mesh limit has to arrive in the request itself.
  EXPECT_EQ(f.last().maxResponseBytes, 8'388'608U);
  f.client.previewMesh("m1", std::nullopt, true);
  EXPECT_EQ(f.last().url, "https://api.example.org/models/m1/mesh?review=1");
  // An error status has to surface as a failure, not as mesh bytes holding the JSON text.
  f.transport->reply = {404, {}, R"({"error":"No mesh."})"};
  EXPECT_EQ(failureKind([&] { f.client.previewMesh("m1", std::nullopt, false); }), Kind::serverError);

  f.transport->reply = jsonReply({{"a", "published"}, {"b", "underReview"}});
  const auto statuses = f.client.uploadStatuses({"a", "b"}, std::string("t"));
  EXPECT_EQ(f.last().url, "https://api.example.org/me/upload-statuses?id=a&id=b");
  EXPECT_EQ(statuses, (std::map<std::string, SavedUploadStatus>{
                          {"a", SavedUploadStatus::published}, {"b", SavedUploadStatus::underReview}}));
  f.client.uploadStatuses({}, std::string("t"));
  EXPECT_EQ(f.last().url, "https://api.example.org/me/upload-statuses");
  // An unknown state, a state that is a number, an array in place of the object, and a body that
  // is not JSON.
  for (const char* body : {R"({"a":"gone"})", R"({"a":1})", R"(["a"])", "<html>"}) {
    f.transport->reply = {200, {}, body};
    EXPECT_EQ(failureKind([&] { f.client.uploadStatuses({"a"}, std::string("t")); }),
              Kind::invalidResponse)
        << body;
  }
}

TEST(MarketplaceCatalogEndpointsTest, ReportsAndRefusesAReplyThatWasNotTaken) {
  Fixture f;
  f.transport->reply = jsonReply({{"ok", true}, {"reportCount", 3}});
  const auto reply = f.client.report("m1", MarketplaceReportReason::otherViolation, "a\\nb",
                                     std::string("t"));
  EXPECT_EQ(reply.reportCount, 3);
  EXPECT_EQ(f.last().method, "POST");
  EXPECT_EQ(f.last().url, "https://api.example.org/models/m1/report");
  // The notes hold a backslash followed by "n", not a line break, and must arrive unchanged.
  // Comparing parsed JSON keeps the order of the members out of the test.
  EXPECT_EQ(nlohmann::json::parse(f.last().body),
            (nlohmann::json{{"reason", "other_violation"}, {"notes", "a\\nb"}}));
  // A status of success does not help when "ok" is false: the report was refused, which is a
  // serverError.
  f.transport->reply = jsonReply({{"ok", false}});
  EXPECT_EQ(failureKind([&] {
              f.client.report("m1", MarketplaceReportReason::spamOrMisleading, "", std::string("t"));
            }),
            Kind::serverError);
  // Without "ok" the reply says nothing about the outcome, so it is unreadable and not a refusal.
  f.transport->reply = jsonReply({{"reportCount", 3}});
  EXPECT_EQ(failureKind([&] {
              f.client.report("m1", MarketplaceReportReason::spamOrMisleading, "", std::string("t"));
            }),
            Kind::invalidResponse);
}

TEST(MarketplaceCatalogEndpointsTest, RefusesUnreadablePages) {
  Fixture f;
  nlohmann::json noURL = minimalModelJSON("c");
  // Two good models precede this one: a single unreadable record refuses the whole page and is not
  // skipped.
  noURL["mesh"].erase("url");
  // After the bad record come a total given as text, items given as an object, 100,000 nested
  // arrays, an object without its closing brace, and an empty body. The deep nesting must end in
  // an ordinary error and not exhaust the stack.
  const std::string bodies[] = {
      nlohmann::json({{"items", {minimalModelJSON("a"), minimalModelJSON("b"), noURL}}, {"total", 3}}).dump(),
      R"({"items":[],"total":"0"})",
      R"({"items":{},"total":0})",
      std::string(100'000, '[') + std::string(100'000, ']'),
      R"({"items":[],"total":0)",
      "",
  };
  for (const std::string& body : bodies) {
    f.transport->reply = {200, {}, body};
    EXPECT_EQ(failureKind([&] { f.client.models("", {}, 0, 21, std::nullopt); }),
              Kind::invalidResponse)
        << body.substr(0, 60);
  }
}

}  // namespace
}  // namespace Tessaria
