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
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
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
#include "convert/convert_test_support.hpp"
#include "convert/convert_view.hpp"
#include "convert/fine_tune_panel.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "localization/localizer.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "platform/files.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/preview_view_model.hpp"
#include "support/drop_file.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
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

  // Runs `check` with the stores set to each language and scheme in turn (`code` "en" or "de",
  // `name` as "de-dark"), and sets them back to English and light.
  void inEachLanguageAndScheme(
      const std::function<void(const std::string& code, const std::string& name)>& check) {
    for (const auto language :
         {AppLanguageStore::AppLanguage::english, AppLanguageStore::AppLanguage::german}) {
      languageStore_.setLanguage(language);
      const std::string code = language == AppLanguageStore::AppLanguage::german ? "de" : "en";
      for (const bool dark : {false, true}) {
        themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::dark
                                      : AppThemeStore::ThemeMode::light);
        check(code, code + (dark ? "-dark" : "-light"));
      }
    }
    languageStore_.setLanguage(AppLanguageStore::AppLanguage::english);
    themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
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

// The name of a stop, for the messages of the tab order tests.
std::string stopName(const QWidget* widget) {
  if (widget == nullptr) return "nothing";
  QString name = widget->accessibleName();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
      button != nullptr && name.isEmpty()) {
    name = button->text();
  }
  if (name.isEmpty()) name = widget->objectName();
  return std::string(widget->metaObject()->className()) + " " + name.toStdString();
}

// The stops Tab visits from `first` on, once round the window.
std::vector<QWidget*> tabRound(QWidget* first) {
  std::vector<QWidget*> visited;
  first->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 200; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || (!visited.empty() && focus == visited.front())) break;
    visited.push_back(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  return visited;
}

// Drops a small OBJ on the Convert tab, takes the setup's defaults and waits for the size step.
Convert::SizeStepView* openSizeStep(MainWindow& window, const std::filesystem::path& folder) {
  window.router().setSelectedTab(AppTab::convert);
  QApplication::processEvents();
  auto* view = dynamic_cast<Convert::ConvertView*>(window.findChild<QWidget*>("convert.tab"));
  if (view == nullptr) return nullptr;
  const std::filesystem::path bundle = folder / "lamp.zip";
  writeFileAtomically(bundle, Convert::Testing::zipOf(
                                  {{"lamp/quad.obj", std::string(Convert::Testing::quadOBJ)},
                                   {"lamp/quad.mtl", std::string(Convert::Testing::quadMTL)}}));
  TestingSupport::dropFile(*view, bundle);
  const auto top = [view] { return view->navigation()->top(); };
  if (!QTest::qWaitFor(
          [&] {
            auto* page = dynamic_cast<Convert::ObjSetupView*>(top());
            return page != nullptr && page->preparation().prepared() &&
                   page->startButton()->isEnabled();
          },
          30000)) {
    return nullptr;
  }
  // Started with a click, as a person does: the start button has the focus as its page goes.
  QPushButton* start = dynamic_cast<Convert::ObjSetupView*>(top())->startButton();
  start->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(start, Qt::LeftButton);
  auto* step = dynamic_cast<Convert::SizeStepView*>(top());
  if (step == nullptr) return nullptr;
  if (!QTest::qWaitFor(
          [&] { return step->viewModel() && !step->viewModel()->isBuildingPreview(); }, 60000)) {
    return nullptr;
  }
  return step;
}

