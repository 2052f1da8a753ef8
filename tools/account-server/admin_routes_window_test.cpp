// The routes into the administrators' workspace, in the program's window on an X server of its
// own (Xvfb) against the stand-in: a model chosen on a publisher profile opened from the support
// desk's account card, from the moderation history's linked people, from the user list, and a
// model of the statistics' top lists, each opens over its own tab (the noticed model of a legal
// notice in its notice review), and Back leads to where it came from. A marketplace link given
// before the sign-in opens its model after it, an id written with plain hyphens too.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes the screens there.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "account/session_store.hpp"
#include "app/admin_workspace.hpp"
#include "app/app_router.hpp"
#include "app/main_window.hpp"
#include "app/profile_host.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/admin/statistics_view.hpp"
#include "marketplace/views/admin_users_view.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/shared_controls.hpp"
#include "stand_in_window_test.hpp"
#include "support/qt_test_support.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::shownView;

class AdminRoutesWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() { startDesktop("tessaria-admin-routes-window", "tessaria_admin_routes_window_tests"); }

  struct WindowRun : AdministratorWindow {
    WindowRun(AdminRoutesWindowTest& test, const std::string& token)
        : AdministratorWindow(test, "desk@example.org", token, 920) {}
  };

  // The profile over the window once it has loaded its models.
  static PublisherProfileView* loadedProfile(MainWindow& window) {
    PublisherProfileView* view = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          PublisherProfileHost* host = window.profileHost();
          view = host ? host->view() : nullptr;
          return view != nullptr && view->isVisible() && !host->model()->isLoading() && view->modelCardCount() > 0;
        },
        30000));
    return view;
  }

  // Chooses the card of `modelID` on the profile over the window; false when it has none.
  static bool chooseOnProfile(MainWindow& window, const std::string& modelID) {
    PublisherProfileView* view = loadedProfile(window);
    if (!view) return false;
    const auto& models = window.profileHost()->model()->models();
    for (std::size_t i = 0; i < models.size() && i < view->modelCards().size(); ++i) {
      if (models[i].id == modelID) {
        view->modelCards()[i]->click();
        return true;
      }
    }
    return false;
  }

  // The detail the tab's workspace shows once its permissions are read.
  static MarketplaceDetailView* workspaceDetail(MainWindow& window) {
    MarketplaceDetailView* detail = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          auto* workspace = shownView<AdminWorkspace>(window);
          detail = workspace ? dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail()) : nullptr;
          return detail != nullptr && detail->isVisible() && detail->permissionsAreCurrent();
        },
        30000));
    return detail;
  }

  static void back(MarketplaceDetailView* detail) {
    auto* button = detail->findChild<UI::InlineBackButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownView<MarketplaceDetailView>(*detail->window()) == nullptr; }, 10000));
  }

  // Opens the publisher's profile from the details of `detail`.
  static void openPublisher(MarketplaceDetailView* detail) {
    detail->detailsButton()->click();
    QApplication::processEvents();
    ASSERT_NE(detail->detailsDialog(), nullptr);
    auto* row = detail->detailsDialog()->findChild<QPushButton*>("detail.publisherRow");
    ASSERT_NE(row, nullptr);
    row->click();
    QApplication::processEvents();
  }

  // Blocks the publisher on the profile over the window, then closes the profile.
  static void blockAndClose(MainWindow& window) {
    PublisherProfileView* profile = loadedProfile(window);
    ASSERT_NE(profile, nullptr);
    ASSERT_NE(profile->blockButton(), nullptr);
    profile->blockButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          PublisherProfileModel* model = window.profileHost()->model();
          return model && !model->isUpdatingBlock() && model->profile().viewerHasBlockedPublisher;
        },
        30000));
    // As the profile page's close button does.
    window.router().setPublisherProfileOverlay(std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(window.router().publisherProfileOverlay());
  }

  // Ada files a legal notice about her own model `modelID` through the support page: her account
  // is the request's. The noticed model, with its title.
  MarketplaceModel fileAdasNotice(const std::string& modelID) {
    MarketplaceModel noticed;
    noticed.id = modelID;
    noticed.title = call("GET", "models/" + noticed.id).body.value("title", "");
    auto client = StandIn::standInClient(*server_);
    const auto filed =
        client.Post("/support", httplib::Params{{"topic", "legal_notice"},
                                                {"lang", "en"},
                                                {"category", "copyright"},
                                                {"link", MarketplaceViews::shareURL(server_->rootURL(), noticed)},
                                                {"reason", "This copies a protected design."},
                                                {"contact", "ada@publishers.invalid"}});
    EXPECT_TRUE(filed && filed->status == 200) << (filed ? filed->body : std::string("no answer"));
    return noticed;
  }

  // The user list once it shows the card of `userID`, and that card's place; none on a timeout.
  static std::pair<AdminUsersView*, std::size_t> userCard(MainWindow& window, const std::string& userID) {
    std::pair<AdminUsersView*, std::size_t> found{nullptr, 0};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          auto* users = shownView<AdminUsersView>(window);
          if (!users) return false;
          const auto& listed = users->paging().users();
          for (std::size_t i = 0; i < listed.size() && i < users->cards().size(); ++i) {
            if (listed[i].id == userID) {
              found = {users, i};
              return true;
            }
          }
          return false;
        },
        30000));
    return found;
  }

  // The support desk with the request of the legal notice about `modelID` open, once the
  // request has loaded; none on a timeout.
  static SupportDetailView* openNoticeRequest(MainWindow& window, const std::string& modelID) {
    window.router().setSelectedTab(AppTab::adminSupport);
    SupportDeskView* desk = nullptr;
    std::optional<MarketplaceSupportRequest> notice;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          desk = shownView<SupportDeskView>(window);
          if (!desk || desk->inbox()->paging().isLoading()) return false;
          for (const auto& request : desk->inbox()->paging().items())
            if (request.noticeModelID == modelID) notice = request;
          return notice.has_value();
        },
        30000));
    if (!notice) return nullptr;
    desk->openRequest(*notice);
    SupportDetailView* request = desk->detail();
    EXPECT_TRUE(request && QTest::qWaitFor([&] { return !request->isBusy() && request->openAccountButton(); }, 30000));
    return request;
  }

  // The ids of the published models of `userID`, as the stand-in lists them.
  std::vector<std::string> modelsOf(const std::string& userID) {
    std::vector<std::string> ids;
    const json page = call("GET", "users/" + userID + "/models?offset=0&limit=50").body;
    for (const auto& item : page["items"]) ids.push_back(item["id"]);
    return ids;
  }
};

