// The administration panel's rules: which account buttons a profile gets, when each is enabled
// (own account, server without restrictions, reason length and blankness), the confirmation
// texts, the deletion day and the check of a typed address.
#include "marketplace/views/publisher_profile_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace Tessaria {
namespace {

using namespace std::chrono_literals;

// Reduces the buttons to their action names in the order they are offered, so one comparison
// covers which buttons a profile gets and how they are sorted.
std::vector<std::string> actions(const MarketplaceUserProfile& profile) {
  std::vector<std::string> out;
  // Each name becomes a std::string of its own, so the comparisons and std::count further down go
  // by content.
  for (const auto& button : accountActionButtons(profile)) out.emplace_back(button.action);
  return out;
}

// The starting point of the tests: an e-mail sign-in on a server whose moderation version is 1,
// with no restriction set. Each case changes just the fields it is about.
MarketplaceUserProfile restrictable() {
  MarketplaceUserProfile profile;
  profile.id = "u1";
  profile.authProvider = AuthProvider::email;
  profile.moderationVersion = 1;
  return profile;
}

TEST(PublisherProfileRules, ButtonsFollowTheSignInAndPendingMail) {
  MarketplaceUserProfile profile = restrictable();
  // Comparing the whole list also proves that no retry button appears while no moderation mail is
  // pending.
  EXPECT_EQ(actions(profile), (std::vector<std::string>{"account_email_change", "account_password_reset",
                                                        "account_prepare_export", "account_transfer_to_email",
                                                        "account_suspend", "account_unsuspend",
                                                        "account_delete_mark"}));
  // The empty optional stands for a profile without a known provider; it must lose the mail and
  // password buttons just as the other sign-ins do.
  for (const std::optional<AuthProvider> other :
       {std::optional(AuthProvider::apple), std::optional(AuthProvider::google), std::optional(AuthProvider::guest),
        std::optional<AuthProvider>()}) {
    profile.authProvider = other;
    const auto shown = actions(profile);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "account_email_change"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "account_password_reset"), 0);
    // With the two e-mail-only buttons gone, the export moves up from third place to first.
    EXPECT_EQ(shown.front(), "account_prepare_export");
  }
  // The profile still has the empty provider from the loop's last round, so the retry button is
  // shown to depend on the pending count and not on the sign-in.
  profile.moderationMailPending = 1;
  EXPECT_EQ(actions(profile).back(), "account_retry_notice");
  // Destructive: the transfer, the suspension and the deletion mark.
  for (const auto& button : accountActionButtons(profile)) {
    const std::string action = button.action;
    // Equality checks both directions: the three named actions must carry the flag and the other
    // buttons listed here must not.
    EXPECT_EQ(button.destructive, action == "account_transfer_to_email" || action == "account_suspend" ||
                                      action == "account_delete_mark")
        << action;
  }
}

