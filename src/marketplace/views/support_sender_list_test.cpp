// The sender blocks' list and decisions without Qt: when a block or an unblock may be sent,
// which pages are applied and how a next page merges, failures that keep the list, and the
// audit line.
#include "marketplace/views/support_sender_list.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

// Gives each row the same blocked flag and leaves the source at its default. The cursor and the
// has-more flag are set apart, so a test can build a page that promises more without saying where
// it starts.
MarketplaceSupportSenderPage page(std::vector<std::string> emails, std::optional<std::string> next, bool more,
                                  bool blocked = false) {
  MarketplaceSupportSenderPage out;
  for (auto& email : emails) {
    MarketplaceSupportSender sender;
    sender.email = std::move(email);
    sender.blocked = blocked;
    out.items.push_back(std::move(sender));
  }
  out.nextCursor = std::move(next);
  out.hasMore = more;
  return out;
}

// Keeps list order and repeats, so one comparison checks both the merging and the order of the
// rows.
std::vector<std::string> emails(const SupportSenderList& list) {
  std::vector<std::string> out;
  for (const auto& sender : list.items()) out.push_back(sender.email);
  return out;
}

using Emails = std::vector<std::string>;

// Both decisions need an address that is not blank. A block also needs a reason of 3 to 1000
// characters counted without the blanks around it, so "  ab  " counts as two and is refused. An
// unblock has no lower bound but keeps the upper one.
TEST(SupportSenderList, DecisionButtonsFollowTheAddressAndTheReason) {
  const std::string thousand(1000, 'x');
  // Lengths count characters as a reader sees them. A flag is two code points and eight UTF-8
  // bytes, so the last case is 2000 code points and 8000 bytes long and still passes as 1000
  // characters.
  const struct {
    const char* name;
    std::string email;
    std::string reason;
    bool block;
    bool unblock;
  } cases[] = {
      {"no address", "", "Spam mails", false, false},
      {"address of blanks", "   ", "Spam mails", false, false},
      {"two letters in blanks", "a@b.c", "  ab  ", false, true},
      {"three letters", "a@b.c", "abc", true, true},
      {"empty note unblocks", "a@b.c", "", false, true},
      {"1000 characters", "a@b.c", thousand, true, true},
      {"1001 characters", "a@b.c", thousand + "y", false, false},
      // Three user-perceived characters of several code points each.
      {"combined characters", "a@b.c", "e\u0301e\u0301e\u0301", true, true},
      {"1000 flags", "a@b.c", [] { std::string s; for (int i = 0; i < 1000; ++i) s += "\U0001F1E9\U0001F1EA"; return s; }(),
       true, true},
  };
  SupportSenderList list;
  // The address has to be listed as blocked first. Otherwise canUnblock() would be false in each
  // case and the table would show nothing about the reason.
  const auto first = list.beginLoad(false, "");
  list.applyPage(*first, "", page({"a@b.c"}, std::nullopt, false, true));
  for (const auto& c : cases) {
    EXPECT_EQ(list.canBlock(c.email, c.reason), c.block) << c.name;
    EXPECT_EQ(list.canUnblock(c.email, c.reason), c.unblock) << c.name;
  }
  // The same inputs passed in the table above, so only the running decision can make them fail
  // here.
  list.beginDecision();
  EXPECT_FALSE(list.canBlock("a@b.c", "abc")) << "nothing while a decision is sent";
  EXPECT_FALSE(list.canUnblock("a@b.c", ""));
  list.decisionSaved(true, "en");
  EXPECT_EQ(list.success(), "Sender blocked. No account suspension was applied.");
  // Starting a decision takes away the previous success message, so it cannot be read as the
  // result of the new one.
  list.beginDecision();
  EXPECT_FALSE(list.success());
  // The exception's own text, "refused", does not reach the user; the general message does. The
  // failure also ends the sending state, which the last check needs.
  list.decisionFailed(std::make_exception_ptr(std::runtime_error("refused")), "en");
  EXPECT_EQ(list.error(), "Something went wrong. Please try again.");
  EXPECT_TRUE(list.canBlock("a@b.c", "abc"));
}

