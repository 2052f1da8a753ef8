// The sign-in screen, its reset page and the consent sheet on Qt's offscreen platform over a
// scripted session store: what each mode sends, what it enables, how it follows the store.
#include "account/views/sign_in_view.hpp"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "account/saved_logins.hpp"
#include "account/views/account_controls.hpp"
#include "account/views/account_views_test_support.hpp"
#include "account/views/password_reset_view.hpp"
#include "account/views/provider_registration_sheet.hpp"
#include "localization/localizer.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/shared_controls.hpp"
#include "support/button_looks.hpp"

namespace Tessaria::AccountViews {
namespace {

using Call = ScriptedSessionStore::Call;

// Drives the real sign-in view over a scripted session store and reads back which calls the view
// made and which controls it shows or enables. A test changes the store's public fields and then
// calls `publish()`, which is when the view follows them; clicks and key presses go the other way
// and end up in the store's call list. With `holdsOperations` set, an operation stays open until
// `finish()`, so the state in between can be checked. The store belongs to the fixture and the
// views to the test bodies, so the store outlives each view, as the view requires.
class SignInViewTest : public AccountViewsTest {
 protected:
  // Returns the view already shown and settled, because the tests ask `isVisible()`, which is
  // false for every child of a window that was never shown. A `SavedLoginStore` passed here is
  // held as a bare pointer, so the caller declares it before the view.
  std::unique_ptr<AccountSignInView> makeView(bool dark = true,
                                              SavedLoginStore* saved = nullptr) {
    auto view = std::make_unique<AccountSignInView>(
        store, dark,
        AccountSignInView::Services{
            .openURL = [this](const std::string& url) { opened.push_back(url); },
            .savedLogins = saved});
    // The width matters: at 560 the two provider buttons stand side by side, while the last test
    // narrows the view to 300 to make them stack.
    view->resize(560, 900);
    view->show();
    settle();
    return view;
  }
  // Puts the store into the state of a registration waiting for its code and announces it. It may
  // run before a view exists, from a store effect in the middle of a click, or on an open form.
  // The expiry lies 15 minutes ahead, so it cannot pass during a test.
  void pendingRegistration() {
    store.pendingRegistration = PendingEmailRegistration{
        "verification", "waiting@example.org", SessionClock::now() + std::chrono::minutes(15)};
    store.publish();
  }
  // Key by key; text beyond ASCII arrives in one edit, as an input method hands it over.
  static void type(QLineEdit* field, const QString& text) {
    // A single character at or above 128 sends the whole text through `insert()`, so the field
    // sees one change instead of one per character. An empty text counts as ASCII and types
    // nothing. Both ways add at the cursor, so a field that must start empty has to be cleared
    // first.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
      QTest::keyClicks(field, text);
    } else {
      field->insert(text);
    }
  }
  static void type(PasswordField* field, const QString& text) { type(field->edit(), text); }

