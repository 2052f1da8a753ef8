// The statistics tab of the tab host: an administrator gets the dashboard in the shell's
// language, which asks the window's store for the figures (here a store without a server, whose
// refusal the dashboard shows), and a change of language builds it anew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "account/session_store.hpp"
#include "app/admin_pages.hpp"
#include "app/tab_host.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/statistics_view.hpp"
#include "platform/user_defaults.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

class AdminStatisticsPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_admin_pages_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  static MarketplaceStore::Services storeServices() {
    MarketplaceStore::Services services;
    services.executor = TestingSupport::qtExecutor();
    services.runner = &TestingSupport::testTaskRunner();
    services.languageCode = [] { return std::string("en"); };
    return services;
  }

  static inline QApplication* application_ = nullptr;
  TestingSupport::ScratchFolder scratch_{"admin-pages"};
  UserDefaults defaults_{scratch_.path() / "defaults.json"};
  LocalSessionStore session_{LocalSessionStore::localUser(true)};
  MarketplaceStore store_{storeServices()};
  std::vector<std::string> opened_;
};

TEST_F(AdminStatisticsPageTest, TheStatisticsTabShowsTheDashboardInTheShellsLanguage) {
  TabHost host;
  registerAdminPages(host, AdminPageServices{
                               .store = store_,
                               .session = session_,
                               .defaults = defaults_,
                               .uiThread = TestingSupport::qtExecutor(),
                               .languageCode = [] { return std::string("en"); },
                               .showBanner = {},
                               .openMarketplaceModel =
                                   [this](const std::string& id) { opened_.push_back(id); },
                               .openURL = {},
                           });
  host.resize(1000, 800);
  host.show();
  for (const auto& [code, title] : {std::pair{"en", "Statistics unavailable"},
                                    std::pair{"de", "Statistiken nicht verfügbar"}}) {
    host.refresh(AppTab::statistics, 0, code, false);
    // The dashboard stands in the tab's workspace, which shows a model opened from it over it.
    StatisticsView* view = nullptr;
    for (QWidget* child : host.currentWidget()->findChildren<QWidget*>()) {
      if (auto* found = dynamic_cast<StatisticsView*>(child)) view = found;
    }
    ASSERT_NE(view, nullptr) << code;
    ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->state().isLoading(); }));
    ASSERT_NE(view->placeholderTitle(), nullptr) << code;
    EXPECT_EQ(view->placeholderTitle()->text().toStdString(), title);
    EXPECT_FALSE(view->placeholderDescription()->text().isEmpty());
  }
}

}  // namespace
}  // namespace Tessaria
