// What an administrator types into a screen of the program's window, on an X server of its own
// (Xvfb) against the stand-in, and every way out of that screen: Escape, Back, another tab, the
// screen's close button, a switch of language and one of scheme each keep the text for the
// screen's item, which the screen opened again shows; Cancel discards it. A case closed by one of
// its actions keeps the reply that was not sent, and empties the note the action went with.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/admin_workspace.hpp"
#include "app/app_router.hpp"
#include "app/main_window.hpp"
#include "app/profile_host.hpp"
#include "core/drafts.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/publisher_profile_admin_panel.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace/views/support_senders_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/shared_controls.hpp"
#include "stand_in_window_test.hpp"
#include "support/qt_test_support.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::shownView;

class TypedFieldsWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() { startDesktop("tessaria-typed-fields-window", "tessaria_typed_fields_window_tests"); }

  struct WindowRun : AdministratorWindow {
    WindowRun(TypedFieldsWindowTest& test, const std::string& token)
        : AdministratorWindow(test, "desk@example.org", token, 920) {}
  };

  // Posted events and deferred deletions run: a screen given up is gone.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  static QString textOf(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
    return static_cast<const QPlainTextEdit*>(field)->toPlainText();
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

  // The request `id` open on the support desk, read from the server; the one open already when it
  // is that request (a page built again reopens it). One the active inbox does not list opens
  // from `known`.
  static SupportDetailView* openRequest(MainWindow& window, const std::string& id,
                                        const std::optional<MarketplaceSupportRequest>& known = std::nullopt) {
    window.router().setSelectedTab(AppTab::adminSupport);
    settle();
    SupportDeskView* desk = nullptr;
    std::optional<MarketplaceSupportRequest> listed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          desk = shownView<SupportDeskView>(window);
          if (!desk) return false;
          if (desk->detail() && desk->detail()->request().id == id) return true;
          if (desk->inbox()->paging().isLoading()) return false;
          listed = known;
          for (const auto& request : desk->inbox()->paging().items())
            if (request.id == id) listed = request;
          return listed.has_value();
        },
        30000));
    if (!desk) return nullptr;
    if (!desk->detail() || desk->detail()->request().id != id) {
      if (!listed) return nullptr;
      desk->closeDetail();
      settle();
      desk->openRequest(*listed);
    }
    SupportDetailView* request = desk->detail();
    EXPECT_TRUE(request && QTest::qWaitFor([&] { return !request->isBusy(); }, 30000));
    return request;
  }

  // The profile of `userID` over the window once it has loaded with its administration card.
  static PublisherProfileView* openProfile(MainWindow& window, const std::string& userID) {
    if (window.router().publisherProfileOverlay() != userID) window.router().setPublisherProfileOverlay(userID);
    PublisherProfileView* view = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          PublisherProfileHost* host = window.profileHost();
          view = host ? host->view() : nullptr;
          return view != nullptr && view->isVisible() && !host->model()->isLoading() && view->adminPanel() != nullptr;
        },
        30000));
    return view;
  }

  // Ada files a legal notice about her model `modelID` through the support page; its request.
  std::string fileNotice(const std::string& modelID, const std::string& admin) {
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
    EXPECT_TRUE(filed && filed->status == 200);
    const json inbox = call("GET", "admin/support?q=&limit=50&queue=active", admin).body;
    for (const auto& item : inbox["items"])
      if (item.value("noticeModelID", "") == modelID) return item["id"];
    ADD_FAILURE() << "no request for the notice: " << inbox.dump();
    return {};
  }
};

enum class Way { escape, back, otherTab, closeButton, languageSwitch, schemeSwitch };

const char* nameOf(Way way) {
  switch (way) {
    case Way::escape: return "Escape";
    case Way::back: return "Back";
    case Way::otherTab: return "another tab";
    case Way::closeButton: return "the close button";
    case Way::languageSwitch: return "a switch of language";
    case Way::schemeSwitch: return "a switch of scheme";
  }
  return "";
}