TEST_F(KitLookWindowTest, TabReadsTheConvertTabsSizeStepFromItsBackButton) {
  signInAdministrator();
  inEachLanguageAndScheme([&](const std::string&, const std::string& name) {
    SCOPED_TRACE(name);
    MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Convert::SizeStepView* step = openSizeStep(window, folder_.path());
    ASSERT_NE(step, nullptr);
    step->toggleFineTune();
    settle();
    QAbstractButton* back = nullptr;
    for (QAbstractButton* button : step->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && dynamic_cast<UI::InlineBackButton*>(button) != nullptr) back = button;
    }
    ASSERT_NE(back, nullptr);
    // The first Tab on the new page rings its Back button, where the page starts.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window,
                    Qt::Key_Tab);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), back) << stopName(QApplication::focusWidget());
    ASSERT_NE(UI::shownFocusRing(), nullptr);
    snapshot(window, "convert-first-tab-" + name + ".png");
    // From there Tab reads the page (the panel before the size bar), then the account button,
    // then the logo and the sidebar, and comes back to Back.
    const std::vector<QWidget*> round = tabRound(back);
    QWidget* account = accountButton(window);
    const auto at = [&](const QWidget* widget) {
      return std::find(round.begin(), round.end(), widget) - round.begin();
    };
    long lastContent = -1;
    for (std::size_t i = 0; i < round.size(); ++i) {
      if (step->isAncestorOf(round[i])) lastContent = static_cast<long>(i);
    }
    ASSERT_GE(lastContent, 1);
    for (long i = 0; i <= lastContent; ++i) EXPECT_TRUE(step->isAncestorOf(round[i])) << stopName(round[i]);
    EXPECT_EQ(at(account), lastContent + 1);
    EXPECT_LT(at(step->fineTunePanel()->findChild<QPushButton*>()), at(step->finishButton()));
    for (std::size_t i = static_cast<std::size_t>(lastContent) + 2; i < round.size(); ++i) {
      EXPECT_TRUE(window.sidebar()->isAncestorOf(round[i])) << stopName(round[i]);
    }
    EXPECT_EQ(round.size(), static_cast<std::size_t>(lastContent) + 2 + 
                                static_cast<std::size_t>(std::count_if(round.begin(), round.end(), [&](QWidget* w) {
                                  return window.sidebar()->isAncestorOf(w);
                                })));
  });
}

// After Escape closed a detail, the first Tab rings the first stop of the page it showed.
TEST_F(KitLookWindowTest, TheFirstStopAfterEscapeShowsItsRing) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1280, 800);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.router().setSelectedTab(AppTab::home);
  settle();
  auto* home = TestingSupport::shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  MarketplaceModel model;
  model.id = "m-1";
  model.title = "Tower";
  home->openModel(model);
  settle();
  ASSERT_NE(home->detail(), nullptr);
  // A click into the detail, then Escape.
  QWidget* inside = UI::readingOrder(home->detail()).back();
  QTest::mouseClick(inside, Qt::LeftButton);
  settle();
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window,
                  Qt::Key_Escape);
  settle();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(home->detail(), nullptr);
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window,
                  Qt::Key_Tab);
  settle();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(home->isAncestorOf(focus)) << stopName(focus);
  EXPECT_EQ(focus, UI::readingOrder(home).front()) << stopName(focus);
  const QWidget* ring = UI::shownFocusRing();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->geometry().intersects(inWindow(*focus, focus->rect())));
  snapshot(window, "escape-first-tab.png");
}

// On the sign-in gate Tab goes through the whole form and its footer, the terms of use included,
// each stop ringed, in both schemes and languages and at the smallest window.
TEST_F(KitLookWindowTest, TabReadsTheSignInGateToItsTermsOfUse) {
  session_.signOut();
  inEachLanguageAndScheme([&](const std::string& code, const std::string& name) {
    SCOPED_TRACE(name);
    MainWindow gate(themeStore_, languageStore_, session_, conversions_, window_.services);
    gate.resize(1000, 700);
    gate.show();
    gate.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gate));
    settle();
    const std::vector<QWidget*> order = UI::readingOrder(&gate);
    ASSERT_GE(order.size(), 4U);
    const QString terms = QString::fromStdString(
        localizedString("legal.terms", {}, code));
    std::vector<QWidget*> visited;
    // The keyboard is in use (a ring shows for it), whichever test ran before in this process,
    // and the round starts at the first stop even where the gate gave it the focus as it opened.
    QTest::keyClick(&gate, Qt::Key_Shift);
    if (QWidget* opened = QApplication::focusWidget()) opened->clearFocus();
    order.front()->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 0; i < order.size() + 1; ++i) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      if (!visited.empty() && focus == visited.front()) break;
      visited.push_back(focus);
      settle();
      ASSERT_NE(UI::shownFocusRing(), nullptr) << stopName(focus);
      if (focus->accessibleName() == terms) snapshot(gate, "gate-terms-focus-" + name + ".png");
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, order);
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.back()->accessibleName(), terms) << "the footer's last link ends the round";
  });
}

