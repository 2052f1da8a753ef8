// The stand-in marketplace's user and administration routes over real HTTPS: every
// administrator's path refuses members and guests, profiles and personal publisher blocks, the
// user search and changes, the statistics and the support desk.
#include <algorithm>

#include "marketplace_test_support.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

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
      {"POST", "users/" + someone + "/action",
       json{{"action", "account_prepare_export"}, {"note", "x"}, {"ageReview", false}}},
      {"PATCH", "models/seed-001", json{{"boostDurationHours", 24}}},
  };
  // For each path the three refused callers come before the administrator, whose call may really
  // be carried out: with the administrator first, a refusal would be tested against data already
  // changed.
  for (const auto& p : paths) {
    // A null body in the table means that the request is sent without one, so the JSON null has to
    // become an empty optional and not a body reading "null".
    const std::optional<json> body = p.body.is_null() ? std::nullopt : std::optional(p.body);
    EXPECT_EQ(call(p.method, p.path, std::nullopt, body).status, 401) << p.path << " signed out";
    EXPECT_EQ(call(p.method, p.path, member, body).status, 403) << p.path << " as a member";
    EXPECT_EQ(call(p.method, p.path, guest, body).status, 403) << p.path << " as a guest";
    // Only the two refusals are ruled out here. Several paths name an id such as "none", so
    // another error is an acceptable answer: it shows the caller got past the role check.
    const auto status = call(p.method, p.path, admin, body).status;
    EXPECT_NE(status, 401) << p.path << " as the administrator";
    EXPECT_NE(status, 403) << p.path << " as the administrator";
  }
  // The administrator's own PATCH in the table sets the role "standard", the value expected here,
  // so this holds although that call is allowed. A table entry that sets another role or suspends
  // the member would break these two checks.
  EXPECT_EQ(call("GET", "users/" + someone, member).body["role"], "standard") << "nothing changed";
  EXPECT_FALSE(call("GET", "users/" + someone, member).body.contains("accountRestriction"));
  // A session text that the server does not know counts as signed out, 401, and not as a caller
  // with too few rights, 403.
  EXPECT_EQ(call("GET", "admin/statistics", "not a session").status, 401);
}

// Walks one personal block through its life: the publisher is visible, then blocked and gone from
// the viewer's lists, then unblocked and back. The checks after the PUT hold only until the
// DELETE, so new ones on the blocked state belong between the two.
TEST_F(MarketplaceStandIn, ShowsProfilesAndHidesBlockedPublishers) {
  const auto viewer = session("viewer@example.com");
  const auto publisher = session("ada@publishers.invalid");
  const auto ada = userID("ada@publishers.invalid");
  const auto profile = call("GET", "users/" + ada, viewer);
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.body["displayName"], "Ada Builder");
  // A quarter of the seeded models belongs to this publisher. The same quotient is used for the
  // profile, the list and the remainder after a block, so the three agree for any number of seeded
  // models.
  EXPECT_EQ(profile.body["modelCount"], kSeededModels / 4);
  EXPECT_EQ(profile.body["viewerHasBlockedPublisher"], false);
  EXPECT_FALSE(profile.body.contains("email")) << "the address is not for other members";
  EXPECT_EQ(call("GET", "users/" + ada, publisher).body["email"], "ada@publishers.invalid");
  const auto models = call("GET", "users/" + ada + "/models?offset=0&limit=5", viewer);
  EXPECT_EQ(models.body["total"], kSeededModels / 4);
  EXPECT_EQ(models.body["items"].size(), 5u);

  EXPECT_EQ(call("PUT", "users/" + ada + "/personal-block", viewer).body, json({{"blocked", true}}));
  EXPECT_EQ(call("GET", "users/" + ada, viewer).body["viewerHasBlockedPublisher"], true);
  // Written as the whole minus the quarter because the division rounds down: with 10 models the
  // publisher has 2 and 8 remain, while three quarters of 10 would come out as 7.
  EXPECT_EQ(call("GET", "models?offset=0&limit=50", viewer).body["total"],
            kSeededModels - kSeededModels / 4);
  // The block covers the direct route to a model as well as the lists, and the code tells the
  // client why the model is withheld.
  EXPECT_EQ(call("GET", "models/seed-001", viewer).body["code"], "publisher_blocked");
  EXPECT_EQ(call("GET", "users/" + ada + "/models?offset=0&limit=5", viewer).body["code"],
            "publisher_blocked");
  const auto blocks = call("GET", "users/me/publisher-blocks", viewer);
  // The innermost pairs form one object and the braces around it make "items" an array of one
  // element. With one pair of braces fewer, "items" would be the object itself and the comparison
  // would fail.
  EXPECT_EQ(blocks.body, json({{"items", {{{"id", ada}, {"displayName", "Ada Builder"}}}}}));
  EXPECT_EQ(call("GET", "models/seed-001").status, 200) << "others still see it";

  EXPECT_EQ(call("DELETE", "users/" + ada + "/personal-block", viewer).body["blocked"], false);
  EXPECT_EQ(call("GET", "models/seed-001", viewer).status, 200);
  // Blocking oneself is a bad request, 400, while a guest lacks the right to block anyone, 403.
  EXPECT_EQ(call("PUT", "users/" + userID("viewer@example.com") + "/personal-block", viewer).status,
            400);
  EXPECT_EQ(call("PUT", "users/" + ada + "/personal-block", session("g@example.com", "guest")).status,
            403);
  // Sent without a session, yet the answer is 404 and not 401: an unknown user is reported as
  // missing even to someone signed out.
  EXPECT_EQ(call("GET", "users/nobody").status, 404);
  // PUT and DELETE reach only the routes that take them.
  EXPECT_EQ(call("PUT", "models/seed-001", viewer).status, 405);
  EXPECT_EQ(call("DELETE", "auth/me", viewer).status, 405);
}

