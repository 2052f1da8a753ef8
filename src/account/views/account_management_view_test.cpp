// The account page on Qt's offscreen platform over a scripted session store: which cards each
// account gets, the name, e-mail and password changes, the web links, the refresh and the
// hand-over to another session.
#include "account/views/account_management_view.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <vector>

#include "account/views/account_controls.hpp"
#include "account/views/account_views_test_support.hpp"
#include "core/drafts.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::AccountViews {
namespace {

using Call = ScriptedSessionStore::Call;

// The page talks to the window only through the callbacks given in makePage, and this fixture
// records them: banner texts, opened addresses and a count of dismissals. The callbacks capture
// the fixture, so a page must not outlive it; pages are therefore locals of the test bodies.
class AccountPageTest : public AccountViewsTest {
 protected:
  // Each test starts with none of the drafts another one left.
  AccountPageTest() { Drafts::ofRun().clear(); }
  // Set store.user and any pending change before calling this: appeared() keeps the session it
  // finds, and a later one counts as a take-over. The language is set before the page is shown,
  // and appeared() comes last because it restores the draft and starts the account refresh.
  std::unique_ptr<AccountManagementView> makePage(std::string_view code = "en") {
    // Designated initialisers must follow the order of the fields in Services. The two part makers
    // are left out and keep their empty defaults, so these pages have no device export button and
    // no world undo card.
    auto page = std::make_unique<AccountManagementView>(
        store, AccountManagementView::Services{
                   .showBanner = [this](const std::string& text) { banners.push_back(text); },
                   .dismiss = [this] { ++dismissals; },
                   .openURL = [this](const std::string& url) { opened.push_back(url); },
                   .now = [this] { return now; },
                   .savedLogins = nullptr});
    page->setLanguage(code);
    page->resize(620, 1100);
    // isVisible() is false for a child of a window that isn't shown, so without show() the
    // visibility checks in the tests would tell nothing about the page's own choices.
    page->show();
    page->appeared();
    settle();
    return page;
  }
  // Keystrokes go in at the cursor and replace only a selection, so a field that already holds
  // text has to be cleared first. Unlike setText(), they also emit textEdited, as a person's
  // typing does.
  static void type(QLineEdit* field, const QString& text) { QTest::keyClicks(field, text); }

