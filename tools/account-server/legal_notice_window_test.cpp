// A legal notice from the user's page to the administrator's decision, in the program's window on
// an X server of its own (Xvfb) against the stand-in: the notice filed through the support page
// that the program's "Report illegal content" opens names a public model; in the support tab the
// administrator opens it, and "Review reported model" shows that model's detail inside the
// administrators' workspace with the review panel in its notice review; the way back leads to
// the request, whose decision mails the outcome to the notice's contact and says so in the inbox.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes the notice review in light and dark, English and
// German there.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/admin_workspace.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "localization/language_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_detail_moderation_panel.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/user_defaults.hpp"
#include "stand_in_window_test.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::shownView;

class LegalNoticeWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() {
    startDesktop("tessaria-legal-notice-window", "tessaria_legal_notice_window_tests");
  }

  // Presses the button titled `title` of the next message box that opens.
  static void answerNextQuestion(const QString& title) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, title] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
          poll->stop();
          poll->deleteLater();
          button->click();
          return;
        }
      }
    });
    poll->start(50);
  }

  // The support tab's desk, once its inbox has loaded and lists `requestID`; the row's button.
  static QPushButton* inboxRow(MainWindow& window, const std::string& requestID) {
    window.router().setSelectedTab(AppTab::adminSupport);
    QPushButton* row = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          auto* desk = shownView<SupportDeskView>(window);
          if (!desk || desk->detail() || desk->inbox()->paging().isLoading()) return false;
          const auto& items = desk->inbox()->paging().items();
          for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].id == requestID && i < desk->inbox()->rows().size()) row = desk->inbox()->rows()[i];
          return row != nullptr;
        },
        30000));
    return row;
  }

  // Opens the notice from the inbox and its model from the request: the detail in the
  // administrators' workspace.
  static MarketplaceDetailView* openNoticeReview(MainWindow& window, const std::string& requestID) {
    window.router().setSelectedTab(AppTab::adminSupport);
    QApplication::processEvents();
    auto* desk = shownView<SupportDeskView>(window);
    // A page built anew (another language or scheme) may show the request already.
    if (!desk || !desk->detail() || desk->detail()->request().id != requestID) {
      if (desk) desk->closeDetail();
      QPushButton* row = inboxRow(window, requestID);
      if (!row) return nullptr;
      row->click();
      desk = shownView<SupportDeskView>(window);
    }
    EXPECT_NE(desk, nullptr);
    if (!desk || !desk->detail()) return nullptr;
    SupportDetailView* request = desk->detail();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !request->isBusy(); }, 30000));
    EXPECT_TRUE(request->reviewModelButton()->isVisible());
    request->reviewModelButton()->click();
    MarketplaceDetailView* detail = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          detail = shownView<MarketplaceDetailView>(window);
          return detail != nullptr && detail->permissionsAreCurrent();
        },
        30000));
    return detail;
  }

  // The program's window over the stand-in for the desk's administrator.
  struct WindowRun : AdministratorWindow {
    WindowRun(LegalNoticeWindowTest& test, const std::string& token)
        : AdministratorWindow(test, "desk@example.org", token, 920) {}
  };

};