TEST_F(AdminRoutesWindowTest, AModelChosenOnTheRequestersProfileOpensInTheDesksWorkspace) {
  // Ada reports one of her own models through the support page: her account is the request's.
  const std::string ada = session("ada@publishers.invalid");
  const std::string adaID = userID("ada@publishers.invalid");
  const std::vector<std::string> models = modelsOf(adaID);
  ASSERT_GE(models.size(), 2u);
  const MarketplaceModel noticed = fileAdasNotice(models[0]);
  ASSERT_FALSE(HasFailure());
  const std::string admin = session("desk@example.org", "admin");

  WindowRun run(*this, admin);
  MainWindow& window = *run.window;
  SupportDetailView* request = openNoticeRequest(window, noticed.id);
  ASSERT_NE(request, nullptr);
  auto* desk = shownView<SupportDeskView>(window);

  // The account card's profile, the noticed model chosen there: in the desk's workspace, in the
  // notice review, not on the home tab.
  for (const bool noticedModel : {true, false}) {
    SCOPED_TRACE(noticedModel ? "the noticed model" : "another model");
    request->openAccountButton()->click();
    ASSERT_TRUE(chooseOnProfile(window, noticedModel ? models[0] : models[1]));
    MarketplaceDetailView* detail = workspaceDetail(window);
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(window.router().publisherProfileOverlay()) << "the profile closed";
    EXPECT_EQ(window.router().selectedTab(), AppTab::adminSupport);
    EXPECT_FALSE(window.router().marketplaceDetailModelID());
    EXPECT_EQ(detail->currentModel().id, noticedModel ? models[0] : models[1]);
    EXPECT_EQ(shownView<AdminWorkspace>(window)->modelReviewsNotice(), noticedModel);
    detail->detailsButton()->click();
    ASSERT_NE(detail->detailsDialog(), nullptr);
    // The notice review's panel shows for the noticed public model only.
    EXPECT_EQ(detail->moderationPanel() != nullptr, noticedModel);
    QTest::qWait(200);
    TestingSupport::writeSnapshot(window, std::string("desk-profile-model-") + (noticedModel ? "noticed" : "other") + ".png");
    detail->detailsDialog()->close();
    QApplication::processEvents();
    // Back leads to the request it came from.
    back(detail);
    ASSERT_EQ(shownView<SupportDeskView>(window), desk);
    ASSERT_EQ(desk->detail(), request);
    EXPECT_TRUE(request->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !request->isBusy(); }, 30000));
  }
}

