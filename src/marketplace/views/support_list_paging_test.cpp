// The paging of the support inbox and the user list: what each load asks for, which answers are
// dropped, de-duplication, and that failures keep what is listed.
#include "marketplace/views/support_list_paging.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace Tessaria {
namespace {

// Builds an inbox answer whose rows carry nothing but an id, which is all that de-duplication
// looks at. `more` and `next` are set apart, so a test can promise more without giving a cursor.
MarketplaceSupportRequestPage inboxPage(std::vector<std::string> ids, std::optional<std::string> next,
                                        bool more) {
  MarketplaceSupportRequestPage page;
  for (auto& id : ids) {
    MarketplaceSupportRequest r;
    r.id = std::move(id);
    page.items.push_back(std::move(r));
  }
  page.nextCursor = std::move(next);
  page.hasMore = more;
  return page;
}

// Reduces the rows to their ids in list order, so one comparison checks content, order and
// repeats.
std::vector<std::string> ids(const std::vector<MarketplaceSupportRequest>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

using Ids = std::vector<std::string>;

// Walks one paging object through a chain of filters and checks what each step reports and resets.
TEST(SupportInboxPaging, FilterChangesDecideClearingAndDebounce) {
  SupportInboxPaging paging;
  const MarketplaceInboxFilter first{"", "active", "t1"};
  // No filter came before, so the token t1 differs from none and counts as a new account.
  EXPECT_TRUE(paging.changeFilter(first).accountChanged);
  auto ticket = paging.beginFirstPage(first);
  ASSERT_TRUE(ticket);
  // Gives the list a row, a cursor and the promise of more, so that the first filter change below
  // has something to reset.
  paging.applyPage(*ticket, first, inboxPage({"a"}, "c1", true));

  const struct {
    MarketplaceInboxFilter next;
    bool accountChanged, debounces;
  } cases[] = {
      {{"abc", "active", "t1"}, false, true},
      {{"abc", "done", "t1"}, false, false},
      {{"", "done", "t1"}, false, true},
      {{"", "done", "t2"}, true, false},
      {{"", "done", std::nullopt}, true, false},
  };
  // Each case is compared with the one before it, so their order matters. Going from abc to an
  // empty text under the same status and session is still typing and debounces; the step from
  // active to done changes no text and does not.
  for (const auto& c : cases) {
    const auto change = paging.changeFilter(c.next);
    EXPECT_EQ(change.accountChanged, c.accountChanged) << c.next.query << c.next.status;
    EXPECT_EQ(change.debounces, c.debounces) << c.next.query << c.next.status;
    EXPECT_FALSE(paging.hasMore());
    EXPECT_FALSE(paging.nextCursor());
  }
  // Only the account change emptied the list; without a token nothing loads and nothing fails.
  EXPECT_TRUE(paging.items().empty());
  // The missing token returns before isLoading_ is set, so the screen is not left waiting for a
  // load that was never started.
  EXPECT_FALSE(paging.beginFirstPage({"", "done", std::nullopt}));
  EXPECT_FALSE(paging.isLoading());
  EXPECT_FALSE(paging.errorMessage());
}

// Two loads overlap in both halves: first across a filter change, then across a reload under the
// same filter.
TEST(SupportInboxPaging, StaleAnswersAreDroppedAndDoNotEndNewerLoads) {
  SupportInboxPaging paging;
  const MarketplaceInboxFilter active{"", "active", "t"};
  const MarketplaceInboxFilter done{"", "done", "t"};
  paging.changeFilter(active);
  const auto old = paging.beginFirstPage(active);
  paging.changeFilter(done);
  const auto fresh = paging.beginFirstPage(done);
  ASSERT_TRUE(old && fresh);
  EXPECT_FALSE(old->cursor);
  // The old ticket carries generation 2, the fresh one 4, as changeFilter() and beginFirstPage()
  // each add one. The page is dropped, and isLoading() stays true because the fresh load is still
  // out.
  paging.applyPage(*old, done, inboxPage({"old"}, "x", true));
  EXPECT_TRUE(paging.items().empty());
  EXPECT_TRUE(paging.isLoading());
  // A late failure goes through the same check as a late page, so its message does not appear over
  // the newer load.
  paging.applyFailure(*old, done, "late failure");
  EXPECT_FALSE(paging.errorMessage());
  paging.applyPage(*fresh, done, inboxPage({"a", "b"}, "c1", true));
  EXPECT_FALSE(paging.isLoading());
  EXPECT_EQ(ids(paging.items()), (Ids{"a", "b"}));

  // A next page that arrives after a reload started is dropped; the reload replaces the list.
  const auto more = paging.beginNextPage(done);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->cursor, "c1");
  // The filter is the same as for the next page under way; only the raised generation tells the
  // two apart.
  const auto reload = paging.beginFirstPage(done);
  ASSERT_TRUE(reload);
  paging.applyPage(*more, done, inboxPage({"c"}, "c2", true));
  EXPECT_EQ(ids(paging.items()), (Ids{"a", "b"}));
  // The order of the reload wins, which shows that the rows were replaced and not merged. It
  // brings no cursor, so no further page can be asked for.
  paging.applyPage(*reload, done, inboxPage({"b", "a"}, std::nullopt, false));
  EXPECT_EQ(ids(paging.items()), (Ids{"b", "a"}));
  EXPECT_FALSE(paging.beginNextPage(done));
}

// Follows one list through a first page, a failed next page and its retry.
TEST(SupportInboxPaging, NextPagesRunOneAtATimeAreDeduplicatedAndRetryAfterFailure) {
  SupportInboxPaging paging;
  const MarketplaceInboxFilter filter{"", "active", "t"};
  paging.changeFilter(filter);
  const auto first = paging.beginFirstPage(filter);
  EXPECT_FALSE(paging.beginNextPage(filter));  // not while the first page loads
  // The second a repeats a row of the same page and is dropped, although the list was empty
  // before.
  paging.applyPage(*first, filter, inboxPage({"a", "b", "a"}, "c1", true));
  EXPECT_EQ(ids(paging.items()), (Ids{"a", "b"}));

  const auto more = paging.beginNextPage(filter);
  ASSERT_TRUE(more);
  EXPECT_TRUE(paging.isLoadingMore());
  // The cursor c1 is still there, but loadingCursor_ holds it too until the answer or a failure is
  // handed back.
  EXPECT_FALSE(paging.beginNextPage(filter));
  // The ticket has a cursor, so the message goes to loadMoreError() and errorMessage() stays
  // empty.
  paging.applyFailure(*more, filter, "offline");
  EXPECT_EQ(paging.loadMoreError(), "offline");
  EXPECT_FALSE(paging.errorMessage());
  EXPECT_EQ(ids(paging.items()), (Ids{"a", "b"}));

  const auto retry = paging.beginNextPage(filter);
  ASSERT_TRUE(retry);
  // The failure left nextCursor_ at c1, so the retry asks for the very page that was missed, and
  // starting it clears the old message.
  EXPECT_EQ(retry->cursor, "c1");
  EXPECT_FALSE(paging.loadMoreError());
  // Row b is listed already, so only c is added at the end.
  paging.applyPage(*retry, filter, inboxPage({"b", "c"}, std::nullopt, true));
  EXPECT_EQ(ids(paging.items()), (Ids{"a", "b", "c"}));
  // More said but no cursor: the button shows and does nothing.
  EXPECT_TRUE(paging.hasMore());
  EXPECT_FALSE(paging.beginNextPage(filter));
}

// An abandoned first page ends the loading state through the same finish() as an answer does, but
// leaves no message behind.
TEST(SupportInboxPaging, AbandonedLoadsReleaseTheirFlagsWithoutShowingAnything) {
  SupportInboxPaging paging;
  const MarketplaceInboxFilter filter{"", "active", "t"};
  paging.changeFilter(filter);
  const auto first = paging.beginFirstPage(filter);
  paging.abandon(*first);
  EXPECT_FALSE(paging.isLoading());
  EXPECT_FALSE(paging.errorMessage());
}

// The counterpart of inboxPage for the user list: rows with an id only, and the cursor and the
// promise of more set apart.
MarketplaceHTTPClient::UserSearchPage userPage(std::vector<std::string> ids,
                                               std::optional<std::string> next, bool more) {
  MarketplaceHTTPClient::UserSearchPage page;
  for (auto& id : ids) {
    MarketplaceUserSearchResult r;
    r.id = std::move(id);
    page.items.push_back(std::move(r));
  }
  page.nextCursor = std::move(next);
  page.hasMore = more;
  return page;
}

std::vector<std::string> userIDs(const AdminUserPaging& paging) {
  std::vector<std::string> out;
  for (const auto& u : paging.users()) out.push_back(u.id);
  return out;
}

// Covers the first page: who may load, which text is sent, and which answer counts after the text
// has changed.
TEST(AdminUserPaging, FirstPagesTrimTheQueryAndDropAnswersForAnOlderOne) {
  AdminUserPaging paging;
  // The refusal comes before any flag is set, so the area reads as empty and not as loading.
  EXPECT_FALSE(paging.beginFirstPage("x", false));
  EXPECT_EQ(paging.area(), AdminUserPaging::Area::empty);

  const auto spaced = paging.beginFirstPage("  ann \n", true);
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->query, "ann");
  EXPECT_EQ(spaced->limit, 20);
  EXPECT_EQ(paging.area(), AdminUserPaging::Area::loading);
  // changeQuery() does not touch isLoading_; the load for anna takes the flag over by putting its
  // own text in loadingQuery_.
  paging.changeQuery();
  const auto newer = paging.beginFirstPage("anna", true);
  // The answer belongs to ann while the field says anna, so it returns before touching the rows or
  // the flag of the newer load.
  paging.applyPage(*spaced, "anna", userPage({"old"}, "c", true));
  EXPECT_TRUE(paging.users().empty());
  EXPECT_TRUE(paging.isLoading());
  // The blank typed after anna is trimmed before the comparison, so the answer still counts.
  paging.applyPage(*newer, "anna ", userPage({"u1", "u2"}, "c1", true));
  EXPECT_FALSE(paging.isLoading());
  EXPECT_EQ(userIDs(paging), (Ids{"u1", "u2"}));
  EXPECT_EQ(paging.area(), AdminUserPaging::Area::list);