  std::vector<std::string> opened;
};

// Follows one sign-in from the typed text to the store call. The address is normalised only for
// the call, and the password is neither trimmed nor treated as empty when it consists of spaces.
TEST_F(SignInViewTest, SignsInWithTheTrimmedLowerCasedAddressAndThePasswordAsTyped) {
  auto view = makeView();
  EXPECT_FALSE(view->submitButton()->isEnabled());
  type(view->emailField(), "  Anna@Example.ORG ");
  EXPECT_FALSE(view->submitButton()->isEnabled()) << "a password is needed too";
  type(view->passwordField(), "   ");
  ASSERT_TRUE(view->submitButton()->isEnabled()) << "spaces are a password";
  view->submitButton()->click();
  EXPECT_EQ(store.callsOf("signInWithEmail"),
            (std::vector<Call>{{"signInWithEmail", {"anna@example.org", "   "}}}));
  EXPECT_EQ(view->emailField()->text(), "  Anna@Example.ORG ") << "the field keeps the typed text";
  // Return in the password field submits only while the form may be sent.
  store.authenticating = true;
  // The first submission is already in the call list, so the count of 1 at the end shows that
  // Return added nothing while the store was busy.
  store.publish();
  EXPECT_FALSE(view->submitButton()->isEnabled());
  QTest::keyClick(view->passwordField()->edit(), Qt::Key_Return);
  EXPECT_EQ(store.callsOf("signInWithEmail").size(), 1U);
}

TEST_F(SignInViewTest, RegistersOnlyWithMatchingPasswordsAndTheAgeConfirmed) {
  auto view = makeView();
  view->registerModeButton()->click();
  ASSERT_EQ(view->form().mode, EmailFormMode::registration);
  EXPECT_TRUE(view->repeatField()->isVisible());
  EXPECT_TRUE(view->ageCheck()->isVisible());
  type(view->emailField(), "new@example.org");
  // The trailing space is deliberate. Repeating "secret" differs from "secret " and shows the
  // note; typing one more space makes the two equal and takes it away, which would fail if either
  // side were trimmed before the comparison.
  type(view->passwordField(), "secret ");
  EXPECT_FALSE(view->mismatchLabel()->isVisible()) << "no note while the repetition is empty";
  type(view->repeatField(), "secret");
  EXPECT_TRUE(view->mismatchLabel()->isVisible()) << "a trailing space is a difference";
  type(view->repeatField(), " ");
  EXPECT_FALSE(view->mismatchLabel()->isVisible());
  EXPECT_FALSE(view->submitButton()->isEnabled()) << "until the age box is ticked";
  view->ageCheck()->click();
  ASSERT_TRUE(view->submitButton()->isEnabled());
  view->submitButton()->click();
  // The password must arrive with its trailing space, and the age confirmation and the version of
  // the accepted terms travel in the same call as the credentials.
  EXPECT_EQ(store.callsOf("registerWithEmail"),
            (std::vector<Call>{{"registerWithEmail",
                                {"new@example.org", "secret ", "age", "terms-2026-12-08-2"}}}));

  // Back to signing in and again: everything typed and ticked stays, the repetition and the age
  // box as the address and the password do.
  store.error = "Something failed.";
  // Changing the mode clears the store's error, since a message about one form would be out of
  // place on the other. The error was set without `publish()`, so it is the click itself that
  // removes it.
  view->signInModeButton()->click();
  EXPECT_FALSE(store.error);
  EXPECT_FALSE(view->repeatField()->isVisible());
  view->registerModeButton()->click();
  EXPECT_EQ(view->repeatField()->edit()->text(), "secret ");
  EXPECT_TRUE(view->form().ageConfirmed);
  EXPECT_TRUE(view->ageCheck()->isChecked());
  EXPECT_TRUE(view->submitButton()->isEnabled());
  EXPECT_EQ(view->emailField()->text(), "new@example.org");
  EXPECT_EQ(view->passwordField()->edit()->text(), "secret ");
  // The chosen segment again changes nothing, the store's error included.
  store.error = "Kept.";
  // Counts the calls of every operation, not of one kind, so that anything a click on the chosen
  // segment might send would show up.
  const std::size_t before = store.calls.size();
  view->registerModeButton()->click();
  EXPECT_EQ(store.error, "Kept.");
  EXPECT_EQ(store.calls.size(), before);
}

TEST_F(SignInViewTest, AskedForACodeItVerifiesResendsAndGoesBackToTheDetails) {
  auto view = makeView();
  view->registerModeButton()->click();
  type(view->emailField(), "new@example.org");
  type(view->passwordField(), "secret");
  type(view->repeatField(), "secret");
  view->ageCheck()->click();
  // Publishes the pending registration while the submit click is still being handled, so the form
  // has to be on the code step once `click()` returns. The check on the operation keeps the later
  // verify and resend calls from creating a new pending registration, which would spoil the
  // restart at the end.
  store.effect = [this](const Call& call) {
    if (call.operation == "registerWithEmail") {
      pendingRegistration();
    }
  };
  view->submitButton()->click();
  ASSERT_EQ(view->form().mode, EmailFormMode::verifyEmail);
  EXPECT_FALSE(view->modePicker()->isVisible());
  EXPECT_TRUE(view->codeField()->isVisible());

  struct Case {
    const char* code;
    bool enabled;
  };
  // Six digits are needed after trimming: five, seven, or five and a letter are refused. The
  // fourth case holds six Arabic-Indic digits, so digits outside ASCII count too. The padded code
  // has to stay last, because the Return after the loop sends whatever the field then holds.
  for (const Case c : {Case{"12345", false}, Case{"1234567", false}, Case{"12345a", false},
                       Case{"\u0661\u0662\u0663\u0664\u0665\u0666", true},
                       Case{" 123456 ", true}}) {
    view->codeField()->clear();
    type(view->codeField(), QString::fromUtf8(c.code));
    EXPECT_EQ(view->confirmButton()->isEnabled(), c.enabled) << c.code;
    // Return in the field sends what the button would, and nothing while the button is out of
    // use.
    if (!c.enabled) QTest::keyClick(view->codeField(), Qt::Key_Return);
  }
  // Covers the three Returns pressed on refused codes in the loop: none of them may have reached
  // the store.
  EXPECT_TRUE(store.callsOf("verifyEmailRegistration").empty());
  QTest::keyClick(view->codeField(), Qt::Key_Return);
  EXPECT_EQ(store.callsOf("verifyEmailRegistration"),
            (std::vector<Call>{{"verifyEmailRegistration", {" 123456 "}}}))
      << "the code goes as typed; the store trims it";
  view->confirmButton()->click();
  EXPECT_EQ(store.callsOf("verifyEmailRegistration").size(), 2U) << "the button sends it too";

  // "Send New Code" empties the field at once, before the store answers.
  store.holdsOperations = true;
  view->resendButton()->click();
  EXPECT_EQ(view->codeField()->text(), "");
  store.authenticating = true;
  store.publish();
  EXPECT_FALSE(view->resendButton()->isEnabled());
  // The flag is lowered before `finish()` and not published separately; the end of the operation
  // is what brings the button back, and by then the store must no longer read as busy.
  store.authenticating = false;
  store.finish();
  EXPECT_TRUE(view->resendButton()->isEnabled());

  // Going back drops the pending registration from the store as well as leaving the code step.
  // Otherwise the next change of the store would still report a code to wait for.
  view->restartButton()->click();
  EXPECT_EQ(view->form().mode, EmailFormMode::registration);
  EXPECT_FALSE(store.pendingRegistration);
  EXPECT_EQ(view->emailField()->text(), "new@example.org");
  EXPECT_FALSE(view->form().ageConfirmed) << "the age box is ticked again";
}

TEST_F(SignInViewTest, OpensOnThePendingCodeAndStartsEmptyAfterASignOut) {
  // No view is listening yet, so this publish reaches nobody. The view has to read the pending
  // registration from the store when it is built, and it takes the address from there because its
  // own form is still empty.
  pendingRegistration();
  auto view = makeView();
  EXPECT_EQ(view->form().mode, EmailFormMode::verifyEmail);
  EXPECT_EQ(view->form().email, "waiting@example.org");

  // The pending registration goes and a user arrives in the same publish, which is a completed
  // registration. When it goes without a user, the form moves on to the e-mail sign-in instead, as
  // a later test shows.
  store.pendingRegistration.reset();
  store.user = user(AuthProvider::email, "a@b.c");
  store.publish();
  type(view->codeField(), "12");
  // Remembers the field's name before the sign-out. The name ends in an identity that is renewed
  // with each reset of the form, so a changed name shows that the reset took place.
  const QString fields = view->emailField()->objectName();
  EXPECT_TRUE(fields.startsWith("login-email-"));
  store.signOut();
  EXPECT_EQ(view->form().mode, EmailFormMode::signIn);
  EXPECT_EQ(view->emailField()->text(), "");
  EXPECT_NE(view->emailField()->objectName(), fields) << "the login fields are new ones";
  // Cuts off the prefixes to compare the identities: "login-email-" has 12 characters and the
  // password field's prefix has 15. Both fields must carry the same identity after a reset, so
  // that they still belong together as one login.
  EXPECT_EQ(view->passwordField()->edit()->objectName().mid(15),
            view->emailField()->objectName().mid(12));
}

// Walks through what the Google button depends on: a configuration, a client ID in it that is not
// empty, and, in registration mode, the ticked age box. The Apple button stays enabled throughout,
// even with the box unticked.
TEST_F(SignInViewTest, GoogleNeedsItsClientAndInRegistrationTheAge) {
  auto view = makeView();
  EXPECT_FALSE(view->googleButton()->isEnabled());
  EXPECT_TRUE(view->googleNote()->isVisible());
  EXPECT_TRUE(view->appleButton()->isEnabled()) << "Apple does not depend on Google";
  store.apiConfiguration = MarketplaceAPIConfiguration{};
  store.apiConfiguration->googleClientID = "";
  store.publish();
  EXPECT_FALSE(view->googleButton()->isEnabled()) << "an empty client counts as none";
  store.apiConfiguration->googleClientID = "client";
  store.publish();
  EXPECT_FALSE(view->googleNote()->isVisible());

  // Ticked in registration, then back to signing in: no age, no terms.
  view->registerModeButton()->click();
  EXPECT_FALSE(view->googleButton()->isEnabled());
  EXPECT_TRUE(view->appleButton()->isEnabled());
  view->ageCheck()->click();
  EXPECT_TRUE(view->googleButton()->isEnabled());
  view->signInModeButton()->click();
  // The age box is still ticked from the registration form, yet a sign-in must send neither the
  // age nor the terms. The operation ends within the click, so the form is free again for the
  // second attempt, which sends both.
  view->googleButton()->click();
  view->registerModeButton()->click();
  EXPECT_TRUE(view->ageCheck()->isChecked()) << "the tick waited for the registration";
  view->googleButton()->click();
  EXPECT_EQ(store.callsOf("signInWithGoogle"),
            (std::vector<Call>{{"signInWithGoogle", {"no age", "-"}},
                               {"signInWithGoogle", {"age", "terms-2026-12-08-2"}}}));
}

TEST_F(SignInViewTest, AProviderSignInShowsTheFinishingCardAndLocksTheForm) {
  store.apiConfiguration = MarketplaceAPIConfiguration{};
  // Gives Google a client so that its button starts out enabled. Only then does finding it
  // disabled during the Apple sign-in show the lock and not a missing client.
  store.apiConfiguration->googleClientID = "client";
  auto view = makeView(false);
  // Without this the sign-in would end inside the click, and the card would be gone before it
  // could be checked.
  store.holdsOperations = true;
  view->appleButton()->click();
  EXPECT_TRUE(view->finishingCard()->isVisible());
  EXPECT_EQ(view->appleButton()->text(), "Signing in...");
  EXPECT_FALSE(view->googleButton()->isEnabled());
  EXPECT_FALSE(view->appleButton()->isEnabled());
  EXPECT_FALSE(view->registerModeButton()->isEnabled());
  grab(*view, "sign-in-apple-finishing.png");
  store.finish();
  EXPECT_FALSE(view->finishingCard()->isVisible());
  EXPECT_TRUE(view->googleButton()->isEnabled());
  EXPECT_EQ(view->appleButton()->text(), "Sign in with Apple");
}

// Where no browser opened the page, its address is on the card, whole and ready to copy, in
// either theme and language, for as long as the page waits.
TEST_F(SignInViewTest, AWaitingPageShowsItsAddressWithACopyButton) {
  // The query holds percent-encoded characters on purpose. The field and the clipboard must return
  // the text exactly, so an address that was decoded, shortened or elided on the way would fail
  // the comparison.
  const std::string address =
      "https://127.0.0.1:4431/api/turnstile/email-registration?lang=en&redirect_uri="
      "http%3A%2F%2F127.0.0.1%3A39123%2Femail-registration";
  struct Case {
    bool dark;
    const char* language;
    const char* copyLabel;
  };
  const Case cases[] = {
      {true, "en", "Copy Address"},
      {false, "en", "Copy Address"},
      {true, "de", "Adresse kopieren"},
      {false, "de", "Adresse kopieren"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dark ? "dark " : "light ") + c.language);
    // The store is shared by all four cases, so the waiting state is taken away before the next
    // view is built; that view must start without the card.
    store.pageAddress.reset();
    store.authenticating = false;
    auto view = makeView(c.dark);
    view->setLanguage(c.language);
    view->registerModeButton()->click();
    EXPECT_FALSE(view->finishingCard()->isVisible());
    store.authenticating = true;
    store.pageAddress = address;
    store.publish();
    settle();
    EXPECT_TRUE(view->finishingCard()->isVisible());
    EXPECT_TRUE(view->pageAddressField()->isVisible());
    EXPECT_EQ(view->pageAddressField()->text().toStdString(), address);
    EXPECT_TRUE(view->pageAddressField()->isReadOnly());
    EXPECT_EQ(view->copyAddressButton()->text(), c.copyLabel);
    // The card stays within the screen.
    EXPECT_TRUE(view->rect().contains(view->finishingCard()->geometry()));
    // Earlier cases copied the same address. Without clearing the clipboard, a copy button that
    // did nothing would still pass from the second case on.
    QGuiApplication::clipboard()->clear();
    view->copyAddressButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), address);
    grab(*view, std::string("sign-in-page-address-") + (c.dark ? "dark-" : "light-") +
                    c.language + ".png");
    store.pageAddress.reset();
    store.authenticating = false;
    store.publish();
    settle();
    EXPECT_FALSE(view->finishingCard()->isVisible());
  }
}