  // Read once per test and handed to the page by a callback, so page and test agree on the moment:
  // a date set to now plus 48 hours is exactly that far ahead, however long the test runs.
  SessionTime now = SessionClock::now();
  std::vector<std::string> banners;
  std::vector<std::string> opened;
  int dismissals = 0;
};

TEST_F(AccountPageTest, ShowsTheCardsEachAccountHas) {
  struct Case {
    AuthProvider provider;
    const char* email;
    bool guest;
    const char* detail;
    bool editsEmail, deletes, actions;
  };
  // The empty e-mail of the Google and Apple rows makes the detail line fall back to a text for
  // the provider. The guest row turns off all three flags, and with them the hint.
  const Case cases[] = {
      {AuthProvider::email, "anna@example.org", false, "anna@example.org", true, true, true},
      {AuthProvider::google, "", false, "Google", false, true, true},
      {AuthProvider::apple, "", false, "Hidden by Apple", false, true, true},
      {AuthProvider::guest, "", true, "Guest", false, false, false},
  };
  for (const Case& c : cases) {
    store.user = user(c.provider, c.email, c.guest);
    auto page = makePage();
    EXPECT_EQ(page->detailLabel()->text().toStdString(), c.detail);
    // isVisible() also takes the parents into account, so a button counts as hidden when the row
    // or card around it is.
    EXPECT_EQ(page->changeEmailButton()->isVisible(), c.editsEmail) << c.detail;
    EXPECT_EQ(page->passwordCard()->isVisible(), c.editsEmail) << c.detail;
    EXPECT_EQ(page->deletionCard()->isVisible(), c.deletes) << c.detail;
    EXPECT_EQ(page->changeNameButton()->isVisible(), c.actions) << c.detail;
    EXPECT_EQ(page->hintLabel()->isVisible(), !c.guest) << c.detail;
    EXPECT_EQ(page->roleBadge()->text(), c.guest ? "Guest" : "Standard");
  }
  // front() is the refresh of the first page made, the e-mail account's; the calls of the later
  // pages are not looked at.
  EXPECT_EQ(store.callsOf("refreshAccount").front(),
            (Call{"refreshAccount", {"report", "account"}}));
}

TEST_F(AccountPageTest, ChangesTheDisplayNameUnlessItIsTheSameOrStillLocked) {
  store.user = user(AuthProvider::email, "anna@example.org");
  auto page = makePage();
  // The refresh has already ended when makePage returns, so the steps below work on a loaded page.
  EXPECT_FALSE(page->state().isLoadingAccountProfile);
  EXPECT_FALSE(page->nameField()->isVisible());
  page->changeNameButton()->click();
  ASSERT_TRUE(page->nameField()->isVisible());
  EXPECT_EQ(page->nameField()->text(), "Anna");
  EXPECT_FALSE(page->changeNameButton()->isEnabled());
  page->nameField()->clear();
  // The typed text comes down to "Anna" once its outer spaces are dropped, which equals the
  // current name and leaves nothing to save.
  type(page->nameField(), "  Anna ");
  EXPECT_FALSE(page->saveNameButton()->isEnabled()) << "only surrounding spaces differ";
  page->nameField()->clear();
  type(page->nameField(), "anna");
  ASSERT_TRUE(page->saveNameButton()->isEnabled()) << "letter case counts";
  // The effect sets only the info text and gives the user no new name, so the editor has to close
  // on the outcome of the save and not on seeing a changed name.
  store.effect = [this](const Call&) { store.info = "Your username was updated."; };
  page->saveNameButton()->click();
  EXPECT_EQ(store.callsOf("updateDisplayName"),
            (std::vector<Call>{{"updateDisplayName", {"anna"}}}));
  EXPECT_FALSE(page->nameField()->isVisible()) << "a successful save closes the editor";
  EXPECT_TRUE(page->infoLabel()->isVisible());

  // A change still ahead locks the button and names the date.
  store.user->displayNameChangeAvailableAt = now + std::chrono::hours(48);
  store.publish();
  EXPECT_FALSE(page->changeNameButton()->isEnabled());
  // Only the beginning is compared, because the date that follows depends on the day the test
  // runs.
  EXPECT_TRUE(page->hintLabel()->text().startsWith("You can change your display name again on"));
  store.user->displayNameChangeAvailableAt = now - std::chrono::hours(1);
  store.publish();
  EXPECT_TRUE(page->changeNameButton()->isEnabled());
  EXPECT_EQ(page->hintLabel()->text(), "You can change your display name once every 90 days.");
}

// Return in any field submits what the field belongs to, as its button does.
TEST_F(AccountPageTest, ReturnInAFieldSubmitsWhatItBelongsTo) {
  store.user = user(AuthProvider::email, "anna@example.org");
  struct Case {
    const char* name;
    // Brings a fresh page to the point where its input can be submitted and returns the field in
    // which Return is then pressed.
    std::function<QLineEdit*(AccountManagementView&)> fill;
    const char* operation;
  };
  // The address field opens with the current address in it, so it is cleared first; otherwise the
  // new one would be typed onto its end.
  const auto email = [this](AccountManagementView& page) {
    page.changeEmailButton()->click();
    type(page.emailPasswordField(), "current");
    page.emailField()->clear();
    type(page.emailField(), "new@example.org");
  };
  // The new password and its repetition match in letter case too, which the page demands before it
  // lets the change be saved.
  const auto passwords = [this](AccountManagementView& page) {
    type(page.passwordEdit(AccountPasswordField::current), "old");
    type(page.passwordEdit(AccountPasswordField::next), "Secret");
    type(page.passwordEdit(AccountPasswordField::confirmation), "Secret");
  };
  const std::vector<Case> cases{
      {"the name",
       [this](AccountManagementView& page) {
         page.changeNameButton()->click();
         page.nameField()->clear();
         type(page.nameField(), "Berta");
         return page.nameField();
       },
       "updateDisplayName"},
      {"the new address",
       [&](AccountManagementView& page) {
         email(page);
         return page.emailField();
       },
       "requestEmailChange"},
      {"the address's password",
       [&](AccountManagementView& page) {
         email(page);
         return page.emailPasswordField();
       },
       "requestEmailChange"},
      {"the mailed code",
       [this](AccountManagementView& page) {
         // A pending change published to an open page brings up the code field by itself; no
         // change button is clicked in this case.
         store.pendingChange = "new@example.org";
         store.publish();
         type(page.emailCodeField(), "abc123");
         return page.emailCodeField();
       },
       "confirmEmailChange"},
      {"the current password",
       [&](AccountManagementView& page) {
         passwords(page);
         return page.passwordEdit(AccountPasswordField::current);
       },
       "changePassword"},
      {"the new password's repetition",
       [&](AccountManagementView& page) {
         passwords(page);
         return page.passwordEdit(AccountPasswordField::confirmation);
       },
       "changePassword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store and the drafts outlast a single page. Without these two resets the pending change
    // of the mailed-code case, or the text typed in an earlier case, would open an editor on the
    // next page before its fill step runs.
    store.pendingChange.reset();
    Drafts::ofRun().clear();
    auto page = makePage();
    QLineEdit* field = c.fill(*page);
    ASSERT_TRUE(field->isVisible());
    // Counted after the filling and compared as a difference, since two operations occur in two
    // cases each. For the second requestEmailChange case the count goes from 1 to 2. Exactly one
    // more call also rules out a Return that submits twice.
    const std::size_t before = store.callsOf(c.operation).size();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store.callsOf(c.operation).size(), before + 1);
  }
}

// The page closed with an editor open (Escape, Back, another tab) keeps its text for the next
// page of the same account, through the refresh that page starts; another account gets none.
TEST_F(AccountPageTest, ThePageKeepsItsEditorsTextForTheNextPageOfTheAccount) {
  store.user = user(AuthProvider::email, "anna@example.org");
  {
    // The end of each block destroys its page with the text unsaved, which is the moment the draft
    // is kept.
    auto page = makePage();
    page->changeNameButton()->click();
    page->nameField()->clear();
    type(page->nameField(), "Berta draft");
    page->changeEmailButton()->click();
    page->emailField()->clear();
    type(page->emailField(), "new@example.org");
    type(page->passwordEdit(AccountPasswordField::current), "old");
  }
  {
    auto page = makePage();
    // One refresh per page, so the second page's own refresh has already run when its fields are
    // read below: the restored text was not overwritten by the account's values.
    ASSERT_EQ(store.callsOf("refreshAccount").size(), 2U) << "the page refreshed the account";
    ASSERT_TRUE(page->nameField()->isVisible());
    EXPECT_EQ(page->nameField()->text(), "Berta draft");
    ASSERT_TRUE(page->emailEditor()->isVisible());
    EXPECT_EQ(page->emailField()->text(), "new@example.org");
    EXPECT_EQ(page->passwordEdit(AccountPasswordField::current)->text(), "old");
    // Saved, the name leaves no draft; the rest stays.
    page->saveNameButton()->click();
    ASSERT_FALSE(page->nameField()->isVisible());
  }
  {
    auto page = makePage();
    EXPECT_FALSE(page->nameField()->isVisible());
    EXPECT_EQ(page->emailField()->text(), "new@example.org");
    // Cancel closes the e-mail editor and its draft with it.
    page->emailCancelButton()->click();
    QLineEdit* current = page->passwordEdit(AccountPasswordField::current);
    // The password is removed by keystrokes, so the page closes with an empty field, and the next
    // page must find it empty instead of getting "old" back.
    current->selectAll();
    QTest::keyClick(current, Qt::Key_Backspace);
  }
  {
    auto page = makePage();
    EXPECT_FALSE(page->emailEditor()->isVisible());
    EXPECT_EQ(page->passwordEdit(AccountPasswordField::current)->text(), "");
    page->changeNameButton()->click();
    // Typed behind the name already in the field, this leaves an unsaved edit and an open editor,
    // so that there is a draft the other account could wrongly receive.
    type(page->nameField(), " for another");
  }
  // Drafts belong to a user id. The id changes only after the block above has closed its page, so
  // that draft stays with the first account.
  store.user->userID = "user-8";
  auto other = makePage();
  EXPECT_FALSE(other->nameField()->isVisible()) << "another account's page";
}

TEST_F(AccountPageTest, ChangesTheEmailAddressWithTheMailedCode) {
  store.user = user(AuthProvider::email, "anna@example.org");
  auto page = makePage();
  page->changeEmailButton()->click();
  ASSERT_TRUE(page->emailEditor()->isVisible());
  type(page->emailPasswordField(), "current");
  for (const char* same : {"anna@example.org", " ANNA@example.org "}) {
    page->emailField()->clear();
    type(page->emailField(), same);
    EXPECT_FALSE(page->emailPrimaryButton()->isEnabled()) << same;
  }
  page->emailField()->clear();
  type(page->emailField(), "New@Example.org");
  ASSERT_TRUE(page->emailPrimaryButton()->isEnabled());
  // Plays the server for both steps and therefore looks at the operation: the request leaves a
  // pending address, the confirmation clears it and makes it the account's address.
  store.effect = [this](const Call& call) {
    if (call.operation == "requestEmailChange") store.pendingChange = "new@example.org";
    if (call.operation == "confirmEmailChange") {
      store.pendingChange.reset();
      store.user->email = "new@example.org";
    }
  };
  page->emailPrimaryButton()->click();
  // The address reaches the store as it was typed, capitals included. The lower-case form seen in
  // the field afterwards comes from the store's pending change.
  EXPECT_EQ(store.callsOf("requestEmailChange"),
            (std::vector<Call>{{"requestEmailChange", {"New@Example.org", "current"}}}));
  EXPECT_FALSE(page->emailPasswordField()->isVisible());
  // The password is needed only for the request, so the page drops it from its state as soon as
  // the code step begins.
  EXPECT_EQ(page->state().emailChangePassword, "");
  EXPECT_FALSE(page->emailField()->isEnabled()) << "the pending address is locked";
  EXPECT_EQ(page->emailField()->text(), "new@example.org");
  EXPECT_TRUE(page->emailCodeNote()->isVisible());
  grab(*page, "account-email-code.png");
  // The code field stands 12 points clear of the button under it.
  EXPECT_EQ(page->emailPrimaryButton()->geometry().top() - page->emailCodeField()->geometry().bottom() - 1,
            12);
  // Five and seven characters are refused, six are accepted. The valid code comes last so that the
  // button is enabled for the click after the loop.
  for (const auto& [code, enabled] :
       std::vector<std::pair<QString, bool>>{{"12345", false}, {"1234567", false},
                                             {"abc123", true}}) {
    page->emailCodeField()->clear();
    type(page->emailCodeField(), code);
    EXPECT_EQ(page->emailPrimaryButton()->isEnabled(), enabled) << code.toStdString();
  }
  page->emailPrimaryButton()->click();
  EXPECT_EQ(store.callsOf("confirmEmailChange"),
            (std::vector<Call>{{"confirmEmailChange", {"new@example.org", "abc123"}}}));
  EXPECT_FALSE(page->emailEditor()->isVisible());

  // Cancel without a pending change restores the address at once, without the store.
  page->changeEmailButton()->click();
  // This spoils the address in the field; Cancel must bring back the account's address, which by
  // now is the confirmed new one.
  type(page->emailField(), "x");
  page->emailCancelButton()->click();
  EXPECT_FALSE(page->emailEditor()->isVisible());
  EXPECT_EQ(page->state().draftEmail, "new@example.org");
  EXPECT_TRUE(store.callsOf("cancelEmailChange").empty());
}

TEST_F(AccountPageTest, APendingChangeReopensTheEditorInCodeModeAndCancelAsksTheStore) {
  store.user = user(AuthProvider::email, "anna@example.org");
  // Set before the page exists, as when a change was requested earlier: the page opens its editor
  // unasked and shows the pending address instead of the account's.
  store.pendingChange = "later@example.org";
  auto page = makePage();
  EXPECT_TRUE(page->emailEditor()->isVisible());
  EXPECT_TRUE(page->emailCodeField()->isVisible());
  EXPECT_EQ(page->emailField()->text(), "later@example.org");
  // With this answer the store's operation fails and the pending change stays, so the page has to
  // remain in code mode.
  store.answer = false;
  page->emailCancelButton()->click();
  EXPECT_TRUE(page->emailEditor()->isVisible()) << "a refused cancel changes nothing";
  store.answer = true;
  store.effect = [this](const Call&) { store.pendingChange.reset(); };
  page->emailCancelButton()->click();
  // back() takes the second cancel, because the refused one was recorded as well.
  EXPECT_EQ(store.callsOf("cancelEmailChange").back(),
            (Call{"cancelEmailChange", {"later@example.org"}}));
  EXPECT_FALSE(page->emailEditor()->isVisible());
  EXPECT_EQ(page->state().draftEmail, "anna@example.org");
}

TEST_F(AccountPageTest, ChangesThePasswordAndHidesTheFieldsAgain) {
  store.user = user(AuthProvider::email, "anna@example.org");
  auto page = makePage();
  type(page->passwordEdit(AccountPasswordField::current), "old");
  type(page->passwordEdit(AccountPasswordField::next), "Secret");
  type(page->passwordEdit(AccountPasswordField::confirmation), "secret");
  EXPECT_FALSE(page->savePasswordButton()->isEnabled()) << "letter case counts";
  page->passwordEdit(AccountPasswordField::confirmation)->clear();
  type(page->passwordEdit(AccountPasswordField::confirmation), "Secret");
  ASSERT_TRUE(page->savePasswordButton()->isEnabled());
  // Showing is a matter of the single field: this toggle reveals the new password while the
  // current one stays masked.
  page->passwordToggle(AccountPasswordField::next)->click();
  EXPECT_EQ(page->passwordEdit(AccountPasswordField::next)->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(page->passwordEdit(AccountPasswordField::current)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->passwordToggle(AccountPasswordField::next)->text(), "Hide");
  // A refusal keeps everything; a success empties and hides.
  store.effect = [this](const Call&) { store.error = "Wrong password."; };
  page->savePasswordButton()->click();
  EXPECT_EQ(page->passwordEdit(AccountPasswordField::next)->text(), "Secret");
  EXPECT_TRUE(page->errorLabel()->isVisible());
  store.effect = [this](const Call&) { store.error.reset(); };
  page->savePasswordButton()->click();
  EXPECT_EQ(store.callsOf("changePassword").back(),
            (Call{"changePassword", {"old", "Secret", "Secret"}}));
  // The new password was switched to plain text above, so for that field the echo mode check
  // proves that a success masks it again.
  for (auto field : {AccountPasswordField::current, AccountPasswordField::next,
                     AccountPasswordField::confirmation}) {
    EXPECT_EQ(page->passwordEdit(field)->text(), "");
    EXPECT_EQ(page->passwordEdit(field)->echoMode(), QLineEdit::Password);
  }
}

TEST_F(AccountPageTest, OpensTheWebSitesAccountPagesInTheLanguage) {
  store.user = user(AuthProvider::google, "");
  store.apiConfiguration = MarketplaceAPIConfiguration{};
  store.apiConfiguration->webBaseURL = "https://127.0.0.1:4430";
  for (const auto& [code, title] : std::vector<std::pair<std::string, std::string>>{
           {"de", "Vertrag widerrufen"}, {"en", "Withdraw from contract"}}) {
    // Emptied for each language, so the comparison below sees just this round's two addresses, in
    // the order of the clicks.
    opened.clear();
    auto page = makePage(code);
    EXPECT_EQ(page->withdrawalLink()->text().toStdString(), title);
    page->withdrawalLink()->click();
    page->webAccountButton()->click();
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://127.0.0.1:4430/account/withdrawal?lang=" + code,
                          "https://127.0.0.1:4430/account?lang=" + code}));
  }
}