// A profile's uploads count the models its list shows the viewer: a held model is among the
// publisher's own and the administrators', not among another member's.
TEST_F(MarketplaceStandIn, CountsAProfilesUploadsAsItsListShowsThem) {
  const auto viewer = session("viewer@example.com");
  const auto publisher = session("ada@publishers.invalid");
  const auto admin = session("admin@example.com", "admin");
  const auto ada = userID("ada@publishers.invalid");
  // This has to succeed before the counts below mean anything, hence ASSERT: without the hold all
  // three viewers would see the same number and the first row would fail for a misleading reason.
  ASSERT_EQ(call("POST", "models/seed-001/moderation", admin,
                 json{{"action", "hold_model"}, {"note", "Checking the licence"}})
                .body["moderationStatus"],
            "quarantined");
  // Only the first row loses the held model: if the publisher has 10 models, another member counts
  // 9, the publisher and the administrator still 10.
  const struct {
    const char* who;
    std::string session;
    int uploads;
  } viewers[] = {{"another member", viewer, kSeededModels / 4 - 1},
                 {"the publisher", publisher, kSeededModels / 4},
                 {"an administrator", admin, kSeededModels / 4}};
  for (const auto& v : viewers) {
    // The profile and the list are separate routes, so both are held to the same number for each
    // viewer; a filter changed in only one of them fails here.
    EXPECT_EQ(call("GET", "users/" + ada, v.session).body["modelCount"], v.uploads) << v.who;
    EXPECT_EQ(call("GET", "users/" + ada + "/models?offset=0&limit=50", v.session).body["total"], v.uploads)
        << v.who;
  }
  // The size is asserted before the first row is read because indexing an absent element of a
  // const JSON array is undefined behaviour, not a failed check.
  const auto found = call("GET", "admin/users?q=ada%40publishers.invalid&limit=5", admin).body["items"];
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["modelCount"], kSeededModels / 4) << "the list row agrees with the profile it opens";
}