TEST_F(AdminRoutesWindowTest, AModelChosenOnALinkedPersonsProfileOpensInTheHistorysWorkspace) {
  session("ada@publishers.invalid");
  const std::string adaID = userID("ada@publishers.invalid");
  const std::vector<std::string> models = modelsOf(adaID);
  ASSERT_FALSE(models.empty());
  const std::string admin = session("desk@example.org", "admin");
  WindowRun run(*this, admin);
  MainWindow& window = *run.window;
  window.router().setSelectedTab(AppTab::adminHistory);
  QApplication::processEvents();
  auto* history = shownView<ModerationHistoryView>(window);
  ASSERT_NE(history, nullptr);
  MarketplaceModerationHistoryItem item;
  item.id = "event-1";
  item.action = "model.update";
  item.ownerUserID = adaID;
  item.ownerDisplayName = "Ada Builder";
  history->select(item);
  ASSERT_NE(history->detail(), nullptr);
  ModerationEventDetailView* event = history->detail();
  event->openLinkedProfile(adaID);
  ASSERT_TRUE(chooseOnProfile(window, models[0]));
  MarketplaceDetailView* detail = workspaceDetail(window);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(window.router().selectedTab(), AppTab::adminHistory);
  EXPECT_FALSE(window.router().marketplaceDetailModelID());
  EXPECT_EQ(detail->currentModel().id, models[0]);
  EXPECT_FALSE(shownView<AdminWorkspace>(window)->modelReviewsNotice());
  back(detail);
  EXPECT_EQ(shownView<ModerationHistoryView>(window), history);
  EXPECT_EQ(history->detail(), event) << "back on the event";
}

TEST_F(AdminRoutesWindowTest, StatisticsAndTheUserListOpenTheirModelsOverThemselves) {
  const std::string admin = session("desk@example.org", "admin");
  session("ada@publishers.invalid");
  WindowRun run(*this, admin);
  MainWindow& window = *run.window;

  // A top model of the dashboard: over the dashboard, Back returns to it.
  window.router().setSelectedTab(AppTab::statistics);
  StatisticsView* statistics = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        statistics = shownView<StatisticsView>(window);
        return statistics && !statistics->topModelRows().empty() && !statistics->topModelRows()[0].empty();
      },
      30000));
  statistics->topModelRows()[0][0]->click();
  MarketplaceDetailView* detail = workspaceDetail(window);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(window.router().selectedTab(), AppTab::statistics);
  EXPECT_FALSE(window.router().marketplaceDetailModelID());
  EXPECT_FALSE(statistics->isVisible()) << "the detail stands in the dashboard's place";
  EXPECT_FALSE(shownView<AdminWorkspace>(window)->modelReviewsNotice());
  QTest::qWait(200);
  TestingSupport::writeSnapshot(window, "statistics-model.png");
  back(detail);
  EXPECT_EQ(shownView<StatisticsView>(window), statistics) << "back on the dashboard";

  // A model chosen on a user's profile from the user list: over the list.
  window.router().setSelectedTab(AppTab::adminUsers);
  const std::string adaID = userID("ada@publishers.invalid");
  const auto [users, card] = userCard(window, adaID);
  ASSERT_NE(users, nullptr);
  users->cards()[card]->click();
  const std::vector<std::string> models = modelsOf(adaID);
  ASSERT_FALSE(models.empty());
  ASSERT_TRUE(chooseOnProfile(window, models[0]));
  detail = workspaceDetail(window);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(window.router().selectedTab(), AppTab::adminUsers);
  EXPECT_FALSE(window.router().marketplaceDetailModelID());
  EXPECT_EQ(detail->currentModel().id, models[0]);
  back(detail);
  EXPECT_EQ(shownView<AdminUsersView>(window), users) << "back on the list";
}