TEST_F(AccountPageTest, ShowsTheSignInSignedOutAndClosesWhenASessionTakesOver) {
  auto page = makePage();
  EXPECT_TRUE(page->signInView()->isVisible());
  EXPECT_FALSE(page->profileCard()->isVisible());
  // The page appeared with nobody signed in, so this sign-in is a session other than the one it
  // keeps: it shows the banner and asks to be closed. The callback only counts, so the page object
  // lives on.
  store.user = user(AuthProvider::email, "anna@example.org");
  store.publish();
  EXPECT_EQ(banners,
            (std::vector<std::string>{"Signed in as Anna \u00b7 Email \u00b7 Standard"}));
  EXPECT_EQ(dismissals, 1);

  // A refresh that ends under another session leaves the drafts and the cover alone.
  page.reset();
  auto second = makePage();
  // Operations started from here on wait for finish(). That leaves room to change the session
  // while the refresh begun by appeared() is still running.
  store.holdsOperations = true;
  second->appeared();
  store.user->sessionToken = "session-2";
  store.finish();
  // Still loading, because the answer belonged to the earlier session and was dropped instead of
  // being applied to the new one.
  EXPECT_TRUE(second->state().isLoadingAccountProfile);
  // The count runs on from the first page: one dismissal there and one here.
  EXPECT_EQ(dismissals, 2) << "the new session closes the page";
  // Signing out does not close it.
  store.holdsOperations = false;
  store.signOut();
  EXPECT_EQ(dismissals, 2);
  EXPECT_TRUE(second->signInView()->isVisible());
}

