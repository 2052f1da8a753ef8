/*
 * Checks how the support desk's JSON turns into client records and how the desk's own request
 * bodies are written. Small builder functions return complete JSON objects; a test decodes one as
 * it stands, or changes a copy to see a default or a refusal. Each call builds a fresh object, so
 * the tests share no state and may run in any order. Strictness is tested by handing a complete
 * object, its required keys and a decoding function to a shared helper.
 */
#include "marketplace/client/marketplace_support_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"

namespace Tessaria {
namespace {

using Client = MarketplaceHTTPClient;

// Turns a date text into the time that a decoded record should hold. The text must be one that
// parseDate can read, because the result is dereferenced without a check.
SessionTime at(const char* text) { return *Client::parseDate(std::string(text)); }

// The body holds backslashes followed by letters, not real line breaks, so a decoder that
// unescaped the text a second time would change it and fail the comparison.
nlohmann::json messageJSON() {
  return {{"id", "m1"},
          {"direction", "member"},
          {"senderUserID", "u1"},
          {"senderEmail", "ada@example.org"},
          {"body", "Line one\\r\\nstill one"},
          {"createdAt", "2026-03-01T12:00:00Z"}};
}

// The details are a nested object, which the record flattens to a map from string to string.
nlohmann::json eventJSON() {
  return {{"id", "e1"},
          {"actorUserID", "admin-1"},
          {"action", "reply_sent"},
          {"details", {{"status", "waiting_user"}}},
          {"createdAt", "2026-03-01T12:05:00Z"}};
}

// The direction is "admin" on purpose: the fallback for a missing direction is "member", so the
// two outcomes can be told apart.
nlohmann::json attachmentJSON() {
  return {{"id", "a1"},
          {"messageID", "m1"},
          {"direction", "admin"},
          {"filename", "log\\n.txt"},
          {"contentType", "text/plain"},
          {"byteSize", 42},
          {"downloadURL", "https://api.example.org/files/a1"},
          {"createdAt", "2026-03-01T12:00:01Z"}};
}

// Holds a value for each key the record reads, plus one it does not know. The times differ from
// one another and the two mail counters are 1 and 2, so a decoder that mixed up two of these
// fields would fail the comparison.
nlohmann::json requestJSON() {
  return {{"id", "s1"},
          {"userID", "u1"},
          {"requesterEmail", "ada@example.org"},
          {"requesterDisplayName", "Ada"},
          {"hasAccount", true},
          {"category", "withdrawal"},
          {"origin", "email"},
          {"withdrawalState", "registered"},
          {"withdrawalIssue", "unverified"},
          {"withdrawalVerified", true},
          {"noticeModelID", "m-9"},
          {"subject", "Help"},
          {"message", "First\\nSecond"},
          {"status", "new"},
          {"priority", "urgent"},
          {"accountSnapshot",
           {{"userID", "u1"},
            {"email", "ada@example.org"},
            {"displayName", "Ada"},
            {"role", "admin"},
            {"createdAt", "2025-01-01T00:00:00Z"}}},
          {"assignedAdminUserID", "admin-1"},
          {"lastAdminReplyAt", "2026-03-02T00:00:00Z"},
          {"lastMemberReplyAt", "2026-03-03T00:00:00Z"},
          {"resolvedAt", "2026-03-04T00:00:00Z"},
          {"createdAt", "2026-03-01T00:00:00Z"},
          {"updatedAt", "2026-03-05T00:00:00.125Z"},
          {"messages", {messageJSON()}},
          {"events", {eventJSON()}},
          {"attachments", {attachmentJSON()}},
          {"moderationMailPending", 1},
          {"moderationMailFailed", 2},
          {"unknownKey", "ignored"}};
}

// Neither time here is in the form the other builders use. Sender records hold times as plain
// text, so both must come through unchanged.
nlohmann::json senderJSON() {
  return {{"email", "noise@example.org"}, {"blocked", true},    {"reason", "Bulk"},
          {"source", "admin"},            {"actorUserID", "a1"}, {"createdAt", "not a date"},
          {"updatedAt", "2026-03-01 12:00"}};
}

// Compares whole records, so a new field that takes part in equality has to be added both to
// requestJSON and to the expected value. The unknown key in the input must neither raise an error
// nor affect the result.
TEST(MarketplaceSupportRecordsTest, ReadsEveryFieldOfARequest) {
  const MarketplaceSupportRequest request = supportRequestFromJson(requestJSON());
  MarketplaceSupportRequest expected;
  expected.id = "s1";
  expected.userID = "u1";
  expected.requesterEmail = "ada@example.org";
  expected.requesterDisplayName = "Ada";
  expected.hasAccount = true;
  expected.category = "withdrawal";
  expected.origin = "email";
  expected.withdrawalState = "registered";
  expected.withdrawalIssue = "unverified";
  expected.withdrawalVerified = true;
  expected.noticeModelID = "m-9";
  expected.subject = "Help";
  // What the requester typed stays as it came: a backslash and an "n" are two characters.
  expected.message = "First\\nSecond";
  expected.status = "new";
  expected.priority = "urgent";
  // Aggregate initialisation goes by position: userID comes first and the role fourth, so
  // reordering the struct's fields would silently shift these strings.
  expected.accountSnapshot = MarketplaceSupportAccountSnapshot{
      "u1", "ada@example.org", "Ada", "admin", at("2025-01-01T00:00:00Z")};
  expected.assignedAdminUserID = "admin-1";
  expected.lastAdminReplyAt = at("2026-03-02T00:00:00Z");
  expected.lastMemberReplyAt = at("2026-03-03T00:00:00Z");
  expected.resolvedAt = at("2026-03-04T00:00:00Z");
  expected.createdAt = at("2026-03-01T00:00:00Z");
  // The fraction of a second has to survive decoding; a reader that dropped the .125 would give a
  // time unequal to this one.
  expected.updatedAt = at("2026-03-05T00:00:00.125Z");
  expected.messages = {{"m1", "member", "u1", "ada@example.org", "Line one\\r\\nstill one",
                        at("2026-03-01T12:00:00Z")}};
  expected.events = {{"e1", "admin-1", "reply_sent", {{"status", "waiting_user"}},
                      at("2026-03-01T12:05:00Z")}};
  expected.attachments = {{"a1", "m1", "admin", "log\\n.txt", "text/plain", 42,
                           "https://api.example.org/files/a1", at("2026-03-01T12:00:01Z")}};
  expected.moderationMailPending = 1;
  expected.moderationMailFailed = 2;
  EXPECT_EQ(request, expected);

  // Each copy differs from the expected record in one place, which shows that equality looks into
  // the nested lists as well as at the top-level fields.
  MarketplaceSupportRequest later = expected;
  later.messages[0].createdAt += std::chrono::seconds(1);
  EXPECT_NE(later, expected) << "a nested time makes requests differ";
  MarketplaceSupportRequest done = expected;
  done.status = "done";
  EXPECT_NE(done, expected);
  EXPECT_EQ(done.id, expected.id);
}

// Separates three cases: an absent optional key takes a default, an unreadable optional date
// becomes empty, and an unreadable required date is replaced by the current time.
TEST(MarketplaceSupportRecordsTest, FillsWhatAMinimalRequestLacks) {
  nlohmann::json minimal = {{"id", "s2"},
                            {"requesterDisplayName", "Bo"},
                            {"hasAccount", false},
                            {"category", "technical"},
                            {"subject", "s"},
                            {"message", "m"},
                            {"status", "new"},
                            {"priority", "normal"},
                            {"createdAt", "2026-03-01T00:00:00Z"},
                            {"updatedAt", "Tuesday"},
                            {"resolvedAt", "never"},
                            {"accountSnapshot", nlohmann::json::object()}};
  // Taken before decoding, so that a time filled in during the call cannot be earlier than it.
  const SessionTime before = SessionClock::now();
  const MarketplaceSupportRequest request = supportRequestFromJson(minimal);
  EXPECT_TRUE(request.messages.empty() && request.events.empty() && request.attachments.empty());
  EXPECT_FALSE(request.withdrawalVerified);
  EXPECT_EQ(request.moderationMailPending, 0);
  EXPECT_GE(request.updatedAt, before) << "an unreadable required date is now";
  EXPECT_FALSE(request.resolvedAt) << "an unreadable optional date is none";
  ASSERT_TRUE(request.accountSnapshot);
  // An empty snapshot object still yields a snapshot, with the role "standard" and empty texts.
  // Only a missing userID is kept apart from an empty one, as the next check shows.
  EXPECT_EQ(*request.accountSnapshot, (MarketplaceSupportAccountSnapshot{{}, "", "", "standard", {}}));
  MarketplaceSupportAccountSnapshot emptyID = *request.accountSnapshot;
  emptyID.userID = "";
  EXPECT_NE(emptyID, *request.accountSnapshot);

  // Attachments default to the member's side when the direction is missing, whereas a message
  // without a direction is refused in the next test.
  nlohmann::json attachment = attachmentJSON();
  attachment.erase("direction");
  minimal["attachments"] = {attachment};
  EXPECT_EQ(supportRequestFromJson(minimal).attachments.at(0).direction, "member");
}

// A required key must be present even where its value is treated leniently: updatedAt may hold
// unreadable text, as in the test before, but may not be left out.
TEST(MarketplaceSupportRecordsTest, RefusesRequestsWithoutTheirRequiredKeys) {
  expectRequiredKeys(requestJSON(),
                 {"id", "requesterDisplayName", "hasAccount", "category", "subject", "message",
                  "status", "priority", "createdAt", "updatedAt"},
                 [](const nlohmann::json& j) { supportRequestFromJson(j); });
  // Builds a decoder for one element of a list inside a request. The element under test goes
  // second, after a complete one, so a decoder that checked only the first entry would be caught.
  // The list name is captured as a pointer, which is fine for the string literals passed here.
  const auto nested = [](const char* list, const nlohmann::json& element) {
    return [list, element](const nlohmann::json& j) {
      nlohmann::json whole = requestJSON();
      whole[list] = {element, j};
      supportRequestFromJson(whole);
    };
  };
  expectRequiredKeys(messageJSON(), {"id", "direction", "body", "createdAt"},
                 nested("messages", messageJSON()));
  expectRequiredKeys(eventJSON(), {"id", "action", "createdAt"}, nested("events", eventJSON()));
  expectRequiredKeys(attachmentJSON(), {"id", "filename", "contentType", "byteSize", "createdAt"},
                 nested("attachments", attachmentJSON()));
  // A request page needs its items and total, while hasMore and nextCursor may be absent and then
  // read as false and none. Sender pages differ: they require hasMore.
  nlohmann::json page = {{"items", {requestJSON()}}, {"total", 1}};
  expectRequiredKeys(page, {"items", "total"},
                 [](const nlohmann::json& j) { supportRequestPageFromJson(j); });
  const MarketplaceSupportRequestPage read = supportRequestPageFromJson(page);
  EXPECT_FALSE(read.hasMore || read.nextCursor);
}

// Pins down the text form of each JSON type. Null becomes a dash, while empty arrays and objects
// become empty text. Elements are joined with a comma and a space, and object entries are written
// as "key: value".
TEST(MarketplaceSupportRecordsTest, WritesEventDetailsAsText) {
  struct Case {
    nlohmann::json value;
    const char* text;
  };
  // The large integer is the highest unsigned 64-bit value, so going through a signed integer or a
  // double would spoil it. The entries given as code then by come out as by then code, because
  // nlohmann::json sorts object keys by default. The last case shows an object inside an array
  // flattened without brackets.
  const Case cases[] = {
      {nullptr, "-"},
      {"plain", "plain"},
      {true, "true"},
      {3, "3"},
      {-12, "-12"},
      {18446744073709551615ULL, "18446744073709551615"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {nlohmann::json::array(), ""},
      {nlohmann::json::object(), ""},
      {{1, true, "x"}, "1, true, x"},
      {{{"code", "x"}, {"by", "admin"}}, "by: admin, code: x"},
      {nlohmann::json::array({nlohmann::json{{"b", 2}, {"a", 1}}, "z"}), "a: 1, b: 2, z"},
  };
  for (const Case& c : cases) EXPECT_EQ(supportEventDetailText(c.value), c.text) << c.value;

  // Runs the same conversion through a whole request, where each top-level detail keeps its key
  // and only its value becomes text.
  nlohmann::json event = eventJSON();
  event["details"] = {{"count", 3}, {"ok", true}, {"note", nullptr}, {"tags", {"a", "b"}},
                      {"reason", {{"code", "x"}, {"by", "admin"}}}};
  nlohmann::json request = requestJSON();
  request["events"] = {event};
  // The map is copied out because the decoded request is a temporary that is gone at the end of
  // this statement.
  const auto details = supportRequestFromJson(request).events.at(0).details;
  EXPECT_EQ(details, (std::map<std::string, std::string>{{"count", "3"},
                                                         {"ok", "true"},
                                                         {"note", "-"},
                                                         {"tags", "a, b"},
                                                         {"reason", "by: admin, code: x"}}));
  // Details may be missing, but if present they must be an object; a bare string fails the whole
  // request rather than just the event.
  event["details"] = "not an object";
  request["events"] = {event};
  EXPECT_THROW(supportRequestFromJson(request), JSONDecodingError);
}

// Sender pages ignore an unknown key, as requests do, but leave date texts unread, so "not a date"
// is a valid value here.
TEST(MarketplaceSupportRecordsTest, ReadsSenderPagesKeepingTheServersTimes) {
  const MarketplaceSupportSenderPage page = MarketplaceSupportSenderPage::fromJson(
      {{"items", {senderJSON()}}, {"hasMore", true}, {"nextCursor", "9"}, {"extra", 1}});
  ASSERT_EQ(page.items.size(), 1U);
  const MarketplaceSupportSender& sender = page.items[0];
  EXPECT_EQ(sender.email, "noise@example.org");
  EXPECT_TRUE(sender.blocked);
  EXPECT_EQ(sender.reason, "Bulk");
  EXPECT_EQ(sender.source, "admin");
  EXPECT_EQ(sender.actorUserID, "a1");
  EXPECT_EQ(sender.createdAt, "not a date");
  EXPECT_EQ(sender.updatedAt, "2026-03-01 12:00");
  EXPECT_TRUE(page.hasMore);
  EXPECT_EQ(page.nextCursor, "9");

  expectRequiredKeys({{"items", {senderJSON()}}, {"hasMore", false}}, {"items", "hasMore"},
                 [](const nlohmann::json& j) { MarketplaceSupportSenderPage::fromJson(j); });
  // Each sender is wrapped in an otherwise complete page, so a refusal comes from the sender and
  // not from the page. The key actorUserID is left out of the list because it is optional.
  expectRequiredKeys(senderJSON(), {"email", "blocked", "reason", "source", "createdAt", "updatedAt"},
                 [](const nlohmann::json& j) {
                   MarketplaceSupportSenderPage::fromJson({{"items", {j}}, {"hasMore", false}});
                 });
  // An explicit null counts as no actor, just as a missing key would.
  nlohmann::json anonymous = senderJSON();
  anonymous["actorUserID"] = nullptr;
  EXPECT_FALSE(MarketplaceSupportSender::fromJson(anonymous).actorUserID);
}

// A filter is equal only if all three of its values match, including the optional token: having no
// token differs from having one, and two different tokens differ too.
TEST(MarketplaceSupportRecordsTest, ComparesInboxFiltersWithTheirSessions) {
  const MarketplaceInboxFilter tokenless{"", "active", std::nullopt};
  EXPECT_EQ(tokenless, (MarketplaceInboxFilter{"", "active", std::nullopt}));
  EXPECT_NE(tokenless, (MarketplaceInboxFilter{"", "active", "t"}));
  EXPECT_NE((MarketplaceInboxFilter{"", "active", "t"}), (MarketplaceInboxFilter{"", "active", "u"}));
  EXPECT_NE(tokenless, (MarketplaceInboxFilter{"", "done", std::nullopt}));
  // A composed and a decomposed "é" are the same text.
  EXPECT_EQ((MarketplaceInboxFilter{"caf\u00e9", "open", "t"}),
            (MarketplaceInboxFilter{"cafe\u0301", "open", "t"}));
}

// Optional values that are not set must leave no key behind, neither null nor empty text. The
// comparisons are against whole objects, so an extra key would fail them.
TEST(MarketplaceSupportRecordsTest, WritesTheDesksBodies) {
  EXPECT_EQ(supportReplyBody("Re: help", "Fixed \\n", "waiting_user"),
            (nlohmann::json{{"subject", "Re: help"}, {"message", "Fixed \\n"}, {"status", "waiting_user"}}));
  // The two unset values in the middle are status and priority. The case below sets those and
  // leaves out the note instead.
  EXPECT_EQ((Client::SupportActionRequestBody{"mark_done", {}, {}, "Solved"}.toJson()),
            (nlohmann::json{{"action", "mark_done"}, {"note", "Solved"}}));
  EXPECT_EQ((Client::SupportActionRequestBody{"update", "done", "high", {}}.toJson()),
            (nlohmann::json{{"action", "update"}, {"status", "done"}, {"priority", "high"}}));
  EXPECT_EQ(supportSenderBody("a@b.c", true, "Bulk", std::nullopt),
            (nlohmann::json{{"email", "a@b.c"}, {"blocked", true}, {"reason", "Bulk"}}));
  // With a request ID given, the body gains the key that the previous case lacks.
  EXPECT_EQ(supportSenderBody("a@b.c", false, "", "s1")["requestID"], "s1");

  const auto reply = Client::SupportRequestResponse::fromJson({{"ok", true}, {"request", requestJSON()}});
  EXPECT_EQ(reply.ok, true);
  EXPECT_EQ(reply.request->id, "s1");
  // An empty reply still decodes, so callers have to check for the request before using it.
  EXPECT_FALSE(Client::SupportRequestResponse::fromJson(nlohmann::json::object()).request);
}

}  // namespace
}  // namespace Tessaria
