#include "account/views/login_rules.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "localization/localizer.hpp"
#include "platform/http.hpp"

namespace Tessaria::AccountViews {
namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString trimmedUnicode(std::string_view text) {
  const icu::UnicodeString value = unicode(text);
  int32_t start = 0;
  int32_t end = value.length();
  while (start < end && u_isUWhiteSpace(value.char32At(start))) start = value.moveIndex32(start, 1);
  while (end > start) {
    const int32_t previous = value.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(value.char32At(previous))) break;
    end = previous;
  }
  return icu::UnicodeString(value, start, end - start);
}

// The start offsets of the grapheme clusters of `text`, and its length last.
template <typename Visit>
void forEachCharacter(const icu::UnicodeString& text, Visit visit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) visit(at);
    return;
  }
  breaks->setText(text);
  for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE && at < text.length();
       at = breaks->next()) {
    visit(at);
  }
}

bool isAddressCharacter(UChar32 c) { return c != '@' && !u_isUWhiteSpace(c); }

}  // namespace

std::string trimmedText(std::string_view text) { return utf8(trimmedUnicode(text)); }

std::string normalisedEmail(std::string_view text) {
  icu::UnicodeString value = trimmedUnicode(text);
  value.toLower(icu::Locale::getRoot());
  return utf8(value);
}

size_t characterCount(std::string_view text) {
  size_t count = 0;
  forEachCharacter(unicode(text), [&](int32_t) { ++count; });
  return count;
}

bool isSixNumericCharacters(std::string_view code) {
  const icu::UnicodeString value = trimmedUnicode(code);
  size_t count = 0;
  bool numeric = true;
  forEachCharacter(value, [&](int32_t at) {
    ++count;
    if (u_getNumericValue(value.char32At(at)) == U_NO_NUMERIC_VALUE) numeric = false;
  });
  return count == 6 && numeric;
}

bool looksLikeCompleteEmail(std::string_view text) {
  // [^\s@]+ @ [^\s@]+ \. [^\s@]+ : one "@", a dot after it with something on both sides.
  const icu::UnicodeString value = unicode(text);
  const int32_t at = value.indexOf(u'@');
  if (at <= 0 || value.indexOf(u'@', at + 1) >= 0) return false;
  for (int32_t i = 0; i < value.length(); i = value.moveIndex32(i, 1)) {
    if (i != at && !isAddressCharacter(value.char32At(i))) return false;
  }
  // A dot in the domain with at least one character on each side.
  for (int32_t dot = value.indexOf(u'.', at + 2); dot >= 0; dot = value.indexOf(u'.', dot + 1)) {
    if (dot + 1 < value.length()) return true;
  }
  return false;
}

bool canSubmitEmailForm(const SignInForm& form, bool authenticating) {
  if (authenticating) return false;
  switch (form.mode) {
    case EmailFormMode::signIn:
      return !trimmedText(form.email).empty() && !form.password.empty();
    case EmailFormMode::registration:
      return !trimmedText(form.email).empty() && form.ageConfirmed && !form.password.empty() &&
             !form.confirmPassword.empty() && form.password == form.confirmPassword;
    case EmailFormMode::verifyEmail:
      return isSixNumericCharacters(form.code);
  }
  return false;
}

bool showsPasswordMismatch(const SignInForm& form) {
  return form.mode == EmailFormMode::registration && !form.confirmPassword.empty() &&
         form.confirmPassword != form.password;
}

bool emailControlsEnabled(const SignInForm& form, bool authenticating) {
  return !authenticating && !form.activeProvider;
}

bool canStartGoogleSignIn(const SignInForm& form, bool authenticating, bool googleConfigured) {
  if (!googleConfigured || authenticating || form.activeProvider) return false;
  return form.mode != EmailFormMode::registration || form.ageConfirmed;
}

bool canStartAppleSignIn(const SignInForm& form, bool authenticating) {
  return !authenticating && !form.activeProvider && !form.appleStarting;
}

