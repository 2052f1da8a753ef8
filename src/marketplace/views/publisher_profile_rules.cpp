/*
 * Decides what a publisher profile's administration panel offers and when each button can be
 * pressed. A fixed table holds every intervention; accountActionButtons filters it by the profile,
 * and accountActionEnabled then judges a single action against the profile, the typed reason and
 * whether another action is running. The table and the rules are joined only by the action
 * strings. The functions keep no state between calls, so a caller asks again after the profile or
 * the reason changes.
 */
#include "marketplace/views/publisher_profile_rules.hpp"

#include <array>

#include "account/views/login_rules.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

namespace Tessaria {

namespace {

using Place = AccountActionButton::Place;
using Press = AccountActionButton::Press;

// The order here is the order on screen, since filtering only skips entries. An action string
// changed here must change in the comparisons below too: they would simply stop matching, and the
// button would lose its special rules without any error.
constexpr std::array<AccountActionButton, 8> allButtons{{
    {"support.action.changeEmail", "envelope.badge", "account_email_change", false, Place::fixes,
     Press::addressPrompt},
    {"support.action.passwordReset", "key", "account_password_reset", false, Place::fixes, Press::confirm},
    {"support.action.prepareExport", "square.and.arrow.down", "account_prepare_export", false, Place::fixes,
     Press::sendAtOnce},
    {"support.action.transferAccount", "arrow.left.arrow.right.circle", "account_transfer_to_email", true,
     Place::fixes, Press::addressPrompt},
    {"moderation.account.suspend", "lock.fill", "account_suspend", true, Place::interventions, Press::confirm},
    {"moderation.account.restore", "lock.open", "account_unsuspend", false, Place::interventions,
     Press::confirm},
    {"support.action.markDeletion", "trash", "account_delete_mark", true, Place::interventions, Press::confirm},
    {"moderation.mail.retry", "envelope.arrow.triangle.branch", "account_retry_notice", false, Place::mailRetry,
     Press::sendAtOnce},
}};

bool isOneOf(std::string_view action, std::initializer_list<std::string_view> actions) {
  for (const std::string_view a : actions)
    if (a == action) return true;
  return false;
}

}  // namespace

// The comparison is strict, so a suspension ending exactly at `now` is already over; a profile
// without an end date counts as not suspended.
bool uploadsSuspendedNow(const MarketplaceUserProfile& profile, SessionTime now) {
  return profile.uploadSuspendedUntil && *profile.uploadSuspendedUntil > now;
}

std::vector<AccountActionButton> accountActionButtons(const MarketplaceUserProfile& profile) {
  const bool byEmail = profile.authProvider == AuthProvider::email;
  std::vector<AccountActionButton> shown;
  for (const AccountActionButton& button : allButtons) {
    const std::string_view action = button.action;
    if (!byEmail && isOneOf(action, {"account_email_change", "account_password_reset"})) continue;
    if (action == "account_retry_notice" && profile.moderationMailPending < 1) continue;
    shown.push_back(button);
  }
  return shown;
}

bool refusedOnOwnAccount(std::string_view action) {
  return isOneOf(action, {"account_email_change", "account_suspend", "account_unsuspend",
                          "account_delete_mark", "account_transfer_to_email"});
}

// The checks run from the general to the specific, and the first refusal wins. On the
// administrator's own account, for example, account_prepare_export passes them all and depends on
// the reason alone, while account_suspend stops at the second check.
bool accountActionEnabled(std::string_view action, const MarketplaceUserProfile& profile,
                          const AccountActionContext& context) {
  if (context.running) return false;
  if (context.ownProfile && refusedOnOwnAccount(action)) return false;
  const bool restrictions = profile.moderationVersion >= 1;
  if (!restrictions && isOneOf(action, {"account_suspend", "account_unsuspend", "account_retry_notice"}))
    return false;
  if (action == "account_unsuspend" && !profile.accountRestriction) return false;
  // Too long a reason disables every button; a missing one those that need it.
  return MarketplaceAdmin::isModerationReasonValid(action, context.reason);
}

std::string_view accountActionConfirmationKey(std::string_view action) {
  if (action == "account_password_reset") return "admin.users.confirm.passwordReset";
  if (action == "account_suspend") return "admin.users.confirm.suspend";
  if (action == "account_unsuspend") return "admin.users.confirm.unsuspend";
  if (action == "account_delete_mark") return "admin.users.confirm.delete";
  return "admin.users.confirm.title";
}

std::string deletionDueDay(std::string_view deletionDueAt) {
  // Ten code points, never half of one: the server's text is shown as it came.
  std::size_t end = 0;
  for (int points = 0; end < deletionDueAt.size(); ++end) {
    const auto byte = static_cast<unsigned char>(deletionDueAt[end]);
    // UTF-8 continuation bytes have the form 10xxxxxx and are passed over without being counted,
    // so the loop stops only at the lead byte of the eleventh code point. With 20 ASCII characters
    // `end` stops at 10; a text of ten or fewer comes back whole.
    if ((byte & 0xC0) != 0x80 && points++ == 10) break;
  }
  return std::string(deletionDueAt.substr(0, end));
}

const char* roleTitleKey(AppUserRole role) {
  // There is no default label, so compilers can warn when a new role is not handled; until then it
  // gets the standard title.
  switch (role) {
    case AppUserRole::guest: return "account.role.guest";
    case AppUserRole::admin: return "account.role.admin";
    case AppUserRole::standard: break;
  }
  return "account.role.standard";
}

TypedAddress checkTypedAddress(std::string_view typed) {
  TypedAddress address;
  address.trimmed = AccountViews::trimmedText(typed);
  // The form is checked on the trimmed text, so surrounding blanks don't make an address invalid.
  // `trimmed` is filled in even when `valid` is false.
  address.valid = AccountViews::isResetEmailValid(address.trimmed);
  return address;
}

}  // namespace Tessaria