TEST_F(AccountPageTest, DrawsTheAccountInBothSchemes) {
  store.user = user(AuthProvider::email, "anna@example.org");
  store.user->role = AppUserRole::admin;
  for (const bool dark : {false, true}) {
    auto page = makePage();
    page->setPalette(UI::uiPalette(dark));
    page->setAutoFillBackground(true);
    // Opens the name editor, so the picture also has its field and button in it.
    page->changeNameButton()->click();
    grab(*page, dark ? "account-dark.png" : "account-light.png");
  }
}

// In the settings panel of a 1000 × 700 window the page is 420 wide: every German title fits its
// button whole, the action row's two buttons and the password fields' Show among them.
TEST_F(AccountPageTest, EveryButtonTitleFitsInGermanInThePanelsWidth) {
  store.user = user(AuthProvider::email, "anna@example.org");
  for (const int width : {420, 360}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
      auto page = makePage("de");
      page->setPalette(UI::uiPalette(dark));
      page->setAutoFillBackground(true);
      page->resize(width, 700);
      settle();
      int checked = 0;
      for (AccountButton* button : page->findChildren<AccountButton*>()) {
        // Hidden buttons have no meaningful width, and those without a title have no text that
        // could be cut off.
        if (!button->isVisible() || button->text().isEmpty()) continue;
        ++checked;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
      }
      // Without a lower bound the test would also pass on a page where no button was found.
      EXPECT_GE(checked, 4);
      if (width == 420) {
        grab(*page, std::string("account-de-420-") + (dark ? "dark" : "light") + ".png");
      }
    }
  }
}