TEST_F(LegalNoticeWindowTest, ANoticeFromThePageIsReviewedOnItsModelInTheWorkspaceAndDecided) {
  // A public model, and the page its "Report illegal content" opens.
  const json listed = call("GET", "models?sort=newest&limit=1").body["items"][0];
  MarketplaceModel model;
  model.id = listed["id"];
  model.title = listed["title"];
  ASSERT_EQ(listed["moderationStatus"], "public");
  const std::string page = MarketplaceViews::legalNoticeURL(server_->rootURL(), model, "en");
  ASSERT_EQ(page.rfind(server_->rootURL() + "/support?", 0), 0u) << page;
  auto client = StandIn::standInClient(*server_);
  const auto form = client.Get(page.substr(server_->rootURL().size()));
  ASSERT_TRUE(form);
  ASSERT_EQ(form->status, 200) << form->body;
  const std::string link = MarketplaceViews::shareURL(server_->rootURL(), model);
  ASSERT_NE(form->body.find("value=\"" + link + "\""), std::string::npos) << "the form carries the model's link";
  const auto filed = client.Post("/support", httplib::Params{{"topic", "legal_notice"},
                                                             {"lang", "en"},
                                                             {"category", "copyright"},
                                                             {"link", link},
                                                             {"reason", "This copies my own castle design."},
                                                             {"contact", "reporter@example.org"}});
  ASSERT_TRUE(filed);
  ASSERT_EQ(filed->status, 200) << filed->body;
  const std::string admin = session("desk@example.org", "admin");
  const json inbox = call("GET", "admin/support?q=&limit=50&queue=active", admin).body;
  std::string requestID;
  for (const auto& item : inbox["items"])
    if (item.value("noticeModelID", "") == model.id) requestID = item["id"];
  ASSERT_FALSE(requestID.empty()) << inbox.dump();

  WindowRun run(*this, admin);
  {
    MainWindow& window = *run.window;
    AppThemeStore& themeStore = run.themeStore;
    AppLanguageStore& languageStore = run.languageStore;

    MarketplaceDetailView* detail = openNoticeReview(window, requestID);
    ASSERT_NE(detail, nullptr);
    // The detail shows inside the administrators' workspace, not on the home tab.
    EXPECT_EQ(window.router().selectedTab(), AppTab::adminSupport);
    EXPECT_FALSE(window.router().marketplaceDetailModelID());
    EXPECT_EQ(detail->currentModel().id, model.id);
    EXPECT_EQ(detail->currentModel().moderationStatus, MarketplaceModerationStatus::listed);
    // Its review panel, in the notice review: the publisher's prompt, no release, no abuse.
    detail->detailsButton()->click();
    ASSERT_NE(detail->detailsDialog(), nullptr);
    MarketplaceModerationPanel* panel = detail->moderationPanel();
    ASSERT_NE(panel, nullptr) << "a public model shows its review panel only in the notice review";
    EXPECT_EQ(panel->reasonField()->placeholderText(),
              "Explain the facts and applicable rule or law to the publisher. Do not identify the reporter.");
    EXPECT_FALSE(panel->releaseButton()->isEnabled());
    EXPECT_FALSE(panel->abuseButton()->isEnabled());
    EXPECT_EQ(panel->removeButton()->isEnabled(), detail->currentModel().reportCount == 0);
    QTest::qWait(300);
    TestingSupport::writeSnapshot(window, "notice-review-light-en.png");
    TestingSupport::writeSnapshot(*detail->detailsDialog(), "notice-review-panel-light-en.png");
    detail->detailsDialog()->close();
    QApplication::processEvents();

    // The way back leads to the request (hidden under the detail), read again.
    SupportDeskView* desk = nullptr;
    for (QWidget* widget : window.findChildren<QWidget*>())
      if (auto* found = dynamic_cast<SupportDeskView*>(widget)) desk = found;
    EXPECT_FALSE(desk && desk->isVisible()) << "the detail stands in the desk's place";
    ASSERT_NE(desk, nullptr);
    ASSERT_NE(desk->detail(), nullptr);
    auto* back = detail->findChild<UI::InlineBackButton*>();
    ASSERT_NE(back, nullptr);
    back->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownView<MarketplaceDetailView>(window) == nullptr; }, 10000));
    SupportDetailView* request = desk->detail();
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !request->isBusy(); }, 30000));
    EXPECT_EQ(request->request().category, "legal_notice");
    EXPECT_NE(request->request().message.find("Kind of content: Copyright or other intellectual property\n"),
              std::string::npos)
        << request->request().message;

    // The notice review in both schemes and languages.
    bool reviewOpen = false;
    for (const bool dark : {false, true}) {
      for (const auto language : {AppLanguageStore::AppLanguage::english, AppLanguageStore::AppLanguage::german}) {
        const bool german = language == AppLanguageStore::AppLanguage::german;
        if (!dark && !german) continue;
        themeStore.setThemeMode(dark ? AppThemeStore::ThemeMode::dark : AppThemeStore::ThemeMode::light);
        languageStore.setLanguage(language);
        window.languageChanged();
        QApplication::processEvents();
        // The request open at the first switch stays open and leads to the review; the review
        // open at a later switch stays open itself, in the workspace over the desk.
        auto* workspace = shownView<AdminWorkspace>(window);
        ASSERT_NE(workspace, nullptr);
        MarketplaceDetailView* shown = nullptr;
        if (reviewOpen) {
          ASSERT_NE(workspace->modelDetail(), nullptr);
          EXPECT_TRUE(workspace->modelReviewsNotice());
          shown = shownView<MarketplaceDetailView>(window);
          ASSERT_NE(shown, nullptr);
          ASSERT_TRUE(QTest::qWaitFor([&] { return shown->permissionsAreCurrent(); }, 30000));
          EXPECT_EQ(shown->currentModel().id, model.id);
        } else {
          auto* openDesk = shownView<SupportDeskView>(window);
          ASSERT_NE(openDesk, nullptr);
          ASSERT_NE(openDesk->detail(), nullptr);
          EXPECT_EQ(openDesk->detail()->request().id, requestID);
          shown = openNoticeReview(window, requestID);
          ASSERT_NE(shown, nullptr);
          reviewOpen = true;
        }
        shown->detailsButton()->click();
        ASSERT_NE(shown->moderationPanel(), nullptr);
        QTest::qWait(300);
        const std::string suffix = std::string(dark ? "dark" : "light") + "-" + (german ? "de" : "en") + ".png";
        TestingSupport::writeSnapshot(window, "notice-review-" + suffix);
        TestingSupport::writeSnapshot(*shown->detailsDialog(), "notice-review-panel-" + suffix);
        shown->detailsDialog()->close();
        QApplication::processEvents();
      }
    }
    themeStore.setThemeMode(AppThemeStore::ThemeMode::light);
    languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
    window.languageChanged();
    QApplication::processEvents();

    // The decision: the outcome typed, confirmed, mailed to the contact, and said in the inbox.
    if (auto* workspace = shownView<AdminWorkspace>(window)) workspace->closeModel();
    QApplication::processEvents();
    desk = shownView<SupportDeskView>(window);
    if (desk) desk->closeDetail();
    QPushButton* again = inboxRow(window, requestID);
    ASSERT_NE(again, nullptr);
    again->click();
    desk = shownView<SupportDeskView>(window);
    ASSERT_NE(desk, nullptr);
    request = desk->detail();
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !request->isBusy(); }, 30000));
    request->reasonField()->setPlainText("Removed: the model copies a protected design.");
    ASSERT_TRUE(request->actionButton("decide_legal_notice")->isEnabled());
    answerNextQuestion("Confirm action");
    request->actionButton("decide_legal_notice")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk->detail() == nullptr; }, 30000));
    ASSERT_NE(desk->inbox()->notice(), nullptr);
    EXPECT_EQ(desk->inbox()->notice()->message().toStdString(),
              "Notice \u201CIllegal content notice: " + model.title +
                  "\u201D closed. The outcome was recorded and sent to reporter@example.org.");
    const json mails = json::parse(client.Get("/test/outbox?to=reporter@example.org")->body)["messages"];
    ASSERT_GE(mails.size(), 2u);
    EXPECT_EQ(mails.front()["kind"], "support-confirmation");
    EXPECT_EQ(mails.back()["kind"], "legal-notice-decision");
    QTest::qWait(200);
    TestingSupport::writeSnapshot(window, "notice-decided-light-en.png");
  }
}