// The registration's wait for its bot check says it registers, not that it signs in, and its
// Cancel ends the wait and brings the form back.
TEST_F(SignInViewTest, TheRegistrationsWaitSaysSoAndCanBeCancelled) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    auto view = makeView();
    view->setLanguage(language);
    view->registerModeButton()->click();
    store.authenticating = true;
    store.pageAddress = "https://127.0.0.1:4431/api/turnstile/email-registration";
    store.publish();
    settle();
    ASSERT_TRUE(view->finishingCard()->isVisible());
    // Collects the text of every label on the card, one per line, so the search for the sign-in
    // wording covers the whole card and not one chosen label.
    const auto texts = [&] {
      std::string shown;
      for (QLabel* label : view->finishingCard()->findChildren<QLabel*>()) {
        shown += label->text().toStdString() + "\n";
      }
      return shown;
    };
    EXPECT_NE(texts().find(localizedString("auth.register.finishing", {}, language)),
              std::string::npos);
    EXPECT_EQ(texts().find(localizedString("auth.social.finishing", {}, language)),
              std::string::npos);
    ASSERT_TRUE(view->cancelWaitButton()->isVisible());
    EXPECT_EQ(view->cancelWaitButton()->text().toStdString(),
              localizedString("cancel", {}, language));
    grab(*view, std::string("sign-in-registration-wait-") + language + ".png");
    view->cancelWaitButton()->click();
    settle();
    EXPECT_EQ(store.callsOf("cancelWebAuthentication").size(), 1U);
    EXPECT_FALSE(view->finishingCard()->isVisible());
    EXPECT_EQ(view->form().mode, EmailFormMode::registration);
    // Empties the call list for the next language. Otherwise its cancel would be counted as the
    // second one and the expected 1 would fail.
    store.calls.clear();
  }
}