  // A transient failure keeps the cards; the error panel only stands in for an empty list.
  const auto failing = paging.beginFirstPage("anna", true);
  paging.applyFailure(*failing, "anna", "offline");
  EXPECT_EQ(userIDs(paging), (Ids{"u1", "u2"}));
  EXPECT_EQ(paging.errorMessage(), "offline");
  EXPECT_EQ(paging.area(), AdminUserPaging::Area::list);
  // The first page had promised more, but a failed reload ends paging until a first page succeeds
  // again.
  EXPECT_FALSE(paging.hasMore());

  // A new object without rows, so the same failure now leads to the error panel. The empty text is
  // a valid search and gets a ticket.
  AdminUserPaging empty;
  const auto none = empty.beginFirstPage("", true);
  empty.applyFailure(*none, "", "offline");
  EXPECT_EQ(empty.area(), AdminUserPaging::Area::error);
}

// Follows the cursor through a failure, a page without new rows and a server that repeats itself.
TEST(AdminUserPaging, NextPagesAskOncePerCursorDeduplicateAndRetry) {
  AdminUserPaging paging;
  const auto first = paging.beginFirstPage("", true);
  paging.applyPage(*first, "", userPage({"a", "b"}, "c1", true));

  const auto more = paging.beginNextPage("", true);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->cursor, "c1");
  // The load under way blocks a second request for c1.
  EXPECT_FALSE(paging.beginNextPage("", true));
  // The failure also forgets that c1 was asked for; otherwise the retry below would be refused.
  paging.applyFailure(*more, "", "timeout");
  EXPECT_EQ(paging.loadMoreError(), "timeout");
  EXPECT_EQ(userIDs(paging), (Ids{"a", "b"}));

  const auto retry = paging.beginNextPage("", true);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->cursor, "c1");
  // A page of known accounts adds no card but still moves the cursor on.
  paging.applyPage(*retry, "", userPage({"b", "a"}, "c2", true));
  // Both ids were known, so the list is unchanged, order included, while the cursor went from c1
  // to c2.
  EXPECT_EQ(userIDs(paging), (Ids{"a", "b"}));

  const auto again = paging.beginNextPage("", true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->cursor, "c2");
  // The server answers with the very cursor it was given: paging stops there.
  paging.applyPage(*again, "", userPage({"c"}, "c2", true));
  // The page itself still counts, and c is added before paging stops.
  EXPECT_EQ(userIDs(paging), (Ids{"a", "b", "c"}));
  EXPECT_TRUE(paging.hasMore());
  // hasMore() is true and no load runs; the refusal comes from c2 being both the last cursor asked
  // for and the next one.
  EXPECT_FALSE(paging.beginNextPage("", true));

  // A query change stops paging at once and drops a next page still on its way.
  paging.changeQuery();
  EXPECT_FALSE(paging.beginNextPage("", true));
}

}  // namespace
}  // namespace Tessaria