TEST(PublisherProfileRules, EnablingRules) {
  MarketplaceUserProfile suspended = restrictable();
  suspended.accountRestriction = MarketplaceAccountRestriction{"2026-01-01T00:00:00Z", "spam", std::nullopt, "r1"};
  // Copied after the restriction is set, so the two profiles differ in the moderation version
  // alone.
  MarketplaceUserProfile oldServer = suspended;
  oldServer.moderationVersion = 0;
  const std::string longest(2000, 'x');
  // One unit over the limit. The next string reaches the same 2001 as 1999 + 2, although it has
  // only 2000 characters.
  const std::string tooLong(2001, 'x');
  // A character outside the basic plane counts as two units.
  const std::string astralTooLong = std::string(1999, 'x') + "\U0001F600";
  // The NUL is appended as a char because inside a literal it would end the text early; the result
  // is six characters long.
  const std::string blank = std::string(" \n\t") + '\0' + "  ";
  const struct {
    const char* name;
    const char* action;
    // A reference, so the named profiles are not copied. The row that passes restrictable()
    // directly is fine too: brace initialization of an aggregate keeps that temporary alive as
    // long as the table.
    const MarketplaceUserProfile& profile;
    // In order: whether it is the viewer's own account, the typed reason, and whether an action is
    // already running.
    AccountActionContext context;
    // The refusals for the old server and the own account come with the reason "why", so a missing
    // reason cannot be what disables the button.
    bool enabled;
  } cases[] = {
      {"export with no reason", "account_prepare_export", suspended, {false, "", false}, true},
      {"any button while one runs", "account_prepare_export", suspended, {false, "why", true}, false},
      {"suspend needs a reason", "account_suspend", suspended, {false, "", false}, false},
      {"blank and NUL count as none", "account_suspend", suspended, {false, blank, false}, false},
      {"only suspend needs it", "account_unsuspend", suspended, {false, blank, false}, true},
      {"2000 units pass", "account_suspend", suspended, {false, longest, false}, true},
      {"2001 units disable every button", "account_prepare_export", suspended, {false, tooLong, false}, false},
      {"astral character counts twice", "account_prepare_export", suspended, {false, astralTooLong, false}, false},
      {"restore needs a suspension", "account_unsuspend", restrictable(), {false, "", false}, false},
      {"old server: no suspend", "account_suspend", oldServer, {false, "why", false}, false},
      {"old server: no restore", "account_unsuspend", oldServer, {false, "why", false}, false},
      {"old server: no mail retry", "account_retry_notice", oldServer, {false, "why", false}, false},
      {"old server: export works", "account_prepare_export", oldServer, {false, "", false}, true},
      {"own: no e-mail change", "account_email_change", suspended, {true, "why", false}, false},
      {"own: no suspension", "account_suspend", suspended, {true, "why", false}, false},
      {"own: no restore", "account_unsuspend", suspended, {true, "why", false}, false},
      {"own: no deletion mark", "account_delete_mark", suspended, {true, "why", false}, false},
      {"own: no transfer", "account_transfer_to_email", suspended, {true, "why", false}, false},
      {"own: password reset", "account_password_reset", suspended, {true, "", false}, true},
      {"own: export", "account_prepare_export", suspended, {true, "", false}, true},
  };
  // EXPECT lets the loop go on after a mismatch, and the row's name tells which rule broke.
  for (const auto& c : cases) EXPECT_EQ(accountActionEnabled(c.action, c.profile, c.context), c.enabled) << c.name;
}

TEST(PublisherProfileRules, TextsDatesAndAddresses) {
  EXPECT_EQ(accountActionConfirmationKey("account_password_reset"), "admin.users.confirm.passwordReset");
  EXPECT_EQ(accountActionConfirmationKey("account_suspend"), "admin.users.confirm.suspend");
  EXPECT_EQ(accountActionConfirmationKey("account_unsuspend"), "admin.users.confirm.unsuspend");
  EXPECT_EQ(accountActionConfirmationKey("account_delete_mark"), "admin.users.confirm.delete");
  // The export has no text of its own and gets the general title key.
  EXPECT_EQ(accountActionConfirmationKey("account_prepare_export"), "admin.users.confirm.title");

  EXPECT_EQ(deletionDueDay("2025-03-01T10:00:00Z"), "2025-03-01");
  // Fewer than ten characters come back whole, with no padding or error.
  EXPECT_EQ(deletionDueDay("2025"), "2025");
  // Ten characters, not ten bytes.
  EXPECT_EQ(deletionDueDay("ääääääääääää"), "ääääääääää");

  const struct {
    const char* typed;
    // Compared for refused addresses as well; only the outer whitespace goes, the space inside
    // "two words" stays.
    const char* trimmed;
    bool valid;
  } addresses[] = {
      {"  new@example.org\n", "new@example.org", true},
      {"", "", false},
      {"   ", "", false},
      {"new@example", "new@example", false},
      {"two words@example.org", "two words@example.org", false},
  };
  for (const auto& a : addresses) {
    const TypedAddress checked = checkTypedAddress(a.typed);
    EXPECT_EQ(checked.trimmed, a.trimmed) << a.typed;
    EXPECT_EQ(checked.valid, a.valid) << a.typed;
  }

  MarketplaceUserProfile profile;
  // Read once and passed to each call, so the case where the end equals the present moment is
  // exact.
  const auto now = SessionClock::now();
  EXPECT_FALSE(uploadsSuspendedNow(profile, now));
  profile.uploadSuspendedUntil = now - 24h;
  EXPECT_FALSE(uploadsSuspendedNow(profile, now));
  // The end itself is no longer suspended: only a time later than now counts.
  profile.uploadSuspendedUntil = now;
  EXPECT_FALSE(uploadsSuspendedNow(profile, now));
  profile.uploadSuspendedUntil = now + 1min;
  EXPECT_TRUE(uploadsSuspendedNow(profile, now));
}

}  // namespace
}  // namespace Tessaria