// The key with no saved login to read (none kept, or the keyring gone) says so, and typing
// an address takes the note away.
TEST_F(SignInViewTest, TheKeyWithoutASavedLoginSaysSo) {
  // Holds no login, so the key has nothing to read. It and `saved` are declared before the view
  // and are therefore destroyed after it, which the view's bare pointer to the saved logins needs.
  MemorySecretStore secrets;
  SavedLoginStore saved(secrets.factory(), {"tessaria.app"});
  auto view = makeView(true, &saved);
  // The view has no accessor for the key button, so it is looked up by its accessible name. That
  // name is the English one, so the search has to run with the view in English.
  const auto keys = view->findChildren<AccountButton*>();
  auto key = std::find_if(keys.begin(), keys.end(), [](AccountButton* button) {
    return button->accessibleName() == "Use saved password";
  });
  ASSERT_NE(key, keys.end());
  EXPECT_FALSE(view->savedLoginNote()->isVisible());
  (*key)->click();
  settle();
  EXPECT_TRUE(view->savedLoginNote()->isVisible());
  EXPECT_EQ(view->savedLoginNote()->text().toStdString(),
            localizedString("auth.savedLogin.none", {}, "en"));
  EXPECT_EQ(view->emailField()->text(), "");
  grab(*view, "sign-in-no-saved-login.png");
  type(view->emailField(), "a");
  settle();
  EXPECT_FALSE(view->savedLoginNote()->isVisible());
}

