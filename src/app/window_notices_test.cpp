// The window's notices and outside addresses on Qt's offscreen platform: the box that stops a
// suspended user's upload says that uploads are suspended and until when, in both languages; a
// marketplace link whose model cannot be opened says so, one of another site says that it is; and
// the logo and the settings' legal links open the pages of the configured web site.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <chrono>
#include <string>

#include "app/main_window.hpp"
#include "app/settings_panel.hpp"
#include "app/sidebar_view.hpp"
#include "app/window_test_stores.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "platform/ui/shared_controls.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"

namespace Tessaria {
namespace {

class WindowNoticesTest : public ::testing::Test, protected TestingSupport::WindowTestStores {
 protected:
  WindowNoticesTest() : WindowTestStores("tessaria-window-notices") {}

  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_window_notices_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // The window's message box that shows now, none without one.
  static QMessageBox* shownBox(MainWindow& window) {
    QApplication::processEvents();
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }

  static void close(QMessageBox* box) {
    box->buttons().front()->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static inline QApplication* application_ = nullptr;
};

TEST_F(WindowNoticesTest, TheSuspendedUsersUploadBoxSaysUntilWhenInBothLanguages) {
  AppSessionUser user = LocalSessionStore::localUser(false);
  const auto until = std::chrono::system_clock::now() + std::chrono::hours(50);
  user.uploadSuspendedUntil = until;
  session_.signIn(user);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  const struct {
    AppLanguageStore::AppLanguage language;
    std::string code;
    QString title;
    QString text;
  } cases[] = {
      {AppLanguageStore::AppLanguage::english, "en", "Uploads suspended",
       QString::fromStdString("Your account was suspended from uploading until " + formattedDate(until, true, "en") +
                              ". This usually happens after policy or abuse checks. Please check your emails "
                              "for details.")},
      {AppLanguageStore::AppLanguage::german, "de", "Uploads gesperrt",
       QString::fromStdString("Dein Konto wurde bis " + formattedDate(until, true, "de") +
                              " für Uploads gesperrt. Das passiert normalerweise nach Richtlinien- oder "
                              "Missbrauchsprüfungen. Bitte prüfe deine E-Mails für Details.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    languageStore_.setLanguage(c.language);
    window.languageChanged();
    window.router().requestMarketplaceUpload(std::nullopt, user.uploadSuspendedUntil,
                                             std::chrono::system_clock::now());
    QMessageBox* box = shownBox(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window.uploadSheet(), nullptr);
    // Not only in the title, which a desktop may not show.
    EXPECT_EQ(box->text(), c.title);
    EXPECT_EQ(box->informativeText(), c.text);
    EXPECT_EQ(box->windowTitle(), c.title);
    close(box);
    EXPECT_FALSE(window.router().showUploadSuspensionNotice());
  }
}

// A suspension whose date has passed is none: Publish opens the sheet. One whose date lies beyond
// what the clock holds (a server's year 9999, clamped to 2262) is told without a date, never as
// another year.
TEST_F(WindowNoticesTest, ASuspensionIsToldWithoutADateTheClockCannotHoldAndIsNoneOnceItsDateHasPassed) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  const struct {
    const char* until;
    std::string code;
    bool notice;
  } cases[] = {{"9999-12-31T23:59:59Z", "en", true},
               {"9999-12-31T23:59:59Z", "de", true},
               {"1970-01-01T00:00:00Z", "en", false},
               {"0001-01-01T00:00:00Z", "en", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.until) + " " + c.code);
    languageStore_.setLanguage(c.code == "de" ? AppLanguageStore::AppLanguage::german
                                              : AppLanguageStore::AppLanguage::english);
    window.languageChanged();
    AppSessionUser user = LocalSessionStore::localUser(false);
    user.uploadSuspendedUntil = parseServerDate(std::string(c.until));
    ASSERT_TRUE(user.uploadSuspendedUntil);
    session_.signIn(user);
    window.router().requestMarketplaceUpload(std::nullopt, user.uploadSuspendedUntil,
                                             std::chrono::system_clock::now());
    QMessageBox* box = shownBox(window);
    ASSERT_EQ(box != nullptr, c.notice);
    EXPECT_EQ(window.uploadSheet() != nullptr, !c.notice);
    if (box != nullptr) {
      EXPECT_EQ(box->informativeText().toStdString(),
                localizedString("market.auth.uploadSuspendedDescription", {}, c.code));
      TestingSupport::writeSnapshot(*box, "suspension-without-date-" + c.code + ".png");
      close(box);
    } else {
      window.uploadSheet()->reject();
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(WindowNoticesTest, ALinkWhoseModelCannotBeOpenedSaysSoOneOfAnotherSiteSaysWhose) {
  // The site configured for the run; no marketplace answers (the store has no server).
  MarketplaceAPIConfiguration configuration;
  configuration.webBaseURL = "https://127.0.0.1:8443";
  window_.apiConfiguration = configuration;
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  window.router().setSelectedTab(AppTab::convert);

  // A link that names no model is none of the marketplace's.
  window.openURL("https://example.com/about");
  QTest::qWait(50);
  EXPECT_EQ(shownBox(window), nullptr);
  // A model link of another marketplace (the real site's, while the stand-in is configured).
  window.openURL("https://www.tessaria.app/3d-models/castle-7");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownBox(window)) != nullptr; }, 10000));
  EXPECT_EQ(box->text(), "This link leads to another marketplace (tessaria.app) and cannot be opened here.");
  EXPECT_EQ(window.router().selectedTab(), AppTab::convert);
  close(box);

