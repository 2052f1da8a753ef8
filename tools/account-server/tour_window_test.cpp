// The administrators' screens, the account page and Settings in the program's window on an X
// server of its own (Xvfb) against the stand-in, each kept open through live switches of the
// colour scheme and the language: after every switch the screen is still the one opened, no text
// reads as a raw key or in the other language, and under the dark scheme no widget keeps the
// light palette nor draws a white button. Escape then leaves a pushed detail or sheet.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes every screen after each switch there, as the screen
// shows it (sheets over the window included).
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "account/session_store.hpp"
#include "account/views/account_management_view.hpp"
#include "app/app_router.hpp"
#include "app/app_test_support.hpp"
#include "app/login_gate_view.hpp"
#include "app/main_window.hpp"
#include "app/profile_host.hpp"
#include "app/settings_panel.hpp"
#include "app/tab_host.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "localization/language_store.hpp"
#include "localization/translation_tables.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/admin/statistics_view.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"
#include "marketplace/views/admin_users_view.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace/views/support_senders_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/user_defaults.hpp"
#include "stand_in_window_test.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "worlds/views/world_undo_history_card.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::shownView;
using Language = AppLanguageStore::AppLanguage;

void settle(int milliseconds = 250) {
  QApplication::processEvents();
  QTest::qWait(milliseconds);
}

// Every visible top-level widget of the application: the window and the sheets over it.
std::vector<QWidget*> shownWindows() {
  std::vector<QWidget*> shown;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) shown.push_back(top);
  return shown;
}

// The texts a person reads: labels (rich text as plain), buttons, fields' placeholders.
std::vector<std::pair<QWidget*, QString>> shownTexts() {
  std::vector<std::pair<QWidget*, QString>> texts;
  for (QWidget* top : shownWindows()) {
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
      if (!widget->isVisibleTo(top) || !widget->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        QString text = label->text();
        if (Qt::mightBeRichText(text)) {
          QTextDocument document;
          document.setHtml(text);
          text = document.toPlainText();
        }
        texts.emplace_back(widget, text.trimmed());
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        texts.emplace_back(widget, button->text().trimmed());
      } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        texts.emplace_back(widget, field->placeholderText().trimmed());
      }
    }
  }
  return texts;
}

// The tables' keys, and the texts of each language that the other language words differently.
struct Tables {
  std::set<QString> keys;
  std::set<QString> englishOnly;
  std::set<QString> germanOnly;
};
const Tables& tables() {
  static const Tables built = [] {
    Tables tables;
    std::set<QString> english, german;
    for (const TextEntry& entry : embeddedTextEntries()) {
      tables.keys.insert(QString::fromUtf8(entry.key.data(), static_cast<int>(entry.key.size())));
      english.insert(QString::fromUtf8(entry.english.data(), static_cast<int>(entry.english.size())));
      german.insert(QString::fromUtf8(entry.german.data(), static_cast<int>(entry.german.size())));
    }
    // A text that both tables have for some key ("Account", "Links") belongs to neither alone;
    // short words and texts with placeholders say nothing on their own.
    for (const QString& text : english)
      if (german.count(text) == 0 && text.size() >= 4 && !text.contains('%')) tables.englishOnly.insert(text);
    for (const QString& text : german)
      if (english.count(text) == 0 && text.size() >= 4 && !text.contains('%')) tables.germanOnly.insert(text);
    return tables;
  }();
  return built;
}

// What a person would call wrong on the screen after the switch to `language` and `dark`.
std::vector<std::string> faultsShown(Language language, bool dark) {
  std::vector<std::string> faults;
  const Tables& known = tables();
  const auto& other = language == Language::german ? known.englishOnly : known.germanOnly;
  for (const auto& [widget, text] : shownTexts()) {
    if (text.isEmpty()) continue;
    const std::string where = std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\"";
    if (known.keys.count(text) != 0) faults.push_back("raw key: " + where);
    if (other.count(text) != 0) faults.push_back("other language: " + where);
  }
  if (!dark) return faults;
  for (QWidget* top : shownWindows()) {
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
      if (!widget->isVisible() || widget->width() < 8 || widget->height() < 8) continue;
      // Light roles of its own (a palette set for the light scheme), or a button: what it draws
      // must not be mostly near white. A tinted style-sheet fill may carry a light colour with a
      // low alpha; what counts is the drawing.
      auto* button = qobject_cast<QPushButton*>(widget);
      if (button == nullptr && widget->palette().color(QPalette::Window).lightness() <= 128) continue;
      const QImage image = widget->grab().toImage();
      std::int64_t white = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (QColor(image.pixel(x, y)).lightness() > 225) ++white;
      if (white * 10 > static_cast<std::int64_t>(image.width()) * image.height() * 6) {
        const QString text = button != nullptr                      ? button->text()
                             : qobject_cast<QLabel*>(widget) != nullptr ? qobject_cast<QLabel*>(widget)->text()
                                                                        : QString();
        faults.push_back(std::string("drawn light: ") + widget->metaObject()->className() + " " +
                         widget->objectName().toStdString() + " \"" + text.left(40).toStdString() + "\"");
      }
    }
  }
  return faults;
}

class TourWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() {
    // As the program's own start does.
    if (QApplication* application = startDesktop("tessaria-tour-window", "tessaria_tour_window_tests"))
      UI::installKitLook(*application);
  }

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (HasFatalFailure()) return;
    admin_ = session("tour@example.org", "admin");
    // Something in every list: a held upload, and a decided report in the history.
    const json listing = call("GET", "models?sort=newest&limit=5").body;
    const auto held = StandIn::standInClient(*server_).Post(
        "/test/hold-for-review", json{{"modelID", listing["items"][3]["id"]}, {"reason", "image"}}.dump(),
        "application/json");
    ASSERT_TRUE(held && held->status == 200);
    const std::string reporter = session("reporter@example.org");
    const std::string reported = listing["items"][2]["id"];
    ASSERT_EQ(call("POST", "models/" + reported + "/report", reporter,
                   json{{"reason", "spam_or_misleading"}, {"notes", "Looks like spam."}})
                  .status,
              200);
    ASSERT_EQ(call("POST", "models/" + reported + "/moderation", admin_,
                   json{{"action", "dismiss_public"}, {"note", "Nothing against the rules."}})
                  .status,
              200);
  }

  // The program's window over the stand-in for the tour's administrator.
  struct WindowRun : AdministratorWindow {
    explicit WindowRun(TourWindowTest& test) : AdministratorWindow(test, "tour@example.org", test.admin_, 900) {}
  };

  // One screen of the tour: how it opens (true once it shows) and how to tell that it still does.
  struct Screen {
    std::string name;
    std::function<bool(MainWindow&)> open;
    std::function<bool(MainWindow&)> shows;
    // Whether Escape leaves it (a pushed detail or a sheet), and how to tell that it did.
    std::function<bool(MainWindow&)> left = {};
  };

  // Opens `screen` in English and the light scheme, then switches live through the other three
  // pairs and back, the window at each pair's size: after each switch the screen still shows and
  // nothing on it reads wrong. Escape leaves it at the end where it is pushed.
  void tour(WindowRun& run, const Screen& screen) {
    SCOPED_TRACE(screen.name);
    MainWindow& window = *run.window;
    run.themeStore.setThemeMode(AppThemeStore::ThemeMode::light);
    run.languageStore.setLanguage(Language::english);
    window.languageChanged();
    window.resize(1440, 900);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.open(window); }, 30000)) << "did not open";
    struct Step {
      Language language;
      bool dark;
      QSize size;
    };
    const Step steps[] = {{Language::german, true, {1000, 700}},
                          {Language::english, true, {1440, 900}},
                          {Language::german, false, {1440, 900}},
                          {Language::english, false, {1000, 700}}};
    for (const Step& step : steps) {
      const bool german = step.language == Language::german;
      const std::string pair = std::string(german ? "de" : "en") + (step.dark ? "-dark" : "-light");
      SCOPED_TRACE(pair);
      window.resize(step.size);
      settle();
      run.themeStore.setThemeMode(step.dark ? AppThemeStore::ThemeMode::dark : AppThemeStore::ThemeMode::light);
      if (run.languageStore.language() != step.language) {
        run.languageStore.setLanguage(step.language);
        window.languageChanged();
      }
      settle();
      EXPECT_TRUE(QTest::qWaitFor([&] { return screen.shows(window); }, 30000)) << "closed by the switch";
      settle(150);
      EXPECT_EQ(faultsShown(step.language, step.dark), std::vector<std::string>{});
      if (const auto file = TestingSupport::snapshotFile("tour-" + screen.name + "-" + pair + "-" +
                                                         std::to_string(step.size.width()) + ".png")) {
        const QRect frame = window.frameGeometry();
        window.screen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QString::fromStdString(file->string()));
      }
    }
    if (!screen.left) return;
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    if (target == nullptr) target = &window;
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.left(window); }, 5000)) << "Escape did not leave it";
  }

  static ReportsScreen* reportsScreen(MainWindow& window) {
    window.router().setSelectedTab(AppTab::adminReports);
    return shownView<ReportsScreen>(window);
  }
  static SupportDeskView* desk(MainWindow& window) {
    window.router().setSelectedTab(AppTab::adminSupport);
    return shownView<SupportDeskView>(window);
  }
  static ModerationHistoryView* history(MainWindow& window) {
    window.router().setSelectedTab(AppTab::adminHistory);
    return shownView<ModerationHistoryView>(window);
  }
  // The review of a held upload in place of the reports, with the model's detail in it.
  static QWidget* uploadReview(MainWindow& window) {
    auto* reports = shownView<ReportsScreen>(window);
    QWidget* page = reports != nullptr ? reports->detail() : nullptr;
    if (page == nullptr || page->objectName() != "uploadReviewDetail" || !page->isVisible()) return nullptr;
    return page->findChild<QWidget*>("uploadReviewModelDetail") != nullptr ? page : nullptr;
  }
  static SupportSendersSheet* sendersSheet() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* sheet = dynamic_cast<SupportSendersSheet*>(top); sheet && sheet->isVisible()) return sheet;
    return nullptr;
  }

  std::string admin_;
};