// Blocking works for an address the list has never seen, but unblocking depends on the rows loaded
// so far.
TEST(SupportSenderList, OnlyAnAddressListedAsBlockedCanBeUnblocked) {
  SupportSenderList list;
  EXPECT_FALSE(list.canUnblock("free@example.org", "")) << "nothing listed: no block to lift";
  EXPECT_TRUE(list.canBlock("free@example.org", "Bulk mail"));
  auto load = list.beginLoad(false, "");
  // The helper marks a whole page alike, so a mixed page is put together from two.
  auto blocked = page({"Spam@Example.org"}, std::nullopt, false, true);
  auto allowed = page({"free@example.org"}, std::nullopt, false, false);
  blocked.items.push_back(allowed.items.front());
  list.applyPage(*load, "", std::move(blocked));
  EXPECT_FALSE(list.canUnblock("free@example.org", "")) << "an entry that is not blocked";
  EXPECT_FALSE(list.canUnblock("other@example.org", ""));
  // The server keeps addresses trimmed and in lower case.
  EXPECT_TRUE(list.canUnblock("  spam@example.ORG ", ""));
  EXPECT_TRUE(list.isListedAsBlocked("spam@example.org"));
  // Blanks trim down to an empty address, which matches no row.
  EXPECT_FALSE(list.isListedAsBlocked("   "));
  // Once the list no longer shows the block, there is nothing to lift again.
  load = list.beginLoad(false, "");
  // A first page replaces the rows, so the blocked entry from the earlier load no longer counts.
  list.applyPage(*load, "", page({"spam@example.org"}, std::nullopt, false, false));
  EXPECT_FALSE(list.canUnblock("spam@example.org", ""));
}

// An entry stops mail only if it is marked blocked and its source is not exactly "legacy". An
// empty source still blocks, and so does "Legacy" with a capital letter.
TEST(SupportSenderList, AnOldAutomaticEntryIsInactiveWhateverItRecorded) {
  const struct {
    bool blocked;
    std::string source;
    bool blocks;
  } cases[] = {
      {true, "manual", true},
      {true, "", true},
      {true, "legacy", false},
      {false, "legacy", false},
      {false, "manual", false},
      // Sources compare exactly.
      {true, "Legacy", true},
  };
  for (const auto& c : cases) {
    MarketplaceSupportSender sender;
    sender.email = "spam@example.invalid";
    sender.blocked = c.blocked;
    sender.source = c.source;
    EXPECT_EQ(SupportSenders::blocksSender(sender), c.blocks) << c.blocked << " " << c.source;
    // A new list for each case keeps the row of the previous one from deciding the result.
    SupportSenderList list;
    auto load = list.beginLoad(false, "");
    list.applyPage(*load, "", MarketplaceSupportSenderPage{{sender}, std::nullopt, false});
    // No block in force: nothing to lift.
    EXPECT_EQ(list.isListedAsBlocked("spam@example.invalid"), c.blocks) << c.blocked << " " << c.source;
    EXPECT_EQ(list.canUnblock("spam@example.invalid", ""), c.blocks) << c.blocked << " " << c.source;
  }
}

