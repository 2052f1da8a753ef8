// The window in the kit's look on Qt's offscreen platform (set here for the test process): the
// account button in the top trailing corner covers no control of any tab's screen, in both
// languages and at the smallest and a wide window; Tab reads the window from the sidebar over
// the content to the account button. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the screens there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <string>
#include <vector>

#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/settings_panel.hpp"
#include "app/sidebar_view.hpp"
#include "app/tab_host.hpp"
#include "app/window_layout.hpp"
#include "app/window_test_stores.hpp"
#include "conversion/conversion_services.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/settings_cards.hpp"
#include "support/offscreen_application.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

class KitLookWindowTest : public ::testing::Test, protected TestingSupport::WindowTestStores {
 protected:
  KitLookWindowTest() : WindowTestStores("tessaria-look-window") {}

  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_look_tests");
    UI::installKitLook(*application_);
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  static void snapshot(QWidget& widget, const std::string& name) {
    settle();
    if (const auto file = TestingSupport::snapshotFile(name)) {
      widget.grab().save(QString::fromStdString(file->string()));
    }
  }
  static inline QApplication* application_ = nullptr;
};

// The round account button over the window's content.
QWidget* accountButton(MainWindow& window) {
  for (QObject* child : window.windowLayout()->children()) {
    if (auto* button = dynamic_cast<UI::IconButton*>(child)) return button;
  }
  return nullptr;
}

QRect inWindow(const QWidget& widget, const QRect& rect) {
  return rect.translated(widget.mapTo(widget.window(), QPoint(0, 0)));
}

// The controls and texts of `page` that the account button hides a part of.
std::vector<std::string> coveredBy(const QWidget& account, QWidget& page) {
  const QRect corner = inWindow(account, account.rect());
  std::vector<std::string> covered;
  for (QWidget* widget : page.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    QString name;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      name = button->text().isEmpty() ? button->accessibleName() : button->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (label->text().isEmpty() && label->pixmap().isNull()) continue;
      name = label->text();
    } else if (qobject_cast<QLineEdit*>(widget) != nullptr ||
               qobject_cast<QComboBox*>(widget) != nullptr) {
      name = widget->metaObject()->className();
    } else {
      continue;
    }
    // Only what shows of it: a scrolled page's hidden parts and the room a label leaves after a
    // line of text do not count.
    QRect shown = widget->visibleRegion().boundingRect();
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->wordWrap() &&
                                                     !label->text().isEmpty()) {
      const QRect text = QStyle::alignedRect(
          label->layoutDirection(), label->alignment(),
          QSize(label->fontMetrics().horizontalAdvance(label->text()), label->height()),
          label->contentsRect());
      shown &= text;
    }
    shown = inWindow(*widget, shown);
    if (shown.intersects(corner)) covered.push_back(name.toStdString());
  }
  return covered;
}

TEST_F(KitLookWindowTest, TheAccountButtonCoversNoControlOfAnyScreen) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  const AppTab tabs[] = {AppTab::home,         AppTab::convert,      AppTab::MyModels,
                         AppTab::statistics,   AppTab::adminReports, AppTab::adminSupport,
                         AppTab::adminUsers,   AppTab::adminHistory};
  for (const auto language :
       {AppLanguageStore::AppLanguage::english, AppLanguageStore::AppLanguage::german}) {
    languageStore_.setLanguage(language);
    const std::string code = language == AppLanguageStore::AppLanguage::german ? "de" : "en";
    for (const bool dark : {false, true}) {
      themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::dark
                                    : AppThemeStore::ThemeMode::light);
      window.languageChanged();
      for (const QSize size : {QSize(1000, 700), QSize(1440, 900)}) {
        window.resize(size);
        window.show();
        for (const AppTab tab : tabs) {
          window.router().setSelectedTab(tab);
          settle();
          QWidget* page = window.tabHost()->currentWidget();
          ASSERT_NE(page, nullptr);
          QWidget* account = accountButton(window);
          ASSERT_NE(account, nullptr);
          ASSERT_TRUE(account->isVisible());
          SCOPED_TRACE(code + (dark ? " dark " : " light ") + std::to_string(size.width()) +
                       " tab " + std::to_string(static_cast<int>(tab)));
          EXPECT_EQ(coveredBy(*account, *page), std::vector<std::string>{});
          if (size.width() == 1000 && (tab == AppTab::statistics || tab == AppTab::adminSupport ||
                                       tab == AppTab::adminHistory || tab == AppTab::adminReports ||
                                       tab == AppTab::adminUsers)) {
            snapshot(window, "admin-corner-" + std::to_string(static_cast<int>(tab)) + "-" + code +
                                 (dark ? "-dark" : "-light") + ".png");
          }
        }
      }
    }
  }
}

