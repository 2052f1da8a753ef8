// The window's keys after a dialog, as a desktop runs it: on an X server of the test (Xvfb, with no
// window manager to hand the focus back) through Qt's xcb platform. Once a message box or a file
// chooser closes, the window is the active one again with the focus on the control that opened
// the dialog, so that Escape, Ctrl+, and Ctrl+1 work at once, without a click into the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <QMenu>
#include <functional>
#include <string>

#include "account/session_store.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/settings_panel.hpp"
#include "app/sidebar_view.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_view.hpp"
#include "core/task_runner.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/language_store.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/user_defaults.hpp"
#include "support/desktop_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria {
namespace {

class DesktopFocusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::startDesktopApplication(
        "tessaria-desktop-focus", "tessaria_app_desktop_focus_tests", home_, display_);
    if (application_ != nullptr) UI::installKitLook(*application_);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start"; }

  // The window shown and active on the desktop, the local user signed in.
  void showWindow(MainWindow& window) {
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Waits for `dialog()` to be shown and active, then runs `close` on it.
  static void whenShown(std::function<QDialog*()> dialog, std::function<void(QDialog&)> close) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, dialog, close] {
      QDialog* shown = dialog();
      if (shown == nullptr || !shown->isVisible() || QApplication::activeWindow() != shown) return;
      timer->stop();
      timer->deleteLater();
      close(*shown);
    });
    timer->start();
  }

  // The file chooser on screen, if any.
  static QDialog* shownChooser() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* chooser = qobject_cast<QFileDialog*>(widget); chooser && chooser->isVisible()) return chooser;
    }
    return nullptr;
  }

  // The window is active again with the focus on `opener`, and its keys reach it.
  static void expectKeysWork(MainWindow& window, QWidget* opener) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000))
        << "no window is active after the dialog";
    EXPECT_EQ(QApplication::focusWidget(), opener);
  }

  TaskRunner runner_{0, [](std::function<void()> work) {
                       QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
                     }};
  TestingSupport::ScratchFolder files_{"tessaria-desktop-focus-files"};
  UserDefaults defaults_{files_.path() / "defaults.json"};
  AppThemeStore themeStore_{defaults_, [] { return ColorScheme::light; }};
  AppLanguageStore languageStore_{defaults_};
  LocalSessionStore session_{LocalSessionStore::localUser(false)};
  ModelExportService::ConversionServices conversions_{runner_};
  TestingSupport::WindowServices services_{defaults_, runner_};

  static inline QApplication* application_ = nullptr;
  static inline TestingSupport::ScratchFolder* home_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
};

TEST_F(DesktopFocusTest, TheWindowsKeysWorkRightAfterTheLogOutQuestionCloses) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, services_.services);
  showWindow(window);
  window.router().setSelectedTab(AppTab::MyModels);
  window.router().setShowSettings(true);
  QApplication::processEvents();
  QWidget* opener = window.settingsPanel()->logOutCard();
  opener->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(opener->hasFocus());
  whenShown([&]() -> QDialog* { return window.settingsPanel()->logOutConfirmation(); },
            [](QDialog& box) {
              // Cancel, as Escape would.
              for (QAbstractButton* button : static_cast<QMessageBox&>(box).buttons()) {
                if (static_cast<QMessageBox&>(box).buttonRole(button) == QMessageBox::RejectRole) {
                  button->click();
                }
              }
            });
  QTest::keyClick(opener, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.settingsPanel()->logOutConfirmation() != nullptr; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.settingsPanel()->logOutConfirmation() == nullptr; },
                              5000));
  ASSERT_TRUE(session_.currentUser().has_value()) << "cancelled";
  expectKeysWork(window, opener);
  // Ctrl+, closes the panel, Ctrl+1 shows the first tab, as the keys do in a window never left.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_FALSE(window.router().showSettings());
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                         : static_cast<QWidget*>(&window),
                  Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(window.router().selectedTab(), AppTab::home);
  // Escape reaches the window too: the panel opened again closes with it.
  window.router().setShowSettings(true);
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                         : static_cast<QWidget*>(&window),
                  Qt::Key_Escape);
  EXPECT_FALSE(window.router().showSettings());
}

TEST_F(DesktopFocusTest, TheWindowsKeysWorkRightAfterAFileChooserCloses) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, services_.services);
  showWindow(window);
  window.router().setSelectedTab(AppTab::MyModels);
  QApplication::processEvents();
  QWidget* opener = nullptr;
  for (QWidget* widget : window.sidebar()->findChildren<QWidget*>()) {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible()) opener = widget;
  }
  ASSERT_NE(opener, nullptr);
  opener->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(opener->hasFocus());
  whenShown(
      shownChooser,
      [](QDialog& chooser) { chooser.reject(); });
  EXPECT_FALSE(UI::chooseOpenFile(opener, "Choose a model", "Models (*.stl)"));
  expectKeysWork(window, opener);
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                         : static_cast<QWidget*>(&window),
                  Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(window.router().selectedTab(), AppTab::convert);
}