TEST_F(TourWindowTest, TheAdministratorsScreensKeepTheirPlaceAndLookThroughSwitches) {
  WindowRun run(*this);
  const std::vector<Screen> screens = {
      {"statistics",
       [](MainWindow& window) {
         window.router().setSelectedTab(AppTab::statistics);
         auto* view = shownView<StatisticsView>(window);
         return view != nullptr && view->generatedLabel() != nullptr && view->generatedLabel()->isVisible();
       },
       [](MainWindow& window) {
         auto* view = shownView<StatisticsView>(window);
         return view != nullptr && view->generatedLabel() != nullptr && view->generatedLabel()->isVisible();
       }},
      {"reports-inbox",
       [](MainWindow& window) {
         auto* reports = reportsScreen(window);
         return reports != nullptr && !reports->inbox()->isLoading() && !reports->inbox()->items().empty();
       },
       [](MainWindow& window) {
         auto* reports = shownView<ReportsScreen>(window);
         return reports != nullptr && reports->detail() == nullptr && !reports->inbox()->items().empty();
       }},
      {"report-detail",
       [](MainWindow& window) {
         auto* reports = reportsScreen(window);
         if (reports == nullptr || reports->inbox()->items().empty()) return false;
         if (reports->detail() == nullptr) reports->openReport(reports->inbox()->items().front());
         auto* detail = shownView<ReportDetailView>(window);
         return detail != nullptr && !detail->isWorking();
       },
       [](MainWindow& window) {
         auto* detail = shownView<ReportDetailView>(window);
         return detail != nullptr && !detail->isWorking();
       },
       [](MainWindow& window) { return shownView<ReportDetailView>(window) == nullptr; }},
      {"upload-review",
       [](MainWindow& window) {
         auto* reports = reportsScreen(window);
         if (reports == nullptr) return false;
         if (reports->detail() == nullptr) {
           auto* queue = shownView<UploadReviewQueueView>(window);
           if (queue == nullptr || queue->models().empty()) return false;
           reports->openUpload(queue->models().front(), {});
         }
         return uploadReview(window) != nullptr;
       },
       [](MainWindow& window) { return uploadReview(window) != nullptr; },
       [](MainWindow& window) { return uploadReview(window) == nullptr; }},
      {"support-inbox",
       [](MainWindow& window) {
         auto* view = desk(window);
         return view != nullptr && !view->inbox()->paging().isLoading() && !view->inbox()->rows().empty();
       },
       [](MainWindow& window) {
         auto* view = shownView<SupportDeskView>(window);
         return view != nullptr && view->detail() == nullptr && !view->inbox()->rows().empty();
       }},
      {"support-case",
       [](MainWindow& window) {
         auto* view = desk(window);
         if (view == nullptr || view->inbox()->rows().empty()) return false;
         if (view->detail() == nullptr) view->inbox()->rows().front()->click();
         return view->detail() != nullptr && !view->detail()->isBusy();
       },
       [](MainWindow& window) {
         auto* view = shownView<SupportDeskView>(window);
         return view != nullptr && view->detail() != nullptr && !view->detail()->isBusy();
       },
       [](MainWindow& window) {
         auto* view = shownView<SupportDeskView>(window);
         return view != nullptr && view->detail() == nullptr;
       }},
      {"sender-blocks",
       [](MainWindow& window) {
         auto* view = desk(window);
         if (view == nullptr) return false;
         if (view->detail() != nullptr) view->closeDetail();
         if (sendersSheet() == nullptr) view->openSenders("", std::nullopt);
         return sendersSheet() != nullptr;
       },
       [](MainWindow&) { return sendersSheet() != nullptr; },
       [](MainWindow&) { return sendersSheet() == nullptr; }},
      {"users",
       [](MainWindow& window) {
         window.router().setSelectedTab(AppTab::adminUsers);
         auto* view = shownView<AdminUsersView>(window);
         return view != nullptr && !view->cards().empty();
       },
       [](MainWindow& window) {
         auto* view = shownView<AdminUsersView>(window);
         return view != nullptr && !view->cards().empty();
       }},
      {"user-card",
       [](MainWindow& window) {
         window.router().setSelectedTab(AppTab::adminUsers);
         if (window.profileHost()->view() == nullptr) {
           auto* view = shownView<AdminUsersView>(window);
           if (view == nullptr || view->cards().empty()) return false;
           view->cards().front()->click();
         }
         auto* profile = window.profileHost()->view();
         return profile != nullptr && profile->isVisible() && profile->nameLabel() != nullptr &&
                !profile->nameLabel()->text().isEmpty();
       },
       [](MainWindow& window) {
         auto* profile = window.profileHost()->view();
         return profile != nullptr && profile->isVisible() && !profile->nameLabel()->text().isEmpty();
       },
       [](MainWindow& window) { return window.profileHost()->view() == nullptr; }},
      {"history",
       [](MainWindow& window) {
         auto* view = history(window);
         return view != nullptr && !view->isLoading() && !view->items().empty();
       },
       [](MainWindow& window) {
         auto* view = shownView<ModerationHistoryView>(window);
         return view != nullptr && view->detail() == nullptr && !view->items().empty();
       }},
      {"history-event",
       [](MainWindow& window) {
         auto* view = history(window);
         if (view == nullptr || view->isLoading() || view->items().empty()) return false;
         if (view->detail() == nullptr) view->select(view->items().front());
         return view->detail() != nullptr;
       },
       [](MainWindow& window) {
         auto* view = shownView<ModerationHistoryView>(window);
         return view != nullptr && view->detail() != nullptr;
       },
       [](MainWindow& window) {
         auto* view = shownView<ModerationHistoryView>(window);
         return view != nullptr && view->detail() == nullptr;
       }},
  };
  for (const Screen& screen : screens) {
    tour(run, screen);
    // The next screen starts from its tab's first page.
    run.window->router().setSelectedTab(AppTab::home);
    if (auto* sheet = sendersSheet()) sheet->close();
    settle();
  }
}