// A model chosen on the publisher's profile of a detail over an administrators' tab takes the
// detail's place on that tab, in the view the tab gives (the moderator's, or anyone's on the
// statistics and the user list); Back leads to the tab's screen. A block of the publisher made
// there leaves a moderator on the model.
TEST_F(AdminRoutesWindowTest, AModelChosenOnTheDetailsPublisherReplacesTheDetailOnItsTab) {
  const std::string admin = session("desk@example.org", "admin");
  session("ada@publishers.invalid");
  const std::vector<std::string> models = modelsOf(userID("ada@publishers.invalid"));
  ASSERT_GE(models.size(), 2u);
  MarketplaceModel first;
  first.id = models[0];
  first.title = call("GET", "models/" + first.id).body.value("title", "");
  WindowRun run(*this, admin);
  MainWindow& window = *run.window;
  const struct {
    AppTab tab;
    bool moderatorView;
    const char* name;
  } tabs[] = {{AppTab::statistics, false, "statistics"},
              {AppTab::adminUsers, false, "user list"},
              {AppTab::adminSupport, true, "support desk"},
              {AppTab::adminReports, true, "report inbox"},
              // Last: its block hides the publisher's models from the profile.
              {AppTab::adminHistory, true, "moderation history"}};
  for (const auto& tab : tabs) {
    SCOPED_TRACE(tab.name);
    window.router().setSelectedTab(tab.tab);
    QApplication::processEvents();
    auto* workspace = shownView<AdminWorkspace>(window);
    ASSERT_NE(workspace, nullptr);
    // As the tab's own screen opens a model.
    workspace->openModel(first, false);
    MarketplaceDetailView* detail = workspaceDetail(window);
    ASSERT_NE(detail, nullptr);
    openPublisher(detail);
    ASSERT_TRUE(chooseOnProfile(window, models[1]));
    MarketplaceDetailView* chosen = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          chosen = workspaceDetail(window);
          return chosen && chosen != detail;
        },
        30000));
    EXPECT_FALSE(window.router().publisherProfileOverlay()) << "the profile closed";
    EXPECT_EQ(window.router().selectedTab(), tab.tab);
    EXPECT_FALSE(window.router().marketplaceDetailModelID());
    EXPECT_EQ(shownView<AdminWorkspace>(window), workspace);
    EXPECT_EQ(chosen->currentModel().id, models[1]);
    EXPECT_EQ(chosen->inAdminWorkspace(), tab.moderatorView);
    EXPECT_FALSE(workspace->modelReviewsNotice());
    if (tab.tab == AppTab::adminHistory) {
      QTest::qWait(200);
      TestingSupport::writeSnapshot(window, "history-publisher-model.png");
      // The moderator blocks the publisher on the profile and closes it: the model stays.
      openPublisher(chosen);
      blockAndClose(window);
      QTest::qWait(100);
      QApplication::processEvents();
      EXPECT_EQ(workspace->modelDetail(), chosen) << "a moderator stays on the model";
      EXPECT_TRUE(chosen->isVisible());
    }
    back(chosen);
    EXPECT_EQ(workspace->modelDetail(), nullptr) << "back on the tab's screen";
  }
}

// A member's model detail on the home tab: a model chosen on its publisher's profile takes its
// place there, with Back into the catalogue; blocking the publisher on the profile and closing
// it leaves the publisher's model as well.
TEST_F(AdminRoutesWindowTest, TheHomeDetailsPublisherOpensItsModelsAndABlockLeavesTheModel) {
  const std::string member = session("mia@example.org");
  session("ada@publishers.invalid");
  const std::vector<std::string> models = modelsOf(userID("ada@publishers.invalid"));
  ASSERT_GE(models.size(), 2u);
  StandInWindowTest::AdministratorWindow run(*this, "mia@example.org", member, 920, false);
  MainWindow& window = *run.window;
  window.router().openMarketplaceModel(models[0]);
  MarketplaceDetailView* detail = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        detail = shownView<MarketplaceDetailView>(window);
        return detail && detail->permissionsAreCurrent();
      },
      30000));
  auto* home = shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  openPublisher(detail);
  ASSERT_TRUE(chooseOnProfile(window, models[1]));
  MarketplaceDetailView* chosen = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        chosen = shownView<MarketplaceDetailView>(window);
        return chosen && chosen != detail && chosen->permissionsAreCurrent();
      },
      30000));
  EXPECT_EQ(window.router().selectedTab(), AppTab::home);
  EXPECT_EQ(home->detail(), chosen);
  EXPECT_EQ(chosen->currentModel().id, models[1]);
  EXPECT_FALSE(chosen->inAdminWorkspace());

  // The block: the detail goes with the profile, back to the catalogue.
  openPublisher(chosen);
  blockAndClose(window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return home->detail() == nullptr; }, 10000))
      << "the model of a blocked publisher closes";
  EXPECT_EQ(window.router().selectedTab(), AppTab::home);
}

