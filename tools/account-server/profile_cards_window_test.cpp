// The model cards of the user's own publisher profile, in the program's window on an X server of
// its own (Xvfb) against the seeded stand-in: Settings (Ctrl+,), Profile, then one of the user's
// published models chosen on the profile opens that model's marketplace detail on the home tab,
// whatever page was on screen behind the profile (the pages the home tab replaces go while the
// profile's own click is still running), and the window goes on taking commands.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/main_window.hpp"
#include "app/profile_host.hpp"
#include "app/settings_panel.hpp"
#include "convert/convert_view.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "platform/ui/settings_cards.hpp"
#include "stand_in_window_test.hpp"
#include "support/qt_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::shownView;

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
  return QTest::qWaitFor(
      [&] {
        QApplication::processEvents();
        return condition();
      },
      milliseconds);
}

class ProfileCardsWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() {
    startDesktop("tessaria-profile-cards-window", "tessaria_profile_cards_window_tests");
  }

  // The ids of the published models of `userID`, as the stand-in lists them.
  std::vector<std::string> modelsOf(const std::string& userID) {
    std::vector<std::string> ids;
    const nlohmann::json page = call("GET", "users/" + userID + "/models?offset=0&limit=50").body;
    for (const auto& item : page["items"]) ids.push_back(item["id"]);
    return ids;
  }
};

// What the window shows when the profile comes over it.
enum class Behind { discover, marketplaceDetail, convert, myModelsGrid, savedDetail, adminTab };

const char* nameOf(Behind behind) {
  switch (behind) {
    case Behind::discover: return "Discover";
    case Behind::marketplaceDetail: return "a marketplace detail";
    case Behind::convert: return "Convert";
    case Behind::myModelsGrid: return "the My Models grid";
    case Behind::savedDetail: return "a saved model's detail";
    case Behind::adminTab: return "an administrator's tab";
  }
  return "";
}

TEST_F(ProfileCardsWindowTest, AModelCardOfTheOwnProfileOpensItsDetailOverEveryPage) {
  const std::string email = "ada@publishers.invalid";
  session(email);
  const std::string adaID = userID(email);
  const std::vector<std::string> published = modelsOf(adaID);
  ASSERT_GE(published.size(), 2u);

  for (const Behind behind : {Behind::discover, Behind::marketplaceDetail, Behind::convert,
                              Behind::myModelsGrid, Behind::savedDetail, Behind::adminTab}) {
    SCOPED_TRACE(nameOf(behind));
    TestingSupport::ScratchFolder files("tessaria-profile-cards-files");
    UserDefaults defaults(files.path() / "defaults.json");
    AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
    AppLanguageStore languageStore(defaults);
    languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
    AppSessionUser user = LocalSessionStore::localUser(behind == Behind::adminTab);
    user.email = email;
    user.displayName = "Ada Builder";
    user.sessionToken = session(email, behind == Behind::adminTab ? "admin" : "standard");
    user.userID = adaID;
    LocalSessionStore sessionStore(user);
    ModelExportService::ConversionServices conversions(TestingSupport::testTaskRunner());
    TestingSupport::WindowServices services(defaults);
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = server_->apiBaseURL();
    configuration.webBaseURL = server_->rootURL();
    services.apiConfiguration = configuration;
    services.libraryRoots = {files.path() / "support", files.path() / "documents"};
    // A saved model of the account: the model it published.
    SavedModelRecord saved;
    {
      SavedModelLibrary::Options options;
      options.roots = services.libraryRoots;
      options.loadsInBackground = false;
      options.runner = &TestingSupport::testTaskRunner();
      options.languageCode = [] { return std::string("en"); };
      SavedModelLibrary library(adaID, options);
      saved = TestingSupport::saveNow(library, TestingSupport::sampleContent("Tower.stl"));
    }

    MainWindow window(themeStore, languageStore, sessionStore, conversions, services.services);
    window.resize(1440, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    switch (behind) {
      case Behind::discover:
        break;
      case Behind::marketplaceDetail:
        window.router().openMarketplaceModel(published[1]);
        ASSERT_TRUE(waitUntil([&] { return shownView<MarketplaceDetailView>(window) != nullptr; }));
        break;
      case Behind::convert:
        window.router().setSelectedTab(AppTab::convert);
        ASSERT_TRUE(waitUntil([&] { return shownView<Convert::ConvertView>(window) != nullptr; }));
        break;
      case Behind::myModelsGrid:
      case Behind::savedDetail:
        window.router().setSelectedTab(AppTab::MyModels);
        ASSERT_TRUE(waitUntil([&] {
          auto* models = shownView<MyModelsView>(window);
          return models != nullptr && !models->showsEmptyState();
        }));
        if (behind == Behind::savedDetail) {
          shownView<MyModelsView>(window)->openModel(saved);
          ASSERT_TRUE(waitUntil([&] { return shownView<SavedModelDetailView>(window) != nullptr; }));
        }
        break;
      case Behind::adminTab:
        window.router().setSelectedTab(AppTab::adminUsers);
        break;
    }
    QTest::qWait(100);

    // Ctrl+, then the panel's Profile card, then the published model's card.
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return window.router().showSettings(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return window.settingsPanel()->profileCard()->isVisible(); }, 5000));
    QTest::mouseClick(window.settingsPanel()->profileCard(), Qt::LeftButton);
    // The card of the published model, once the profile has loaded and laid out its models.
    QPushButton* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      PublisherProfileHost* host = window.profileHost();
      PublisherProfileView* profile = host ? host->view() : nullptr;
      if (profile == nullptr || !profile->isVisible() || host->model()->isLoading()) return false;
      const auto& models = host->model()->models();
      card = nullptr;
      for (std::size_t i = 0; i < models.size() && i < profile->modelCards().size(); ++i) {
        if (models[i].id == published[0]) card = profile->modelCards()[i];
      }
      return card != nullptr && card->isVisible();
    }));
    QTest::mouseClick(card, Qt::LeftButton);

    MarketplaceDetailView* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      detail = shownView<MarketplaceDetailView>(window);
      return detail != nullptr && detail->currentModel().id == published[0];
    })) << "the chosen model's detail opens";
    EXPECT_EQ(window.router().selectedTab(), AppTab::home);
    EXPECT_FALSE(window.router().publisherProfileOverlay()) << "the profile closed";
    EXPECT_FALSE(window.router().marketplaceDetailModelID()) << "the request was spent";
    EXPECT_FALSE(window.router().showSettings());

    // The window lives on and takes its commands: Ctrl+3 shows My Models again.
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return shownView<MyModelsView>(window) != nullptr; }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] { return !window.marketplace().isLoading() && !window.marketplace().isLoadingMore(); }));
  }
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