namespace Tessaria {
namespace {

// Checks each mark at a fixed time, first from the report counts alone, then with dates ahead, at
// and behind that time.
TEST(AdminUserCards, MarksFollowTheDatesAndTheReportersRecord) {
  // A fixed time instead of the clock keeps the results the same on each run.
  const SessionTime now = SessionTime{} + std::chrono::hours(1000);
  const auto later = now + std::chrono::hours(1);
  const auto earlier = now - std::chrono::hours(1);
  // Sets the three report counts and leaves both dates unset, so no restriction applies unless a
  // test adds one.
  const auto user = [](std::int64_t upheld, std::int64_t rejected, std::int64_t abusive) {
    MarketplaceUserSearchResult row;
    row.reporterUpheldReportCount = upheld;
    row.reporterRejectedReportCount = rejected;
    row.reporterAbusiveReportCount = abusive;
    return row;
  };
  using Mark = AdminUserCards::Mark;
  EXPECT_TRUE(AdminUserCards::statusMarks(user(5, 0, 0), now, "en").empty()) << "only upheld reports";
  EXPECT_EQ(AdminUserCards::statusMarks(user(5, 2, 0), now, "en"),
            (std::vector<Mark>{{"flag", "5 upheld · 2 rejected"}}));
  // Nothing was rejected, yet the abusive report alone brings the mark. The German text shows that
  // the language passed in is the one used.
  EXPECT_EQ(AdminUserCards::statusMarks(user(0, 0, 1), now, "de"),
            (std::vector<Mark>{{"exclamationmark.triangle.fill", "0 berechtigt · 0 abgelehnt"}}));

  auto restricted = user(1, 3, 1);
  // With both dates ahead, the suspension comes first and the cooldown second. The counts 1, 3, 1
  // would earn a triangle, but that branch is skipped while the cooldown lasts.
  restricted.uploadSuspendedUntil = later;
  restricted.reportCooldownUntil = later;
  EXPECT_TRUE(AdminUserCards::uploadSuspended(restricted, now));
  EXPECT_EQ(AdminUserCards::statusMarks(restricted, now, "en"),
            (std::vector<Mark>{{"lock.fill", "Suspended"}, {"flag.slash.fill", "Report cooldown"}}))
      << "the cooldown stands in place of the record";
  // Dates now or in the past restrict nothing.
  for (const SessionTime until : {now, earlier}) {
    // The value `now` tests the exact boundary: a restriction needs a date strictly later than the
    // present.
    restricted.uploadSuspendedUntil = until;
    restricted.reportCooldownUntil = until;
    EXPECT_FALSE(AdminUserCards::uploadSuspended(restricted, now));
    // With the cooldown over, the record shows again: one abusive report picks the triangle, and
    // the text gives 1 upheld and 3 rejected.
    EXPECT_EQ(AdminUserCards::statusMarks(restricted, now, "en"),
              (std::vector<Mark>{{"exclamationmark.triangle.fill", "1 upheld · 3 rejected"}}));
  }
}

}  // namespace
}  // namespace Tessaria