// Follows one member through search, upload suspension and demotion, then checks that the
// statistics and the history account for just those steps. The totals near the end depend on how
// many changes succeeded before, so an added change must be counted there too.
TEST_F(MarketplaceStandIn, AdministersUsersAndCountsTheMarketplace) {
  const auto admin = session("admin@example.com", "admin");
  const auto member = session("member@example.com");
  const auto id = userID("member@example.com");

  // The query is part of an address with an encoded blank on each side: the search trims it and
  // matches within the address.
  const auto found = call("GET", "admin/users?limit=10&q=%20member@%20", admin);
  ASSERT_EQ(found.body["items"].size(), 1u);
  EXPECT_EQ(found.body["items"][0]["userID"], id);
  const auto first = call("GET", "admin/users?limit=2", admin);
  EXPECT_EQ(first.body["items"].size(), 2u);
  EXPECT_EQ(first.body["hasMore"], true);
  // The cursor of the first page is handed back unchanged and the limit is raised, so that one
  // more request fetches everybody left.
  const auto rest = call("GET", "admin/users?limit=100&cursor=" +
                                    first.body["nextCursor"].get<std::string>(),
                         admin);
  // The 2 is the size of the first page: with a total of 7, the second page must hold 5. No one
  // may be repeated or skipped, and the sum works only while the rest fits into the limit of 100.
  EXPECT_EQ(rest.body["items"].size() + 2, first.body["total"].get<size_t>());
  // A cursor the server cannot read is refused, not taken as a request for the first page.
  EXPECT_EQ(call("GET", "admin/users?limit=10&cursor=abc", admin).status, 400);

  // Suspending uploads refuses the member's next upload; the role change makes a guest.
  const auto suspended = call("PATCH", "users/" + id, admin,
                              json{{"uploadSuspended", true}, {"note", "Spam"}});
  EXPECT_TRUE(suspended.body.contains("uploadSuspendedUntil"));
  // The member uses the session opened before the suspension, so the suspension must act on
  // sessions that already exist.
  const auto refused = call("POST", "models", member, json{{"id", "x"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["code"], "upload_suspended");
  // The refusal says until when, as the profile does.
  EXPECT_EQ(refused.body["uploadSuspendedUntil"], suspended.body["uploadSuspendedUntil"]);
  EXPECT_EQ(call("PATCH", "users/" + id, admin, json{{"role", "guest"}}).body["role"], "guest");
  // Again the old session: the new role takes effect at once, without signing in anew, and a guest
  // may not like a model.
  EXPECT_EQ(call("POST", "models/seed-001/like", member).status, 403);
  EXPECT_EQ(call("PATCH", "users/" + id, admin, json{{"role", "owner"}}).status, 400);

  const auto statistics = call("GET", "admin/statistics", admin);
  ASSERT_EQ(statistics.status, 200);
  // Still the seeded number, because the only upload tried in this test was refused.
  EXPECT_EQ(statistics.body["totals"]["uploads"], kSeededModels);
  EXPECT_EQ(statistics.body["totals"]["reports"], 2);
  EXPECT_GT(statistics.body["totals"]["estimatedDatabaseBytes"].get<long long>(), 0);
  EXPECT_EQ(statistics.body["topModels"]["reported"][0]["id"], "seed-001");
  EXPECT_EQ(statistics.body["moderation"]["legalReviewReports"], 1);
  // Only the type is checked, as the value follows from times and not from anything this test
  // sets.
  EXPECT_TRUE(statistics.body["moderation"]["averageReviewHours"].is_number());
  const auto events = call("GET", "moderation-history?limit=10&q=user.", admin);
  // Two changes went through, the suspension and the role "guest". The refused role "owner" must
  // leave no event, or the total would be 3.
  EXPECT_EQ(events.body["total"], 2);
  EXPECT_EQ(events.body["items"][0]["targetUserID"], id);
}

// Takes one seeded request from the inbox through a reply to its end, then blocks a sender. The
// queue counts follow the status of that request step by step, so the order of the moves matters.
TEST_F(MarketplaceStandIn, AnswersSupportRequestsAndBlocksSenders) {
  const auto admin = session("admin@example.com", "admin");
  const auto inbox = call("GET", "admin/support?q=&limit=10&queue=active", admin);
  ASSERT_EQ(inbox.body["total"], 2);
  // The test picks the request by its place, the second of two, and checks the subject next, so a
  // change in the order of the inbox shows up at once.
  const auto request = inbox.body["items"][1];
  EXPECT_EQ(request["subject"], "The preview does not load");
  EXPECT_EQ(request["hasAccount"], true);
  EXPECT_EQ(request["accountSnapshot"]["email"], "ada@publishers.invalid");
  const auto id = request["id"].get<std::string>();
  EXPECT_EQ(call("GET", "admin/support/" + id, admin).body["messages"].size(), 1u);

  // The reply carries the status that the request takes with it. The answer wraps the request in
  // "request", whereas the GET above returns it at the top level.
  const auto replied = call("POST", "admin/support/" + id + "/reply", admin,
                            json{{"subject", "Re: preview"}, {"message", "Fixed."},
                                 {"status", "waiting_user"}});
  ASSERT_EQ(replied.status, 200) << replied.raw;
  EXPECT_EQ(replied.body["request"]["status"], "waiting_user");
  // Messages are kept oldest first: index 0 is the user's own text, the single message counted
  // before the reply, and index 1 is the answer just sent.
  EXPECT_EQ(replied.body["request"]["messages"][1]["direction"], "admin");
  EXPECT_EQ(replied.body["request"]["events"][0]["action"], "reply_sent");
  // The outbox is read with a plain client and no session, outside the routes that call() reaches;
  // it shows that the reply was really mailed and not merely stored.
  const auto outbox = standInClient(*server_).Get("/test/outbox?to=ada@publishers.invalid");
  EXPECT_EQ(json::parse(outbox->body)["messages"][0]["kind"], "support-reply");
  EXPECT_EQ(call("GET", "admin/support?q=&limit=10&status=waiting_user", admin).body["total"], 1);

  // One update changes status and priority together, and reaching "done" is what gives the request
  // its "resolvedAt".
  const auto done = call("POST", "admin/support/" + id + "/action", admin,
                         json{{"action", "update"}, {"status", "done"}, {"priority", "high"}});
  EXPECT_EQ(done.body["request"]["priority"], "high");
  EXPECT_TRUE(done.body["request"].contains("resolvedAt"));
  // The inbox began with 2 active requests; the finished one has moved to the "done" queue, which
  // leaves 1 here and adds 1 there.
  EXPECT_EQ(call("GET", "admin/support?q=&limit=10&queue=active", admin).body["total"], 1);
  EXPECT_EQ(call("GET", "admin/support?q=preview&limit=10&queue=done", admin).body["total"], 1);
  EXPECT_EQ(call("POST", "admin/support/" + id + "/action", admin, json{{"action", "explode"}}).status,
            400);
  EXPECT_EQ(call("GET", "admin/support?q=&limit=10&queue=elsewhere", admin).status, 400);

  // The address is sent in mixed case and comes back in lower case below, so a block does not
  // depend on how the administrator typed it.
  EXPECT_EQ(call("POST", "admin/support-senders", admin,
                 json{{"email", "Noise@Example.com"}, {"blocked", true}, {"reason", "Bulk"}})
                .body["ok"],
            true);
  const auto senders = call("GET", "admin/support-senders?q=example&limit=50", admin);
  // The two entries are the one just added, listed first, and one with the source "legacy" that
  // was there from the start.
  EXPECT_EQ(senders.body["items"].size(), 2u);
  EXPECT_EQ(senders.body["items"][0]["email"], "noise@example.com");
  EXPECT_EQ(senders.body["items"][0]["source"], "admin");
  EXPECT_EQ(senders.body["items"][1]["source"], "legacy");
  EXPECT_EQ(senders.body["hasMore"], false);
}

// Runs one member through the interventions: first the refusals, then suspension, deletion mark
// and lift, then the changes to sign-in and address. Every request names the account by id, which
// stays valid when its address changes on the way.
TEST_F(MarketplaceStandIn, IntervenesOnAccounts) {
  const auto admin = session("admin@example.com", "admin");
  const auto member = session("member@example.com");
  const auto id = userID("member@example.com");
  // Fills in "ageReview", which the route requires, so that the cases below show only what
  // differs. The case that tests a missing "ageReview" must therefore use call() directly.
  const auto act = [&](json body, const std::optional<std::string>& as = std::nullopt) {
    body["ageReview"] = false;
    return call("POST", "users/" + id + "/action", as.value_or(admin), body);
  };

  // Refusals: no reason, an unknown action, one's own account, a taken address.
  EXPECT_EQ(act({{"action", "account_suspend"}}).body["code"], "reason_required");
  EXPECT_EQ(act({{"action", "explode"}, {"note", "n"}}).status, 400);
  // A note and "ageReview" are both given, which leaves the administrator's own account as the
  // only ground for the 400.
  EXPECT_EQ(call("POST", "users/" + userID("admin@example.com") + "/action", admin,
                 json{{"action", "account_suspend"}, {"note", "n"}, {"ageReview", true}})
                .status,
            400);
  EXPECT_EQ(call("POST", "users/" + id + "/action", admin,
                 json{{"action", "account_suspend"}, {"note", "n"}}).status,
            400)
      << "ageReview is required";
  // An account has to be suspended before it can be marked for deletion, and at this point it is
  // not; the same action succeeds further down, after the suspension.
  EXPECT_EQ(act({{"action", "account_delete_mark"}, {"note", "n"}}).body["code"],
            "account_not_suspended");
  // The address belongs to the administrator of this test, so the change is a conflict, 409, and
  // not a malformed request.
  EXPECT_EQ(act({{"action", "account_email_change"}, {"note", "n"}, {"email", "admin@example.com"}})
                .status,
            409);

  const auto suspended = act({{"action", "account_suspend"}, {"note", "Fraud"}});
  ASSERT_EQ(suspended.status, 200) << suspended.raw;
  EXPECT_EQ(suspended.body["ok"], true);
  EXPECT_EQ(suspended.body["action"], "account_suspend");
  // The note given with the action becomes the reason shown on the restriction, which is why
  // suspending without one is refused.
  EXPECT_EQ(suspended.body["profile"]["accountRestriction"]["reason"], "Fraud");
  EXPECT_FALSE(suspended.body["profile"]["accountRestriction"].contains("deletionDueAt"));
  EXPECT_EQ(call("GET", "auth/me", member).status, 401) << "the member's session ended";
  EXPECT_EQ(call("GET", "auth/me", session("member@example.com")).status, 401)
      << "and new ones do not work while suspended";
  // The mark adds a due date to the restriction already in place. Lifting the suspension then
  // removes the whole restriction and the date with it.
  const auto marked = act({{"action", "account_delete_mark"}, {"note", "Keeps on"}});
  EXPECT_TRUE(marked.body["profile"]["accountRestriction"].contains("deletionDueAt"));
  const auto lifted = act({{"action", "account_unsuspend"}, {"note", "Appeal"}});
  EXPECT_FALSE(lifted.body["profile"].contains("accountRestriction"));
  // A new session is opened because the one in "member" ended with the suspension; nothing here
  // says that lifting it brings the old one back.
  EXPECT_EQ(call("GET", "auth/me", session("member@example.com")).status, 200);

  // Sets up the next check: without an upload suspension in place, the lack of
  // "uploadSuspendedUntil" afterwards would prove nothing.
  call("PATCH", "users/" + id, admin, json{{"uploadSuspended", true}});
  EXPECT_FALSE(act({{"action", "upload_unsuspend"}, {"note", "ok"}}).body["profile"].contains(
      "uploadSuspendedUntil"));
  const auto moved = act({{"action", "account_email_change"}, {"note", "Asked"},
                          {"email", "Moved@Example.com"}});
  EXPECT_EQ(moved.body["profile"]["email"], "moved@example.com");
  // The answer is not looked at; the mail in the outbox is the proof. It must go to the new
  // address, so the address change has to come first.
  act({{"action", "account_password_reset"}, {"note", "Locked out"}});
  const auto outbox = standInClient(*server_).Get("/test/outbox?to=moved@example.com");
  EXPECT_EQ(json::parse(outbox->body)["messages"][0]["kind"], "password-reset");
  const auto transferred = act({{"action", "account_transfer_to_email"}, {"note", "Lost Apple ID"},
                                {"email", "new@example.com"}});
  EXPECT_EQ(transferred.body["profile"]["authProvider"], "email");
  EXPECT_EQ(act({{"action", "account_prepare_export"}, {"note", "Asked"}}).status, 200);
  const auto events = call("GET", "moderation-history?limit=20&q=user.account.", admin);
  // Eight actions went through: suspend, delete mark, unsuspend, upload unsuspend, email change,
  // password reset, transfer and export. The refused ones leave no event, and the upload
  // suspension set by PATCH is not counted under this prefix.
  EXPECT_EQ(events.body["total"], 8);
  // The details of an event hold text, so the flag comes back as the word "false" and not as a
  // JSON boolean.
  EXPECT_EQ(events.body["items"][0]["details"]["ageReview"], "false");
}

// Covers the request types with rules of their own: a withdrawal must be registered, then
// verified, then approved, and a legal notice must be decided. Most refusals are tried just before
// the step that would make the same action valid, so moving a line can turn a refusal into a
// success.
TEST_F(MarketplaceStandIn, FilesMailedSupportRequestsAndWalksWithdrawals) {
  const auto admin = session("admin@example.com", "admin");
  // The mail enters through the server object and not over HTTP. The result is the id of the new
  // request or nothing, so it is checked before it is dereferenced.
  const auto filed = server_->fileSupportMail("Ada@Publishers.invalid", "Withdrawal",
                                              "I withdraw from the contract.\nAda");
  ASSERT_TRUE(filed);
  const auto request = call("GET", "admin/support/" + *filed, admin).body;
  EXPECT_EQ(request["origin"], "email");
  EXPECT_EQ(request["requesterEmail"], "ada@publishers.invalid");
  EXPECT_EQ(request["hasAccount"], true);
  EXPECT_EQ(request["message"], "I withdraw from the contract.\nAda");
  EXPECT_EQ(request["events"][0]["action"], "direct_email_received");
  EXPECT_EQ(request["withdrawalVerified"], false);

  // The withdrawal: approval needs the account verified first; the verification goes to the
  // registered address of the account the desk names.
  const auto step = [&](const std::string& id, const char* action, json extra = json::object()) {
    extra["action"] = action;
    return call("POST", "admin/support/" + id + "/action", admin, extra);
  };
  session("ada@publishers.invalid");
  const auto ada = userID("ada@publishers.invalid");
  // Approval is refused twice, here before the withdrawal is registered and again below while its
  // state is "identity"; only a verified account opens the way.
  EXPECT_EQ(step(*filed, "approve_withdrawal").body["code"], "withdrawal_unverified");
  // Verifying needs a registered withdrawal: the account id is right, but the request is still an
  // ordinary one.
  EXPECT_EQ(step(*filed, "verify_withdrawal_account", {{"note", ada}}).body["code"], "no_withdrawal");
  // The note says which message holds the withdrawal: "original" is accepted below, a name that
  // fits no message is a bad request.
  EXPECT_EQ(step(*filed, "register_email_withdrawal", {{"note", "not-a-message"}}).status, 400);
  const auto registered = step(*filed, "register_email_withdrawal", {{"note", "original"}});
  EXPECT_EQ(registered.body["request"]["withdrawalState"], "identity");
  // Registering also rewrites the category. The stranger's legal notice further down loses its
  // category the same way.
  EXPECT_EQ(registered.body["request"]["category"], "withdrawal");
  EXPECT_EQ(step(*filed, "approve_withdrawal").status, 409);
  EXPECT_EQ(step(*filed, "verify_withdrawal_account").status, 400) << "an account id is needed";
  // A well-formed id that belongs to no account gives 404, while a missing id above gives 400.
  EXPECT_EQ(step(*filed, "verify_withdrawal_account", {{"note", "00000000-0000-4000-8000-000000000000"}})
                .status,
            404);
  // The blank and the line break around the id imitate a careless paste; they must be trimmed, or
  // the account would not be found.
  const auto verified = step(*filed, "verify_withdrawal_account", {{"note", " " + ada + "\n"}});
  EXPECT_EQ(verified.body["request"]["withdrawalVerified"], true);
  EXPECT_EQ(verified.body["request"]["withdrawalState"], "review");
  const auto mailed = standInClient(*server_).Get("/test/outbox?to=ada@publishers.invalid");
  EXPECT_EQ(json::parse(mailed->body)["messages"][0]["kind"], "withdrawal-verification");
  // An empty note is fine for an approval, unlike for closing a withdrawal. The withdrawal state
  // and the request status are separate fields: one becomes "queued", the other "done".
  const auto approved = step(*filed, "approve_withdrawal", {{"note", ""}});
  EXPECT_EQ(approved.body["request"]["withdrawalState"], "queued");
  EXPECT_EQ(approved.body["request"]["status"], "done");
  EXPECT_EQ(approved.body["request"]["events"].back()["action"], "withdrawal_approved");
  // Reactivating reopens the request but does not take back the approval, so the attempt to close
  // the withdrawal right after it still finds none to close.
  EXPECT_EQ(step(*filed, "reactivate").body["request"]["status"], "reviewing");
  EXPECT_EQ(step(*filed, "close_withdrawal", {{"note", "Late"}}).body["code"], "no_withdrawal")
      << "an approved withdrawal is past closing";
  EXPECT_EQ(step(*filed, "mark_reviewing").body["request"]["status"], "reviewing");
  // The "In Review" queue lists it.
  const auto inReview = call("GET", "admin/support?queue=in_progress&limit=50", admin);
  // Searches by id instead of counting, so other requests in the same queue do not disturb the
  // check.
  EXPECT_TRUE(std::any_of(inReview.body["items"].begin(), inReview.body["items"].end(),
                          [&](const json& item) { return item["id"] == *filed; }));

  // A stranger's withdrawal is not confirmed by another member's account; it is closed with a
  // reason mailed to the stranger. A legal decision needs a legal notice.
  const auto stranger = server_->fileSupportMail("who@example.org", "Notice", "Take it down.",
                                                 "legal_notice");
  ASSERT_TRUE(stranger);
  step(*stranger, "register_email_withdrawal", {{"note", "original"}});
  // A mismatch is not an error: the request comes back unverified and stays at "identity", so the
  // desk can still try another account or close it.
  const auto unverified = step(*stranger, "verify_withdrawal_account", {{"note", ada}});
  EXPECT_EQ(unverified.body["request"]["withdrawalVerified"], false);
  EXPECT_EQ(unverified.body["request"]["withdrawalState"], "identity");
  EXPECT_EQ(step(*stranger, "close_withdrawal").status, 400) << "closing needs a reason";
  const auto closed = step(*stranger, "close_withdrawal", {{"note", "Not the account holder"}});
  EXPECT_EQ(closed.body["request"]["withdrawalState"], "closed");
  EXPECT_EQ(closed.body["request"]["status"], "closed");
  EXPECT_EQ(closed.body["request"]["events"].back()["action"], "withdrawal_closed");
  // The "Closed" queue lists it, as no other queue but "all" does.
  const auto closedQueue = call("GET", "admin/support?queue=done&limit=50", admin);
  // The queue called "done" also holds requests with the status "closed", so a queue name is not
  // the same as a status.
  EXPECT_TRUE(std::any_of(closedQueue.body["items"].begin(), closedQueue.body["items"].end(),
                          [&](const json& item) { return item["id"] == *stranger; }));
  const auto told = standInClient(*server_).Get("/test/outbox?to=who@example.org");
  // Reads the last mail, since earlier steps may have written to the same address.
  EXPECT_EQ(json::parse(told->body)["messages"].back()["kind"], "withdrawal-closed");
  EXPECT_EQ(step(*stranger, "decide_legal_notice", {{"note", "Removed"}}).body["code"],
            "not_legal_notice") << "the withdrawal made it one";
  const auto notice = server_->fileSupportMail("who@example.org", "Notice", "Again.", "legal_notice");
  EXPECT_EQ(step(*notice, "decide_legal_notice").status, 400) << "a decision needs a note";
  // The note of the decision is its outcome, which is why the call without one is refused just
  // before.
  const auto decided = step(*notice, "decide_legal_notice", {{"note", "Removed"}});
  EXPECT_EQ(decided.body["request"]["status"], "done");
  EXPECT_EQ(decided.body["request"]["events"].back()["action"], "legal_notice_decided");
  // The outcome goes to the address the notice came from.
  const auto answered = standInClient(*server_).Get("/test/outbox?to=who@example.org");
  EXPECT_EQ(json::parse(answered->body)["messages"].back()["kind"], "legal-notice-decision");
  // A second decision over the decided notice is refused and changes nothing: no second outcome
  // mail, no event, the status as it was. Reopened, the notice can be decided again.
  const auto mailsBefore = json::parse(answered->body)["messages"].size();
  const auto again = step(*notice, "decide_legal_notice", {{"note", "Kept after all"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["code"], "notice_decided");
  const auto unchanged = call("GET", "admin/support/" + *notice, admin).body;
  EXPECT_EQ(unchanged["status"], "done");
  // Compares the whole list of events and not just its length, so an altered event would be
  // noticed as well as an added one.
  EXPECT_EQ(unchanged["events"], decided.body["request"]["events"]);
  EXPECT_EQ(json::parse(standInClient(*server_).Get("/test/outbox?to=who@example.org")->body)["messages"].size(),
            mailsBefore);
  EXPECT_EQ(step(*notice, "reactivate").body["request"]["status"], "reviewing");
  EXPECT_EQ(step(*notice, "decide_legal_notice", {{"note", "Removed again"}}).body["request"]["status"],
            "done");
  // Asks for the mail to be sent again on a decided notice; only the acceptance is checked, as the
  // mails were counted before.
  EXPECT_EQ(step(*notice, "retry_moderation_mail").status, 200);

  // A sender the administrators blocked mails in vain; a legacy entry does not block yet.
  EXPECT_TRUE(server_->fileSupportMail("spam@example.invalid", "Hi", "Buy"));
  call("POST", "admin/support-senders", admin,
       json{{"email", "noise@example.org"}, {"blocked", true}, {"reason", "Bulk"}});
  // A blocked sender gets no request id back, so the empty result is what shows that nothing was
  // filed.
  EXPECT_FALSE(server_->fileSupportMail("noise@example.org", "Hi", "Buy"));
  // The same route lifts the block with "blocked" set to false, and the next mail from that
  // address is filed again.
  call("POST", "admin/support-senders", admin,
       json{{"email", "noise@example.org"}, {"blocked", false}, {"reason", "Reviewed"}});
  EXPECT_TRUE(server_->fileSupportMail("noise@example.org", "Hi", "Sorry"));
}

// A move on a legal notice through the admin API, and the status it answers.
struct NoticeMove {
  // Names the case in the failure message, since the moves run in a loop and the line number alone
  // would not tell them apart.
  const char* what;
  const char* path;  // "action" or "reply"
  // Written in the tables as a list of pairs that each start with a text, which the JSON library
  // turns into an object.
  json body;
  // The expected status also selects the checks: for 409 the tests look at the refusal code too,
  // "notice_decided" in one table and "notice_undecided" in the other.
  int status;
};

// A decided notice is decided again only after a reactivation: every other move that would
// change its status is refused, a reply goes out and leaves it decided, and so does a change of
// its priority; in no case is a second decision taken or mailed.
TEST_F(MarketplaceStandIn, ADecidedNoticeOpensToANewDecisionOnlyByAReactivation) {
  const auto admin = session("admin@example.com", "admin");
  const NoticeMove moves[] = {
      {"waiting for the user", "action", {{"action", "mark_waiting_user"}, {"note", ""}}, 409},
      {"in review", "action", {{"action", "mark_reviewing"}, {"note", ""}}, 409},
      {"done", "action", {{"action", "mark_done"}, {"note", ""}}, 409},
      {"rejected", "action", {{"action", "mark_rejected"}, {"note", ""}}, 409},
      {"an update to new", "action", {{"action", "update"}, {"status", "new"}}, 409},
      {"a status in progress", "action", {{"action", "set_status"}, {"status", "in_progress"}}, 409},
      {"a priority", "action", {{"action", "set_priority"}, {"priority", "high"}}, 200},
      {"a reply in progress",
       "reply",
       {{"subject", "Your notice"}, {"message", "One more word."}, {"status", "in_progress"}},
       200},
  };
  // Numbers the reporters so that each move has an address of its own, reporter-1, reporter-2 and
  // so on. With a shared address the outbox would mix the mails of several notices and the exact
  // counts below would fail.
  int reporter = 0;
  for (const auto& move : moves) {
    const std::string address = "reporter-" + std::to_string(++reporter) + "@example.org";
    const auto notice = server_->fileSupportMail(address, "Notice", "Take it down.", "legal_notice");
    ASSERT_TRUE(notice);
    const auto at = [&](const char* path, const json& body) {
      return call("POST", "admin/support/" + *notice + "/" + path, admin, body);
    };
    const auto decide = [&](const char* outcome) {
      return at("action", json{{"action", "decide_legal_notice"}, {"note", outcome}});
    };
    // Counts the two traces a decision leaves, the event on the request and the mail to the
    // reporter. Both are fetched anew on each call, and counting by kind keeps the mail of an
    // ordinary reply out of the number.
    const auto decisions = [&] {
      const json request = call("GET", "admin/support/" + *notice, admin).body;
      const json mails = json::parse(standInClient(*server_).Get("/test/outbox?to=" + address)->body)["messages"];
      return std::pair{std::count_if(request["events"].begin(), request["events"].end(),
                                     [](const json& event) { return event["action"] == "legal_notice_decided"; }),
                       std::count_if(mails.begin(), mails.end(),
                                     [](const json& mail) { return mail["kind"] == "legal-notice-decision"; })};
    };
    ASSERT_EQ(decide("Removed").status, 200) << move.what;
    const auto moved = at(move.path, move.body);
    EXPECT_EQ(moved.status, move.status) << move.what << ": " << moved.raw;
    if (move.status == 409) {
      EXPECT_EQ(moved.body["code"], "notice_decided") << move.what;
    }
    // Checked for accepted moves too: the reply asks for "in_progress" and is sent, but the notice
    // must stay "done".
    EXPECT_EQ(call("GET", "admin/support/" + *notice, admin).body["status"], "done") << move.what;
    // The real test of the move: had it quietly reopened the notice, this second decision would be
    // accepted.
    const auto again = decide("Kept after all");
    EXPECT_EQ(again.status, 409) << move.what << ": " << again.raw;
    // One event and one mail, both from the first decision; the refused second one adds to
    // neither. The explicit type matches what count_if returns for these iterators.
    EXPECT_EQ(decisions(), std::pair(std::ptrdiff_t{1}, std::ptrdiff_t{1})) << move.what;

    // Reactivated, it takes a new decision, and its reporter hears of it.
    EXPECT_EQ(at("action", json{{"action", "reactivate"}, {"note", ""}}).body["request"]["status"], "reviewing");
    EXPECT_EQ(decide("Removed again").status, 200) << move.what;
    // The first decision and the one after the reactivation make 2 and 2; the refused attempt in
    // between is still not counted.
    EXPECT_EQ(decisions(), std::pair(std::ptrdiff_t{2}, std::ptrdiff_t{2})) << move.what;
  }
}

// An open notice ends only through its decision, which records the outcome and mails it: every
// other move that would close it is refused and changes nothing, the moves that keep it open go
// through, and the decision still does afterwards. Another request closes as before.
TEST_F(MarketplaceStandIn, AnOpenNoticeClosesOnlyThroughItsDecision) {
  const auto admin = session("admin@example.com", "admin");
  // The first eight moves would close the notice and are refused, the last four keep it open and
  // pass. The update to "done" also carries a new priority, to show that a refused update is not
  // carried out in part.
  const NoticeMove moves[] = {
      {"done", "action", {{"action", "mark_done"}, {"note", ""}}, 409},
      {"rejected", "action", {{"action", "mark_rejected"}, {"note", "No"}}, 409},
      {"an update to done", "action", {{"action", "update"}, {"status", "done"}, {"priority", "high"}}, 409},
      {"an update to closed", "action", {{"action", "update"}, {"status", "closed"}}, 409},
      {"a status rejected", "action", {{"action", "set_status"}, {"status", "rejected"}}, 409},
      {"a status closed", "action", {{"action", "set_status"}, {"status", "closed"}}, 409},
      {"a reply closing it", "reply", {{"subject", "Your notice"}, {"message", "Done."}, {"status", "closed"}}, 409},
      {"a reply marking it done", "reply", {{"subject", "Your notice"}, {"message", "Done."}, {"status", "done"}}, 409},
      {"in review", "action", {{"action", "mark_reviewing"}, {"note", ""}}, 200},
      {"waiting for the user", "action", {{"action", "mark_waiting_user"}, {"note", ""}}, 200},
      {"a status in progress", "action", {{"action", "set_status"}, {"status", "in_progress"}}, 200},
      {"a reply waiting", "reply", {{"subject", "Your notice"}, {"message", "A question."}, {"status", "waiting_user"}}, 200},
  };
  int reporter = 0;
  for (const auto& move : moves) {
    const std::string address = "open-" + std::to_string(++reporter) + "@example.org";
    const auto notice = server_->fileSupportMail(address, "Notice", "Take it down.", "legal_notice");
    ASSERT_TRUE(notice);
    // The state before the move, to compare with afterwards. It is taken per notice, because each
    // move gets a fresh one.
    const json before = call("GET", "admin/support/" + *notice, admin).body;
    const auto moved = call("POST", "admin/support/" + *notice + "/" + move.path, admin, move.body);
    EXPECT_EQ(moved.status, move.status) << move.what << ": " << moved.raw;
    const json after = call("GET", "admin/support/" + *notice, admin).body;
    // The comparison is limited to refused moves, as an accepted one is meant to change the status
    // or add a message.
    if (move.status == 409) {
      EXPECT_EQ(moved.body["code"], "notice_undecided") << move.what;
      EXPECT_EQ(after["status"], before["status"]) << move.what;
      EXPECT_EQ(after["priority"], before["priority"]) << move.what;
      EXPECT_EQ(after["events"], before["events"]) << move.what;
      // Matters for the two refused replies: their text must not be stored on a request whose
      // status change was turned down.
      EXPECT_EQ(after["messages"], before["messages"]) << move.what;
    }
    // Holds after every move, accepted or not. The accepted ones lead to different open statuses,
    // so the check rules out the three closed ones instead of naming one.
    EXPECT_FALSE(after["status"] == "done" || after["status"] == "rejected" || after["status"] == "closed")
        << move.what;
    const auto decided =
        call("POST", "admin/support/" + *notice + "/action", admin, json{{"action", "decide_legal_notice"}, {"note", "Removed"}});
    EXPECT_EQ(decided.status, 200) << move.what << ": " << decided.raw;
    EXPECT_EQ(decided.body["request"]["status"], "done") << move.what;
    EXPECT_EQ(decided.body["request"]["events"].back()["action"], "legal_notice_decided") << move.what;
    const json mails = json::parse(standInClient(*server_).Get("/test/outbox?to=" + address)->body)["messages"];
    // Just one mail of this kind: neither the refused moves nor the accepted reply may look like a
    // decision to the reporter.
    EXPECT_EQ(std::count_if(mails.begin(), mails.end(),
                            [](const json& mail) { return mail["kind"] == "legal-notice-decision"; }),
              1)
        << move.what;
  }
  // Filed without a category, so it is no legal notice, and the same "mark_done" that the table
  // sees refused goes through.
  const auto request = server_->fileSupportMail("asks@example.org", "Question", "How?");
  ASSERT_TRUE(request);
  const auto done = call("POST", "admin/support/" + *request + "/action", admin, json{{"action", "mark_done"}, {"note", ""}});
  EXPECT_EQ(done.body["request"]["status"], "done") << done.raw;
}

// Creates just two events and then searches for them by each kind of term. Since the full history
// is known, a case can name its complete result, and a search that finds too much fails as surely
// as one that finds too little.
TEST_F(MarketplaceStandIn, SearchesTheModerationHistoryForPeopleModelsTagsAndDays) {
  const auto admin = session("alice@example.com", "admin");
  // Opened only for its effect, as Bob's id is looked up next and his session is not used.
  session("bob@example.com");
  const auto alice = userID("alice@example.com");
  const auto bob = userID("bob@example.com");
  // Alice changes Bob's role and hides a seeded model: two events, both naming her.
  ASSERT_EQ(call("PATCH", "users/" + bob, admin, json{{"role", "guest"}}).status, 200);
  const auto model = call("GET", "models/seed-002?review=1", admin).body;
  // A tag of this model becomes a search term below, so there has to be at least one before the
  // first is read.
  ASSERT_FALSE(model["tags"].empty());
  ASSERT_EQ(call("POST", "models/seed-002/moderation", admin,
                 json{{"action", "hold_model"}, {"note", "Checking"}})
                .status,
            200);
  const auto all = call("GET", "moderation-history?limit=50", admin).body["items"];
  // With any other number of events the expected results in the table would not be complete.
  ASSERT_EQ(all.size(), 2u);
  // The day of the events as the search field asks for it, dd.mm.yyyy, and as ISO.
  const std::string iso = all[0]["createdAt"].get<std::string>().substr(0, 10);
  // Cuts the ISO form by position: characters 8 and 9 are the day, 5 and 6 the month, 0 to 3 the
  // year. Taking the day from the event and not from the clock keeps the test right when midnight
  // passes during the run.
  const std::string day = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
  // Same day and month, one year on, so a search that ignored the year would be caught. For a leap
  // day the result does not exist, and finding nothing is still right.
  const std::string nextYear =
      iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + std::to_string(std::stoi(iso.substr(0, 4)) + 1);

  // Expects a query that is already encoded and returns the actions found in sorted order, so the
  // cases do not depend on the order of the history.
  const auto actions = [&](const std::string& query) {
    const auto reply = call("GET", "moderation-history?limit=50&q=" + query, admin);
    EXPECT_EQ(reply.status, 200) << query;
    std::vector<std::string> found;
    for (const auto& item : reply.body["items"]) found.push_back(item["action"].get<std::string>());
    std::sort(found.begin(), found.end());
    // The total must equal the listed rows; the limit of 50 is far above the two events, so no
    // page can cut the list short.
    EXPECT_EQ(reply.body["total"].get<std::size_t>(), found.size()) << query;
    return found;
  };
  using Found = std::vector<std::string>;
  // Written in alphabetical order, to match the sorted result of the search.
  const Found both{"moderation.hold_model", "user.role.update"};
  const struct {
    std::string query;
    Found found;
  } cases[] = {
      {"alice", both},                          // the actor's name or address
      {"alice@example.com", both},
      {alice, both},                            // the actor's id
      {"bob", {"user.role.update"}},            // the target
      {bob, {"user.role.update"}},
      {"seed-002", {"moderation.hold_model"}},  // the model's id, title and tags
      {model["title"].get<std::string>(), {"moderation.hold_model"}},
      {model["tags"][0].get<std::string>(), {"moderation.hold_model"}},
      {day, both},                              // the day
      {iso, both},
      {nextYear, {}},
      {"31.02.2026", {}},                       // no such day
      {"carol", {}},
  };
  for (const auto& c : cases) {
    std::string query;
    // Turns "a b" into "a%20b", for titles and tags with blanks. All other characters go out as
    // they are, so a new case with a character such as an ampersand would need more encoding here.
    for (const char ch : c.query) query += ch == ' ' ? std::string("%20") : std::string(1, ch);
    EXPECT_EQ(actions(query), c.found) << c.query;
  }
}

// The list follows the open reports, not all the reports ever made: one model leaves it when its
// reports are closed and another enters it when it is reported.
TEST_F(MarketplaceStandIn, ListsOnlyModelsWithOpenReportsAmongTheMostReported) {
  const auto admin = session("admin@example.com", "admin");
  const auto member = session("member@example.com");
  const auto reported = [&] {
    // Kept in a variable because the loop below refers into it; looping straight over a part of
    // the temporary answer would leave that reference dangling.
    const auto statistics = call("GET", "admin/statistics", admin).body;
    std::vector<std::string> ids;
    for (const auto& model : statistics["topModels"]["reported"])
      ids.push_back(model["id"].get<std::string>());
    return ids;
  };
  // The starting point: seed-001 is the only reported model, so its absence later is due to the
  // release.
  EXPECT_EQ(reported(), std::vector<std::string>{"seed-001"});
  // Both reports of the seeded model are closed; another model is reported anew.
  ASSERT_EQ(call("POST", "models/seed-001/moderation", admin, json{{"action", "release"}}).status, 200);
  // Reported by a member after the release, so the final list shows both effects, the old model
  // gone and the new one present.
  ASSERT_EQ(call("POST", "models/seed-003/report", member,
                 json{{"reason", "spam_or_misleading"}, {"notes", ""}})
                .status,
            200);
  EXPECT_EQ(reported(), std::vector<std::string>{"seed-003"});
}

TEST_F(MarketplaceStandIn, AnswersTheModelSitesSearchWithPlainEntries) {
  auto client = standInClient(*server_);
  // The query decodes to the word castle inside a pair of bold tags, which would reach the page as
  // markup if it were not escaped.
  const auto open = client.Get("/search?q=%3Cb%3Ecastle%3C%2Fb%3E&type=models");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, 200);
  EXPECT_EQ(open->body.find("<b>castle"), std::string::npos) << "the text is escaped";
  // The escaped query followed by "remix" shows that the entries repeat the search text, so the
  // text has to be present in escaped form and not just missing in raw form.
  EXPECT_NE(open->body.find("&lt;b&gt;castle&lt;/b&gt; remix"), std::string::npos);
  // Counts entries by the class attribute each one carries. The search resumes one character after
  // the last hit, so every hit is counted once and the loop ends.
  const auto count = [](const std::string& body) {
    std::size_t found = 0;
    for (auto at = body.find("class=\"result\""); at != std::string::npos;
         at = body.find("class=\"result\"", at + 1))
      ++found;
    return found;
  };
  EXPECT_EQ(count(open->body), 3u);
  const auto licensed = client.Get(
      "/search?features=downloadable&licenses=72eb2b1960364637901eacce19283624"
      "&licenses=7c23a1ba438d4306920229c12afcb5f9&q=castle&type=models");
  ASSERT_TRUE(licensed);
  // The same kind of search gave 3 entries without filters; the filters for downloadable models
  // and the two licences leave 2.
  EXPECT_EQ(count(licensed->body), 2u);
  // An empty query is answered with a page that has no entries, not with all of them.
  EXPECT_EQ(count(client.Get("/search?q=&type=models")->body), 0u);
  // A query of 201 characters is refused as a bad request, not cut to a shorter one.
  EXPECT_EQ(client.Get(("/search?q=" + std::string(201, 'x')).c_str())->status, 400);
}

}  // namespace
}  // namespace Tessaria
