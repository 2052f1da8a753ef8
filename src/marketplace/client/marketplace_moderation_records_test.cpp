/*
 * Covers the moderation records in two stages: first the JSON mapping on its own, then the client
 * calls that use it, against a scripted transport. The two builders give the smallest JSON that
 * decodes, and the tests add, change or erase keys from there. In the client test a reply must be
 * set before the call that consumes it, and the request is then read from the end of the
 * transport's sent list. The steps of that test share one transport, so their order matters.
 */
#include "marketplace/client/marketplace_moderation_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"

namespace Tessaria {
namespace {

using ClientError = MarketplaceHTTPClient::ClientError;

nlohmann::json eventJSON() {
  return {{"id", "e1"}, {"action", "model.moderation.remove"}, {"level", "warning"},
          {"createdAt", "2026-03-01T12:00:00.250Z"}};
}

// Holds just the required keys. The model's id and title and the reporter's name are left out on
// purpose, so the defaults for them show up in the mapped item.
nlohmann::json reportJSON(const std::string& id = "r1") {
  return {{"id", id},
          {"moderationStatus", "public"},
          {"modelReportCount", 3},
          {"reporterReportCount", 4},
          {"reporterUpheldReportCount", 1},
          {"reporterRejectedReportCount", 2},
          {"reporterAbusiveReportCount", 0},
          {"reason", "spam_or_misleading"},
          {"notes", "a\\nb"},
          {"status", "open"},
          {"priority", "urgent"},
          {"reporterShadowed", false},
          {"createdAt", "2026-03-01T12:00:00Z"}};
}

TEST(MarketplaceModerationRecordsTest, MapsEventsAndReports) {
  nlohmann::json event = eventJSON();
  // Four tags go in and two come out: the first two are equal once trimmed and in lower case, and
  // the blank one is dropped.
  event["modelTags"] = {" Castle", "castle", "", "Tower"};
  event["details"] = {{"outcome", "upheld"}};
  // nlohmann reads a braced list as an object only when every element is a pair that starts with a
  // string, so the two events form an array.
  const nlohmann::json page = {{"items", {event, eventJSON()}}, {"total", 2}};
  const MarketplaceModerationHistoryPage history = moderationHistoryPageFromJson(page);
  ASSERT_EQ(history.items.size(), 2U);
  EXPECT_EQ(history.items[0].modelTags, (std::vector<std::string>{"castle", "tower"}));
  EXPECT_EQ(history.items[0].details.at("outcome"), "upheld");
  EXPECT_TRUE(history.items[1].details.empty() && history.items[1].modelTags.empty());
  EXPECT_FALSE(history.hasMore || history.nextCursor || history.queryMs || history.strategy);
  // If the text could not be read, createdAt would hold the current time, and this comparison
  // would fail.
  EXPECT_EQ(history.items[1].createdAt, *MarketplaceHTTPClient::parseDate("2026-03-01T12:00:00.250Z"));

  nlohmann::json numberDetail = eventJSON();
  numberDetail["details"] = {{"count", 3}};
  // One bad detail in one event refuses the whole page, not just that event.
  EXPECT_THROW(moderationHistoryPageFromJson({{"items", {numberDetail}}, {"total", 1}}), JSONDecodingError);

  // A report whose model is gone still reads; names fall back to a dash, reasons to "other".
  nlohmann::json gone = reportJSON();
  gone["reason"] = "rude";
  const MarketplaceReportInboxItem item = reportInboxItemFromJson(gone);
  EXPECT_EQ(item.modelID, "");
  EXPECT_EQ(item.modelTitle, "\u2014");
  EXPECT_EQ(item.reporterDisplayName, "\u2014");
  EXPECT_EQ(item.reason, MarketplaceReportReason::otherViolation);
  // The text is four characters, with a real backslash before the n, and must stay so.
  EXPECT_EQ(item.notes, "a\\nb") << "user text is never unescaped";
  EXPECT_EQ(reportInboxItemFromJson(reportJSON()).reason, MarketplaceReportReason::spamOrMisleading);
  // Each round starts from a fresh report and lacks one key, so a throw can only come from that
  // key.
  for (const char* key : {"moderationStatus", "reason", "notes", "status", "priority", "reporterShadowed"}) {
    nlohmann::json without = reportJSON();
    without.erase(key);
    EXPECT_THROW(reportInboxItemFromJson(without), JSONDecodingError) << key;
  }
  MarketplaceReportInboxItem other = item;
  other.status = "upheld";
  EXPECT_NE(other, item);

  EXPECT_EQ(MarketplaceHTTPClient::EvidencePolicy::fromJson(nlohmann::json::object()),
            MarketplaceHTTPClient::EvidencePolicy{});
  // The fraction of 0.9 seconds is cut off, not rounded up to 06.
  MarketplaceRetentionChange extend{"extend", "court order",
                                    *MarketplaceHTTPClient::parseDate("2027-01-02T03:04:05.9Z")};
  EXPECT_EQ(extend.toJson(), (nlohmann::json{{"action", "extend"},
                                             {"reason", "court order"},
                                             {"untilAt", "2027-01-02T03:04:05Z"}}));
  // Unset reason and time leave no keys behind, and "hold" adds the scope that "extend" above does
  // not have.
  EXPECT_EQ((MarketplaceRetentionChange{"hold", std::nullopt, std::nullopt}.toJson()),
            (nlohmann::json{{"action", "hold"}, {"scope", "case"}}));
}

TEST(MarketplaceModerationRecordsTest, AsksTheAdministrationEndpoints) {
  auto transport = std::make_shared<ScriptedTransport>();
  const MarketplaceHTTPClient client = marketplaceClientAt("https://api.example.org", transport);
  transport->reply = jsonReply({{"items", nlohmann::json::array()}, {"total", 0}});
  // The search text is trimmed before it is sent. An empty text that is present still appears as
  // "modelID=", whereas the absent argument leaves no key in the query.
  client.moderationHistory("  castle ", std::string(""), std::nullopt, std::string("c2"), 50,
                           std::string("tok"));
  EXPECT_EQ(transport->sent.back().url,
            "https://api.example.org/moderation-history?limit=50&modelID=&cursor=c2&q=castle");
  // The wanted report comes second on purpose: the client must pick it by its id, not take the
  // first item.
  transport->reply = jsonReply({{"items", {reportJSON("other"), reportJSON("r/1")}}, {"total", 2}});
  EXPECT_EQ(client.reportInbox("r/1", std::string("tok")).id, "r/1");
  EXPECT_EQ(transport->sent.back().url,
            "https://api.example.org/admin/reports?q=&limit=1&status=all&reportID=r%2F1");
  transport->reply = jsonReply({{"items", {reportJSON("other")}}, {"total", 1}});
  // A page without the wanted id is an error, so the caller never gets another report in its
  // place.
  EXPECT_THROW(client.reportInbox("r/1", std::string("tok")), ClientError);
  transport->reply = jsonReply({{"ok", false}});
  EXPECT_THROW(client.closeMissingReport("r/1", std::string("tok")), ClientError);
  // The request did go out; the call failed on the reply's "ok", not before sending.
  EXPECT_EQ(transport->sent.back().url, "https://api.example.org/admin/reports/r%2F1/close-missing");
  transport->reply = jsonReply({{"ok", true}});
  EXPECT_NO_THROW(client.closeMissingReport("r1", std::string("tok")));
  transport->reply = jsonReply({{"caseHoldCount", 1}});
  // Without a change the call only reads the policy with GET; with a change, as below, it sends
  // that change with POST. The reply stays in force for the next calls until it is replaced.
  EXPECT_EQ(client.updateRetention("d1", std::nullopt, std::string("tok")).caseHoldCount, 1);
  EXPECT_EQ(transport->sent.back().method, "GET");
  client.updateRetention("d1", MarketplaceRetentionChange{"clear_extension", {}, {}}, std::string("tok"));
  EXPECT_EQ(transport->sent.back().method, "POST");
  EXPECT_EQ(transport->sent.back().body, R"({"action":"clear_extension"})");
  // Slashes and dots in the id are both encoded, so it stays a single path segment and can't alter
  // the endpoint.
  client.updateRetention("d/../1", std::nullopt, std::string("tok"));
  EXPECT_EQ(transport->sent.back().url, "https://api.example.org/admin/decisions/d%2F%2E%2E%2F1/retention");
  transport->reply = jsonReply({{"caseHoldCount", "1"}});
  // The count is a text instead of a number; the decoder's refusal reaches the caller as a
  // ClientError.
  EXPECT_THROW(client.updateRetention("d1", std::nullopt, std::string("tok")), ClientError);
  // A 2xx reply that says it was not accepted is a failure, not an empty policy or page.
  transport->reply = jsonReply({{"ok", false}});
  // Every policy key is optional, so this body would decode as an empty policy if "ok" were not
  // checked.
  EXPECT_EQ(failureKind([&] { client.updateRetention("d1", std::nullopt, std::string("tok")); }),
            ClientError::Kind::serverError);
  transport->reply = jsonReply({{"ok", false}, {"items", nlohmann::json::array()}, {"total", 0}});
  // Here items and total are valid too, so only the "ok" value separates the failure from an empty
  // page.
  EXPECT_EQ(failureKind([&] {
              client.moderationHistory("", std::nullopt, std::nullopt, std::nullopt, 30,
                                       std::string("tok"));
            }),
            ClientError::Kind::serverError);
}

}  // namespace
}  // namespace Tessaria