// A save chooser of a saved model's detail: the export is prepared first (the menu's button out of
// use meanwhile), then the chooser opens; once it closes, the focus is back on the button the
// export was chosen from, not on the first control of the window, whether the menu was opened from
// the keyboard (the ring shows on the button) or by a click (the keys then go on from the button).
TEST_F(DesktopFocusTest, TheFocusIsBackOnTheExportsButtonRightAfterTheSaveChooserCloses) {
  SavedModelRecord record;
  {
    SavedModelLibrary::Options options;
    options.roots = services_.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &runner_;
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(session_.currentUser()->userID, options);
    record = TestingSupport::saveNow(library, TestingSupport::sampleContent("Tower.stl"));
  }
  for (const bool byMouse : {false, true}) {
    SCOPED_TRACE(byMouse ? "opened by a click" : "opened from the keyboard");
    MainWindow window(themeStore_, languageStore_, session_, conversions_, services_.services);
    showWindow(window);
    window.router().openMyModelsDetail(record.id.text());
    SavedModelDetailView* detail = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      detail = TestingSupport::shownView<SavedModelDetailView>(window);
      return detail != nullptr;
    }));
    QWidget* opener = detail->expertMenu()->parentWidget();
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener->isEnabled(); }, 30000));
    QAction* exportAction = nullptr;
    for (QAction* action : detail->expertMenu()->actions()) {
      if (!action->isSeparator() && action->isEnabled()) exportAction = action;
    }
    ASSERT_NE(exportAction, nullptr);
    bool closed = false;
    whenShown(
        shownChooser,
        [&closed](QDialog& chooser) {
          chooser.reject();
          closed = true;
        });
    if (byMouse) {
      // The focus elsewhere, on the sidebar's first control, as a click into the window left it.
      for (QWidget* widget : window.sidebar()->findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible()) {
          widget->setFocus(Qt::MouseFocusReason);
          break;
        }
      }
      ASSERT_FALSE(opener->hasFocus());
      // The menu runs its own loop while it is open: its item is clicked from inside it.
      QMenu* menu = detail->expertMenu();
      QTimer::singleShot(0, menu, [menu, exportAction] {
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exportAction).center());
      });
      QTest::mouseClick(opener, Qt::LeftButton);
    } else {
      // Reached with the keyboard, as Tab reaches it.
      QTest::keyClick(&window, Qt::Key_Shift);
      opener->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(opener->hasFocus());
      exportAction->trigger();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000)) << "the save chooser opened";
    expectKeysWork(window, opener);
    QTest::qWait(50);
    if (byMouse) {
      // The keys go on from the button: the stop before it is the detail's action beside it.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      EXPECT_TRUE(detail->isAncestorOf(QApplication::focusWidget())) << "the keys go on from the button";
      continue;
    }
    EXPECT_NE(UI::shownFocusRing(), nullptr) << "the ring shows on it";
    // The account button takes the first click after it.
    UI::IconButton* account = nullptr;
    for (auto* button : window.findChildren<UI::IconButton*>()) {
      if (button->accessibleName() == "Settings" && button->isVisible()) account = button;
    }
    ASSERT_NE(account, nullptr);
    QTest::mouseClick(account, Qt::LeftButton);
    EXPECT_TRUE(window.router().showSettings());
  }
}

// The Convert page's open chooser runs its own event loop; a switch of scheme while it is open
// (the desktop's scheme turning) waits for it: the page and the chooser stay, and the pages are
// built again once it is answered; the window then takes its keys.
TEST_F(DesktopFocusTest, ASwitchWhileAChooserIsOpenWaitsForItAndLeavesTheWindowWorking) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, services_.services);
  showWindow(window);
  window.router().setSelectedTab(AppTab::convert);
  QApplication::processEvents();
  QPointer<Convert::ConvertView> page = TestingSupport::shownView<Convert::ConvertView>(window);
  ASSERT_NE(page, nullptr);
  bool switched = false;
  bool keptMeanwhile = false;
  whenShown(shownChooser, [&](QDialog& chooser) {
    themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark);
    switched = true;
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    keptMeanwhile = page != nullptr && shownChooser() == &chooser;
    chooser.reject();
  });
  page->chooseFile();
  ASSERT_TRUE(switched);
  EXPECT_TRUE(keptMeanwhile) << "the page and its chooser stay until it is answered";
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page, nullptr) << "the page is built again after the answer";
  EXPECT_EQ(shownChooser(), nullptr);
  auto* convert = TestingSupport::shownView<Convert::ConvertView>(window);
  ASSERT_NE(convert, nullptr) << "the page built again shows";
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
  QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(window.router().selectedTab(), AppTab::MyModels);
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