// Each screen typed into, left in every way it has and opened again shows what was typed; Cancel,
// where the screen has one, discards it.
TEST_F(TypedFieldsWindowTest, EveryWayOutOfAScreenKeepsWhatWasTypedForItsItem) {
  const std::string admin = session("desk@example.org", "admin");
  session("ada@publishers.invalid");
  const std::string ada = userID("ada@publishers.invalid");
  const std::vector<std::string> adasModels = [&] {
    std::vector<std::string> ids;
    const json page = call("GET", "users/" + ada + "/models?offset=0&limit=50").body;
    for (const auto& item : page["items"]) ids.push_back(item["id"]);
    return ids;
  }();
  ASSERT_FALSE(adasModels.empty());
  const std::string notice = fileNotice(adasModels.front(), admin);
  // A withdrawal declared by mail and recorded: the panel asks for the account and a closing reason.
  session("leaving@example.org");
  const std::optional<std::string> withdrawal =
      server_->fileSupportMail("leaving@example.org", "Withdrawal", "I withdraw from the contract.");
  ASSERT_TRUE(withdrawal);
  ASSERT_EQ(call("POST", "admin/support/" + *withdrawal + "/action", admin,
                 json{{"action", "register_email_withdrawal"}, {"note", "original"}})
                .status,
            200);
  ASSERT_FALSE(HasFailure());

  WindowRun run(*this, admin);
  MainWindow& window = *run.window;
  // Keys go where the user's would: to the focused field of the active window.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The screen's own Back (the kit's capsule has no meta-object of its own: it is told by its type).
  const auto clickBack = [&](QWidget* screen) {
    for (auto* button : screen->findChildren<QAbstractButton*>()) {
      if (dynamic_cast<UI::InlineBackButton*>(button) != nullptr && button->isVisible()) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no Back on the screen";
  };
  const auto clickTitled = [](QWidget* screen, const QString& title) {
    for (auto* button : screen->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && (button->text() == title || button->toolTip() == title)) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
  };
  const auto noticeReview = [&]() -> MarketplaceDetailView* {
    window.router().setSelectedTab(AppTab::adminSupport);
    settle();
    auto* workspace = shownView<AdminWorkspace>(window);
    auto* shown = workspace ? dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail()) : nullptr;
    if (shown == nullptr) {
      SupportDetailView* request = openRequest(window, notice);
      if (request == nullptr) return nullptr;
      request->reviewModelButton()->click();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          shown = shownView<MarketplaceDetailView>(window);
          return shown != nullptr && shown->permissionsAreCurrent();
        },
        30000));
    return shown;
  };

  struct Screen {
    const char* name;
    // Opens the screen of its item (or finds it open) and gives its named fields.
    std::function<std::vector<QWidget*>()> open;
    std::vector<Way> ways;
    // Its Back and its close button.
    std::function<void()> back = {};
    std::function<void()> close = {};
    // Cancel, where it has one.
    std::function<void()> cancel = {};
  };
  const std::vector<Screen> screens{
      {"the withdrawal panel's closing reason and account id",
       [&]() -> std::vector<QWidget*> {
         SupportDetailView* request = openRequest(window, *withdrawal);
         if (request == nullptr) return {};
         return {request->withdrawalCloseReasonField(), request->withdrawalAccountField()};
       },
       {Way::escape, Way::back, Way::otherTab, Way::languageSwitch, Way::schemeSwitch},
       [&] { clickBack(shownView<SupportDeskView>(window)->detail()); }},
      {"the senders sheet's address and block reason",
       [&]() -> std::vector<QWidget*> {
         window.router().setSelectedTab(AppTab::adminSupport);
         settle();
         auto* desk = shownView<SupportDeskView>(window);
         if (desk == nullptr) return {};
         if (desk->senders() == nullptr) desk->openSenders("noisy@example.org", std::nullopt);
         settle();
         if (desk->senders() == nullptr) return {};
         SupportSendersView* senders = desk->senders()->view();
         return {senders->emailField(), senders->reasonField()};
       },
       {Way::escape, Way::closeButton, Way::languageSwitch, Way::schemeSwitch},
       {},
       [&] { clickTitled(shownView<SupportDeskView>(window)->senders(), "Close"); }},
      {"a report's decision reason",
       [&]() -> std::vector<QWidget*> {
         window.router().setSelectedTab(AppTab::adminReports);
         settle();
         ReportsScreen* reports = nullptr;
         EXPECT_TRUE(QTest::qWaitFor(
             [&] {
               reports = shownView<ReportsScreen>(window);
               return reports != nullptr && (reports->detail() != nullptr || !reports->inbox()->items().empty());
             },
             30000));
         if (reports == nullptr) return {};
         if (reports->detail() == nullptr) reports->openReport(reports->inbox()->items().front());
         ReportDetailView* report = nullptr;
         EXPECT_TRUE(QTest::qWaitFor(
             [&] {
               report = dynamic_cast<ReportDetailView*>(reports->detail());
               return report != nullptr && report->model().has_value() && !report->isWorking();
             },
             30000));
         if (report == nullptr) return {};
         if (!report->openParts().reasonAction) report->restoreOpenParts({MarketplaceAdmin::ReportDecision::remove});
         settle();
         return {report->findChild<QPlainTextEdit*>("reportReason")};
       },
       {Way::escape, Way::back, Way::otherTab, Way::languageSwitch, Way::schemeSwitch},
       [&] { clickBack(shownView<ReportsScreen>(window)->detail()); },
       {},
       [&] {
         shownView<ReportsScreen>(window)->detail()->findChild<QPushButton*>("reportReasonCancel")->click();
       }},
      {"the moderation reason of the notice review",
       [&]() -> std::vector<QWidget*> {
         MarketplaceDetailView* detail = noticeReview();
         if (detail == nullptr) return {};
         if (detail->detailsDialog() == nullptr || !detail->detailsDialog()->isVisible()) detail->detailsButton()->click();
         settle();
         if (detail->moderationPanel() == nullptr) return {};
         return {detail->moderationPanel()->reasonField()};
       },
       {Way::back, Way::otherTab, Way::languageSwitch, Way::schemeSwitch},
       [&] {
         MarketplaceDetailView* detail = shownView<MarketplaceDetailView>(window);
         detail->detailsDialog()->close();
         settle();
         clickBack(detail);
       },
      },
      {"the publisher profile's administration reason",
       [&]() -> std::vector<QWidget*> {
         PublisherProfileView* profile = openProfile(window, ada);
         if (profile == nullptr) return {};
         return {profile->adminPanel()->reasonField()};
       },
       {Way::escape, Way::back, Way::languageSwitch, Way::schemeSwitch},
       [&] { window.router().setPublisherProfileOverlay(std::nullopt); }},
      {"the profile's address prompt",
       [&]() -> std::vector<QWidget*> {
         PublisherProfileView* profile = openProfile(window, ada);
         if (profile == nullptr) return {};
         PublisherProfileAdminDialogs& dialogs = profile->adminDialogs();
         if (!dialogs.addressPrompt()->isVisible()) {
           QPushButton* change = profile->adminPanel()->accountButton("account_email_change");
           if (change == nullptr) return {};
           change->click();
           settle();
         }
         if (!dialogs.addressPrompt()->isVisible()) return {};
         return {dialogs.addressField()};
       },
       {Way::escape, Way::back, Way::languageSwitch},
       [&] { window.router().setPublisherProfileOverlay(std::nullopt); },
       {},
       [&] { clickTitled(window.profileHost()->view()->adminDialogs().addressPrompt(), "Cancel"); }},
  };

  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    for (const Way way : screen.ways) {
      SCOPED_TRACE(nameOf(way));
      std::vector<QWidget*> fields = screen.open();
      ASSERT_FALSE(fields.empty());
      // What the screen built last shows (a part added to a shown layout shows from the loop).
      settle();
      std::vector<QString> typed;
      for (QWidget* field : fields) {
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QString(" kept") + QString::number(static_cast<int>(way)));
        typed.push_back(textOf(field));
      }
      fields.front()->setFocus(Qt::OtherFocusReason);
      // The screen's part that holds the first field, or the sheet that does.
      const QPointer<QWidget> before =
          fields.front()->window() == &window ? fields.front()->parentWidget() : fields.front()->window();
      switch (way) {
        case Way::escape: QTest::keyClick(fields.front(), Qt::Key_Escape); break;
        case Way::back: screen.back(); break;
        case Way::closeButton: screen.close(); break;
        case Way::otherTab: window.router().setSelectedTab(AppTab::home); break;
        case Way::languageSwitch:
        case Way::schemeSwitch:
          for (const bool there : {true, false}) {
            if (way == Way::languageSwitch) {
              run.languageStore.setLanguage(there ? AppLanguageStore::AppLanguage::german
                                                  : AppLanguageStore::AppLanguage::english);
            } else {
              run.themeStore.setThemeMode(there ? AppThemeStore::ThemeMode::dark : AppThemeStore::ThemeMode::light);
            }
            window.languageChanged();
            settle();
          }
          break;
      }
      settle();
      // The screen went (a switch builds it again, another tab may leave it standing).
      if (way != Way::otherTab) {
        EXPECT_TRUE(before.isNull() || !before->isVisible()) << "the screen went";
      }
      fields = screen.open();
      ASSERT_EQ(fields.size(), typed.size());
      for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(textOf(fields[i]), typed[i]) << "field " << i;
    }
    if (screen.cancel) {
      SCOPED_TRACE("Cancel");
      const std::vector<QString> kept = [&] {
        std::vector<QString> texts;
        for (QWidget* field : screen.open()) texts.push_back(textOf(field));
        return texts;
      }();
      screen.cancel();
      settle();
      const std::vector<QWidget*> fields = screen.open();
      ASSERT_EQ(fields.size(), kept.size());
      for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_NE(textOf(fields[i]), kept[i]) << "discarded";
    }
    // The next screen starts from the desk's inbox, no model or profile over it.
    window.router().setPublisherProfileOverlay(std::nullopt);
    window.router().setSelectedTab(AppTab::adminSupport);
    settle();
    if (auto* workspace = shownView<AdminWorkspace>(window)) workspace->closeModel();
    if (auto* desk = shownView<SupportDeskView>(window); desk && desk->senders()) desk->senders()->reject();
    settle();
  }

  // Another administrator signs in with the request open and typed into: nothing of it reaches
  // the next account, the screen that goes after the change included.
  const std::vector<QWidget*> fields = screens.front().open();
  ASSERT_FALSE(fields.empty());
  for (QWidget* field : fields) QTest::keyClicks(field, " before the change");
  AppSessionUser other = run.user;
  other.userID = "another-administrator";
  other.email = "second@example.org";
  other.sessionToken = session("second@example.org", "admin");
  run.sessionStore.signIn(other);
  settle();
  window.router().setSelectedTab(AppTab::home);
  settle();
  window.router().setSelectedTab(AppTab::adminSupport);
  settle();
  auto* desk = shownView<SupportDeskView>(window);
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(desk->detail(), nullptr) << "the request of the account before closed";
  EXPECT_EQ(Drafts::ofRun().find("support-request", *withdrawal), nullptr) << "and kept nothing";
}