GoogleSignInArguments googleSignInArguments(const SignInForm& form, std::string_view terms) {
  if (form.mode != EmailFormMode::registration) return {};
  return {form.ageConfirmed, std::string(terms)};
}

void modeChanged(SignInForm& form) {
  form.showPassword = false;
  form.showConfirmation = false;
  if (form.mode != EmailFormMode::registration) form.ageConfirmed = false;
}

bool changeMode(SignInForm& form, EmailFormMode chosen) {
  if (chosen == form.mode) return false;
  // The repetition and the age box stay for the registration to come back to, as the address
  // and the password do (signing in sends neither); the code belongs to the verification.
  form.code.clear();
  form.mode = chosen == EmailFormMode::registration ? EmailFormMode::registration
                                                    : EmailFormMode::signIn;
  form.showPassword = false;
  form.showConfirmation = false;
  return true;
}

void restartRegistration(SignInForm& form) {
  form.code.clear();
  if (form.mode != EmailFormMode::registration) {
    form.mode = EmailFormMode::registration;
    modeChanged(form);
  }
}

void enterVerification(SignInForm& form) {
  form.code.clear();
  if (form.mode != EmailFormMode::verifyEmail) {
    form.mode = EmailFormMode::verifyEmail;
    modeChanged(form);
  }
}

void resetForm(SignInForm& form) {
  const bool appleStarting = form.appleStarting;
  form = SignInForm{};
  form.appleStarting = appleStarting;
}

bool movesFocusToPassword(std::string_view before, std::string_view after, bool force) {
  if (after == before) return false;
  const bool extendsPlainText =
      before.find('@') == std::string_view::npos && after.starts_with(before);
  if (!extendsPlainText && !force) return false;
  if (extendsPlainText && !force && characterCount(after) < characterCount(before) + 2) {
    return false;
  }
  return looksLikeCompleteEmail(after);
}

bool isResetEmailValid(std::string_view text) {
  const icu::UnicodeString value = trimmedUnicode(text);
  return value.length() <= 320 && looksLikeCompleteEmail(utf8(value));
}

int cooldownRemaining(std::optional<std::chrono::system_clock::time_point> until,
                      std::chrono::system_clock::time_point now) {
  if (!until) return 0;
  const double seconds = std::chrono::duration<double>(*until - now).count();
  if (seconds < 1) return 0;
  return static_cast<int>(std::ceil(seconds));
}

bool canSaveDisplayName(std::string_view draft, std::string_view current, bool authenticating) {
  const std::string trimmed = trimmedText(draft);
  return !authenticating && !trimmed.empty() && trimmed != trimmedText(current);
}

bool canSubmitEmailChange(std::string_view draft, std::string_view currentEmail, bool pending,
                          std::string_view password, std::string_view code, bool authenticating) {
  if (authenticating) return false;
  const std::string address = normalisedEmail(draft);
  if (address.empty() || address == normalisedEmail(currentEmail)) return false;
  return pending ? characterCount(code) == 6 : !password.empty();
}

bool canSavePassword(std::string_view current, std::string_view next, std::string_view repeated) {
  return !current.empty() && !next.empty() && !repeated.empty() && next == repeated;
}

