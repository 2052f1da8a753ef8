// The model cards of the user's own publisher profile, in the program's window on an X server of
// its own (Xvfb) against the seeded stand-in: Settings (Ctrl+,), Profile, then one of the user's
// published models chosen on the profile opens that model's marketplace detail on the home tab,
// whatever page was on screen behind the profile (the pages the home tab replaces go while the
// profile's own click is still running), and the window goes on taking commands. A publisher's
// profile opened from a marketplace detail answers the detail of the moment through a live switch
// of scheme or language, and so do the replies of the detail's requests in flight.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "account/session_store.hpp"
#include "app/admin_workspace.hpp"
#include "app/app_router.hpp"
#include "app/main_window.hpp"
#include "app/profile_host.hpp"
#include "app/settings_panel.hpp"
#include "app/tab_host.hpp"
#include "convert/convert_view.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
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

  // A live switch of language to German, else of the colour scheme to dark (as the desktop gives
  // it): the window builds its pages again.
  static void switchLive(AdministratorWindow& run, bool language) {
    if (language) {
      run.languageStore.setLanguage(AppLanguageStore::AppLanguage::german);
      run.window->languageChanged();
    } else {
      run.themeStore.setThemeMode(AppThemeStore::ThemeMode::dark);
    }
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

// The model's detail on the tab of the case, none while it shows none.
MarketplaceDetailView* detailOnTab(MainWindow& window, bool administrator) {
  if (administrator) {
    auto* workspace = shownView<AdminWorkspace>(window);
    return workspace == nullptr ? nullptr : dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail());
  }
  auto* home = shownView<MarketplaceHomeView>(window);
  return home == nullptr ? nullptr : dynamic_cast<MarketplaceDetailView*>(home->detail());
}

// The profile over the window once it has loaded, with the card of `modelID` when one is asked for.
QPushButton* loadedProfileCard(MainWindow& window, const std::string& modelID) {
  PublisherProfileHost* host = window.profileHost();
  PublisherProfileView* profile = host->view();
  if (profile == nullptr || !profile->isVisible() || host->model()->isLoading()) return nullptr;
  const auto& models = host->model()->models();
  for (std::size_t i = 0; i < models.size() && i < profile->modelCards().size(); ++i) {
    if (models[i].id == modelID && profile->modelCards()[i]->isVisible()) return profile->modelCards()[i];
  }
  return nullptr;
}

// A profile opened from a detail's publisher row, a live switch while it covers the window, then
// a model chosen on it or its publisher blocked there and the profile closed.
struct SwitchUnderProfile {
  const char* name;
  // A member on Discover, else an administrator on Statistics (the detail as anyone sees it).
  bool administrator = false;
  // A switch of language, else of the colour scheme (as the desktop gives it).
  bool language = false;
  bool block = false;
};

// Blocks the publisher of the profile over the window, as its button does.
void blockPublisher(MainWindow& window, const std::string& cardID) {
  ASSERT_TRUE(waitUntil([&] {
    return loadedProfileCard(window, cardID) != nullptr && window.profileHost()->view()->blockButton() != nullptr;
  }));
  QTest::mouseClick(window.profileHost()->view()->blockButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return window.profileHost()->model()->profile().viewerHasBlockedPublisher.value_or(false); }))
      << "the publisher is blocked";
}