// Done, Reject and a notice's decision close the case and its detail: the reply typed beside them
// was not sent and comes back with the case; the note they went with is gone.
TEST_F(TypedFieldsWindowTest, AClosingActionKeepsTheUnsentReplyAndClearsItsNote) {
  const std::string admin = session("desk@example.org", "admin");
  session("sam@example.org");
  const std::string modelID = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  struct Case {
    const char* action;
    bool notice;
  };
  const std::vector<Case> cases{{"mark_done", false}, {"mark_rejected", false}, {"decide_legal_notice", true}};
  // Filed before the window opens, whose inbox lists them.
  std::vector<std::optional<std::string>> ids;
  for (const Case& c : cases) {
    ids.push_back(c.notice ? std::optional(fileNotice(modelID, admin))
                           : server_->fileSupportMail("sam@example.org", std::string("Export broke ") + c.action,
                                                      "It stops at 80 %."));
  }
  WindowRun run(*this, admin);
  MainWindow& window = *run.window;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.action);
    const std::optional<std::string>& id = ids[i];
    ASSERT_TRUE(id && !id->empty());
    SupportDetailView* request = openRequest(window, *id);
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request->bodyField()->isEnabled());
    request->bodyField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(request->bodyField(), "A reply not sent yet");
    request->reasonField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(request->reasonField(), "Closed after the call.");
    const MarketplaceSupportRequest known = request->request();
    QPushButton* button = request->actionButton(c.action);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    answerNextQuestion("Confirm action");
    button->click();
    auto* desk = shownView<SupportDeskView>(window);
    ASSERT_NE(desk, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk->detail() == nullptr; }, 30000)) << "the case closed";
    settle();

    request = openRequest(window, *id, known);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->request().status, c.action == std::string("mark_rejected") ? "rejected" : "done");
    EXPECT_EQ(request->bodyField()->toPlainText(), "A reply not sent yet") << "the reply was not sent";
    EXPECT_EQ(request->reasonField()->toPlainText(), "") << "the note went with the action";
    desk->closeDetail();
    settle();
  }
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