// The server ends the administrator's session with a report's decision begun (its reason typed),
// an event of the History open and the sender blocks' sheet up: the sign-out takes each away, and
// the next administrator finds every tab at its first page, with nothing of the one before on
// screen or held behind it.
TEST_F(TourWindowTest, AChangeOfAccountClosesEveryDetailAndSheetOfTheAdministratorBefore) {
  const json listing = call("GET", "models?sort=newest&limit=5").body;
  const std::string reported = listing["items"][4]["id"];
  ASSERT_EQ(call("POST", "models/" + reported + "/report", session("second-reporter@example.org"),
                 json{{"reason", "spam_or_misleading"}, {"notes", "Copied from elsewhere."}})
                .status,
            200);
  const QString typed = "Reported by the same person ten times.";
  WindowRun run(*this);
  MainWindow& window = *run.window;

  ReportsScreen* reports = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        reports = reportsScreen(window);
        if (reports == nullptr || reports->inbox()->isLoading()) return false;
        const auto& items = reports->inbox()->items();
        return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.modelID == reported; });
      },
      30000));
  for (const auto& item : reports->inbox()->items())
    if (item.modelID == reported) {
      reports->openReport(item);
      break;
    }
  QPointer<QWidget> report = reports->detail();
  auto* detail = dynamic_cast<ReportDetailView*>(report.data());
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isWorking(); }, 30000));
  detail->findChild<QPushButton*>("reportAbuseToggle")->click();
  detail->findChild<QPushButton*>("reportAbusive")->click();
  auto* reason = detail->findChild<QPlainTextEdit*>("reportReason");
  ASSERT_TRUE(reason->isVisible());
  reason->setFocus();
  QTest::keyClicks(reason, typed);
  settle();
  TestingSupport::writeSnapshot(window, "account-change-report-before.png");

  ModerationHistoryView* events = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        events = history(window);
        return events != nullptr && !events->isLoading() && !events->items().empty();
      },
      30000));
  events->select(events->items().front());
  QPointer<QWidget> event = events->detail();
  ASSERT_NE(event, nullptr);

  SupportDeskView* support = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (support = desk(window)) != nullptr; }, 30000));
  support->openSenders("", std::nullopt);
  QPointer<QWidget> senders = sendersSheet();
  ASSERT_NE(senders, nullptr);

  TestingSupport::writeSnapshot(*senders, "account-change-senders-before.png");
  // The server ends the session; the next request of the window meets its refusal.
  ASSERT_EQ(call("POST", "auth/logout", admin_).status, 200);
  reports->inbox()->reload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !run.sessionStore.currentUser(); }, 30000));
  settle();
  EXPECT_EQ(sendersSheet(), nullptr) << "the senders sheet stays over the gate";
  EXPECT_TRUE(window.loginGate()->isVisible());
  TestingSupport::writeSnapshot(window, "account-change-gate.png");

  // Another administrator signs in.
  AppSessionUser next = LocalSessionStore::localUser(true);
  next.email = "next-admin@example.org";
  next.sessionToken = session(next.email, "admin");
  next.userID = userID(next.email);
  run.sessionStore.signIn(next);
  settle();
  EXPECT_EQ(report, nullptr) << "the report of the administrator before is still held";
  EXPECT_EQ(event, nullptr) << "the History's event of the administrator before is still held";
  EXPECT_EQ(senders, nullptr);
  EXPECT_EQ(sendersSheet(), nullptr);
  // Nothing typed by the one before is on screen or behind it.
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QPlainTextEdit* field : top->findChildren<QPlainTextEdit*>())
      EXPECT_FALSE(field->toPlainText().contains(typed)) << field->objectName().toStdString();
  auto* nextReports = reportsScreen(window);
  ASSERT_NE(nextReports, nullptr);
  EXPECT_EQ(nextReports->detail(), nullptr);
  settle();
  TestingSupport::writeSnapshot(window, "account-change-next-reports.png");
  auto* nextHistory = history(window);
  ASSERT_NE(nextHistory, nullptr);
  EXPECT_EQ(nextHistory->detail(), nullptr);
  settle();
  TestingSupport::writeSnapshot(window, "account-change-next-history.png");
  auto* nextDesk = desk(window);
  ASSERT_NE(nextDesk, nullptr);
  EXPECT_EQ(nextDesk->senders(), nullptr);
  settle();
  TestingSupport::writeSnapshot(window, "account-change-next-support.png");
  EXPECT_EQ(sendersSheet(), nullptr);
}