std::string capitalised(std::string_view raw) {
  std::string out(raw);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

std::string withdrawalAddress(std::string_view webBase, std::string_view languageCode) {
  return std::string(webBase) + "/account/withdrawal?lang=" +
         (languageCode == "de" ? "de" : "en");
}

std::string accountManagementAddress(std::string_view webBase, std::string_view languageCode) {
  return std::string(webBase) + "/account?lang=" + (languageCode == "de" ? "de" : "en");
}

std::string configuredWebBase(const MarketplaceAPIConfiguration* configuration) {
  return configuration != nullptr ? configuration->webBaseURL
                                  : std::string(MarketplaceAPIConfiguration::defaultWebBaseURL);
}

std::string webSiteName(std::string_view webBase) {
  const std::optional<URLParts> parts = splitURL(webBase);
  if (!parts || parts->host.empty()) return std::string(webBase);
  return parts->port ? parts->host + ":" + std::to_string(*parts->port) : parts->host;
}

std::string withdrawalTitle(std::string_view languageCode) {
  return localizedString("legal.withdrawal", {}, languageCode);
}

std::optional<SessionTime> nameChangeAvailableAt(const AppSessionUser& user, SessionTime now) {
  if (user.displayNameChangeAvailableAt && *user.displayNameChangeAvailableAt > now) {
    return user.displayNameChangeAvailableAt;
  }
  return std::nullopt;
}

std::string identityDetail(const AppSessionUser& user, std::string_view languageCode) {
  if (!user.email.empty()) return user.email;
  if (user.authProvider == AuthProvider::apple) {
    return localizedString("account.privateEmail", {}, languageCode);
  }
  if (user.isGuest) return localizedString("account.guestAccount", {}, languageCode);
  return capitalised(rawValue(user.authProvider));
}

std::string_view roleLabelKey(AppUserRole role) {
  switch (role) {
    case AppUserRole::guest:
      return "account.role.guest";
    case AppUserRole::admin:
      return "account.role.admin";
    case AppUserRole::standard:
      break;
  }
  return "account.role.standard";
}

std::string sessionChangeBanner(const AppSessionUser& user, std::string_view languageCode) {
  const std::string provider = user.isGuest
                                   ? localizedString("account.role.guest", {}, languageCode)
                                   : capitalised(rawValue(user.authProvider));
  return localizedString("account.signedInAs",
                         {user.displayName.empty() ? user.userID : user.displayName, provider,
                          localizedString(roleLabelKey(user.role), {}, languageCode)},
                         languageCode);
}

void syncEmailDraft(AccountPageState& state, const std::optional<std::string>& pendingEmailChange,
                    const std::optional<AppSessionUser>& user) {
  state.draftEmail = pendingEmailChange ? *pendingEmailChange : user ? user->email : std::string();
  state.emailChangePassword.clear();
  state.emailChangeCode.clear();
  state.isEditingEmail = pendingEmailChange.has_value();
}

void captureInitialSession(AccountPageState& state, const std::optional<AppSessionUser>& user) {
  if (state.didCaptureInitialSession) return;
  state.initialSessionToken = user ? std::optional(user->sessionToken) : std::nullopt;
  state.didCaptureInitialSession = true;
}

std::optional<std::string> takeOverSession(AccountPageState& state,
                                           const std::optional<AppSessionUser>& user,
                                           std::string_view languageCode) {
  if (!state.didCaptureInitialSession || !user) return std::nullopt;
  if (state.initialSessionToken == user->sessionToken) return std::nullopt;
  state.initialSessionToken = user->sessionToken;
  return sessionChangeBanner(*user, languageCode);
}

void finishRefresh(AccountPageState& state, const std::optional<std::string>& tokenBefore,
                   const std::optional<AppSessionUser>& user,
                   const std::optional<std::string>& pendingEmailChange) {
  const std::optional<std::string> tokenAfter =
      user ? std::optional(user->sessionToken) : std::nullopt;
  if (tokenAfter != tokenBefore) return;
  // An editor open with its typed text keeps it; the others follow the account.
  if (!state.isEditingDisplayName) state.draftDisplayName = user ? user->displayName : std::string();
  if (!state.isEditingEmail || (pendingEmailChange && *pendingEmailChange != state.draftEmail)) {
    syncEmailDraft(state, pendingEmailChange, user);
  }
  state.isLoadingAccountProfile = false;
}

void resetEmailEditor(AccountPageState& state, const std::string& email) {
  state.draftEmail = email;
  state.emailChangePassword.clear();
  state.emailChangeCode.clear();
  state.isEditingEmail = false;
}

}  // namespace Tessaria::AccountViews