// A registration that ended without a session (the account exists, the keyring would not keep
// it) leaves the code step for the e-mail sign-in, the address kept.
TEST_F(SignInViewTest, ARegistrationEndedWithoutASessionGoesOnToTheSignIn) {
  auto view = makeView();
  view->registerModeButton()->click();
  type(view->emailField(), "new@example.org");
  pendingRegistration();
  EXPECT_EQ(view->form().mode, EmailFormMode::verifyEmail);
  // No user is set here, unlike after a successful verification. That is how the view can tell
  // that the registration ended without a session and that the user still has to sign in.
  store.pendingRegistration.reset();
  store.error = "Your account has been created.";
  store.publish();
  settle();
  EXPECT_EQ(view->form().mode, EmailFormMode::signIn);
  EXPECT_EQ(view->emailField()->text(), "new@example.org");
  EXPECT_TRUE(view->submitButton()->isVisible());
}

TEST_F(SignInViewTest, ANewGoogleAccountIsConfirmedOnTheSheetOnce) {
  store.apiConfiguration = MarketplaceAPIConfiguration{};
  store.apiConfiguration->googleClientID = "client";
  auto view = makeView();
  PendingProviderRegistration registration;
  registration.id = "registration-1";
  registration.identity = GoogleIdentity{"id-token"};
  registration.expiresAt = SessionClock::now() + std::chrono::minutes(10);
  // Makes the next Google sign-in answer with an account that is still to be confirmed instead of
  // a signed-in user. That answer is what opens the sheet.
  store.googleAnswer = registration;
  view->googleButton()->click();
  ProviderRegistrationSheet* sheet = view->registrationSheet();
  ASSERT_NE(sheet, nullptr);
  settle();
  grab(*sheet, "provider-registration-sheet.png");
  const auto labels = sheet->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
    return label->text().contains("this Google sign-in");
  }));
  EXPECT_FALSE(sheet->registerButton()->isEnabled());
  // Ticks, unticks and ticks again, so the button is seen following the box both ways, and the box
  // ends up ticked for the registration below.
  sheet->ageCheck()->click();
  EXPECT_TRUE(sheet->registerButton()->isEnabled());
  sheet->ageCheck()->click();
  EXPECT_FALSE(sheet->registerButton()->isEnabled());
  sheet->ageCheck()->click();
  // From here on the sheet is asked for through the view and `sheet` is not used again, because
  // the view lets go of the sheet when it closes.
  sheet->registerButton()->click();
  settle();
  EXPECT_EQ(view->registrationSheet(), nullptr) << "the sheet closes first";
  EXPECT_EQ(store.callsOf("completeProviderRegistration"),
            (std::vector<Call>{{"completeProviderRegistration", {"registration-1", "true"}}}));

  // Cancel sends nothing.
  registration.id = "registration-2";
  registration.identity = AppleIdentity{};
  store.googleAnswer = registration;
  view->googleButton()->click();
  ASSERT_NE(view->registrationSheet(), nullptr);
  view->registrationSheet()->cancelButton()->click();
  settle();
  EXPECT_EQ(view->registrationSheet(), nullptr);
  // The one call is the confirmation of the first registration; cancelling the second must not add
  // another.
  EXPECT_EQ(store.callsOf("completeProviderRegistration").size(), 1U);
}