// The parts other screens make (the device export button, the world undo card) are worded in the
// language of their moment: a change of language on an open page makes them again in the new
// one, signed in and signed out, each at its place.
TEST_F(AccountPageTest, WordsTheMadePartsAgainInANewLanguage) {
  std::string language = "en";
  // Returns a maker that reads the language by reference when it is called. A label already made
  // keeps its old text, so a new wording can appear only if the page calls the maker again.
  auto part = [&language](const char* english, const char* german) {
    return [&language, english, german](QWidget* parent) -> QWidget* {
      return new QLabel(language == "de" ? german : english, parent);
    };
  };
  for (const bool signedIn : {true, false}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    language = "en";
    if (signedIn) {
      store.user = user(AuthProvider::email, "anna@example.org");
    } else {
      store.user.reset();
    }
    auto exportButton =
        part("Export models from this device", "Modelle von diesem Gerät exportieren");
    // Built directly instead of by makePage, which passes no part makers. The page is declared
    // after the language and the makers, so it is destroyed before what they refer to.
    AccountManagementView page(
        store, {.showBanner = {},
                .dismiss = {},
                .openURL = {},
                .now = [this] { return now; },
                .savedLogins = nullptr,
                .makeDeviceExportButton =
                    [exportButton](QWidget* parent, std::optional<std::string>) {
                      return exportButton(parent);
                    },
                .makeWorldUndoCard = part("Minecraft Undo", "Änderungen in Minecraft")});
    page.setLanguage("en");
    page.resize(620, 1100);
    page.show();
    page.appeared();
    settle();
    auto shown = [&page] {
      std::vector<std::string> texts;
      // "xport" is found in both "Export" and "exportieren", and "Minecraft" in both titles of the
      // card. A part left visible in the old language would thus show up as an extra entry and
      // break the comparison.
      for (QLabel* label : page.findChildren<QLabel*>())
        if (label->isVisible() &&
            (label->text().contains("xport") || label->text().contains("Minecraft")))
          texts.push_back(label->text().toStdString());
      // Sorting makes the result independent of the order of the widgets. It goes by bytes: "Ä"
      // begins with a byte above the ASCII letters, so the German undo title comes after
      // "Modelle".
      std::sort(texts.begin(), texts.end());
      return texts;
    };
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"Export models from this device", "Minecraft Undo"}));
    // The language of the makers changes first, because setLanguage is what makes the page call
    // them again.
    language = "de";
    page.setLanguage("de");
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Modelle von diesem Gerät exportieren",
                                                 "Änderungen in Minecraft"}));
  }
}

