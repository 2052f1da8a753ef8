// The fixture of this folder's window tests: the program's window on a desktop of the test
// program's own (Xvfb, Qt's xcb platform with its default GLX) against the seeded stand-in over
// HTTPS, whose authority the window's transport trusts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "account/session_store.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "localization/language_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace_test_support.hpp"
#include "platform/user_defaults.hpp"
#include "support/desktop_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/test_runner.hpp"
#include "support/scratch_folder.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria::StandIn {

class StandInWindowTest : public MarketplaceStandIn {
 protected:
  // From the suite's SetUpTestSuite; null when Xvfb did not start.
  static QApplication* startDesktop(const char* homeName, const char* programName) {
    ::setenv("TESSARIA_API_CA_FILE", standInAuthority().c_str(), 1);
    application_ = TestingSupport::startDesktopApplication(homeName, programName, home_, display_);
    return application_;
  }
  // The application stays until the process ends (the leak check names its platform plugin's
  // libraries); the X server goes.
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start";
    MarketplaceStandIn::SetUp();
  }

  // The program's window over the stand-in, in English, signed in as the stand-in's administrator
  // (or, not `administrator`, member) of `email` with `token`; `height` tall and 1440 wide.
  struct AdministratorWindow {
    AdministratorWindow(StandInWindowTest& test, const std::string& email, const std::string& token,
                        int height, bool administrator = true)
        : user([&] {
            AppSessionUser admin = LocalSessionStore::localUser(administrator);
            admin.userID = test.userID(email);
            admin.email = email;
            admin.sessionToken = token;
            return admin;
          }()),
          sessionStore(user) {
      languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
      MarketplaceAPIConfiguration configuration;
      configuration.baseURL = test.server_->apiBaseURL();
      configuration.webBaseURL = test.server_->rootURL();
      services.apiConfiguration = configuration;
      window = std::make_unique<MainWindow>(themeStore, languageStore, sessionStore, conversions, services.services);
      window->resize(1440, height);
      window->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~AdministratorWindow() {
      // The listing ends before the window's store goes.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return !window->marketplace().isLoading() && !window->marketplace().isLoadingMore(); }, 30000));
      window.reset();
    }

    TestingSupport::ScratchFolder files{"tessaria-window-files"};
    UserDefaults defaults{files.path() / "defaults.json"};
    AppThemeStore themeStore{defaults, [] { return ColorScheme::light; }};
    AppLanguageStore languageStore{defaults};
    AppSessionUser user;
    LocalSessionStore sessionStore;
    ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
    TestingSupport::WindowServices services{defaults};
    std::unique_ptr<MainWindow> window;
  };

  static inline TestingSupport::ScratchFolder* home_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
  static inline QApplication* application_ = nullptr;
};

}  // namespace Tessaria::StandIn
