/*
 * Checks the reading of user, blocked publisher and statistics records and the writing of user
 * changes. The builders at the top return complete, valid JSON; a test reads one as it is, or
 * changes or erases single keys in its own copy, so no state passes between tests. Numbers within
 * a fixture block mostly differ, so that a value landing in the wrong field shows up. Refusals are
 * checked through a shared helper that gets a valid record, its required keys and the reader to
 * run.
 */
#include "marketplace/client/marketplace_user_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"

namespace Tessaria {
namespace {

using Client = MarketplaceHTTPClient;

// Only for text that parseDate can read: the optional is dereferenced without a check, so an
// unreadable literal must not be passed here.
SessionTime at(const char* text) { return *Client::parseDate(std::string(text)); }

// The deletion time is deliberately no date. The restriction must keep it as text, so a reader
// that started to parse it would fail the profile test.
nlohmann::json restrictionJSON() {
  return {{"suspendedAt", "2026-02-01 10:00:00"},
          {"reason", "Fraud"},
          {"deletionDueAt", "not a date"},
          {"requestID", "req-1"}};
}

// Some values probe a rule: the padded upper-case role must still read as admin, and the key
// "somethingNew" must be ignored. The block state is false, not left out, so the test can tell a
// value that was read from an empty optional.
nlohmann::json fullProfileJSON() {
  return {{"viewerHasBlockedPublisher", false},
          {"accountRestriction", restrictionJSON()},
          {"moderationMailPending", 2},
          {"moderationVersion", 3},
          {"userID", "u1"},
          {"displayName", "Ada"},
          {"email", "ada@example.org"},
          {"authProvider", "google"},
          {"modelCount", 4},
          {"totalLikes", 9},
          {"role", " ADMIN "},
          {"uploadSuspendedUntil", "2026-04-01T00:00:00Z"},
          {"totalReports", 5},
          {"removedModelCount", 1},
          {"somethingNew", {1, 2}}};
}

// The eight counters run from 1 to 8 in the order in which the page test lists them, so two
// swapped fields change the compared list. The suspension time has a fraction of a second, which
// must survive the parsing.
nlohmann::json searchRowJSON() {
  return {{"userID", "u2"},
          {"displayName", "Bo"},
          {"email", "bo@example.org"},
          {"authProvider", "email"},
          {"role", "member"},
          {"uploadSuspendedUntil", "2026-04-01T00:00:00.500Z"},
          {"modelCount", 1},
          {"totalLikes", 2},
          {"totalReports", 3},
          {"removedModelCount", 4},
          {"reporterReportCount", 5},
          {"reporterUpheldReportCount", 6},
          {"reporterRejectedReportCount", 7},
          {"reporterAbusiveReportCount", 8},
          {"reportCooldownUntil", "2026-05-01T00:00:00Z"},
          {"createdAt", "2025-01-01T00:00:00Z"}};
}

// The average is written as the integer 3 on purpose, to show that a field stored as double
// accepts it. The empty list needs json::array(), since empty braces would not make an array.
nlohmann::json statisticsJSON() {
  return {{"generatedAt", "2026-03-01T12:00:00Z"},
          {"totals",
           {{"uploads", 1}, {"downloads", 2}, {"likes", 3}, {"reports", 4}, {"users", 5},
            {"activeBoosts", 6}, {"removedModels", 7}, {"estimatedDatabaseBytes", 8}}},
          {"growth",
           {{"newUsers24h", 1}, {"newUsers7d", 2}, {"newUsers30d", 3}, {"uploads24h", 4},
            {"uploads7d", 5}}},
          {"topModels",
           {{"downloaded", {minimalModelJSON("d")}},
            {"liked", nlohmann::json::array()},
            {"reported", {minimalModelJSON("r1"), minimalModelJSON("r2")}}}},
          {"moderation",
           {{"openReports", 1}, {"urgentReports", 2}, {"legalReviewReports", 3},
            {"elevatedReports", 4}, {"abusiveReports", 5}, {"softShadowedReporters", 6},
            {"reporterWarnings", 7}, {"reporterPenalties", 8}, {"removedByReports", 9},
            {"averageReviewHours", 3}}}};
}

TEST(MarketplaceUserRecordsTest, ReadsEveryFieldOfAProfile) {
  const MarketplaceUserProfile profile = userProfileFromJson(fullProfileJSON());
  // Starts from the defaults and is compared as a whole, so a field the reader fills but this list
  // omits fails the test as well. A new profile field belongs in the fixture and here.
  MarketplaceUserProfile expected;
  expected.id = "u1";
  expected.displayName = "Ada";
  expected.email = "ada@example.org";
  expected.authProvider = AuthProvider::google;
  expected.modelCount = 4;
  expected.totalLikes = 9;
  expected.role = AppUserRole::admin;
  expected.uploadSuspendedUntil = at("2026-04-01T00:00:00Z");
  expected.totalReports = 5;
  expected.removedModelCount = 1;
  // The restriction's times stay the server's text, also one that is no date.
  expected.accountRestriction =
      MarketplaceAccountRestriction{"2026-02-01 10:00:00", "Fraud", "not a date", "req-1"};
  expected.moderationMailPending = 2;
  expected.moderationVersion = 3;
  expected.viewerHasBlockedPublisher = false;
  EXPECT_EQ(profile, expected);

  // Another user's profile without the address, role and moderation fields reads with defaults.
  const MarketplaceUserProfile bare = userProfileFromJson(
      {{"userID", "u1"}, {"displayName", "Ada"}, {"modelCount", 0}, {"totalLikes", 0},
       {"viewerHasBlockedPublisher", nullptr}, {"deletionDueAt", nullptr}});
  // The null block state reads like an absent one. The stray top-level "deletionDueAt" creates no
  // restriction, because that key is read only inside "accountRestriction".
  EXPECT_FALSE(bare.email || bare.accountRestriction || bare.viewerHasBlockedPublisher ||
               bare.uploadSuspendedUntil);
  EXPECT_EQ(bare.role, AppUserRole::standard);
  EXPECT_EQ(bare.moderationVersion, 0);
  EXPECT_EQ(bare.totalReports, 0);
  // Absent and false block states are different profiles.
  MarketplaceUserProfile unknown = profile;
  unknown.viewerHasBlockedPublisher.reset();
  EXPECT_NE(unknown, profile);
}

TEST(MarketplaceUserRecordsTest, KeepsAnUnknownProviderUnknownAndReadsRolesLeniently) {
  struct Case {
    // Held as JSON and not as a string so that the table can include null, which must read like an
    // absent provider.
    nlohmann::json provider;
    std::optional<AuthProvider> expected;
  };
  // "Email" and "facebook" are both unknown: the first shows that case matters for providers,
  // unlike for roles.
  const Case providers[] = {{"guest", AuthProvider::guest},
                            {"apple", AuthProvider::apple},
                            {"google", AuthProvider::google},
                            {"email", AuthProvider::email},
                            {"Email", std::nullopt},
                            {"facebook", std::nullopt},
                            {nullptr, std::nullopt}};
  for (const Case& c : providers) {
    // Each round changes a fresh fixture, and both the profile and the search row are read, since
    // the two must agree on every provider.
    nlohmann::json json = fullProfileJSON();
    json["authProvider"] = c.provider;
    EXPECT_EQ(userProfileFromJson(json).authProvider, c.expected) << c.provider;
    nlohmann::json row = searchRowJSON();
    row["authProvider"] = c.provider;
    EXPECT_EQ(userSearchResultFromJson(row).authProvider, c.expected) << c.provider;
  }
  // The trailing line break and the capital in " Admin\n" must not matter. "member" and "owner"
  // both end as standard, so text that is not recognised never raises a user's rights.
  const std::pair<const char*, AppUserRole> roles[] = {{" Admin\n", AppUserRole::admin},
                                                       {"member", AppUserRole::standard},
                                                       {"guest", AppUserRole::guest},
                                                       {"owner", AppUserRole::standard}};
  for (const auto& [text, role] : roles) {
    nlohmann::json json = fullProfileJSON();
    json["role"] = text;
    EXPECT_EQ(userProfileFromJson(json).role, role) << text;
  }
}

TEST(MarketplaceUserRecordsTest, RefusesRecordsWithoutTheirRequiredKeys) {
  // The email, provider, role, dates and moderation fields are not listed, because a profile
  // without them is still valid.
  expectRequiredKeys(fullProfileJSON(), {"userID", "displayName", "modelCount", "totalLikes"},
                 [](const nlohmann::json& j) { userProfileFromJson(j); });
  expectRequiredKeys(restrictionJSON(), {"suspendedAt", "reason", "requestID"},
                 [](const nlohmann::json& j) { MarketplaceAccountRestriction::fromJson(j); });
  // The list is longer than the profile's: the report counts and the creation date are required in
  // a row.
  expectRequiredKeys(searchRowJSON(),
                 {"userID", "displayName", "modelCount", "totalLikes", "totalReports",
                  "removedModelCount", "createdAt"},
                 [](const nlohmann::json& j) { userSearchResultFromJson(j); });
  const nlohmann::json blocked = {{"items", {{{"id", "u1"}, {"displayName", "Ada"}}}},
                                  {"nextCursor", "7"}};
  expectRequiredKeys(blocked, {"items"}, [](const nlohmann::json& j) { BlockedPublisherPage::fromJson(j); });
  // The publisher is also read on its own, which covers the keys of the element apart from those
  // of the page.
  expectRequiredKeys(blocked["items"][0], {"id", "displayName"},
                 [](const nlohmann::json& j) { BlockedPublisherPage::Publisher::fromJson(j); });
  // "moderation" is missing from this list because the block may be absent; the loop below still
  // checks the keys inside it.
  expectRequiredKeys(statisticsJSON(), {"generatedAt", "totals", "growth", "topModels"},
                 [](const nlohmann::json& j) { adminStatisticsFromJson(j); });
  for (const char* part : {"totals", "growth", "topModels", "moderation"}) {
    const nlohmann::json whole = statisticsJSON();
    std::vector<std::string> keys;
    // The keys come from the fixture itself, so every key in these four blocks is expected to be
    // required. An optional key added to one of them would fail here and would need its own
    // handling.
    for (const auto& item : whole[part].items()) keys.push_back(item.key());
    expectRequiredKeys(whole[part], keys, [part](const nlohmann::json& j) {
      // The blocks have no reader of their own, so the changed block is put back into an otherwise
      // valid record. A throw can then only come from that block.
      nlohmann::json s = statisticsJSON();
      s[part] = j;
      adminStatisticsFromJson(s);
    });
  }
  // One bad row spoils the page.
  nlohmann::json badRow = searchRowJSON();
  // This count is a good probe because the profile reader would accept its absence, while the row
  // reader must not.
  badRow.erase("totalReports");
  EXPECT_THROW(userSearchPageFromJson({{"items", {searchRowJSON(), badRow}}, {"total", 2}}),
               JSONDecodingError);
}

TEST(MarketplaceUserRecordsTest, ReadsSearchPagesAndBuildsProfilesFromRows) {
  // The second row tests the fallbacks: no reporter counters, and two dates that cannot be read.
  // The first row stays complete, so one page shows both outcomes.
  nlohmann::json sparse = searchRowJSON();
  for (const char* key : {"reporterReportCount", "reporterUpheldReportCount",
                          "reporterRejectedReportCount", "reporterAbusiveReportCount"}) {
    sparse.erase(key);
  }
  sparse["createdAt"] = "yesterday";
  sparse["reportCooldownUntil"] = "soon";
  // Taken before the read, it is a lower bound for the fallback time, so the test needs no fixed
  // clock.
  const SessionTime before = SessionClock::now();
  const Client::UserSearchPage page = userSearchPageFromJson(
      {{"items", {searchRowJSON(), sparse}}, {"total", 9}, {"nextCursor", "c2"}, {"queryMs", 4},
       {"strategy", "trigram"}});
  // Asserted, not just expected, because the lines below index both rows and must not run on a
  // shorter page.
  ASSERT_EQ(page.items.size(), 2U);
  const MarketplaceUserSearchResult& row = page.items[0];
  EXPECT_EQ(row.id, "u2");
  EXPECT_EQ(row.authProvider, AuthProvider::email);
  EXPECT_EQ(row.role, AppUserRole::standard);
  EXPECT_EQ(row.uploadSuspendedUntil, at("2026-04-01T00:00:00.500Z"));
  // Compared as one list in the order 1 to 8, so a failure prints all the counters together and
  // shows which two were mixed up.
  EXPECT_EQ(std::vector<std::int64_t>({row.modelCount, row.totalLikes, row.totalReports,
                                       row.removedModelCount, row.reporterReportCount,
                                       row.reporterUpheldReportCount,
                                       row.reporterRejectedReportCount,
                                       row.reporterAbusiveReportCount}),
            std::vector<std::int64_t>({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(row.reportCooldownUntil, at("2026-05-01T00:00:00Z"));
  EXPECT_EQ(row.createdAt, at("2025-01-01T00:00:00Z"));
  EXPECT_EQ(page.items[1].reporterAbusiveReportCount, 0);
  EXPECT_FALSE(page.items[1].reportCooldownUntil);
  EXPECT_GE(page.items[1].createdAt, before) << "an unreadable creation is now";
  // The total is 9 although the page holds two rows: it is the server's number, not a count of the
  // items.
  EXPECT_EQ(page.total, 9);
  EXPECT_EQ(page.nextCursor, "c2");
  // The JSON has a cursor but no "hasMore", so the flag stays false; it is not derived from the
  // cursor.
  EXPECT_FALSE(page.hasMore);
  EXPECT_EQ(page.queryMs, 4);
  EXPECT_EQ(page.strategy, "trigram");

  // Built from the complete row, whose report counts 3 and 4 differ, so copying one into the
  // other's place would be noticed.
  const MarketplaceUserProfile profile = MarketplaceUserProfile::fromSearchResult(row);
  EXPECT_EQ(profile.id, "u2");
  EXPECT_EQ(profile.email, "bo@example.org");
  EXPECT_EQ(profile.totalReports, 3);
  EXPECT_EQ(profile.removedModelCount, 4);
  EXPECT_EQ(profile.uploadSuspendedUntil, row.uploadSuspendedUntil);
  EXPECT_EQ(profile.moderationVersion, 0) << "the profile screen then asks for the new server";
  EXPECT_FALSE(profile.accountRestriction || profile.viewerHasBlockedPublisher);

  // An empty list is a valid page, and a null cursor reads as no cursor.
  const BlockedPublisherPage blocked =
      BlockedPublisherPage::fromJson({{"items", nlohmann::json::array()}, {"nextCursor", nullptr}});
  EXPECT_TRUE(blocked.items.empty());
  EXPECT_FALSE(blocked.nextCursor);
}

TEST(MarketplaceUserRecordsTest, ReadsStatisticsWithAndWithoutModeration) {
  const MarketplaceAdminStatistics statistics = adminStatisticsFromJson(statisticsJSON());
  EXPECT_EQ(statistics.generatedAt, at("2026-03-01T12:00:00Z"));
  EXPECT_EQ(statistics.totals.uploads, 1);
  EXPECT_EQ(statistics.totals.estimatedDatabaseBytes, 8);
  EXPECT_EQ(statistics.growth.newUsers30d, 3);
  EXPECT_EQ(statistics.growth.uploads7d, 5);
  // Asserted because the next line reads the first element, which must exist.
  ASSERT_EQ(statistics.topModels.downloaded.size(), 1U);
  EXPECT_EQ(statistics.topModels.downloaded[0].id, "d");
  EXPECT_TRUE(statistics.topModels.liked.empty());
  EXPECT_EQ(statistics.topModels.reported[1].id, "r2");
  EXPECT_EQ(statistics.moderation.removedByReports, 9);
  EXPECT_EQ(statistics.moderation.averageReviewHours, 3.0) << "an integer reads as a real";

  nlohmann::json without = statisticsJSON();
  // Dropping the whole block is allowed and leaves zeros, whereas dropping a single key inside it
  // is refused, as the required-key test checks.
  without.erase("moderation");
  // The key has to stay, because a missing time throws; only unreadable text falls back to the
  // time of reading.
  without["generatedAt"] = "March";
  const SessionTime before = SessionClock::now();
  const MarketplaceAdminStatistics bare = adminStatisticsFromJson(without);
  EXPECT_EQ(bare.moderation.openReports, 0);
  EXPECT_EQ(bare.moderation.averageReviewHours, 0.0);
  EXPECT_GE(bare.generatedAt, before);
}

TEST(MarketplaceUserRecordsTest, WritesOnlyTheGivenFieldsOfUserChanges) {
  struct Case {
    // Both sides are JSON objects and are compared whole, so a key that should have been left out
    // fails a case just as a missing one does.
    nlohmann::json written;
    nlohmann::json expected;
  };
  // The cases with false matter most: a false suspension and a false age review must both appear
  // in the body, while empty optionals must not. In the last note "\\n" is a backslash and an n,
  // two characters that must pass through unchanged.
  const Case cases[] = {
      {Client::UpdateUserAdminRequestBody{AppUserRole::admin, {}, {}}.toJson(), {{"role", "admin"}}},
      {Client::UpdateUserAdminRequestBody{{}, true, "Spam"}.toJson(),
       {{"uploadSuspended", true}, {"note", "Spam"}}},
      {Client::UpdateUserAdminRequestBody{{}, false, {}}.toJson(), {{"uploadSuspended", false}}},
      {Client::UpdateUserAdminRequestBody{{}, {}, "only"}.toJson(), {{"note", "only"}}},
      {Client::UserAdminActionRequestBody{"account_suspend", {}, "Fraud", false}.toJson(),
       {{"action", "account_suspend"}, {"note", "Fraud"}, {"ageReview", false}}},
      {Client::UserAdminActionRequestBody{"account_email_change", "new@example.org", "Asked \\n",
                                          true}
           .toJson(),
       {{"action", "account_email_change"},
        {"email", "new@example.org"},
        {"note", "Asked \\n"},
        {"ageReview", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);

  // The nested profile goes through the full profile reader, so the complete fixture is used here.
  const auto reply = Client::UserAdminActionResponse::fromJson(
      {{"ok", true}, {"action", "account_suspend"}, {"profile", fullProfileJSON()}});
  EXPECT_EQ(reply.ok, true);
  EXPECT_EQ(reply.action, "account_suspend");
  // Asserted because the next line dereferences the optional profile.
  ASSERT_TRUE(reply.profile);
  EXPECT_EQ(reply.profile->id, "u1");
  // An empty object is still a valid reply, since none of its keys is required.
  EXPECT_FALSE(Client::UserAdminActionResponse::fromJson(nlohmann::json::object()).profile);
}

}  // namespace
}  // namespace Tessaria