TEST_F(ProfileCardsWindowTest, AProfileOverALiveSwitchAnswersTheDetailOfTheMoment) {
  session("ada@publishers.invalid");
  const std::vector<std::string> published = modelsOf(userID("ada@publishers.invalid"));
  ASSERT_GE(published.size(), 2u);
  const SwitchUnderProfile cases[] = {
      {"member-scheme-choose", false, false, false}, {"member-language-choose", false, true, false},
      {"member-scheme-block", false, false, true},   {"member-language-block", false, true, true},
      {"admin-scheme-choose", true, false, false},   {"admin-language-choose", true, true, false},
      {"admin-scheme-block", true, false, true},     {"admin-language-block", true, true, true},
  };
  for (const SwitchUnderProfile& kase : cases) {
    SCOPED_TRACE(kase.name);
    // A viewer of the case's own: a block made in one case hides nothing in the next.
    const std::string email = std::string("viewer-") + kase.name + "@viewers.invalid";
    AdministratorWindow run(*this, email, session(email, kase.administrator ? "admin" : "standard"), 900,
                            kase.administrator);
    MainWindow& window = *run.window;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Ada's second model opened on the case's tab, its details' publisher row chosen.
    if (kase.administrator) {
      std::optional<MarketplaceModel> model;
      window.marketplace().fetchModel(published[1], run.user.sessionToken, false,
                                      [&](std::variant<MarketplaceModel, std::exception_ptr> outcome) {
                                        if (auto* fetched = std::get_if<MarketplaceModel>(&outcome)) model = *fetched;
                                      });
      ASSERT_TRUE(waitUntil([&] { return model.has_value(); }));
      window.router().setSelectedTab(AppTab::statistics);
      ASSERT_TRUE(waitUntil([&] { return shownView<AdminWorkspace>(window) != nullptr; }));
      shownView<AdminWorkspace>(window)->openModel(*model, false);
    } else {
      window.router().openMarketplaceModel(published[1]);
    }
    MarketplaceDetailView* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      detail = detailOnTab(window, kase.administrator);
      return detail != nullptr && detail->currentModel().id == published[1] && detail->publisherProfile() &&
             detail->detailsButton() != nullptr && detail->detailsButton()->isVisible();
    }));
    QTest::mouseClick(detail->detailsButton(), Qt::LeftButton);
    QPushButton* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      row = detail->detailsDialog() ? detail->detailsDialog()->findChild<QPushButton*>("detail.publisherRow") : nullptr;
      return row != nullptr && row->isVisible();
    }, 5000));
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loadedProfileCard(window, published[0]) != nullptr; }));

    // The switch builds the pages again behind the profile; the page it replaced goes.
    QWidget* before = window.tabHost()->currentWidget();
    switchLive(run, kase.language);
    ASSERT_TRUE(waitUntil([&] {
      detail = detailOnTab(window, kase.administrator);
      return window.tabHost()->currentWidget() != before && detail != nullptr &&
             detail->currentModel().id == published[1];
    })) << "the detail is built again under the profile";
    ASSERT_TRUE(window.router().publisherProfileOverlay()) << "the profile stays over the window";
    QPointer<MarketplaceDetailView> rebuilt(detail);

    if (kase.block) {
      ASSERT_NO_FATAL_FAILURE(blockPublisher(window, published[0]));
      QTest::keyClick(&window, Qt::Key_Escape);
      EXPECT_TRUE(waitUntil([&] { return !window.router().publisherProfileOverlay(); }, 5000));
      EXPECT_TRUE(waitUntil([&] { return rebuilt == nullptr && detailOnTab(window, kase.administrator) == nullptr; },
                            5000))
          << "the blocked publisher's model closes with the profile";
      EXPECT_EQ(window.router().selectedTab(), kase.administrator ? AppTab::statistics : AppTab::home);
    } else {
      QPushButton* card = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (card = loadedProfileCard(window, published[0])) != nullptr; }));
      QTest::mouseClick(card, Qt::LeftButton);
      EXPECT_TRUE(waitUntil([&] {
        detail = detailOnTab(window, kase.administrator);
        return detail != nullptr && detail->currentModel().id == published[0];
      })) << "the chosen model takes the detail's place on its tab";
      EXPECT_FALSE(window.router().publisherProfileOverlay()) << "the profile closed";
      EXPECT_EQ(window.router().selectedTab(), kase.administrator ? AppTab::statistics : AppTab::home);
      EXPECT_TRUE(waitUntil([&] { return rebuilt == nullptr; }, 5000)) << "the detail it replaced goes";
    }
    // The window lives on: My Models shows.
    window.router().setSelectedTab(AppTab::MyModels);
    EXPECT_TRUE(waitUntil([&] { return shownView<MyModelsView>(window) != nullptr; }, 5000));
  }
}

// A request sent on a marketplace detail whose reply the stand-in holds over a live switch.
struct ReplyOverSwitch {
  const char* name;
  bool report = false;
  // A switch of language, else of the colour scheme (as the desktop gives it).
  bool language = false;
};

// The stand-in's reply held from the moment its handler has run until the case lets it go.
struct HeldReply {
  StandIn::AccountServer& server;
  HeldReply(StandIn::AccountServer& server, const std::string& method, const std::string& pathEnd) : server(server) {
    server.holdReply(method, pathEnd);
  }
  ~HeldReply() { server.releaseReply(); }
};