TEST_F(LegalNoticeWindowTest, AReportsModelOpensOverTheReportInTheWorkspace) {
  const std::string admin = session("desk@example.org", "admin");
  WindowRun run(*this, admin);
  MainWindow& window = *run.window;
  window.router().setSelectedTab(AppTab::adminReports);
  ReportsScreen* reports = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        reports = shownView<ReportsScreen>(window);
        return reports != nullptr && !reports->inbox()->items().empty();
      },
      30000));
  reports->openReport(reports->inbox()->items().front());
  ReportDetailView* report = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        report = shownView<ReportDetailView>(window);
        return report != nullptr && report->model().has_value() && !report->isWorking();
      },
      30000));
  report->openModel();
  MarketplaceDetailView* detail = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        detail = shownView<MarketplaceDetailView>(window);
        return detail != nullptr;
      },
      30000));
  // Over the report, in the administrators' workspace; the home tab is not asked to open it.
  EXPECT_EQ(window.router().selectedTab(), AppTab::adminReports);
  EXPECT_FALSE(window.router().marketplaceDetailModelID());
  EXPECT_EQ(detail->currentModel().id, report->model()->id);
  EXPECT_FALSE(report->isVisible());
  QTest::qWait(200);
  TestingSupport::writeSnapshot(window, "report-model-light-en.png");
  detail->findChild<UI::InlineBackButton*>()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownView<MarketplaceDetailView>(window) == nullptr; }, 10000));
  EXPECT_TRUE(report->isVisible()) << "back on the report";
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