TEST_F(SignInViewTest, APastedAddressMovesOnToThePasswordButTypingDoesNot) {
  auto view = makeView();
  // `hasFocus()` is true only in the active window, so without activation the focus checks below
  // could not hold.
  view->activateWindow();
  view->emailField()->setFocus();
  type(view->emailField(), "anna@example.org");
  EXPECT_TRUE(view->emailField()->hasFocus()) << "typed one character at a time";
  // Emptied by the user, then pasted whole.
  view->emailField()->selectAll();
  QTest::keyClick(view->emailField(), Qt::Key_Backspace);
  EXPECT_EQ(view->form().email, "");
  // Calls `insert()` directly, because `type()` would send this ASCII address key by key. A whole
  // address arriving at once in an empty field is what counts as pasted or filled in.
  view->emailField()->insert("bob@example.org");
  settle();
  EXPECT_EQ(view->form().email, "bob@example.org");
  EXPECT_TRUE(view->passwordField()->edit()->hasFocus());
  // Return in the e-mail field moves on too, a turn later (once the retries are over).
  QTest::qWait(900);
  view->emailField()->setFocus();
  ASSERT_TRUE(view->emailField()->hasFocus());
  QTest::keyClick(view->emailField(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(view->passwordField()->edit()->hasFocus());
  EXPECT_TRUE(store.callsOf("signInWithEmail").empty());
}

TEST_F(SignInViewTest, FillsTheFormFromASavedLoginAndKeepsASuccessfulOne) {
  MemorySecretStore secrets;
  SavedLoginStore saved(secrets.factory(), {"tessaria.app", "www.tessaria.app"});
  auto view = makeView(true, &saved);
  type(view->emailField(), " Anna@Example.org");
  type(view->passwordField(), "pass word");
  // Signs the user in as the submit call runs. The login is kept only after a success, so without
  // this user nothing would be saved.
  store.effect = [this](const Call&) { store.user = user(AuthProvider::email, "anna@example.org"); };
  view->submitButton()->click();
  EXPECT_EQ(saved.savedLogin(), (SavedLogin{"anna@example.org", "pass word"}));

  // Signing out empties the form, so the texts found after the key is pressed must come from the
  // saved login and cannot be left over from typing.
  store.user.reset();
  store.publish();
  EXPECT_EQ(view->emailField()->text(), "");
  const auto keys = view->findChildren<AccountButton*>();
  auto key = std::find_if(keys.begin(), keys.end(), [](AccountButton* button) {
    return button->accessibleName() == "Use saved password";
  });
  ASSERT_NE(key, keys.end());
  {
    // The key glyph lies whole inside its small button, as far from either side.
    const QImage image = (*key)->grab().toImage();
    // The button's fill, just inside its frame; the glyph is drawn in the full tint over it.
    const QColor fill(image.pixel(3, image.height() / 2));
    // The starting values are crossed on purpose: if no glyph pixel is found, `right` stays below
    // `left` and the assertion after the loops stops the test.
    int left = image.width(), right = -1;
    for (int x = 3; x < image.width() - 1; ++x) {
      for (int y = 4; y < image.height() - 4; ++y) {
        const QColor c(image.pixel(x, y));
        // Adds up the differences of the three colour channels and counts a pixel as glyph above
        // 120. Against a fill of (40, 40, 40), a pixel of (80, 80, 80) gives exactly 120 and is
        // ignored, while (90, 80, 80) gives 130 and counts. Faint edge pixels therefore do not
        // widen the glyph.
        if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                std::abs(c.blue() - fill.blue()) >
            120) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    ASSERT_GE(right, left);
    // Compares the free space on both sides. In an image 30 wide with the glyph from 8 to 20, the
    // left margin is 8 and the right one 30 - 1 - 20 = 9, so the difference of 1 is within the 3
    // allowed.
    EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 3) << left << " " << right;
  }
  (*key)->click();
  EXPECT_EQ(view->emailField()->text(), "anna@example.org");
  EXPECT_EQ(view->passwordField()->edit()->text(), "pass word");
  EXPECT_TRUE(store.callsOf("signInWithEmail").size() == 1U) << "filling does not submit";
}

// Until the form can be sent its button looks out of use, not like a paler button to press.
TEST_F(SignInViewTest, TheSubmitButtonLooksOutOfUseUntilTheFormCanBeSent) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto view = makeView(dark);
    ASSERT_FALSE(view->submitButton()->isEnabled());
    // Read before anything is typed, from the same button that is read again once enabled, so the
    // two readings differ by its state alone.
    const TestingSupport::ButtonPixels disabled = TestingSupport::readButton(*view->submitButton());
    type(view->emailField(), "anna@example.org");
    type(view->passwordField(), "secret");
    settle();
    ASSERT_TRUE(view->submitButton()->isEnabled());
    const TestingSupport::ButtonPixels enabled = TestingSupport::readButton(*view->submitButton());
    EXPECT_EQ(TestingSupport::disabledLookFault(enabled, disabled), "");
  }
}