// The walk through every administrators' screen by its own way into a model's detail: a top
// model of the statistics, a model on a user card's profile, the history's "Open model", a model
// on the support requester's profile, the notice review of a legal notice, and a report's model.
// On each detail the publisher row's profile opens another of the publisher's models in the
// detail's place on the same tab (in the notice review again for the noticed model).
TEST_F(AdminRoutesWindowTest, EveryScreensDetailOpensThePublishersModelsOnItsOwnTab) {
  const std::string ada = session("ada@publishers.invalid");
  const std::string adaID = userID("ada@publishers.invalid");
  const std::vector<std::string> models = modelsOf(adaID);
  ASSERT_GE(models.size(), 2u);
  const MarketplaceModel noticed = fileAdasNotice(models[0]);
  ASSERT_FALSE(HasFailure());
  const std::string admin = session("desk@example.org", "admin");
  WindowRun run(*this, admin);
  MainWindow& window = *run.window;

  // From a detail on `tab`: the publisher's profile, another of his models chosen there.
  const auto walkOn = [&](AppTab tab, MarketplaceDetailView* detail, bool moderatorView, const std::string& name) {
    ASSERT_NE(detail, nullptr) << name;
    const std::string shown = detail->currentModel().id;
    const std::string owner = detail->currentModel().ownerUserID.value_or("");
    ASSERT_FALSE(owner.empty()) << name;
    std::string other;
    for (const std::string& id : modelsOf(owner))
      if (id != shown) other = id;
    ASSERT_FALSE(other.empty()) << name;
    openPublisher(detail);
    ASSERT_TRUE(chooseOnProfile(window, other)) << name;
    MarketplaceDetailView* chosen = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          chosen = workspaceDetail(window);
          return chosen && chosen != detail;
        },
        30000))
        << name;
    EXPECT_EQ(window.router().selectedTab(), tab) << name;
    EXPECT_FALSE(window.router().publisherProfileOverlay()) << name;
    EXPECT_EQ(chosen->currentModel().id, other) << name;
    EXPECT_EQ(chosen->inAdminWorkspace(), moderatorView) << name;
    QTest::qWait(200);
    TestingSupport::writeSnapshot(window, "walk-" + name + ".png");
    back(chosen);
  };
  const auto selectTab = [&](AppTab tab) {
    window.router().setSelectedTab(tab);
    QApplication::processEvents();
  };

  // Statistics: a top model.
  selectTab(AppTab::statistics);
  StatisticsView* statistics = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        statistics = shownView<StatisticsView>(window);
        return statistics && !statistics->topModelRows().empty() && !statistics->topModelRows()[0].empty();
      },
      30000));
  statistics->topModelRows()[0][0]->click();
  walkOn(AppTab::statistics, workspaceDetail(window), false, "statistics");

  // The user list: Ada's card, a model on her profile.
  selectTab(AppTab::adminUsers);
  const auto [users, card] = userCard(window, adaID);
  ASSERT_NE(users, nullptr);
  users->cards()[card]->click();
  ASSERT_TRUE(chooseOnProfile(window, models[0]));
  walkOn(AppTab::adminUsers, workspaceDetail(window), false, "users");

  // The history: an event's "Open model".
  selectTab(AppTab::adminHistory);
  auto* history = shownView<ModerationHistoryView>(window);
  ASSERT_NE(history, nullptr);
  MarketplaceModerationHistoryItem item;
  item.id = "event-1";
  item.action = "model.update";
  item.modelID = models[0];
  item.ownerUserID = adaID;
  item.ownerDisplayName = "Ada Builder";
  history->select(item);
  ASSERT_NE(history->detail(), nullptr);
  history->detail()->openLinkedModel(models[0]);
  walkOn(AppTab::adminHistory, workspaceDetail(window), true, "history");

  // The support desk: the notice's request, a model on the requester's profile, then the notice
  // review of the noticed model.
  SupportDetailView* request = openNoticeRequest(window, noticed.id);
  ASSERT_NE(request, nullptr);
  auto* desk = shownView<SupportDeskView>(window);
  request->openAccountButton()->click();
  ASSERT_TRUE(chooseOnProfile(window, models[1]));
  walkOn(AppTab::adminSupport, workspaceDetail(window), true, "support-desk");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !request->isBusy() && request->reviewModelButton(); }, 30000));
  request->reviewModelButton()->click();
  MarketplaceDetailView* review = workspaceDetail(window);
  ASSERT_NE(review, nullptr);
  EXPECT_TRUE(shownView<AdminWorkspace>(window)->modelReviewsNotice());
  walkOn(AppTab::adminSupport, review, true, "notice-review");
  // The noticed model chosen on its publisher's profile opens in the notice review again.
  ASSERT_EQ(desk->detail(), request);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !request->isBusy() && request->reviewModelButton()->isVisible(); }, 30000));
  request->reviewModelButton()->click();
  review = workspaceDetail(window);
  ASSERT_NE(review, nullptr);
  openPublisher(review);
  ASSERT_TRUE(chooseOnProfile(window, noticed.id));
  MarketplaceDetailView* again = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        again = workspaceDetail(window);
        return again && again != review;
      },
      30000));
  EXPECT_EQ(again->currentModel().id, noticed.id);
  EXPECT_TRUE(shownView<AdminWorkspace>(window)->modelReviewsNotice());
  back(again);

  // The report inbox: a report's model.
  selectTab(AppTab::adminReports);
  ReportsScreen* reports = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        reports = shownView<ReportsScreen>(window);
        return reports && !reports->inbox()->isLoading() && !reports->inbox()->items().empty();
      },
      30000));
  reports->openReport(reports->inbox()->items().front());
  auto* report = dynamic_cast<ReportDetailView*>(reports->detail());
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return report->model().has_value(); }, 30000));
  report->openModel();
  walkOn(AppTab::adminReports, workspaceDetail(window), true, "report-inbox");
}