// A scheme changed on an open page draws the cards' title symbols in the new text colour: in the
// dark scheme the key and the bin beside their titles stand out light, not dark on dark.
TEST_F(AccountPageTest, DrawsTheTitleSymbolsInTheSchemeOfTheMoment) {
  store.user = user(AuthProvider::email, "anna@example.org");
  auto page = makePage();
  // The light scheme is applied and settled first, so the symbols have been drawn in dark once; a
  // page that kept those pictures would fail after the switch.
  page->setPalette(UI::uiPalette(false));
  page->setAutoFillBackground(true);
  settle();
  page->setPalette(UI::uiPalette(true));
  settle();
  const QImage image = page->grab().toImage();
  for (const char* title : {"Change Password", "Delete account"}) {
    QLabel* label = nullptr;
    for (QLabel* candidate : page->findChildren<QLabel*>())
      if (candidate->text() == title && candidate->isVisible()) label = candidate;
    ASSERT_NE(label, nullptr) << title;
    // The symbol stands before the title, 8 points away, 18 points square.
    const QPoint at = label->mapTo(page.get(), QPoint(0, label->height() / 2));
    int light = 0;
    // The area is 18 rows by 24 columns, 432 pixels. The symbol covers the columns from 26 to 9
    // before the title, which leaves a small margin on both sides while keeping the title's own
    // light letters out. Positions are used directly as image pixels, so this expects a device
    // pixel ratio of 1.
    for (int y = at.y() - 9; y < at.y() + 9; ++y)
      for (int x = at.x() - 28; x < at.x() - 4; ++x)
        if (QColor(image.pixel(x, y)).lightness() > 150) ++light;
    EXPECT_GT(light, 10) << title;
  }
}

