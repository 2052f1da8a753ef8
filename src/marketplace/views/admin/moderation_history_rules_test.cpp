// The history rules as tables: the listing's filter, count and page joins; the short labels of a
// row; the chips and raw details of an event; when the upload review shows; the report history's
// scope and lines; the retention card's texts.
#include "marketplace/views/admin/moderation_history_rules.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;

// A signed-in user with a fixed id. The token has a default, so only tests that compare tokens
// need to pass their own.
AppSessionUser user(AppUserRole role, std::string token = "tok") {
  AppSessionUser u;
  u.userID = "u1";
  u.sessionToken = std::move(token);
  u.role = role;
  return u;
}

// The smallest event the rules accept: model, people and details stay unset, and each test adds
// just what it checks. The default action is one that counts as an upload event.
HistoryItem event(std::string id, std::string action = "model.create") {
  HistoryItem item;
  item.id = std::move(id);
  item.action = std::move(action);
  item.level = "info";
  return item;
}

TEST(HistoryListing, FilterTrimsTheQueryAndCarriesOnlyAnAdministratorsToken) {
  EXPECT_EQ(historyFilter("  castle \n", user(AppUserRole::admin)),
            (HistoryFilter{"castle", std::string("tok")}));
  // Blanks only equal the empty query: nothing reloads.
  EXPECT_EQ(historyFilter("   ", user(AppUserRole::admin)), historyFilter("", user(AppUserRole::admin)));
  // The standard user does hold the token "tok" here, so the missing token shows that the role
  // decides, not the presence of a session.
  EXPECT_EQ(historyFilter("x", user(AppUserRole::standard)), (HistoryFilter{"x", std::nullopt}));
  EXPECT_EQ(historyFilter("x", std::nullopt), (HistoryFilter{"x", std::nullopt}));
  // Same query, different tokens: entries loaded under one must not be counted under the other.
  EXPECT_NE(historyFilter("", user(AppUserRole::admin, "a")),
            historyFilter("", user(AppUserRole::admin, "b")));

  const HistoryFilter current{"a", std::string("tok")};
  EXPECT_EQ(displayedCount(current, current, 7), 7u);
  // Only the query differs. Seven entries loaded for "ab" count as none once the search text reads
  // "a".
  EXPECT_EQ(displayedCount(HistoryFilter{"ab", std::string("tok")}, current, 7), 0u);
  EXPECT_EQ(displayedCount(std::nullopt, current, 7), 0u);
}