// At the smallest window the account button stands on no scroll bar of an administrators' page
// that scrolls from the top of the window, as a report's detail does.
TEST_F(KitLookWindowTest, TheAccountButtonStandsOnNoScrollBar) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  for (const bool dark : {false, true}) {
    themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::dark : AppThemeStore::ThemeMode::light);
    window.languageChanged();
    for (const QSize size : {QSize(1000, 700), QSize(1440, 900)}) {
      window.resize(size);
      window.show();
      for (const AppTab tab : {AppTab::adminReports, AppTab::adminSupport, AppTab::adminHistory}) {
        window.router().setSelectedTab(tab);
        settle();
        // A long page over the whole room the tab host gives the screen, as a report's detail.
        QWidget* page = window.tabHost()->currentWidget();
        ASSERT_NE(page, nullptr);
        auto* scroll = new QScrollArea(page);
        auto* lines = new QWidget;
        auto* column = new QVBoxLayout(lines);
        for (int i = 0; i < 60; ++i) column->addWidget(new QLabel(QString("Line %1").arg(i), lines));
        scroll->setWidget(lines);
        scroll->setWidgetResizable(true);
        scroll->setGeometry(page->contentsRect());
        scroll->show();
        scroll->raise();
        settle();
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        QWidget* account = accountButton(window);
        ASSERT_NE(account, nullptr);
        EXPECT_FALSE(inWindow(*bar, bar->rect()).intersects(inWindow(*account, account->rect())))
            << size.width() << (dark ? " dark" : " light") << " tab " << static_cast<int>(tab);
        if (size.width() == 1000 && tab == AppTab::adminReports) {
          snapshot(window, std::string("account-beside-scroll-bar-") + (dark ? "dark" : "light") + ".png");
        }
        delete scroll;
      }
    }
  }
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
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

// The log-out question lives through a switch of scheme (the settings panel stays): its title and
// answers are drawn in the new scheme, not left in the old one's colours on the new background.
TEST_F(KitLookWindowTest, AQuestionThatLivesThroughASwitchTakesTheNewScheme) {
  for (const bool dark : {true, false}) {
    const std::string name = dark ? "to-dark" : "to-light";
    themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::light : AppThemeStore::ThemeMode::dark);
    MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
    window.resize(1280, 800);
    window.show();
    window.router().setShowSettings(true);
    settle();
    window.settingsPanel()->logOutCard()->click();
    QMessageBox* question = window.settingsPanel()->logOutConfirmation();
    ASSERT_NE(question, nullptr);
    snapshot(*question, "log-out-question-before-switch-" + name + ".png");
    themeStore_.setThemeMode(dark ? AppThemeStore::ThemeMode::dark : AppThemeStore::ThemeMode::light);
    settle();
    ASSERT_EQ(window.settingsPanel()->logOutConfirmation(), question) << name << ": the question stays";
    ASSERT_TRUE(question->isVisible());
    const UI::UiColors& colors = UI::uiColors(dark);
    EXPECT_EQ(UI::isDarkPalette(question->palette()), dark) << name;
    auto* title = question->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText).name().toStdString(), colors.text.name().toStdString())
        << name << ": the title";
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->styleSheet().toStdString(),
              UI::buttonStyleSheet(UI::ButtonStyle::plain, colors).toStdString())
        << name << ": the default answer";
    snapshot(*question, "log-out-question-after-switch-" + name + ".png");
    question->reject();
    settle();
  }
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
}

// The log-out question in the kit's alert look in both languages and schemes: the kit's picture
// in place of the platform's stock icon, the answers in the kit's styles.
TEST_F(KitLookWindowTest, TheLogOutQuestionIsTheKitsAlertInBothLanguages) {
  inEachLanguageAndScheme([&](const std::string&, const std::string& name) {
    MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
    window.resize(1280, 800);
    window.show();
    window.router().setShowSettings(true);
    settle();
    window.settingsPanel()->logOutCard()->click();
    QMessageBox* question = window.settingsPanel()->logOutConfirmation();
    ASSERT_NE(question, nullptr);
    settle();
    EXPECT_TRUE(question->property("kitAlertKind").isValid()) << name;
    EXPECT_EQ(question->icon(), QMessageBox::NoIcon) << "the stock icon gave way";
    EXPECT_FALSE(question->iconPixmap().isNull());
    for (QAbstractButton* button : question->buttons()) {
      EXPECT_FALSE(button->styleSheet().isEmpty()) << button->text().toStdString();
    }
    snapshot(*question, "log-out-question-" + name + ".png");
    question->reject();
    settle();
  });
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