// Tab walks the form as it reads: the mode picker, the providers, the e-mail field and the key
// inside its row, then the password with its Show button; every stop, the picker's segments and
// Show among them, draws the focus ring.
TEST_F(SignInViewTest, TabFollowsTheFormAsItReadsAndEveryStopShowsItsRing) {
  UI::installFocusRings(*application_);
  MemorySecretStore secrets;
  SavedLoginStore saved(secrets.factory(), {"tessaria.app", "www.tessaria.app"});
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto view = makeView(dark, &saved);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto keys = view->findChildren<AccountButton*>();
    auto key = std::find_if(keys.begin(), keys.end(), [](AccountButton* button) {
      return button->accessibleName() == "Use saved password";
    });
    ASSERT_NE(key, keys.end());
    QWidget* show = view->passwordField()->toggleButton();
    for (QWidget* stop : std::initializer_list<QWidget*>{view->signInModeButton(), view->registerModeButton(), show, *key}) {
      EXPECT_TRUE(stop->focusPolicy() & Qt::TabFocus);
    }

    // From the first stop on, Tab by Tab through the whole form.
    std::vector<QWidget*> visited;
    // Focuses another field first, so that focusing the first segment is a real change of focus
    // even if it already had the focus when the window opened.
    view->emailField()->setFocus(Qt::OtherFocusReason);
    view->signInModeButton()->setFocus(Qt::OtherFocusReason);
    // The walk normally ends when Tab comes back to the first stop. The limit of 40 ends it if the
    // chain never returns there.
    for (int i = 0; i < 40; ++i) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      if (!visited.empty() && focus == visited.front()) break;
      visited.push_back(focus);
      settle();
      const QWidget* ring = UI::shownFocusRing();
      ASSERT_NE(ring, nullptr) << focus->metaObject()->className() << " " << focus->accessibleName().toStdString();
      const QRect shape(focus->mapTo(focus->window(), QPoint(0, 0)), focus->size());
      // Asks for an overlap, not an exact fit, with the control's rectangle grown by 2 pixels on
      // each side: a 100 by 30 button at (10, 10) is tested as 104 by 34 at (8, 8). This catches a
      // ring left behind on another control.
      EXPECT_TRUE(ring->geometry().intersects(shape.adjusted(-2, -2, 2, 2)))
          << focus->accessibleName().toStdString();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Gives the position of a stop in the walk, or `visited.size()` for a control that Tab never
    // reached. The submit button is such a control here, since it is disabled on an empty form.
    auto at = [&](const QWidget* widget) {
      return std::find(visited.begin(), visited.end(), widget) - visited.begin();
    };
    ASSERT_LT(at(view->emailField()), static_cast<long>(visited.size()));
    EXPECT_EQ(at(view->registerModeButton()), at(view->signInModeButton()) + 1);
    EXPECT_EQ(at(*key), at(view->emailField()) + 1);
    EXPECT_EQ(at(view->passwordField()->edit()), at(*key) + 1);
    EXPECT_EQ(at(show), at(view->passwordField()->edit()) + 1);
    EXPECT_LT(at(show), at(view->submitButton()));
    EXPECT_EQ(visited, UI::readingOrder(view.get()));
    view->passwordField()->toggleButton()->setFocus(Qt::OtherFocusReason);
    settle();
    grab(*view, std::string("sign-in-focus-show-") + (dark ? "dark" : "light") + ".png");
  }
}

// The reset link leads to the configured server's web site, and the page names that site.
TEST_F(SignInViewTest, TheResetPageNamesTheConfiguredSite) {
  // Finds the page's description by a word it contains in German or in English. If no label
  // matches it returns an empty text, so the caller's search fails and no missing label is
  // dereferenced.
  const auto description = [](PasswordResetView* reset) {
    const QList<QLabel*> labels = reset->findChildren<QLabel*>();
    const auto found = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
      return label->text().contains("registriert") || label->text().contains("registered");
    });
    return found == labels.end() ? std::string() : (*found)->text().toStdString();
  };
  // Without a configuration the page names the default site. With one it shows host and port: the
  // scheme is dropped, and so is a trailing slash, as the third case shows.
  const struct {
    std::optional<std::string> webBase;
    std::string code;
    std::string says;
  } cases[] = {
      {std::nullopt, "en", "we will send a link to set a new password on tessaria.app."},
      {"https://127.0.0.1:4430", "en", "we will send a link to set a new password on 127.0.0.1:4430."},
      {"https://127.0.0.1:4430/", "de", "mit dem du auf 127.0.0.1:4430 ein neues Passwort festlegen kannst."},
  };
  for (const auto& c : cases) {
    store.apiConfiguration.reset();
    if (c.webBase) {
      store.apiConfiguration = MarketplaceAPIConfiguration{};
      store.apiConfiguration->webBaseURL = *c.webBase;
    }
    auto view = makeView();
    view->setLanguage(c.code);
    view->forgotPasswordLink()->click();
    PasswordResetView* reset = view->resetPage();
    ASSERT_NE(reset, nullptr);
    EXPECT_NE(description(reset).find(c.says), std::string::npos) << description(reset);
    if (c.webBase) grab(*view, "password-reset-site-" + c.code + ".png");
  }
}

// An address edited on the reset page comes back when the page opens again for the same address
// of the form, after Back as after the page's rebuild; a link sent for it ends the draft.
TEST_F(SignInViewTest, AnAddressEditedOnTheResetPageComesBackUntilItsLinkIsSent) {
  auto view = makeView();
  view->show();
  type(view->emailField(), "berta@example.org");
  const auto openReset = [&] {
    view->forgotPasswordLink()->click();
    settle();
    return view->resetPage();
  };
  const auto back = [&] {
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
      if (dynamic_cast<UI::InlineBackButton*>(button) != nullptr && button->isVisible()) {
        button->click();
        break;
      }
    }
    settle();
    // Carries out the pending deferred deletions at once, so the closed page is really gone. The
    // next opening then builds a new page, and the edited address must have been kept outside the
    // old one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  PasswordResetView* reset = openReset();
  ASSERT_NE(reset, nullptr);
  reset->emailField()->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(reset->emailField(), Qt::Key_End);
  QTest::keyClicks(reset->emailField(), ".de");
  back();
  EXPECT_EQ(view->resetPage(), nullptr);
  EXPECT_EQ(view->emailField()->text(), "berta@example.org") << "the form keeps its own address";
  reset = openReset();
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->emailField()->text(), "berta@example.org.de");

  store.answer = true;
  reset->sendButton()->click();
  EXPECT_EQ(store.callsOf("requestPasswordReset"),
            (std::vector<Call>{{"requestPasswordReset", {"berta@example.org.de", "quiet"}}}));
  back();
  // The form's address has not changed, so an unfinished edit would come back here. The successful
  // request ended it, and the page starts from the form's address again.
  reset = openReset();
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->emailField()->text(), "berta@example.org") << "the link went out for the edited address";
  back();
}

