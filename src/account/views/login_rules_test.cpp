/*
 * Checks the widget-free rules of the account screens by calling them with literal values and
 * comparing what comes back. Rules that only answer are run through tables whose rows name the
 * reason, so a failure prints the case that broke. Rules that change something are driven through
 * one SignInForm or AccountPageState step by step, so later expectations in those tests depend on
 * the calls before them. Time is passed in as a value taken once, and accounts come from one small
 * builder, so nothing here needs a store, a window or a wait.
 */
#include "account/views/login_rules.hpp"

#include <gtest/gtest.h>

namespace Tessaria::AccountViews {
namespace {

TEST(LoginRules, TrimsLowerCasesAndCountsCharacters) {
  EXPECT_EQ(normalisedEmail("  Anna@Example.COM\n"), "anna@example.com");
  // U+2003 (em space) and U+2028 (line separator) go as white space, and Ä becomes ä; trimming and
  // case mapping limited to ASCII would fail here.
  EXPECT_EQ(normalisedEmail("\u2003ÄNNE@X.DE\u2028"), "änne@x.de") << "Unicode blanks and case";
  EXPECT_EQ(trimmedText(" \t "), "");
  // The text is three code points and four UTF-8 bytes, so counting either would give 3 or 4
  // instead of 2.
  EXPECT_EQ(characterCount("e\u0301a"), 2u) << "a combining accent is one character with its base";
  // A thumb followed by a skin-tone modifier: two code points and eight bytes, but one character.
  EXPECT_EQ(characterCount("👍🏽"), 1u);
}

TEST(LoginRules, AcceptsSixNumericCharactersOfAnyScript) {
  // Length is counted in characters, not bytes: the Arabic-Indic row takes twelve bytes and the
  // full-width row eighteen, yet both hold six. Trimming touches the ends only, so "123 456" keeps
  // its inner blank and fails.
  const std::pair<const char*, bool> cases[] = {
      {"123456", true},
      {"  123456 \n", true},
      {"١٢٣٤٥٦", true},          // Arabic-Indic digits
      {"１２３４５６", true},    // full-width digits
      {"12345", false},
      {"1234567", false},
      {"12345a", false},
      {"123 456", false},
      {"", false},
  };
  for (const auto& [code, valid] : cases) EXPECT_EQ(isSixNumericCharacters(code), valid) << code;
}

TEST(LoginRules, RecognisesCompleteAddressesAsThePatternDoes) {
  const std::pair<const char*, bool> cases[] = {
      {"a@b.c", true},      {"anna@example.com", true}, {"a@b.c.", true},
      {"a@.b.c", true},     {"a@b", false},             {"a@b.", false},
      {"@b.c", false},      {"a@@b.c", false},          {"a b@c.d", false},
      {"a@b.c ", false},    {"a@b@c.d", false},         {"", false},
  };
  for (const auto& [text, complete] : cases) EXPECT_EQ(looksLikeCompleteEmail(text), complete) << text;
}

TEST(LoginRules, EnablesTheSubmitButtonByMode) {
  // Builds a whole form per row, so no row inherits a field from the one before. The three strings
  // after the mode are the address, the password and the repetition; swapping two of them still
  // compiles.
  auto form = [](EmailFormMode mode, const char* email, const char* password,
                 const char* confirm, bool age, const char* code) {
    SignInForm f;
    f.mode = mode;
    f.email = email;
    f.password = password;
    f.confirmPassword = confirm;
    f.ageConfirmed = age;
    f.code = code;
    return f;
  };
  using M = EmailFormMode;
  struct Case {
    SignInForm form;
    bool enabled;
    const char* why;
  };
  // Signing in asks only for a non-blank address, so "a" passes although it is no complete
  // address. Passwords are taken exactly as typed: a single space is a password, and "pw " does
  // not repeat "pw". The code step looks at the code alone, which is why its rows leave the
  // address and password empty.
  const Case cases[] = {
      {form(M::signIn, "a@b.c", "pw", "", false, ""), true, "sign-in with both"},
      {form(M::signIn, "   ", "pw", "", false, ""), false, "a blank address"},
      {form(M::signIn, "a@b.c", "", "", false, ""), false, "no password"},
      {form(M::signIn, "a", " ", "", false, ""), true, "a password of one space counts"},
      {form(M::registration, "a@b.c", "pw", "pw", false, ""), false, "age not confirmed"},
      {form(M::registration, "a@b.c", "pw", "pw", true, ""), true, "registration complete"},
      {form(M::registration, "a@b.c", "pw", "pw ", true, ""), false, "trailing space differs"},
      {form(M::registration, "a@b.c", "pw", "", true, ""), false, "no repetition"},
      {form(M::verifyEmail, "", "", "", false, " 123456 "), true, "six digits with blanks"},
      {form(M::verifyEmail, "", "", "", false, "12345a"), false, "a letter"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canSubmitEmailForm(c.form, false), c.enabled) << c.why;
    // Being busy overrides the rest, so even the rows that are enabled above must be refused here.
    EXPECT_FALSE(canSubmitEmailForm(c.form, true)) << c.why << ", while busy";
  }
  // An empty repetition shows no note, although the submit button is refused for the same form:
  // the user has not started repeating yet. In sign-in mode the repetition is ignored, so "pw"
  // against "x" stays silent.
  EXPECT_FALSE(showsPasswordMismatch(form(M::registration, "a", "pw", "", true, "")));
  EXPECT_TRUE(showsPasswordMismatch(form(M::registration, "a", "pw", "pw ", true, "")));
  EXPECT_FALSE(showsPasswordMismatch(form(M::signIn, "a", "pw", "x", true, "")));
}

TEST(LoginRules, SwitchesModesKeepingWhatWasTyped) {
  SignInForm form;
  form.email = "a@b.c";
  form.password = "pw";
  form.showPassword = true;
  // A new form already starts in sign-in mode, so this picks the current mode; the visible
  // password must survive it, as the next line checks.
  EXPECT_FALSE(changeMode(form, EmailFormMode::signIn)) << "the same mode changes nothing";
  EXPECT_TRUE(form.showPassword);
  // A fatal assertion, since the rest of the sequence makes sense only once the mode has really
  // changed.
  ASSERT_TRUE(changeMode(form, EmailFormMode::registration));
  form.confirmPassword = "pw";
  form.ageConfirmed = true;
  EXPECT_FALSE(form.showPassword);
  ASSERT_TRUE(changeMode(form, EmailFormMode::signIn));
  EXPECT_EQ(form.email, "a@b.c");
  EXPECT_EQ(form.password, "pw");
  EXPECT_EQ(form.confirmPassword, "pw") << "the repetition waits for the registration";
  EXPECT_TRUE(form.ageConfirmed) << "so does the age box";
  EXPECT_FALSE(canStartGoogleSignIn(form, false, true) && googleSignInArguments(form, "t").ageConfirmed)
      << "signing in sends no age";
  ASSERT_TRUE(changeMode(form, EmailFormMode::registration));
  EXPECT_EQ(form.confirmPassword, "pw");
  EXPECT_TRUE(form.ageConfirmed);

  form.code = "12";
  // Entering the code step empties the half-typed "12" so that an old code is not sent for a new
  // registration. Unlike the picker's switch to sign-in above, it also drops the age tick.
  enterVerification(form);
  EXPECT_EQ(form.mode, EmailFormMode::verifyEmail);
  EXPECT_EQ(form.code, "");
  EXPECT_FALSE(form.ageConfirmed);
  form.code = "123";
  // Going back discards the code "123" but leaves the password, so the details can be corrected
  // without typing them all again.
  restartRegistration(form);
  EXPECT_EQ(form.mode, EmailFormMode::registration);
  EXPECT_EQ(form.code, "");
  EXPECT_EQ(form.password, "pw");

  // Both provider fields are set to show that the reset treats them differently: the active
  // provider is cleared, the starting flag is not.
  form.activeProvider = SocialProvider::apple;
  form.appleStarting = true;
  resetForm(form);
  EXPECT_EQ(form.mode, EmailFormMode::signIn);
  EXPECT_EQ(form.email, "");
  EXPECT_FALSE(form.activeProvider);
  EXPECT_TRUE(form.appleStarting) << "a provider sign-in still starting is not forgotten";
}

TEST(LoginRules, StartsProviderSignInsOnlyWhenAllowed) {
  SignInForm form;
  // The second argument is the busy state and the third whether Google is configured; a fresh form
  // with no active provider is allowed only with false and true.
  EXPECT_TRUE(canStartGoogleSignIn(form, false, true));
  EXPECT_FALSE(canStartGoogleSignIn(form, false, false)) << "not configured";
  EXPECT_FALSE(canStartGoogleSignIn(form, true, true)) << "busy";
  form.mode = EmailFormMode::registration;
  EXPECT_FALSE(canStartGoogleSignIn(form, false, true)) << "registration without the age box";
  EXPECT_TRUE(canStartAppleSignIn(form, false)) << "Apple confirms the age in its window";
  form.ageConfirmed = true;
  EXPECT_TRUE(canStartGoogleSignIn(form, false, true));
  const auto registering = googleSignInArguments(form, "terms-1");
  EXPECT_TRUE(registering.ageConfirmed);
  EXPECT_EQ(registering.termsVersion, "terms-1");
  form.mode = EmailFormMode::signIn;  // the box stays ticked from the registration
  const auto signingIn = googleSignInArguments(form, "terms-1");
  EXPECT_FALSE(signingIn.ageConfirmed);
  EXPECT_FALSE(signingIn.termsVersion);
  // One active provider blocks the other provider and the e-mail controls by itself, even though
  // the busy argument is false in both checks.
  form.activeProvider = SocialProvider::google;
  EXPECT_FALSE(canStartAppleSignIn(form, false));
  EXPECT_FALSE(emailControlsEnabled(form, false));
}

TEST(LoginRules, MovesTheFocusOnlyForAnAutofilledOrPastedAddress) {
  struct Case {
    const char* before;
    const char* after;
    bool force;
    bool moves;
    const char* why;
  };
  const Case cases[] = {
      {"anna@example.co", "anna@example.com", false, false, "typing the last character"},
      {"", "a", false, false, "one typed character"},
      {"", "anna@example.com", false, true, "autofill into an empty field"},
      {"an", "anna@example.com", false, true, "a paste that completes it"},
      {"", "anna@example", false, false, "no dot after the @"},
      {"anna@x", "anna@example.com", false, false, "the old value had an @"},
      {"anna@x", "anna@example.com", true, true, "seen only by the sync timer"},
      {"xyz", "anna@example.com", false, false, "not an extension"},
      {"anna@example.com", "anna@example.com", true, false, "no change"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(movesFocusToPassword(c.before, c.after, c.force), c.moves) << c.why;
  }
}

TEST(LoginRules, ValidatesTheResetAddressAndCountsTheLockDown) {
  // The suffix "@b.co" has 5 characters, so the local part gets 315 and the address is exactly 320
  // long. All of it is ASCII, where one byte is one UTF-16 code unit.
  const std::string local(320 - std::string("@b.co").size(), 'a');
  // With its two outer blanks the text is 322 units long; it passes because the limit applies
  // after trimming.
  EXPECT_TRUE(isResetEmailValid(" " + local + "@b.co "));
  EXPECT_FALSE(isResetEmailValid("a" + local + "@b.co")) << "321 code units";
  EXPECT_FALSE(isResetEmailValid("a@b"));
  const auto now = std::chrono::system_clock::now();
  using std::chrono::milliseconds;
  EXPECT_EQ(cooldownRemaining(std::nullopt, now), 0);
  EXPECT_EQ(cooldownRemaining(now + std::chrono::seconds(30), now), 30);
  // 29.1 seconds are rounded up to 30, but the 0.9 seconds in the next check give 0, not 1: under
  // one second the lock counts as over.
  EXPECT_EQ(cooldownRemaining(now + milliseconds(29'100), now), 30);
  EXPECT_EQ(cooldownRemaining(now + milliseconds(900), now), 0);
  EXPECT_EQ(cooldownRemaining(now - milliseconds(10), now), 0);
}

TEST(LoginRules, EnablesTheAccountEditors) {
  // Both sides are compared trimmed, so blanks around the same name are no change worth saving.
  EXPECT_FALSE(canSaveDisplayName("  Anna ", "Anna", false));
  EXPECT_TRUE(canSaveDisplayName("anna", "Anna", false)) << "letter case counts";
  EXPECT_FALSE(canSaveDisplayName("   ", "Anna", false));
  EXPECT_FALSE(canSaveDisplayName("Bea", "Anna", true));

  struct Case {
    const char* draft;
    bool pending;
    const char* password;
    const char* code;
    bool enabled;
    const char* why;
  };
  const Case cases[] = {
      {"new@x.de", false, "pw", "", true, "a new address and the password"},
      {" OLD@x.de ", false, "pw", "", false, "the current address again"},
      {"new@x.de", false, "", "", false, "no password"},
      {"new@x.de", true, "", "12345", false, "a five-character code"},
      {"new@x.de", true, "", "abcdef", true, "six characters of any kind"},
      {"new@x.de", true, "", "1234567", false, "seven characters"},
      {"", false, "pw", "", false, "no address"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canSubmitEmailChange(c.draft, "old@x.de", c.pending, c.password, c.code, false),
              c.enabled)
        << c.why;
  }
  EXPECT_FALSE(canSavePassword("old", "New", "new")) << "the repetition differs in case";
  EXPECT_TRUE(canSavePassword("old", "new", "new"));
  EXPECT_FALSE(canSavePassword("", "new", "new"));
  EXPECT_EQ(withdrawalAddress("https://tessaria.app", "de"),
            "https://tessaria.app/account/withdrawal?lang=de");
  EXPECT_EQ(withdrawalAddress("https://tessaria.app", "en"),
            "https://tessaria.app/account/withdrawal?lang=en");
  EXPECT_EQ(accountManagementAddress("https://tessaria.app", "de"), "https://tessaria.app/account?lang=de");
  // Languages other than German fall back to English, so "fr" must not reach the address.
  EXPECT_EQ(accountManagementAddress("https://tessaria.app", "fr"), "https://tessaria.app/account?lang=en");
  EXPECT_EQ(webSiteName("https://tessaria.app"), "tessaria.app");
  // The port stays, while the scheme, path and query are cut off. Text without a host, as in the
  // next check, comes back unchanged.
  EXPECT_EQ(webSiteName("https://www.example.com:8443/site?x=1"), "www.example.com:8443");
  EXPECT_EQ(webSiteName("not an address"), "not an address");
  EXPECT_EQ(capitalised("google"), "Google");
}

// Builds a signed-in user with a fixed name, id and token. The session test relies on "token-1" to
// tell the same session from another one; the role is left at its default, which the banner there
// shows as "Standard".
AppSessionUser accountUser(AuthProvider provider, std::string email, bool guest = false) {
  AppSessionUser user;
  user.userID = "u-1";
  user.displayName = "Anna";
  user.email = std::move(email);
  user.authProvider = provider;
  user.isGuest = guest;
  user.sessionToken = "token-1";
  return user;
}

TEST(LoginRules, DescribesTheAccountOnThePage) {
  struct Case {
    AuthProvider provider;
    const char* email;
    bool guest;
    const char* detail;
  };
  // An address wins whatever the provider, so even Apple's relay address is shown as it is. Only
  // an empty one falls back to the provider, where Apple has its own wording.
  const Case cases[] = {
      {AuthProvider::email, "anna@example.org", false, "anna@example.org"},
      {AuthProvider::apple, "", false, "Hidden by Apple"},
      {AuthProvider::apple, "x1@privaterelay.appleid.com", false, "x1@privaterelay.appleid.com"},
      {AuthProvider::google, "", false, "Google"},
      {AuthProvider::guest, "", true, "Guest"},
      {AuthProvider::email, "", false, "Email"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identityDetail(accountUser(c.provider, c.email, c.guest), "en"), c.detail) << c.detail;
  }
  EXPECT_EQ(identityDetail(accountUser(AuthProvider::apple, ""), "de"), "Von Apple verborgen");

  AppSessionUser admin = accountUser(AuthProvider::google, "");
  admin.role = AppUserRole::admin;
  EXPECT_EQ(sessionChangeBanner(admin, "de"), "Angemeldet als Anna \u00b7 Google \u00b7 Admin");
  EXPECT_EQ(sessionChangeBanner(admin, "en"), "Signed in as Anna \u00b7 Google \u00b7 Admin");
  AppSessionUser guest = accountUser(AuthProvider::guest, "", true);
  // Without a display name the banner falls back to the user id, hence "u-1" below. "Gast" then
  // appears twice, once as the provider and once as the role.
  guest.displayName.clear();
  guest.role = AppUserRole::guest;
  EXPECT_EQ(sessionChangeBanner(guest, "de"), "Angemeldet als u-1 \u00b7 Gast \u00b7 Gast");
  EXPECT_EQ(sessionChangeBanner(guest, "en"), "Signed in as u-1 \u00b7 Guest \u00b7 Guest");
  EXPECT_EQ(roleLabelKey(AppUserRole::standard), "account.role.standard");

  const SessionTime now = SessionClock::now();
  AppSessionUser waiting = accountUser(AuthProvider::email, "a@b.c");
  waiting.displayNameChangeAvailableAt = now - std::chrono::seconds(1);
  EXPECT_FALSE(nameChangeAvailableAt(waiting, now)) << "a date in the past counts as none";
  waiting.displayNameChangeAvailableAt = now;
  // The limit itself counts as passed: a change available exactly now is no longer ahead, so only
  // a strictly later time is returned.
  EXPECT_FALSE(nameChangeAvailableAt(waiting, now));
  waiting.displayNameChangeAvailableAt = now + std::chrono::hours(1);
  EXPECT_TRUE(nameChangeAvailableAt(waiting, now));

  EXPECT_EQ(withdrawalTitle("de"), "Vertrag widerrufen");
  EXPECT_EQ(withdrawalTitle("en"), "Withdraw from contract");
}

TEST(LoginRules, KeepsThePageInStepWithTheSession) {
  const std::optional<AppSessionUser> anna = accountUser(AuthProvider::email, "anna@example.org");
  AccountPageState state;
  captureInitialSession(state, anna);
  // Captures again with nobody signed in; it must not overwrite the token already kept, or a later
  // session could not be compared with the first.
  captureInitialSession(state, std::nullopt);
  EXPECT_EQ(state.initialSessionToken, "token-1") << "the first appearance's session is kept";

  // A refresh that ended under the same session fills the drafts; a pending change opens the
  // editor on its address.
  finishRefresh(state, std::string("token-1"), anna, std::string("new@example.org"));
  EXPECT_FALSE(state.isLoadingAccountProfile);
  EXPECT_EQ(state.draftDisplayName, "Anna");
  EXPECT_EQ(state.draftEmail, "new@example.org");
  EXPECT_TRUE(state.isEditingEmail);
  // One that ended under another session leaves the drafts and the cover as they were.
  AccountPageState other;
  // The refresh started under "token-0" but the user now holds "token-1", so its result belongs to
  // another session and must not fill the drafts. The loading flag keeps its initial true.
  finishRefresh(other, std::string("token-0"), anna, std::nullopt);
  EXPECT_TRUE(other.isLoadingAccountProfile);
  EXPECT_EQ(other.draftDisplayName, "");

  // A sign-out does not close the page; a new session does, once.
  EXPECT_FALSE(takeOverSession(state, std::nullopt, "de"));
  EXPECT_FALSE(takeOverSession(state, anna, "de"));
  // A copy of the same user with only the token changed: the token alone decides that the session
  // is another one, not the user id or name.
  std::optional<AppSessionUser> next = anna;
  next->sessionToken = "token-2";
  EXPECT_EQ(takeOverSession(state, next, "de"), "Angemeldet als Anna \u00b7 Email \u00b7 Standard");
  // The same call again gives no banner, so the takeover is remembered in the state and the page
  // is not closed twice.
  EXPECT_FALSE(takeOverSession(state, next, "de"));
  // Having seen no session is remembered as well: the first capture found nobody, so the later
  // sign-in counts as a takeover rather than as the initial session.
  AccountPageState signedOut;
  captureInitialSession(signedOut, std::nullopt);
  EXPECT_TRUE(takeOverSession(signedOut, anna, "de")) << "signing in on the page closes it";

  state.emailChangeCode = "123456";
  resetEmailEditor(state, "anna@example.org");
  EXPECT_EQ(state.draftEmail, "anna@example.org");
  EXPECT_EQ(state.emailChangeCode, "");
  EXPECT_FALSE(state.isEditingEmail);
}

}  // namespace
}  // namespace Tessaria::AccountViews
