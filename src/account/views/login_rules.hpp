// The plain rules of the account screens: what the sign-in form, the password reset and the
// account page enable, check and send, without widgets. The screens ask these and draw the
// answers.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "account/api_configuration.hpp"
#include "account/session_user.hpp"

namespace Tessaria::AccountViews {

// ---- text helpers (Unicode: White_Space trimming, user-perceived characters) ----

// Without white space and line breaks at both ends.
std::string trimmedText(std::string_view text);
// Trimmed and lower-cased (locale-independent Unicode mapping): the address the store is sent.
std::string normalisedEmail(std::string_view text);
// User-perceived characters (grapheme clusters).
size_t characterCount(std::string_view text);
// Exactly six user-perceived characters after trimming, each numeric in the Unicode sense (its
// first code point has a numeric value: any script's digits, fractions, numerals).
bool isSixNumericCharacters(std::string_view code);
// "^[^\s@]+@[^\s@]+\.[^\s@]+$" over the whole text.
bool looksLikeCompleteEmail(std::string_view text);

// ---- the sign-in form ----

enum class EmailFormMode { signIn, registration, verifyEmail };
enum class SocialProvider { google, apple };

// What the form holds; the screen's widgets mirror it.
struct SignInForm {
  EmailFormMode mode = EmailFormMode::signIn;
  std::string email;
  std::string password;
  std::string confirmPassword;
  bool ageConfirmed = false;
  std::string code;
  bool showPassword = false;
  bool showConfirmation = false;
  std::optional<SocialProvider> activeProvider;
  bool appleStarting = false;
};

// The submit (and confirm) button: never while the store is busy.
bool canSubmitEmailForm(const SignInForm& form, bool authenticating);
// The mismatch note of the registration: a repetition typed and different (no trimming).
bool showsPasswordMismatch(const SignInForm& form);
// The mode picker, the age box and the saved-password button.
bool emailControlsEnabled(const SignInForm& form, bool authenticating);
bool canStartGoogleSignIn(const SignInForm& form, bool authenticating, bool googleConfigured);
bool canStartAppleSignIn(const SignInForm& form, bool authenticating);
// What the Google button sends: the age flag and the terms only while registering.
struct GoogleSignInArguments {
  bool ageConfirmed = false;
  std::optional<std::string> termsVersion;
};
GoogleSignInArguments googleSignInArguments(const SignInForm& form, std::string_view terms);

// The picker: another mode clears the code and returns true (the screen then clears the store's
// error and pending registration too); the repetition and the age box stay for the registration.
// The same mode changes nothing.
bool changeMode(SignInForm& form, EmailFormMode chosen);
// "Change Details": back to the registration with the typed data kept, the code emptied.
void restartRegistration(SignInForm& form);
// The store published a pending registration: the code step.
void enterVerification(SignInForm& form);
// An empty form in sign-in mode (a provider sign-in still starting is left as it is).
void resetForm(SignInForm& form);
// What a change of mode resets: the password visibility, and the age box outside registration.
void modeChanged(SignInForm& form);

// The e-mail field's autofill jump: whether a change of the field from `before` to `after`
// moves the focus to the password field. A typed character never does; a paste or an autofill
// that completes an address does; `force` marks a value seen only by the sync timer.
bool movesFocusToPassword(std::string_view before, std::string_view after, bool force);

// ---- the password reset ----

// Trimmed, at most 320 UTF-16 code units, and a complete address.
bool isResetEmailValid(std::string_view text);
// Whole seconds left of the send lock, rounded up; 0 when none or less than one second.
int cooldownRemaining(std::optional<std::chrono::system_clock::time_point> until,
                      std::chrono::system_clock::time_point now);

// ---- the account page ----

// The editor's save button: a trimmed draft, not empty, other than the trimmed current name.
bool canSaveDisplayName(std::string_view draft, std::string_view current, bool authenticating);
// The e-mail editor's primary button ("Send code", or "Save Email" while a change is pending).
bool canSubmitEmailChange(std::string_view draft, std::string_view currentEmail, bool pending,
                          std::string_view password, std::string_view code, bool authenticating);
bool canSavePassword(std::string_view current, std::string_view next, std::string_view repeated);
// The raw name of a provider with its first letter in upper case.
std::string capitalised(std::string_view raw);
// https://<host>/account/withdrawal?lang=<code> and https://<host>/account?lang=<code>: each
// page in the language of the program ("de", else "en").
std::string withdrawalAddress(std::string_view webBase, std::string_view languageCode);
std::string accountManagementAddress(std::string_view webBase, std::string_view languageCode);
// The web site of the configured server; the public one when none is configured.
std::string configuredWebBase(const MarketplaceAPIConfiguration* configuration);
// The web site as the texts name it: the host of `webBase` with its port when it has one
// ("https://127.0.0.1:8443/x" gives "127.0.0.1:8443"); the address as written when it has none.
std::string webSiteName(std::string_view webBase);
// The words of the withdrawal link ("legal.withdrawal").
std::string withdrawalTitle(std::string_view languageCode);

// The next name change when it still lies ahead; none once it has passed.
std::optional<SessionTime> nameChangeAvailableAt(const AppSessionUser& user, SessionTime now);
// The line under the name: the e-mail, else Apple's hidden address, a guest, or the provider.
std::string identityDetail(const AppSessionUser& user, std::string_view languageCode);
std::string_view roleLabelKey(AppUserRole role);
// The banner after another session took over the page: "Signed in as <name> · <provider> ·
// <role>" in the language, the provider's own name (a guest's "Guest").
std::string sessionChangeBanner(const AppSessionUser& user, std::string_view languageCode);

enum class AccountPasswordField { current, next, confirmation };

// What the account page keeps of its own: drafts, open editors, the first session it saw.
struct AccountPageState {
  std::optional<std::string> initialSessionToken;
  bool didCaptureInitialSession = false;
  std::string draftDisplayName;
  std::string draftEmail;
  std::string emailChangePassword;
  std::string emailChangeCode;
  bool isLoadingAccountProfile = true;
  std::string currentPassword;
  std::string newPassword;
  std::string confirmNewPassword;
  std::set<AccountPasswordField> visiblePasswordFields;
  bool isEditingDisplayName = false;
  bool isEditingEmail = false;
};

// The e-mail editor follows the store: a pending change opens it on the pending address.
void syncEmailDraft(AccountPageState& state, const std::optional<std::string>& pendingEmailChange,
                    const std::optional<AppSessionUser>& user);
// The page appeared: the first session seen is kept for good.
void captureInitialSession(AccountPageState& state, const std::optional<AppSessionUser>& user);
// The session's token changed: the banner to show before the page closes, when another session
// (not a sign-out) took over.
std::optional<std::string> takeOverSession(AccountPageState& state,
                                           const std::optional<AppSessionUser>& user,
                                           std::string_view languageCode);
// The refresh ended: the drafts follow the account when the session is the one it started with,
// but for an editor open with its typed text.
void finishRefresh(AccountPageState& state, const std::optional<std::string>& tokenBefore,
                   const std::optional<AppSessionUser>& user,
                   const std::optional<std::string>& pendingEmailChange);
// The cancel button of the e-mail editor: back to the address of the user it was built for.
void resetEmailEditor(AccountPageState& state, const std::string& email);

}  // namespace Tessaria::AccountViews