TEST_F(SignInViewTest, TheResetPageLocksAfterASuccessAndRetriesAfterAFailure) {
  auto view = makeView();
  type(view->emailField(), "anna@example.org");
  view->forgotPasswordLink()->click();
  PasswordResetView* reset = view->resetPage();
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->emailField()->text(), "anna@example.org");
  const auto hint = [reset] {
    const QList<QLabel*> labels = reset->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
      return label->isVisible() && label->text().startsWith("Enter an email");
    });
  };
  struct Case {
    std::string address;
    bool valid;
    bool hinted;
  };
  // "@example.org" has 12 characters, so 308 letters before it make 320, the longest address
  // accepted, and 309 make 321, which is refused. An empty field disables the button without a
  // hint, and spaces around an address do not make it invalid.
  const Case cases[] = {{"", false, false},
                        {"anna@example", false, true},
                        {"  anna@example.org ", true, false},
                        {std::string(308, 'a') + "@example.org", true, false},
                        {std::string(309, 'a') + "@example.org", false, true}};
  for (const Case& c : cases) {
    reset->emailField()->setText(QString::fromStdString(c.address));
    settle();
    EXPECT_EQ(reset->sendButton()->isEnabled(), c.valid) << c.address.size();
    EXPECT_EQ(hint(), c.hinted) << c.address.size();
  }
  reset->emailField()->setText(" anna@example.org ");
  grab(*view, "password-reset.png");
  store.answer = false;
  reset->sendButton()->click();
  EXPECT_EQ(store.callsOf("requestPasswordReset"),
            (std::vector<Call>{{"requestPasswordReset", {"anna@example.org", "quiet"}}}));
  EXPECT_EQ(reset->feedbackLabel()->text().toStdString(),
            "The reset link could not be requested. Check your connection and try again shortly.");
  EXPECT_TRUE(reset->sendButton()->isEnabled()) << "a failure locks nothing";

  auto now = SessionClock::now();
  // The page now reads the time from `now`, captured by reference, so the test can move past the
  // lock by changing the variable.
  reset->setClock([&now] { return now; });
  store.answer = true;
  reset->sendButton()->click();
  EXPECT_EQ(reset->sendButton()->text(), "Send Reset Link (30 s)");
  EXPECT_FALSE(reset->sendButton()->isEnabled());
  reset->emailField()->setText("other@example.org");
  EXPECT_FALSE(reset->feedbackLabel()->isVisible()) << "typing removes the outcome";
  EXPECT_FALSE(reset->sendButton()->isEnabled()) << "but not the lock";
  // Moves the page's clock beyond the 30 seconds of the lock. The real wait of 1.1 seconds that
  // follows is still needed, because changing the variable wakes nothing; the page has to look at
  // its clock again by itself.
  now += std::chrono::seconds(31);
  QTest::qWait(1100);
  EXPECT_EQ(reset->sendButton()->text(), "Send Reset Link");
  EXPECT_TRUE(reset->sendButton()->isEnabled());

  // Leaving the page during a request: no outcome, no lock.
  store.holdsOperations = true;
  // The address typed above is valid and the lock is over, so this click starts a request, which
  // stays open until `finish()`. Its successful answer arrives after the page was hidden and must
  // show no outcome.
  reset->sendButton()->click();
  reset->hide();
  store.finish();
  EXPECT_FALSE(reset->feedbackLabel()->isVisible());
  EXPECT_FALSE(reset->isRequestingLink());
}

TEST_F(SignInViewTest, DrawsEachModeDarkOnTheGateAndInTheSchemeOnThePage) {
  store.apiConfiguration = MarketplaceAPIConfiguration{};
  store.apiConfiguration->googleClientID = "client";
  auto view = makeView();
  grab(*view, "sign-in.png");
  EXPECT_TRUE(view->providerButtonsSideBySide());
  view->registerModeButton()->click();
  grab(*view, "sign-in-register.png");
  pendingRegistration();
  grab(*view, "sign-in-verify.png");
  // In a narrow width the provider buttons stack.
  store.pendingRegistration.reset();
  // The pending registration was removed without `publish()`, so the view is still on the code
  // step. Restarting leads to the registration form, and from there the picker leads to signing
  // in.
  view->restartButton()->click();
  view->signInModeButton()->click();
  view->resize(300, 900);
  settle();
  EXPECT_FALSE(view->providerButtonsSideBySide());
  grab(*view, "sign-in-narrow.png");
  // Changes the language of a view that is already built, so the new wording has to reach the
  // existing controls.
  view->setLanguage("de");
  view->resize(560, 900);
  grab(*view, "sign-in-de.png");
  EXPECT_EQ(view->submitButton()->text(), "Mit E-Mail anmelden");
}

}  // namespace
}  // namespace Tessaria::AccountViews
