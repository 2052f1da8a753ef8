// The stand-in marketplace's user and administration routes over real HTTPS: every
// administrator's path refuses members and guests, profiles and personal publisher blocks, the
// user search and changes, the statistics and the support desk.
#include "marketplace_test_support.hpp"

namespace tessaria::accountserver {
namespace {

using nlohmann::json;

TEST_F(MarketplaceStandIn, RefusesEveryAdministratorPathToMembersAndGuests) {
  const auto member = session("member@example.com");
  const auto guest = session("guest@example.com", "guest");
  const auto admin = session("admin@example.com", "admin");
  const auto someone = userID("member@example.com");
  struct Path {
    const char* method;
    std::string path;
    json body;
  };
  const Path paths[] = {
      {"GET", "admin/users?limit=10", nullptr},
      {"GET", "admin/statistics", nullptr},
      {"GET", "moderation-history?limit=10", nullptr},
      {"GET", "admin/reports?q=&limit=10&status=open", nullptr},
      {"GET", "admin/support?q=&limit=10&queue=active", nullptr},
      {"GET", "admin/support/none", nullptr},
      {"GET", "admin/support-senders?q=&limit=50", nullptr},
      {"GET", "admin/decisions/none/retention", nullptr},
      {"GET", "models?offset=0&limit=21&moderation=removed", nullptr},
      {"GET", "models/seed-001/mesh?review=1", nullptr},
      {"GET", "models/seed-001?review=1", nullptr},
      {"POST", "admin/decisions/none/retention", json{{"action", "hold"}}},
      {"POST", "admin/reports/none/close-missing", nullptr},
      {"POST", "admin/support/none/reply", json{{"subject", "s"}, {"message", "m"}, {"status", "done"}}},
      {"POST", "admin/support/none/action", json{{"action", "note"}}},
      {"POST", "admin/support-senders", json{{"email", "a@b.c"}, {"blocked", true}, {"reason", ""}}},
      {"POST", "models/seed-001/moderation", json{{"action", "release"}}},
      {"PATCH", "users/" + someone, json{{"role", "standard"}}},
      {"PATCH", "models/seed-001", json{{"boostDurationHours", 24}}},
  };
  for (const auto& p : paths) {
    const std::optional<json> body = p.body.is_null() ? std::nullopt : std::optional(p.body);
    EXPECT_EQ(call(p.method, p.path, std::nullopt, body).status, 401) << p.path << " signed out";
    EXPECT_EQ(call(p.method, p.path, member, body).status, 403) << p.path << " as a member";
    EXPECT_EQ(call(p.method, p.path, guest, body).status, 403) << p.path << " as a guest";
    const auto status = call(p.method, p.path, admin, body).status;
    EXPECT_NE(status, 401) << p.path << " as the administrator";
    EXPECT_NE(status, 403) << p.path << " as the administrator";
  }
  EXPECT_EQ(call("GET", "users/" + someone, member).body["role"], "standard") << "nothing changed";
  EXPECT_EQ(call("GET", "admin/statistics", "not a session").status, 401);
}

TEST_F(MarketplaceStandIn, ShowsProfilesAndHidesBlockedPublishers) {
  const auto viewer = session("viewer@example.com");
  const auto publisher = session("ada@publishers.invalid");
  const auto ada = userID("ada@publishers.invalid");
  const auto profile = call("GET", "users/" + ada, viewer);
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.body["displayName"], "Ada Builder");
  EXPECT_EQ(profile.body["modelCount"], kSeededModels / 4);
  EXPECT_EQ(profile.body["viewerHasBlockedPublisher"], false);
  EXPECT_FALSE(profile.body.contains("email")) << "the address is not for other members";
  EXPECT_EQ(call("GET", "users/" + ada, publisher).body["email"], "ada@publishers.invalid");
  const auto models = call("GET", "users/" + ada + "/models?offset=0&limit=5", viewer);
  EXPECT_EQ(models.body["total"], kSeededModels / 4);
  EXPECT_EQ(models.body["items"].size(), 5u);

  EXPECT_EQ(call("PUT", "users/" + ada + "/personal-block", viewer).body, json({{"blocked", true}}));
  EXPECT_EQ(call("GET", "users/" + ada, viewer).body["viewerHasBlockedPublisher"], true);
  EXPECT_EQ(call("GET", "models?offset=0&limit=50", viewer).body["total"],
            kSeededModels - kSeededModels / 4);
  EXPECT_EQ(call("GET", "models/seed-001", viewer).body["code"], "publisher_blocked");
  EXPECT_EQ(call("GET", "users/" + ada + "/models?offset=0&limit=5", viewer).body["code"],
            "publisher_blocked");
  const auto blocks = call("GET", "users/me/publisher-blocks", viewer);
  EXPECT_EQ(blocks.body, json({{"items", {{{"id", ada}, {"displayName", "Ada Builder"}}}}}));
  EXPECT_EQ(call("GET", "models/seed-001").status, 200) << "others still see it";