TEST_F(ProfileCardsWindowTest, AReplyInFlightOverALiveSwitchReachesTheRebuiltDetail) {
  session("ada@publishers.invalid");
  const std::vector<std::string> published = modelsOf(userID("ada@publishers.invalid"));
  ASSERT_FALSE(published.empty());
  const ReplyOverSwitch cases[] = {
      {"report-scheme", true, false}, {"report-language", true, true},
      {"like-scheme", false, false},  {"like-language", false, true},
  };
  for (const ReplyOverSwitch& kase : cases) {
    SCOPED_TRACE(kase.name);
    const std::string email = std::string("sender-") + kase.name + "@viewers.invalid";
    AdministratorWindow run(*this, email, session(email), 900, false);
    MainWindow& window = *run.window;
    window.router().openMarketplaceModel(published[0]);
    MarketplaceDetailView* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      detail = detailOnTab(window, false);
      return detail != nullptr && detail->currentModel().id == published[0] && detail->permissionsAreCurrent();
    }));

    std::optional<HeldReply> held;
    held.emplace(*server_, "POST", kase.report ? "/report" : "/like");
    if (kase.report) {
      detail->beginReport();
      ASSERT_NE(detail->reportSheet(), nullptr);
      detail->reportSheet()->selectReason(MarketplaceReportReason::spamOrMisleading);
      detail->reportSheet()->setNotes("sent before the switch");
      detail->submitReport();
    } else {
      ASSERT_TRUE(detail->likeButton()->isEnabled());
      QTest::mouseClick(detail->likeButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(server_->waitUntilReplyHeld()) << "the request was sent and its reply is held";

    QWidget* before = window.tabHost()->currentWidget();
    switchLive(run, kase.language);
    ASSERT_TRUE(waitUntil([&] {
      detail = detailOnTab(window, false);
      return window.tabHost()->currentWidget() != before && detail != nullptr &&
             detail->currentModel().id == published[0] && detail->permissionsAreCurrent();
    })) << "the detail is built again";
    QPointer<MarketplaceDetailView> rebuilt(detail);
    // The rebuilt detail shows the request in flight: no second one can be sent meanwhile.
    if (kase.report) {
      ASSERT_NE(rebuilt->reportSheet(), nullptr);
      EXPECT_TRUE(rebuilt->reportSheet()->isVisible()) << "the sheet stays over the rebuilt detail";
      EXPECT_TRUE(rebuilt->reportSheet()->isSubmitting()) << "it shows its report being sent";
    } else {
      EXPECT_FALSE(rebuilt->likeButton()->isEnabled()) << "the like is shown in flight";
    }

    held.reset();
    if (kase.report) {
      EXPECT_TRUE(waitUntil([&] { return rebuilt && rebuilt->reportMessage().has_value(); }, 10000))
          << "the rebuilt detail shows the report's outcome";
      ASSERT_TRUE(rebuilt);
      EXPECT_FALSE(rebuilt->reportSheet() != nullptr && rebuilt->reportSheet()->isVisible()) << "the sheet closed";
      EXPECT_TRUE(rebuilt->currentModel().viewerHasReported);
    } else {
      EXPECT_TRUE(waitUntil([&] { return rebuilt && rebuilt->likeButton()->isEnabled(); }, 10000))
          << "the like's reply reaches the rebuilt detail";
      ASSERT_TRUE(rebuilt);
      EXPECT_TRUE(rebuilt->currentModel().viewerHasLiked);
    }
  }
}

// The support desk's reply sent just before a live switch: the rebuilt desk shows it in flight
// and its answer lands there (the reply went, the composer is empty).
TEST_F(ProfileCardsWindowTest, ADeskReplyInFlightOverALiveSwitchReachesTheRebuiltDesk) {
  for (const bool language : {false, true}) {
    SCOPED_TRACE(language ? "language" : "scheme");
    const std::optional<std::string> id =
        server_->fileSupportMail("player@example.org", "Cannot sign in", "Please help.");
    ASSERT_TRUE(id.has_value());
    const std::string email = std::string("desk-") + (language ? "language" : "scheme") + "@admins.invalid";
    AdministratorWindow run(*this, email, session(email, "admin"), 900, true);
    MainWindow& window = *run.window;
    window.router().setSelectedTab(AppTab::adminSupport);
    ASSERT_TRUE(waitUntil([&] { return shownView<SupportDeskView>(window) != nullptr; }));
    MarketplaceSupportRequest request;
    request.id = *id;
    request.subject = "Cannot sign in";
    request.status = "new";
    request.requesterEmail = "player@example.org";
    request.message = "Please help.";
    shownView<SupportDeskView>(window)->openRequest(request);
    SupportDetailView* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      detail = shownView<SupportDeskView>(window)->detail();
      return detail != nullptr && !detail->isBusy();
    }));
    detail->bodyField()->setPlainText("Your account is unlocked again.");

    HeldReply held(*server_, "POST", "/reply");
    // The question before a reply goes runs in its own loop: it is answered there.
    QTimer::singleShot(0, &window, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::AcceptRole) button->click();
      }
    });
    detail->sendReply();
    ASSERT_TRUE(server_->waitUntilReplyHeld()) << "the reply was sent and its answer is held";

    QWidget* before = window.tabHost()->currentWidget();
    switchLive(run, language);
    ASSERT_TRUE(waitUntil([&] {
      auto* desk = shownView<SupportDeskView>(window);
      detail = desk != nullptr ? desk->detail() : nullptr;
      return window.tabHost()->currentWidget() != before && detail != nullptr && detail->request().id == *id;
    })) << "the desk is built again with the request open";
    QPointer<SupportDetailView> rebuilt(detail);
    EXPECT_TRUE(rebuilt->isBusy()) << "the reply is shown in flight";

    server_->releaseReply();
    EXPECT_TRUE(waitUntil([&] { return rebuilt && !rebuilt->isBusy() && rebuilt->bodyField()->toPlainText().isEmpty(); },
                          10000))
        << "the answer reaches the rebuilt desk: the reply went";
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->errorMessage().has_value());
  }
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