TEST(HistoryListing, FollowsACursorOnlyWhileMoreAreSaidToFollow) {
  // The second row proves that hasMore outranks a cursor that is still present; the third, that
  // hasMore alone gives nothing to follow.
  const struct {
    bool hasMore;
    std::optional<std::string> cursor;
    std::optional<std::string> follows;
  } cases[] = {
      {true, "c2", "c2"},
      {false, "c2", std::nullopt},
      {true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    MarketplaceModerationHistoryPage page;
    page.hasMore = c.hasMore;
    page.nextCursor = c.cursor;
    EXPECT_EQ(followingCursor(page), c.follows) << c.hasMore;
  }
}

TEST(HistoryListing, PagesJoinWithoutRepeatingAnEvent) {
  std::vector<HistoryItem> items{event("a"), event("b")};
  // A page that overlaps the last one (a new event pushed the rest down) adds only the new ones.
  EXPECT_EQ(appendNewEvents(items, {event("b"), event("c"), event("c"), event("d")}), 2u);
  // An assertion that stops the test, because the indexes 2 and 3 below would read past the end of
  // a shorter list.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].id, "c");
  EXPECT_EQ(items[3].id, "d");
  // A page holding nothing but known events leaves the list as it is and reports zero.
  EXPECT_EQ(appendNewEvents(items, {event("a")}), 0u);
}

TEST(HistoryRows, ShortensLongIdentifiersAndNamesPeople) {
  // The first two rows sit on either side of the limit of ten characters. The last has 15
  // characters with a two-byte one at each end, so a cut counted in bytes would give a different
  // result.
  const struct {
    std::string_view id;
    std::string_view shown;
  } ids[] = {
      {"0123456789", "0123456789"},
      {"0123456789A", "012345...789A"},
      {"", ""},
      // Characters, not bytes: an identifier of ten umlauts stays whole.
      {"ääääääääää", "ääääääääää"},
      {"äbcdefghijklmnö", "äbcdef...lmnö"},
  };
  for (const auto& c : ids) EXPECT_EQ(shortIdentifier(c.id), c.shown) << c.id;

  using O = std::optional<std::string>;
  // Each person is put through both naming functions. The last row has a blank name and no
  // address, so both fall back, and the blanks around " user-1 " must survive.
  const struct {
    O name;
    O email;
    std::string_view row;
    std::string_view detail;
  } people[] = {
      {"  Ann ", "ann@example.org", "Ann \u00B7 ann@example.org", "Ann \u00B7 ann@example.org"},
      // The row prefers the address, the detail the name, when only one of them is kept.
      {"Ann", "  ", "Ann", "Ann"},
      {std::nullopt, "ann@example.org", "ann@example.org", "ann@example.org"},
      {" ", std::nullopt, "fallback", " user-1 "},
  };
  for (const auto& c : people) {
    EXPECT_EQ(personText(c.name, c.email, "fallback"), c.row);
    EXPECT_EQ(personLabel(c.name, c.email, " user-1 "), c.detail);
  }
}

TEST(HistoryRows, SecondAndThirdLinesShowWhatTheEventNames) {
  // One event is built up step by step, so each expectation depends on the fields set before it.
  HistoryItem item = event("e");
  EXPECT_EQ(rowModelLabel(item), std::nullopt);
  item.modelID = "model-identifier-1";
  EXPECT_EQ(rowModelLabel(item), "model-...er-1");
  // An empty title must not replace the identifier: the label stays the first six and last four
  // characters.
  item.modelTitle = "";
  EXPECT_EQ(rowModelLabel(item), "model-...er-1");
  item.modelTitle = "Castle";
  EXPECT_EQ(rowModelLabel(item), "Castle");

  EXPECT_EQ(rowActorLabel(item), std::nullopt);
  item.targetUserID = "target-user-1";
  // No actor counts as someone else.
  EXPECT_EQ(rowTargetLabel(item), "target...er-1");
  item.actorUserID = "target-user-1";
  // With no display name set, the address is chosen over the shortened user id.
  item.actorEmail = "a@example.org";
  EXPECT_EQ(rowActorLabel(item), "a@example.org");
  // Actor and target now carry the same id, so the target is left out rather than naming one
  // person twice.
  EXPECT_EQ(rowTargetLabel(item), std::nullopt);

  // Five tags go in and three come out, with separators only between them.
  EXPECT_EQ(rowTagsLine({"a", "b", "c", "d", "e"}), "a \u00B7 b \u00B7 c");
  EXPECT_EQ(rowTagsLine({}), "");
}

TEST(HistoryEvents, ChipsFollowTheirPlaceAndRawDetailsSkipTheWeight) {
  HistoryItem item = event("e");
  EXPECT_TRUE(detailChips(item, ChipOrder::row, "en").empty());
  // The entries are given in neither chip order, and the map sorts them anyway, so the order of
  // the chips can only come from detailChips. The upper-case weight and the empty value of "b" are
  // there for the raw list further down.
  item.details = {{"outcome", "upheld"},
                  {"reason", "spam_or_misleading"},
                  {"moderationStatus", "removed"},
                  {"stage", "remove"},
                  {"WEIGHT", "3"},
                  {"b", ""},
                  {"A", "x"},
                  {"a", "y"}};
  const std::vector<Chip> row{{"Removal", Tint::blue},
                              {"Spam or misleading content", Tint::orange},
                              {"Removed", Tint::purple},
                              {"Confirmed", Tint::green}};
  EXPECT_EQ(detailChips(item, ChipOrder::row, "en"), row);
  // Compared with the row, purple moves ahead of orange: the status now precedes the reason. The
  // labels are German, which checks the language code on the same values.
  const std::vector<Chip> header{{"Entfernung", Tint::blue},
                                 {"Entfernt", Tint::purple},
                                 {"Spam oder irreführender Inhalt", Tint::orange},
                                 {"Bestätigt", Tint::green}};
  EXPECT_EQ(detailChips(item, ChipOrder::header, "de"), header);

  // Upper case sorts before lower case in code points, so "A" precedes "a". The keys already shown
  // as chips stay in the list, and "b" is kept despite its empty value.
  EXPECT_EQ(rawDetailKeys(item.details),
            (std::vector<std::string>{"A", "a", "b", "moderationStatus", "outcome", "reason",
                                      "stage"}));
  EXPECT_TRUE(rawDetailKeys({{"Weight", "1"}}).empty());
  EXPECT_TRUE(rawDetailKeys({}).empty());
}

TEST(HistoryEvents, UploadReviewShowsForUploadEventsToAdministrators) {
  const auto admin = user(AppUserRole::admin);
  // After the three accepted actions, each row breaks one condition: the role, the sign-in, the
  // model, the action, and finally the action's case.
  const struct {
    std::string_view action;
    bool withModel;
    std::optional<AppSessionUser> viewer;
    bool shows;
  } cases[] = {
      {"model.create", true, admin, true},
      {"model.update", true, admin, true},
      {"model.mesh.rebuild", true, admin, true},
      {"model.update", true, user(AppUserRole::standard), false},
      {"model.update", true, std::nullopt, false},
      {"model.update", false, admin, false},
      {"model.delete", true, admin, false},
      {"Model.create", true, admin, false},
  };
  for (const auto& c : cases) {
    HistoryItem item = event("e", std::string(c.action));
    // Left unset otherwise, since the rule asks whether a model id is present, not what it
    // contains.
    if (c.withModel) item.modelID = "m1";
    EXPECT_EQ(showsUploadReview(item, c.viewer), c.shows) << c.action;
  }

  MarketplaceModel model;
  // The status and the reason are tried singly and together; only a quarantined model that also
  // has a reason is pending.
  model.moderationStatus = MarketplaceModerationStatus::quarantined;
  EXPECT_FALSE(isPendingUploadReview(model));
  model.uploadReviewReason = "image";
  EXPECT_TRUE(isPendingUploadReview(model));
  model.moderationStatus = MarketplaceModerationStatus::listed;
  EXPECT_FALSE(isPendingUploadReview(model));
}

TEST(ReportHistory, AsksByModelElseByReportAndMarksTheOpenReport) {
  MarketplaceReportInboxItem report;
  report.id = "r1";
  report.modelID = "m1";
  EXPECT_EQ(reportHistoryScope(report), (ReportHistoryScope{std::string("m1"), std::nullopt}));
  // Clearing the id is how a vanished model looks here, and the scope switches to the report's own
  // id.
  report.modelID.clear();
  EXPECT_EQ(reportHistoryScope(report), (ReportHistoryScope{std::nullopt, std::string("r1")}));

  HistoryItem item = event("e");
  EXPECT_EQ(reportHistoryActorLine(item, "10:00"), "10:00");
  // The id stands in for the name until one is set below, after which the name replaces it.
  item.actorUserID = "u1";
  EXPECT_EQ(reportHistoryActorLine(item, "10:00"), "u1 \u00B7 10:00");
  item.actorDisplayName = "Ann";
  EXPECT_EQ(reportHistoryActorLine(item, "10:00"), "Ann \u00B7 10:00");

  // The event has no details yet, so this covers the missing key; the next check covers a
  // different report's id.
  EXPECT_FALSE(belongsToReport(item, "r1"));
  item.details["reportID"] = "r2";
  EXPECT_FALSE(belongsToReport(item, "r1"));
  item.details["reportID"] = "r1";
  EXPECT_TRUE(belongsToReport(item, "r1"));
}

TEST(RetentionCard, TextsComeInPairsAndTheExtensionLineEndsWithItsReason) {
  EXPECT_EQ(retentionText(RetentionText::title, "en"), "Retention and legal disputes");
  EXPECT_EQ(retentionText(RetentionText::title, "de"), "Aufbewahrung und Rechtsstreit");
  // A language other than German gets the English text.
  EXPECT_EQ(retentionText(RetentionText::placeHold, "fr"), "Place legal hold on case");
  EXPECT_EQ(retentionText(RetentionText::placeHold, "de"), "Vorgang für Rechtsstreit sichern");
  MarketplaceHTTPClient::EvidencePolicy policy;
  // A fresh policy has no reason, so the line ends with the separator and its trailing blank. The
  // date text is passed through as given, whatever its format.
  EXPECT_EQ(extensionLine(policy, "1/2/27", "en"), "Extended until 1/2/27 \u00B7 ");
  policy.reason = "court order";
  EXPECT_EQ(extensionLine(policy, "2.1.27", "de"), "Verlängert bis 2.1.27 \u00B7 court order");
}

}  // namespace
}  // namespace Tessaria