TEST_F(KitLookWindowTest, TabReadsTheSidebarThenTheContentThenTheAccountButton) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1280, 800);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.router().setSelectedTab(AppTab::adminHistory);
  settle();
  const std::vector<QWidget*> order = UI::readingOrder(&window);
  ASSERT_FALSE(order.empty());
  QWidget* account = accountButton(window);
  auto at = [&](const QWidget* widget) {
    return std::find(order.begin(), order.end(), widget) - order.begin();
  };
  long lastSidebar = -1, firstContent = -1, lastContent = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (window.sidebar()->isAncestorOf(order[i])) lastSidebar = static_cast<long>(i);
    if (window.tabHost()->isAncestorOf(order[i])) {
      if (firstContent < 0) firstContent = static_cast<long>(i);
      lastContent = static_cast<long>(i);
    }
  }
  ASSERT_GE(lastSidebar, 0);
  ASSERT_GE(firstContent, 0);
  EXPECT_LT(lastSidebar, firstContent);
  EXPECT_EQ(at(account), lastContent + 1);
  // Tab goes that way, from the first entry on.
  order.front()->setFocus(Qt::OtherFocusReason);
  for (std::size_t i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), order[i]) << i;
    settle();
    ASSERT_NE(UI::shownFocusRing(), nullptr) << i;
  }
  snapshot(window, "shell-focus-account.png");
}

TEST_F(KitLookWindowTest, TheLogOutQuestionTakesTheKitsLook) {
  for (const bool dark : {false, true}) {
    themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::dark
                                  : AppThemeStore::ThemeMode::light);
    MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
    window.resize(1280, 800);
    window.show();
    window.router().setShowSettings(true);
    settle();
    window.settingsPanel()->logOutCard()->click();
    QMessageBox* question = window.settingsPanel()->logOutConfirmation();
    ASSERT_NE(question, nullptr);
    settle();
    QPushButton* logOut = nullptr;
    for (QAbstractButton* button : question->buttons()) {
      if (question->buttonRole(button) == QMessageBox::DestructiveRole) {
        logOut = qobject_cast<QPushButton*>(button);
      }
    }
    ASSERT_NE(logOut, nullptr);
    EXPECT_FALSE(logOut->styleSheet().isEmpty());
    snapshot(*question, std::string("log-out-question-") + (dark ? "dark" : "light") + ".png");
    question->reject();
    settle();
  }
}

// For a person to look at: the sign-in gate, the account page in the panel of a 1000 × 700
// window and the users' list, in both languages and schemes.
TEST_F(KitLookWindowTest, Snapshots) {
  if (!TestingSupport::snapshotFile("probe")) GTEST_SKIP() << "no snapshot folder";
  for (const auto language :
       {AppLanguageStore::AppLanguage::english, AppLanguageStore::AppLanguage::german}) {
    languageStore_.setLanguage(language);
    const std::string code = language == AppLanguageStore::AppLanguage::german ? "de" : "en";
    for (const bool dark : {false, true}) {
      const std::string name = code + (dark ? "-dark" : "-light");
      themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::dark
                                    : AppThemeStore::ThemeMode::light);
      session_.signOut();
      {
        MainWindow gate(themeStore_, languageStore_, session_, conversions_, window_.services);
        gate.resize(1000, 1100);
        gate.show();
        snapshot(gate, "gate-" + name + ".png");
      }
      signInAdministrator();
      MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
      window.resize(1000, 700);
      window.show();
      window.router().setSelectedTab(AppTab::adminUsers);
      snapshot(window, "users-" + name + ".png");
      window.router().setShowSettings(true);
      settle();
      window.settingsPanel()->accountCard()->click();
      snapshot(window, "account-page-1000x700-" + name + ".png");
    }
  }
}

}  // namespace
}  // namespace Tessaria
