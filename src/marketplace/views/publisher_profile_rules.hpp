// The plain rules of a publisher profile's administration panel, without Qt: the account
// interventions offered for a profile with their titles, symbols and the way a press goes on (a
// prompt for an address, a confirmation, or sent at once), when each is enabled, the
// confirmation texts, and the check of an address typed into a prompt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace Tessaria {

// A suspension of uploads is in force while its end lies after `now`.
bool uploadsSuspendedNow(const MarketplaceUserProfile& profile, SessionTime now);

struct AccountActionButton {
  enum class Place { fixes, interventions, mailRetry };
  enum class Press { addressPrompt, confirm, sendAtOnce };
  const char* titleKey;
  const char* symbol;
  const char* action;
  bool destructive;
  Place place;
  Press press;
};

// The buttons a profile gets, in the order they stand: the e-mail change and the password reset
// only for accounts that sign in by e-mail, the notification retry only while mails wait.
std::vector<AccountActionButton> accountActionButtons(const MarketplaceUserProfile& profile);

// Actions an administrator may not run on their own account: a change of its address, a full
// suspension or its lifting, a deletion mark and a transfer.
bool refusedOnOwnAccount(std::string_view action);

struct AccountActionContext {
  bool ownProfile = false;
  // The moderation reason as typed.
  std::string_view reason;
  // An account action is being sent.
  bool running = false;
};
bool accountActionEnabled(std::string_view action, const MarketplaceUserProfile& profile,
                          const AccountActionContext& context);

// "admin.users.confirm.passwordReset" and its siblings; "admin.users.confirm.title" otherwise.
std::string_view accountActionConfirmationKey(std::string_view action);
// The date part of the earliest deletion: its first ten characters.
std::string deletionDueDay(std::string_view deletionDueAt);
// The title key of a role.
const char* roleTitleKey(AppUserRole role);

// An address typed into the e-mail change or transfer prompt: trimmed, and whether it has the
// form of an address.
struct TypedAddress {
  std::string trimmed;
  bool valid = false;
};
TypedAddress checkTypedAddress(std::string_view typed);

}  // namespace Tessaria