TEST_F(TourWindowTest, SettingsAndTheAccountPageKeepTheirPlaceAndLookThroughSwitches) {
  WindowRun run(*this);
  auto undoCard = [](MainWindow& window) -> WorldUndoHistoryCard* {
    return shownView<WorldUndoHistoryCard>(*window.settingsPanel());
  };
  const std::vector<Screen> screens = {
      {"settings",
       [&](MainWindow& window) {
         if (!window.router().showSettings()) window.router().setShowSettings(true);
         if (auto* card = undoCard(window); card && !card->isExpanded()) card->setExpanded(true);
         return window.settingsPanel()->isVisible() && undoCard(window) != nullptr;
       },
       [&](MainWindow& window) {
         auto* card = undoCard(window);
         return window.settingsPanel()->isVisible() && card != nullptr && card->isExpanded();
       }},
      {"account",
       [](MainWindow& window) {
         if (!window.router().showSettings()) window.router().setShowSettings(true);
         if (window.settingsPanel()->accountPage() == nullptr) window.settingsPanel()->accountCard()->click();
         return window.settingsPanel()->accountPage() != nullptr && window.settingsPanel()->accountPage()->isVisible();
       },
       [](MainWindow& window) {
         return window.settingsPanel()->accountPage() != nullptr && window.settingsPanel()->accountPage()->isVisible();
       },
       // Escape goes back from the account page to the panel.
       [](MainWindow& window) {
         return window.settingsPanel()->accountPage() == nullptr && window.router().showSettings();
       }},
  };
  for (const Screen& screen : screens) tour(run, screen);
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