// Each load gets a ticket from beginLoad(). Handing the ticket back with the text now in the
// search field lets the list tell a current answer from a stale one.
TEST(SupportSenderList, PagesMergeByAddressAndStaleAnswersAreDropped) {
  SupportSenderList list;
  auto first = list.beginLoad(false, "");
  // The ticket is dereferenced below, so the test has to stop here if there is none.
  ASSERT_TRUE(first);
  EXPECT_FALSE(list.beginLoad(true, "")) << "one load at a time for next pages";
  list.applyPage(*first, "", page({"a", "b"}, "c1", true));
  EXPECT_EQ(emails(list), (Emails{"a", "b"}));
  EXPECT_FALSE(list.isLoading());

  auto next = list.beginLoad(true, "");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->cursor, "c1");
  // A repeat of a listed address goes; one repeated inside the page stays.
  list.applyPage(*next, "", page({"b", "c", "c"}, std::nullopt, true));
  // The "b" was listed before this page and is left out. Neither "c" was, so both stay: a page is
  // compared with the earlier rows, not with itself.
  EXPECT_EQ(emails(list), (Emails{"a", "b", "c", "c"}));
  // More without a cursor: the next request carries none.
  next = list.beginLoad(true, "");
  EXPECT_FALSE(next->cursor);
  list.applyPage(*next, "", page({"a", "d"}, std::nullopt, false));
  EXPECT_EQ(emails(list), (Emails{"a", "b", "c", "c", "d"}));

  // The search changed: the old text's answer is dropped and leaves the newer load running.
  auto old = list.beginLoad(false, "x");
  // Unlike a next page, a first page may start while another load is running, and it takes that
  // load's place.
  auto newer = list.beginLoad(false, "xy");
  list.applyPage(*old, "xy", page({"x@old"}, std::nullopt, false));
  EXPECT_TRUE(list.isLoading());
  EXPECT_EQ(emails(list).size(), 5u) << "the old rows stay until the new page replaces them";
  // This is the latest ticket, but its query "xy" no longer matches the field's "xyz". The rows
  // are dropped, yet the load still ends; otherwise the list would go on showing that it is
  // loading.
  list.applyPage(*newer, "xyz", page({"x@typed-on"}, std::nullopt, false));
  EXPECT_EQ(emails(list).size(), 5u) << "an answer for a text no longer in the field is dropped";
  EXPECT_FALSE(list.isLoading());
}

TEST(SupportSenderList, FailuresKeepTheListAndACancelledLoadSaysNothing) {
  SupportSenderList list;
  auto first = list.beginLoad(false, "q");
  list.applyPage(*first, "q", page({"a"}, "c1", true));
  auto next = list.beginLoad(true, "q");
  // A cancelled load ends without a message, and the list can then start the same next page again.
  list.applyFailure(*next, "q", std::make_exception_ptr(CancellationError()), "en");
  EXPECT_FALSE(list.error());
  EXPECT_FALSE(list.isLoading());
  next = list.beginLoad(true, "q");
  list.applyFailure(*next, "q", std::make_exception_ptr(std::runtime_error("offline")), "en");
  EXPECT_EQ(list.error(), "Something went wrong. Please try again.");
  // Rows, has-more flag and cursor survive the failure, so another try asks for the same page from
  // "c1".
  EXPECT_EQ(emails(list), (Emails{"a"}));
  EXPECT_TRUE(list.hasMore());
  EXPECT_EQ(list.cursor(), "c1");
}

// A missing actor shows as a dash, and a time without fractions of a second comes out unchanged.
TEST(SupportSenderList, TheAuditLineNamesWhoAndWhen) {
  MarketplaceSupportSender sender;
  sender.updatedAt = "2026-12-01T10:00:00Z";
  EXPECT_EQ(SupportSenders::auditLine(sender, "en"), "Last decision: \u2014 \u00B7 2026-12-01T10:00:00Z");
  sender.actorUserID = "admin-1";
  sender.updatedAt = "2026-12-01T10:00:00.250Z";
  const std::string line = SupportSenders::auditLine(sender, "en");
  // With fractions the time is formatted for reading. The test pins only the start of the line,
  // the absence of the raw form and the year, because the exact wording may differ with locale and
  // time zone. The date is far enough from New Year that the year holds in any zone.
  EXPECT_EQ(line.rfind("Last decision: admin-1 \u00B7 ", 0), 0u) << line;
  EXPECT_EQ(line.find("2026-12-01T"), std::string::npos) << line;
  EXPECT_NE(line.find("2026"), std::string::npos) << line;
}

}  // namespace
}  // namespace Tessaria
