// The program's window against the stand-in over real HTTPS on loopback, on Qt's offscreen
// platform: the gate's form registers an account (bot check in a scripted browser, the mailed
// code typed in), the gate gives way to the shell, a sign-out brings it back, and the form signs
// in again. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed images there.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <nlohmann/json.hpp>
#include <thread>

#include "account/account_session_store.hpp"
#include "account/views/account_controls.hpp"
#include "account/views/account_management_view.hpp"
#include "account/views/provider_registration_sheet.hpp"
#include "account/views/sign_in_view.hpp"
#include "account_server.hpp"
#include "app/app_test_support.hpp"
#include "app/login_gate_view.hpp"
#include "app/main_window.hpp"
#include "app/settings_panel.hpp"
#include "app/window_layout.hpp"
#include "conversion/conversion_services.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/user_defaults.hpp"
#include "scripted_browser.hpp"
#include "stand_in_test_support.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using StandIn::AccountServer;
using TestingSupport::waitFor;

const std::string& authority = StandIn::standInAuthority();

// Gives each test its own server, defaults, secrets and session store, while the application
// object is shared by the suite. The tests build the window themselves, after SetUp, because it
// takes a reference to the store.
class SignInWindowTest : public ::testing::Test {
 protected:
  // Qt allows one application object at a time and needs it before any widget exists, so it is
  // made once here and not in SetUp.
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_sign_in_window_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  void SetUp() override {
    // The server comes first, since the configuration below takes its URLs from it.
    server = StandIn::startTestServer();
    defaults.set("tessaria.language", "english");

    AccountSessionStore::Services services;
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = server->apiBaseURL();
    configuration.webBaseURL = server->rootURL();
    configuration.googleClientID = "tessaria-local-client";
    configuration.googleAuthorizationEndpoint = server->rootURL() + "/o/oauth2/v2/auth";
    configuration.googleTokenEndpoint = server->rootURL() + "/token";
    services.configuration = configuration;
    services.transport =
        std::make_shared<CurlTransport>(CurlTransport::Options{.extraCAFile = authority});
    // The store gets plain pointers to fixture members, which outlive it: TearDown resets the
    // store before the members are destroyed.
    services.defaults = &defaults;
    services.items = secrets.factory();
    services.runner = &TestingSupport::testTaskRunner();
    // Work is queued to the application's thread, whichever thread hands it over. It runs only
    // while events are processed, so the tests have to wait with waitFor or processEvents before
    // they look at a result.
    services.executor = [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    };
    // A scripted browser passes the bot check and lets Google's page through with an address.
    services.openBrowser = StandIn::answeringBrowser(visits, [](const std::string& url) {
      // The URL decides which fields the browser sends: the Google and Apple pages are told apart
      // by their paths, and any other page gets the bot check's "verify".
      if (url.find("/o/oauth2/") != std::string::npos) {
        return std::map<std::string, std::string>{{"email", "gina@example.org"},
                                                  {"action", "allow"}};
      }
      // Apple's page: a new account confirms its age there.
      if (url.find("/login/mac/apple") != std::string::npos) {
        return std::map<std::string, std::string>{
            {"email", "ada@example.org"}, {"age_confirmed", "1"}, {"action", "continue"}};
      }
      return std::map<std::string, std::string>{{"action", "verify"}};
    });
    store = std::make_unique<AccountSessionStore>(std::move(services));
  }
  // Takes things down against the direction of their use: the window refers to the store, and the
  // browser threads talk to the server, so they are joined before it stops.
  void TearDown() override {
    // The home tab's listing ends before its store goes (a store gone under a request in flight
    // keeps that request's state).
    if (window) {
      waitFor([&] { return !window->marketplace().isLoading() && !window->marketplace().isLoadingMore(); });
      // Another 300 ms of event handling lets work run that was queued around the end of the
      // listing; each round handles events for at most about 20 ms.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (std::chrono::steady_clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    window.reset();
    store.reset();
    for (std::thread& visit : visits) visit.join();
    server->stop();
  }

  std::string lastCode(const std::string& to) const {
    return StandIn::lastMailedCode(*server, to);
  }
  // Reads through `window`, so a test may call it only after it has built one.
  void snapshot(const std::string& name) { TestingSupport::writeSnapshot(*window, name); }

  static inline QApplication* application_ = nullptr;
  // The order of these members matters: the defaults file lies in the folder, and the theme store,
  // language store and window services are built from the defaults. Destruction runs the other way
  // round.
  TestingSupport::ScratchFolder folder{"tessaria-sign-in-window"};
  UserDefaults defaults{folder.path() / "defaults.json"};
  // The scheme source answers light on every machine, whatever the desktop is set to.
  AppThemeStore themeStore{defaults, [] { return ColorScheme::light; }};
  AppLanguageStore languageStore{defaults};
  ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
  TestingSupport::WindowServices services{defaults};
  MemorySecretStore secrets;
  std::unique_ptr<AccountServer> server;
  std::unique_ptr<AccountSessionStore> store;
  std::unique_ptr<MainWindow> window;
  std::vector<std::thread> visits;
};

// Uses one window for the whole round trip, so it also covers what the form keeps or drops between
// a registration and the next sign-in.
TEST_F(SignInWindowTest, TheGateRegistersAndSignsInThroughTheFormAndGivesWayToTheShell) {
  window = std::make_unique<MainWindow>(themeStore, languageStore, *store, conversions,
                                        services.services);
  window->resize(1100, 900);
  // isVisible() is true only if the parents are shown too, so the checks below need the window
  // itself shown, offscreen as it is.
  window->show();
  QApplication::processEvents();
  AccountViews::AccountSignInView& form = *window->signInView();
  ASSERT_TRUE(window->loginGate()->isVisible());
  ASSERT_TRUE(form.isVisible());

  // A new account: the form's registration, the bot check, the mailed code.
  form.registerModeButton()->click();
  QTest::keyClicks(form.emailField(), " Eve@Example.org");
  QTest::keyClicks(form.passwordField()->edit(), "long enough");
  QTest::keyClicks(form.repeatField()->edit(), "long enough");
  form.ageCheck()->click();
  snapshot("gate-register.png");
  // click() does nothing on a disabled button; without this check a form that is not ready would
  // only show as a timeout in the wait below.
  ASSERT_TRUE(form.submitButton()->isEnabled());
  form.submitButton()->click();
  // The code field appears only after the browser thread has passed the bot check and the server's
  // answer has come back through the event queue.
  ASSERT_TRUE(waitFor([&] { return form.codeField()->isVisible(); }))
      << store->errorMessage().value_or("");
  const std::string code = lastCode("eve@example.org");
  ASSERT_EQ(code.size(), 6U);
  QTest::keyClicks(form.codeField(), QString::fromStdString(code));
  snapshot("gate-verify.png");
  form.confirmButton()->click();
  ASSERT_TRUE(waitFor([&] { return window->windowLayout()->isVisible(); }))
      << store->errorMessage().value_or("");
  EXPECT_FALSE(window->loginGate()->isVisible());
  EXPECT_EQ(store->currentUser()->email, "eve@example.org");

  // Signed out, the gate is back with an empty form; a wrong password is refused on it.
  store->signOut();
  // Lets events queued by the sign-out run before the gate is checked.
  QApplication::processEvents();
  ASSERT_TRUE(window->loginGate()->isVisible());
  // The form was last used to register, so this shows that its mode is reset along with its
  // fields.
  EXPECT_EQ(form.form().mode, AccountViews::EmailFormMode::signIn);
  EXPECT_EQ(form.emailField()->text(), "");
  QTest::keyClicks(form.emailField(), "eve@example.org");
  QTest::keyClicks(form.passwordField()->edit(), "wrong");
  form.submitButton()->click();
  ASSERT_TRUE(waitFor([&] { return store->errorMessage().has_value(); }));
  snapshot("gate-refused.png");
  EXPECT_TRUE(window->loginGate()->isVisible());

  form.passwordField()->edit()->clear();
  // Typing over a selection has to replace it. If the "x" stayed, the password would be "xlong
  // enough" and the sign-in would be refused.
  QTest::keyClicks(form.passwordField()->edit(), "x");
  form.passwordField()->edit()->selectAll();
  QTest::keyClicks(form.passwordField()->edit(), "long enough");
  // Return in the password field submits the form, the second way in beside the button used above.
  QTest::keyClick(form.passwordField()->edit(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return window->windowLayout()->isVisible(); }))
      << store->errorMessage().value_or("");
  EXPECT_FALSE(window->loginGate()->isVisible());
  snapshot("gate-signed-in.png");
}