  EXPECT_EQ(call("DELETE", "users/" + ada + "/personal-block", viewer).body["blocked"], false);
  EXPECT_EQ(call("GET", "models/seed-001", viewer).status, 200);
  EXPECT_EQ(call("PUT", "users/" + userID("viewer@example.com") + "/personal-block", viewer).status,
            400);
  EXPECT_EQ(call("PUT", "users/" + ada + "/personal-block", session("g@example.com", "guest")).status,
            403);
  EXPECT_EQ(call("GET", "users/nobody").status, 404);
  // PUT and DELETE reach only the routes that take them.
  EXPECT_EQ(call("PUT", "models/seed-001", viewer).status, 405);
  EXPECT_EQ(call("DELETE", "auth/me", viewer).status, 405);
}

TEST_F(MarketplaceStandIn, AdministersUsersAndCountsTheMarketplace) {
  const auto admin = session("admin@example.com", "admin");
  const auto member = session("member@example.com");
  const auto id = userID("member@example.com");

  const auto found = call("GET", "admin/users?limit=10&q=%20member@%20", admin);
  ASSERT_EQ(found.body["items"].size(), 1u);
  EXPECT_EQ(found.body["items"][0]["userID"], id);
  const auto first = call("GET", "admin/users?limit=2", admin);
  EXPECT_EQ(first.body["items"].size(), 2u);
  EXPECT_EQ(first.body["hasMore"], true);
  const auto rest = call("GET", "admin/users?limit=100&cursor=" +
                                    first.body["nextCursor"].get<std::string>(),
                         admin);
  EXPECT_EQ(rest.body["items"].size() + 2, first.body["total"].get<size_t>());
  EXPECT_EQ(call("GET", "admin/users?limit=10&cursor=abc", admin).status, 400);

  // Suspending uploads refuses the member's next upload; the role change makes a guest.
  const auto suspended = call("PATCH", "users/" + id, admin,
                              json{{"uploadSuspended", true}, {"note", "Spam"}});
  EXPECT_TRUE(suspended.body.contains("uploadSuspendedUntil"));
  EXPECT_EQ(call("POST", "models", member, json{{"id", "x"}}).body["code"], "upload_suspended");
  EXPECT_EQ(call("PATCH", "users/" + id, admin, json{{"role", "guest"}}).body["role"], "guest");
  EXPECT_EQ(call("POST", "models/seed-001/like", member).status, 403);
  EXPECT_EQ(call("PATCH", "users/" + id, admin, json{{"role", "owner"}}).status, 400);

  const auto statistics = call("GET", "admin/statistics", admin);
  ASSERT_EQ(statistics.status, 200);
  EXPECT_EQ(statistics.body["totals"]["uploads"], kSeededModels);
  EXPECT_EQ(statistics.body["totals"]["reports"], 2);
  EXPECT_GT(statistics.body["totals"]["estimatedDatabaseBytes"].get<long long>(), 0);
  EXPECT_EQ(statistics.body["topModels"]["reported"][0]["id"], "seed-001");
  EXPECT_EQ(statistics.body["moderation"]["legalReviewReports"], 1);
  EXPECT_TRUE(statistics.body["moderation"]["averageReviewHours"].is_number());
  const auto events = call("GET", "moderation-history?limit=10&q=user.", admin);
  EXPECT_EQ(events.body["total"], 2);
  EXPECT_EQ(events.body["items"][0]["targetUserID"], id);
}

TEST_F(MarketplaceStandIn, AnswersSupportRequestsAndBlocksSenders) {
  const auto admin = session("admin@example.com", "admin");
  const auto inbox = call("GET", "admin/support?q=&limit=10&queue=active", admin);
  ASSERT_EQ(inbox.body["total"], 2);
  const auto request = inbox.body["items"][1];
  EXPECT_EQ(request["subject"], "The preview does not load");
  EXPECT_EQ(request["hasAccount"], true);
  EXPECT_EQ(request["accountSnapshot"]["email"], "ada@publishers.invalid");
  const auto id = request["id"].get<std::string>();
  EXPECT_EQ(call("GET", "admin/support/" + id, admin).body["messages"].size(), 1u);

  const auto replied = call("POST", "admin/support/" + id + "/reply", admin,
                            json{{"subject", "Re: preview"}, {"message", "Fixed."},
                                 {"status", "waiting_user"}});
  ASSERT_EQ(replied.status, 200) << replied.raw;
  EXPECT_EQ(replied.body["request"]["status"], "waiting_user");
  EXPECT_EQ(replied.body["request"]["messages"][1]["direction"], "admin");
  EXPECT_EQ(replied.body["request"]["events"][0]["action"], "reply_sent");
  const auto outbox = standInClient(*server_).Get("/test/outbox?to=ada@publishers.invalid");
  EXPECT_EQ(json::parse(outbox->body)["messages"][0]["kind"], "support-reply");
  EXPECT_EQ(call("GET", "admin/support?q=&limit=10&status=waiting_user", admin).body["total"], 1);

  const auto done = call("POST", "admin/support/" + id + "/action", admin,
                         json{{"action", "update"}, {"status", "done"}, {"priority", "high"}});
  EXPECT_EQ(done.body["request"]["priority"], "high");
  EXPECT_TRUE(done.body["request"].contains("resolvedAt"));
  EXPECT_EQ(call("GET", "admin/support?q=&limit=10&queue=active", admin).body["total"], 1);
  EXPECT_EQ(call("GET", "admin/support?q=preview&limit=10&queue=done", admin).body["total"], 1);
  EXPECT_EQ(call("POST", "admin/support/" + id + "/action", admin, json{{"action", "explode"}}).status,
            400);
  EXPECT_EQ(call("GET", "admin/support?q=&limit=10&queue=elsewhere", admin).status, 400);

  EXPECT_EQ(call("POST", "admin/support-senders", admin,
                 json{{"email", "Noise@Example.com"}, {"blocked", true}, {"reason", "Bulk"}})
                .body["ok"],
            true);
  const auto senders = call("GET", "admin/support-senders?q=example&limit=50", admin);
  EXPECT_EQ(senders.body["items"].size(), 2u);
  EXPECT_EQ(senders.body["items"][0]["email"], "noise@example.com");
  EXPECT_EQ(senders.body["items"][0]["source"], "admin");
  EXPECT_EQ(senders.body["items"][1]["source"], "legacy");
  EXPECT_EQ(senders.body["hasMore"], false);
}

}  // namespace
}  // namespace tessaria::accountserver