  window.openURL("https://127.0.0.1:8443/3d-models/watchtower-3-seed-003");
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownBox(window)) != nullptr; }, 10000));
  EXPECT_EQ(box->text(), "The shared model could not be opened.");
  EXPECT_EQ(window.router().selectedTab(), AppTab::convert);
  EXPECT_FALSE(window.router().marketplaceDetailModelID());
  close(box);

  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  window.languageChanged();
  window.openURL("https://www.127.0.0.1:8443/3d-models/castle-7");
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownBox(window)) != nullptr; }, 10000));
  EXPECT_EQ(box->text(), "Das geteilte Modell konnte nicht geöffnet werden.");
  close(box);
  window.openURL("https://example.com/3d-models/castle-7");
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownBox(window)) != nullptr; }, 10000));
  EXPECT_EQ(box->text(),
            "Dieser Link führt zu einem anderen Marktplatz (example.com) und kann hier nicht geöffnet werden.");
  close(box);
}

// A link of another marketplace given before the sign-in is answered after it, as a link of this
// one would open then.
TEST_F(WindowNoticesTest, ALinkOfAnotherSiteGivenAtTheStartIsAnsweredAfterTheSignIn) {
  MarketplaceAPIConfiguration configuration;
  configuration.webBaseURL = "https://127.0.0.1:8443";
  window_.apiConfiguration = configuration;
  session_.signOut();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  window.openURL("https://tessaria.app/3d-models/castle-7");
  QTest::qWait(50);
  EXPECT_EQ(shownBox(window), nullptr) << "the gate first";
  session_.signIn(LocalSessionStore::localUser(false));
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownBox(window)) != nullptr; }, 10000));
  EXPECT_EQ(box->text(), "This link leads to another marketplace (tessaria.app) and cannot be opened here.");
  close(box);
}

TEST_F(WindowNoticesTest, TheLogoAndTheLegalLinksOpenTheConfiguredSite) {
  MarketplaceAPIConfiguration configuration;
  configuration.webBaseURL = "https://127.0.0.1:8443";
  window_.apiConfiguration = configuration;
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  EXPECT_EQ(window.sidebar()->logoAddress(), "https://127.0.0.1:8443");
  window.router().setShowSettings(true);
  QApplication::processEvents();
  UI::LegalLinks* links = nullptr;
  for (QWidget* widget : window.settingsPanel()->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<UI::LegalLinks*>(widget)) links = found;
  }
  ASSERT_NE(links, nullptr);
  const auto addresses = links->addresses();
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[0], "https://127.0.0.1:8443/rechtliches?lang=en");
  EXPECT_EQ(addresses[1], "https://127.0.0.1:8443/account/withdrawal?lang=en");

}

}  // namespace
}  // namespace Tessaria