TEST_F(AdminRoutesWindowTest, ALinkGivenBeforeTheSignInOpensItsModelAfterIt) {
  const std::string token = session("mia@example.org");
  TestingSupport::ScratchFolder files{"tessaria-link-window"};
  UserDefaults defaults{files.path() / "defaults.json"};
  AppThemeStore themeStore{defaults, [] { return ColorScheme::light; }};
  AppLanguageStore languageStore{defaults};
  languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
  LocalSessionStore sessionStore;
  ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
  TestingSupport::WindowServices services{defaults};
  MarketplaceAPIConfiguration configuration;
  configuration.baseURL = server_->apiBaseURL();
  configuration.webBaseURL = server_->rootURL();
  services.apiConfiguration = configuration;
  {
    MainWindow window(themeStore, languageStore, sessionStore, conversions, services.services);
    window.resize(1440, 920);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // As the program's argument: the id written with a plain hyphen of its own.
    const json model = call("GET", "models/seed-003").body;
    ASSERT_EQ(model.value("id", ""), "seed-003");
    window.openURL(server_->rootURL() + "/3d-models/watchtower-3-seed-003");
    QTest::qWait(200);
    EXPECT_FALSE(window.router().marketplaceDetailModelID()) << "nothing opens behind the gate";

    AppSessionUser user = LocalSessionStore::localUser(false);
    user.userID = userID("mia@example.org");
    user.email = "mia@example.org";
    user.sessionToken = token;
    sessionStore.signIn(user);
    MarketplaceDetailView* detail = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          detail = shownView<MarketplaceDetailView>(window);
          return detail != nullptr;
        },
        30000));
    EXPECT_EQ(window.router().selectedTab(), AppTab::home);
    EXPECT_EQ(detail->currentModel().id, "seed-003");
    QTest::qWait(200);
    TestingSupport::writeSnapshot(window, "link-after-sign-in.png");

    // A link that names no model the server knows says so.
    window.openURL(server_->rootURL() + "/3d-models/nothing-here-zz9");
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QMessageBox* shown : window.findChildren<QMessageBox*>())
            if (shown->isVisible()) box = shown;
          return box != nullptr;
        },
        30000));
    EXPECT_EQ(box->text(), "The shared model could not be opened.");
    box->buttons().front()->click();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !window.marketplace().isLoading() && !window.marketplace().isLoadingMore(); }, 30000));
  }
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