// The change buttons go out of reach while their editor is open: the editor's own field takes
// the focus, from the keyboard and from a click alike, not the password card's first field.
TEST_F(AccountPageTest, AnOpenedEditorTakesTheFocusInItsField) {
  store.user = user(AuthProvider::email, "anna@example.org");
  for (const bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "keyboard" : "click");
    auto page = makePage();
    page->activateWindow();
    // A widget has the keyboard focus only in the active window, so the focus checks must wait for
    // the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    struct Editor {
      QAbstractButton* button;
      QLineEdit* field;
    };
    // Both editors are opened on the same page and the first stays open, so the name field has to
    // take the focus even though the e-mail field is there to hold it.
    for (const Editor& editor : {Editor{page->changeEmailButton(), page->emailField()},
                                 Editor{page->changeNameButton(), page->nameField()}}) {
      // The button gets the focus first, so that the focus really has to move when opening the
      // editor disables it. Space then presses the focused button as a keyboard user would.
      editor.button->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(editor.button->hasFocus());
      if (keyboard) {
        QTest::keyClick(editor.button, Qt::Key_Space);
      } else {
        QTest::mouseClick(editor.button, Qt::LeftButton);
      }
      settle();
      ASSERT_TRUE(editor.field->isVisible());
      EXPECT_EQ(QApplication::focusWidget(), editor.field)
          << (QApplication::focusWidget() != nullptr
                  ? QApplication::focusWidget()->accessibleName().toStdString()
                  : std::string("nothing"));
    }
  }
}

}  // namespace
}  // namespace Tessaria::AccountViews
