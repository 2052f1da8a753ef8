/*
 * Drives the client's user, support and statistics operations against transports that answer from
 * memory. The first tests script one reply per call and compare the recorded request, or the kind
 * of error, with a table. The last one uses a transport that is called from several threads and
 * can hold a request back, to check how two requests for one payload are combined and cancelled.
 * Most replies are built as JSON values; the hostile ones are raw text, since they have to be too
 * deep or incomplete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/task_runner.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"
#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace Tessaria {
namespace {

using Client = MarketplaceHTTPClient;
using ClientError = Client::ClientError;
using Kind = ClientError::Kind;

// The client and the test share the transport: the test sets the next reply and afterwards reads
// what was sent. The transport must stay declared before the client, because members are
// initialised in that order and the client is built from it.
struct Fixture {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  Client client = marketplaceClientAt("https://api.example.org/api", transport);
  const std::optional<std::string> token = std::string("tok");

  // Needs at least one request to have been sent, as back() on an empty list is undefined.
  const HTTPRequest& last() const { return transport->sent.back(); }
  // Parsing throws on an empty body, so this is only for requests that carry JSON.
  nlohmann::json lastBody() const { return nlohmann::json::parse(last().body); }
};

// The default id contains a slash, so a test that compares it shows that escaping affects the
// address and not the decoded record.
nlohmann::json profileJSON(const std::string& id = "u/1") {
  return {{"userID", id}, {"displayName", "Ada"}, {"modelCount", 1}, {"totalLikes", 2}};
}

nlohmann::json requestJSON(const std::string& id) {
  return {{"id", id},          {"requesterDisplayName", "Ada"}, {"hasAccount", true},
          {"category", "technical"}, {"subject", "s"},            {"message", "m"},
          {"status", "new"},   {"priority", "normal"},          {"createdAt", "2026-03-01T00:00:00Z"},
          {"updatedAt", "2026-03-01T00:00:00Z"}};
}

// Serves for users, support requests and models alike, since the three pages share "items" and
// "total".
const nlohmann::json emptyPage = {{"items", nlohmann::json::array()}, {"total", 0}};
// A complete reply without "ok". It has to be accepted as it stands, and the refusal test copies
// it and adds the flag.
const nlohmann::json statistics = {
    {"generatedAt", "2026-03-01T00:00:00Z"},
    {"totals",
     {{"uploads", 0}, {"downloads", 0}, {"likes", 0}, {"reports", 0}, {"users", 0},
      {"activeBoosts", 0}, {"removedModels", 0}, {"estimatedDatabaseBytes", 0}}},
    {"growth",
     {{"newUsers24h", 0}, {"newUsers7d", 0}, {"newUsers30d", 0}, {"uploads24h", 0},
      {"uploads7d", 0}}},
    {"topModels",
     {{"downloaded", nlohmann::json::array()},
      {"liked", nlohmann::json::array()},
      {"reported", nlohmann::json::array()}}}};

// Every operation's method, address and body; identifiers are one segment each.
TEST(MarketplaceUserEndpointsTest, BuildsEveryRequest) {
  Fixture f;
  const std::string root = "https://api.example.org/api/";
  struct Case {
    std::function<void(Fixture&)> call;
    nlohmann::json reply;
    const char* method;
    std::string url;
    nlohmann::json body;  // null: no body and no content type
  };
  // The expected URLs also fix the order of the query parameters. In the second case the server
  // answers true to a DELETE, which shows that the method returns the server's state and not the
  // caller's wish.
  const Case cases[] = {
      {[](Fixture& f) { EXPECT_TRUE(f.client.setPersonalBlock(true, "x/../admin", f.token)); },
       {{"blocked", true}}, "PUT", root + "users/x%2F%2E%2E%2Fadmin/personal-block", nullptr},
      {[](Fixture& f) { EXPECT_TRUE(f.client.setPersonalBlock(false, "u1", f.token)); },
       {{"blocked", true}}, "DELETE", root + "users/u1/personal-block", nullptr},
      {[](Fixture& f) { f.client.blockedPublishers(std::nullopt, f.token); },
       {{"items", nlohmann::json::array()}}, "GET", root + "users/me/publisher-blocks", nullptr},
      {[](Fixture& f) { f.client.blockedPublishers("c 1", f.token); },
       {{"items", nlohmann::json::array()}}, "GET", root + "users/me/publisher-blocks?after=c%201",
       nullptr},
      {[](Fixture& f) { EXPECT_EQ(f.client.userProfile("u/1", f.token).id, "u/1"); },
       profileJSON(), "GET", root + "users/u%2F1", nullptr},
      {[](Fixture& f) { f.client.searchUsers(" \n ", std::nullopt, 25, f.token); }, emptyPage,
       "GET", root + "admin/users?limit=25", nullptr},
      {[](Fixture& f) { f.client.searchUsers("  ada ", "c2", -1, f.token); }, emptyPage, "GET",
       root + "admin/users?limit=-1&cursor=c2&q=ada", nullptr},
      {[](Fixture& f) { f.client.updateUserRole("u1", AppUserRole::admin, f.token); },
       profileJSON(), "PATCH", root + "users/u1", {{"role", "admin"}}},
      {[](Fixture& f) { f.client.updateUserAdmin("u1", true, std::nullopt, f.token); },
       profileJSON(), "PATCH", root + "users/u1", {{"uploadSuspended", true}}},
      {[](Fixture& f) { f.client.updateUserAdmin("u1", false, "Appeal", f.token); },
       profileJSON(), "PATCH", root + "users/u1", {{"uploadSuspended", false}, {"note", "Appeal"}}},
      {[](Fixture& f) {
         // The unset second field is missing from the expected body, while the final false is sent
         // as "ageReview": a flag that is off is still stated.
         f.client.userAdminAction("u.1", {"account_suspend", std::nullopt, "Fraud", false}, f.token);
       },
       {{"ok", true}}, "POST", root + "users/u%2E1/action",
       {{"action", "account_suspend"}, {"note", "Fraud"}, {"ageReview", false}}},
      {[](Fixture& f) { f.client.adminStatistics(f.token); }, statistics, "GET",
       root + "admin/statistics", nullptr},
      {[](Fixture& f) { f.client.supportSenders("", std::nullopt, f.token); },
       {{"items", nlohmann::json::array()}, {"hasMore", false}}, "GET",
       root + "admin/support-senders?q=&limit=50", nullptr},
      {[](Fixture& f) { f.client.supportSenders("noise", "7", f.token); },
       {{"items", nlohmann::json::array()}, {"hasMore", false}}, "GET",
       root + "admin/support-senders?q=noise&limit=50&cursor=7", nullptr},
      {[](Fixture& f) { f.client.setSupportSenderBlocked("a@b.c", true, "Bulk", std::nullopt, f.token); },
       {{"ok", true}}, "POST", root + "admin/support-senders",
       {{"email", "a@b.c"}, {"blocked", true}, {"reason", "Bulk"}}},
      {[](Fixture& f) { f.client.supportRequests("", "all", std::nullopt, 20, f.token); },
       emptyPage, "GET", root + "admin/support?q=&limit=20&queue=all", nullptr},
      {[](Fixture& f) { f.client.supportRequests(" x ", "waiting_user", "c", 20, f.token); },
       emptyPage, "GET", root + "admin/support?q=%20x%20&limit=20&status=waiting_user&cursor=c",
       nullptr},
      {[](Fixture& f) { EXPECT_EQ(f.client.supportRequest("s/1", f.token).id, "s/1"); },
       requestJSON("s/1"), "GET", root + "admin/support/s%2F1", nullptr},
      {[](Fixture& f) { f.client.supportReply("s1", "Re: s", "Done.", f.token); },
       {{"ok", true}, {"request", requestJSON("s1")}}, "POST", root + "admin/support/s1/reply",
       {{"subject", "Re: s"}, {"message", "Done."}, {"status", "waiting_user"}}},
      {[](Fixture& f) {
         // The reply has no "ok" at all, so this case also shows that only an explicit false
         // refuses an action.
         f.client.supportAction("s1", {"approve_withdrawal", std::nullopt, std::nullopt, "ok"}, f.token);
       },
       {{"request", requestJSON("s1")}}, "POST", root + "admin/support/s1/action",
       {{"action", "approve_withdrawal"}, {"note", "ok"}}},
  };
  for (const Case& c : cases) {
    // One fixture serves all cases, so the reply must be replaced before each call; last() then
    // refers to the request that call just added.
    f.transport->reply = jsonReply(c.reply);
    c.call(f);
    EXPECT_EQ(f.last().method, c.method) << c.url;
    EXPECT_EQ(f.last().url, c.url);
    const auto& headers = f.last().headers;
    const bool typed = std::find(headers.begin(), headers.end(),
                                 std::pair<std::string, std::string>{"Content-Type",
                                                                     "application/json"}) !=
                       headers.end();
    // Checked in both directions: a request with a body must declare JSON, and one without must
    // not carry the header.
    EXPECT_EQ(typed, !c.body.is_null()) << c.url;
    // Without this guard lastBody would try to parse the empty body of a GET and throw.
    if (!c.body.is_null()) {
      EXPECT_EQ(f.lastBody(), c.body) << c.url;
    }
  }
}

TEST(MarketplaceUserEndpointsTest, RefusesRepliesThatSayNoOrDoNotRead) {
  Fixture f;
  struct Case {
    std::function<void(Fixture&)> call;
    nlohmann::json reply;
    Kind kind;
  };
  // Two kinds of failure are kept apart: serverError when a readable reply says no,
  // invalidResponse when the reply does not have the expected form. The second supportReply field,
  // the request, is left out on purpose, since a refusal need not include it.
  const Case cases[] = {
      // A 2xx whose "ok" is false is a failure.
      {[](Fixture& f) { f.client.setSupportSenderBlocked("a@b.c", true, "r", std::nullopt, f.token); },
       {{"ok", false}}, Kind::serverError},
      {[](Fixture& f) { f.client.supportReply("s1", "s", "m", f.token); }, {{"ok", false}},
       Kind::serverError},
      {[](Fixture& f) { f.client.supportAction("s1", {"mark_done", {}, {}, {}}, f.token); },
       {{"ok", false}, {"request", requestJSON("s1")}}, Kind::serverError},
      {[](Fixture& f) { f.client.userAdminAction("u1", {"account_unsuspend", {}, "n", false}, f.token); },
       {{"ok", false}}, Kind::serverError},
      {[](Fixture& f) { f.client.adminStatistics(f.token); },
       [] {
         // The figures stay complete and only the flag is added, so the failure can come from
         // nothing but "ok". The lambda works on a copy because the shared constant serves other
         // cases too.
         nlohmann::json refused = statistics;
         refused["ok"] = false;
         return refused;
       }(),
       Kind::serverError},
      // Replies of the wrong form.
      {[](Fixture& f) { f.client.setPersonalBlock(true, "u1", f.token); }, {{"blocked", "yes"}},
       Kind::invalidResponse},
      {[](Fixture& f) { f.client.setSupportSenderBlocked("a@b.c", true, "r", std::nullopt, f.token); },
       nlohmann::json::object(), Kind::invalidResponse},
      {[](Fixture& f) { f.client.userProfile("u1", f.token); }, {{"userID", "u1"}},
       Kind::invalidResponse},
      {[](Fixture& f) { f.client.searchUsers("", std::nullopt, 5, f.token); },
       {{"items", {profileJSON()}}, {"total", 1}}, Kind::invalidResponse},
      {[](Fixture& f) { f.client.supportRequests("", "active", std::nullopt, 5, f.token); },
       {{"items", {{{"id", "s1"}}}}, {"total", 1}}, Kind::invalidResponse},
      {[](Fixture& f) { f.client.supportSenders("", std::nullopt, f.token); },
       {{"items", nlohmann::json::array()}}, Kind::invalidResponse},
      {[](Fixture& f) { f.client.adminStatistics(f.token); }, nlohmann::json::array(),
       Kind::invalidResponse},
      {[](Fixture& f) { f.client.blockedPublishers(std::nullopt, f.token); }, "items",
       Kind::invalidResponse},
  };
  for (const Case& c : cases) {
    f.transport->reply = jsonReply(c.reply);
    // The reply is printed on failure because several cases call the same operation and differ
    // only in what comes back.
    EXPECT_EQ(failureKind([&] { c.call(f); }), c.kind) << c.reply;
  }
  // An empty token sends nothing; a page of markup is cut to the status.
  const std::size_t sent = f.transport->sent.size();
  // An empty token is not the same as no token: nullopt is used for the publisher request further
  // down and is sent, while an empty string is refused before the transport is reached. The
  // unchanged count proves the latter.
  EXPECT_EQ(failureKind([&] { f.client.userProfile("u1", std::string()); }), Kind::missingSession);
  EXPECT_EQ(f.transport->sent.size(), sent);
  f.transport->reply = HTTPResponse{502, {}, "<html><body>Bad gateway</body></html>"};
  try {
    f.client.supportRequest("s1", f.token);
    // Reached only if the call returns; without it a missing exception would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const ClientError& error) {
    EXPECT_EQ(error.description("en"), "HTTP 502");
    EXPECT_EQ(error.httpStatus(), 502);
  }
}

TEST(MarketplaceUserEndpointsTest, RefusesHostileSupportReplies) {
  Fixture f;
  // Builds a valid request whose one event holds an array nested to the given depth: nested(2)
  // ends in "d":[[1]]. The brackets are spliced into the dumped text at a placeholder that occurs
  // once. The object, the event list, the event and its details add four levels of their own, so
  // nested(40) is 44 deep.
  const auto nested = [](int depth) {
    std::string details;
    for (int i = 0; i < depth; ++i) details += "[";
    details += "1";
    for (int i = 0; i < depth; ++i) details += "]";
    nlohmann::json request = requestJSON("s1");
    request["events"] = {{{"id", "e"}, {"action", "a"}, {"createdAt", "x"}, {"details", {{"d", 0}}}}};
    std::string text = request.dump();
    const std::string marker = "\"d\":0";
    text.replace(text.find(marker), marker.size(), "\"d\":" + details);
    return text;
  };
  // Nesting within the reply budget reads, text by text; past it the reply is unreadable.
  f.transport->reply = HTTPResponse{200, {}, nested(40)};
  EXPECT_EQ(f.client.supportRequest("s1", f.token).events.at(0).details.at("d"), "1");
  // Counted from the client's constant, so the case stays past the limit if the limit changes; the
  // brackets alone exceed it.
  f.transport->reply = HTTPResponse{200, {}, nested(Client::maximumReplyDepth + 5)};
  EXPECT_EQ(failureKind([&] { f.client.supportRequest("s1", f.token); }), Kind::invalidResponse);
  const std::string whole = requestJSON("s1").dump();
  // An empty reply, one broken off halfway and one that lacks only its closing brace. The last is
  // the closest to valid and must still be refused rather than completed.
  for (const std::size_t cut : {std::size_t{0}, whole.size() / 2, whole.size() - 1}) {
    f.transport->reply = HTTPResponse{200, {}, whole.substr(0, cut)};
    EXPECT_EQ(failureKind([&] { f.client.supportRequest("s1", f.token); }), Kind::invalidResponse)
        << cut;
  }
  // The transport reads no more than the reply budget.
  f.transport->reply = HTTPResponse{200, {}, whole};
  // The limit is enforced by whoever reads the response, so the test checks that the request hands
  // it over.
  f.client.supportRequest("s1", f.token);
  EXPECT_EQ(f.last().maxResponseBytes, Client::maximumReplyBytes);
}

// Answers by address from any thread; the page request can be held back or refused.
class RoutedTransport final : public HTTPTransport {
 public:
  // Chooses the answer by address, since the two requests may arrive in either order. The page is
  // returned at once and read without the lock, so a test must set the replies before it starts
  // the call and leave them alone until it returns.
  HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
    {
      // The lock covers just the shared list, and the block releases it before the wait below
      // takes it again; std::mutex cannot be locked twice by one thread.
      std::lock_guard lock(mutex_);
      urls.push_back(request.url);
    }
    if (request.url.find("/models") != std::string::npos) return page;
    // The profile waits until it is stopped or released.
    std::unique_lock lock(mutex_);
    // The condition variable is a temporary that no other thread can notify, so releaseProfile has
    // to be set before the request starts. If it is true the wait returns immediately; if it is
    // false only the stop token ends it.
    std::condition_variable_any().wait(lock, stop, [this] { return releaseProfile; });
    // The wait also returns when stopped, so the token is asked again. A stopped request throws
    // even if the profile was released.
    if (stop.stop_requested()) throw HTTPError(HTTPError::Kind::cancelled, "stopped");
    return profile;
  }
  std::mutex mutex_;
  std::vector<std::string> urls;
  bool releaseProfile = true;
  HTTPResponse page;
  HTTPResponse profile;
};

// The two requests run side by side on the pool of a job that asks, one after the other on any
// other thread; the outcomes are the same.
TEST(MarketplaceUserEndpointsTest, AsksForAPublishersProfileBesideTheirModels) {
  // Two workers: the submitted job occupies one while it waits for the payload, and the other is
  // free for the request beside it.
  TaskRunner runner(2);
  for (const bool onPool : {false, true}) {
    SCOPED_TRACE(onPool ? "on the pool" : "on the calling thread");
    // Runs the action here or as a job of the pool, and returns only when it has finished. That
    // wait keeps the locals captured by reference alive for the job.
    const auto run = [&](const std::function<void()>& action) {
      if (!onPool) return action();
      std::promise<void> ran;
      runner.submit([&] {
        // Confirms that the job really counts as running on this pool, without which the second
        // pass would merely repeat the first.
        EXPECT_EQ(TaskRunner::callingPool(), &runner);
        try {
          // An exception must not leave the job, because set_value would be skipped and the thread
          // waiting on the future would never wake. It is recorded as a failure instead.
          action();
        } catch (...) {
          ADD_FAILURE() << "the request failed";
        }
        ran.set_value();
      });
      ran.get_future().wait();
    };
    // A new transport for each pass, so the list of addresses starts empty and the replies changed
    // at the end of one pass do not leak into the next.
    auto transport = std::make_shared<RoutedTransport>();
    const Client client = marketplaceClientAt("https://api.example.org", transport);
    // The tags come in mixed case and out of order, and a suggestion is included, so that the
    // checks below can tell a processed page from a copied one: "Tower", "castle" must become
    // castle, tower, and the suggestion must be gone.
    transport->page = jsonReply({{"items", {minimalModelJSON("m1")}},
                                 {"total", 7},
                                 {"tags", {"Tower", "castle"}},
                                 {"suggestions", {minimalModelJSON("s")}}});
    transport->profile = jsonReply(profileJSON("u1"));
    std::optional<Client::UserModelsPayload> payload;
    run([&] { payload = client.userModels("u1", 20, 21, std::nullopt); });
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->profile.id, "u1");
    EXPECT_EQ(payload->page.total, 7);
    EXPECT_EQ(payload->page.items.at(0).id, "m1");
    EXPECT_EQ(payload->page.tags, (std::vector<std::string>{"castle", "tower"}));
    EXPECT_TRUE(payload->page.suggestions.empty());
    // On the pool the order of arrival depends on scheduling, so the addresses are sorted before
    // they are compared. The calling thread has finished both requests by now, so the list can be
    // read without the lock.
    std::sort(transport->urls.begin(), transport->urls.end());
    EXPECT_EQ(transport->urls, (std::vector<std::string>{
                                   "https://api.example.org/users/u1",
                                   "https://api.example.org/users/u1/models?offset=20&limit=21"}));

    // A failed page stops the profile's request, which would otherwise wait for ever.
    transport->releaseProfile = false;
    // The code in the body, not the 404 alone, is what the expected kind publisherBlocked
    // reflects. On the calling thread this can finish only if the page is asked for first, since
    // nothing would stop a profile request made before it.
    transport->page = jsonReply({{"error", "This publisher is blocked."}, {"code", "publisher_blocked"}}, 404);
    run([&] {
      EXPECT_EQ(failureKind([&] { client.userModels("u1", 0, 21, std::nullopt); }), Kind::publisherBlocked);
    });
    // A good page with a failed profile fails with the profile's error.
    transport->releaseProfile = true;
    // The page is now valid and the profile lacks its userID, so invalidResponse can only stem
    // from the profile. A payload with just the page is not returned.
    transport->page = jsonReply(emptyPage);
    transport->profile = jsonReply({{"displayName", "no id"}});
    run([&] {
      EXPECT_EQ(failureKind([&] { client.userModels("u1", 0, 21, std::nullopt); }), Kind::invalidResponse);
    });
  }
}

}  // namespace
}  // namespace Tessaria