TEST_F(SignInWindowTest, ANewGoogleAccountIsConfirmedOnTheSheetAndSignsIn) {
  window = std::make_unique<MainWindow>(themeStore, languageStore, *store, conversions,
                                        services.services);
  window->resize(1100, 900);
  window->show();
  QApplication::processEvents();
  AccountViews::AccountSignInView& form = *window->signInView();
  ASSERT_TRUE(form.googleButton()->isEnabled());
  form.googleButton()->click();
  // The sheet is null until the server's answer is in, so it is dereferenced only after this wait.
  ASSERT_TRUE(waitFor([&] { return form.registrationSheet() != nullptr; }))
      << store->errorMessage().value_or("");
  EXPECT_FALSE(store->currentUser()) << "no account without the age confirmation";
  AccountViews::ProviderRegistrationSheet& sheet = *form.registrationSheet();
  sheet.ageCheck()->click();
  sheet.registerButton()->click();
  ASSERT_TRUE(waitFor([&] { return window->windowLayout()->isVisible(); }))
      << store->errorMessage().value_or("");
  EXPECT_EQ(store->currentUser()->authProvider, AuthProvider::google);
  EXPECT_EQ(store->currentUser()->email, "gina@example.org");
}

// Here the age is confirmed on the web page by the browser's answer, so the window opens without
// the sheet that the Google test goes through.
TEST_F(SignInWindowTest, AppleSignsInThroughItsPageAndTheAccountPageShowsTheAccount) {
  window = std::make_unique<MainWindow>(themeStore, languageStore, *store, conversions,
                                        services.services);
  window->resize(1280, 900);
  window->show();
  QApplication::processEvents();
  AccountViews::AccountSignInView& form = *window->signInView();
  form.appleButton()->click();
  // Checked before any events are processed: the store's answer arrives through the queue, so it
  // cannot have replaced the card yet.
  EXPECT_TRUE(form.finishingCard()->isVisible());
  ASSERT_TRUE(waitFor([&] { return window->windowLayout()->isVisible(); }))
      << store->errorMessage().value_or("");
  EXPECT_EQ(store->currentUser()->authProvider, AuthProvider::apple);

  window->router().setShowSettings(true);
  // The account page is fetched after this click and checked for null, since the card is what
  // opens it.
  window->settingsPanel()->accountCard()->click();
  AccountViews::AccountManagementView* page = window->settingsPanel()->accountPage();
  ASSERT_NE(page, nullptr);
  // The page reloads the account from the server and drops its cover when the answer is in.
  ASSERT_TRUE(waitFor([&] { return !page->state().isLoadingAccountProfile; }));
  EXPECT_EQ(page->detailLabel()->text(), "ada@example.org");
  // An account that signs in through Apple gets no password card, while deletion is still offered.
  EXPECT_FALSE(page->passwordCard()->isVisible());
  EXPECT_TRUE(page->deletionCard()->isVisible());
  snapshot("account-apple.png");
}

}  // namespace
}  // namespace Tessaria
