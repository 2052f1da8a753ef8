// The card grids' pages in the window as a desktop runs it (Xvfb, started here, through Qt's xcb
// platform): My Models with saved models, a source filter clicked, the settings panel opened with
// Ctrl+, (it narrows the page where it stands beside it), Alt+Left on the grid, then the window
// resized through its widths and, at each, heights around the one where the page's bar comes or
// goes, with the panel open and closed; Discover the same. Every size settles with every card in
// the page's scrolled content, in the light scheme in English and the dark one in German.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes the pages at a few widths there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/theme_store.hpp"
#include "app/window_test_stores.hpp"
#include "conversion/conversion_services.hpp"
#include "core/task_runner.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/library_view_rules.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "localization/language_store.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "platform/user_defaults.hpp"
#include "support/card_page_sweep.hpp"
#include "support/desktop_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria {
namespace {

struct Look {
  AppThemeStore::ThemeMode theme;
  AppLanguageStore::AppLanguage language;
  const char* code;
  const char* name;
};

void PrintTo(const Look& look, std::ostream* out) { *out << look.name; }

class DesktopCardPagesTest : public ::testing::TestWithParam<Look>, protected TestingSupport::WindowTestStores {
 protected:
  DesktopCardPagesTest() : WindowTestStores("tessaria-desktop-card-pages-files") {}

  static void SetUpTestSuite() {
    application_ = TestingSupport::startDesktopApplication(
        "tessaria-desktop-card-pages", "tessaria_app_desktop_pages_tests", home_, display_);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start"; }

  // Seven saved models: three from the marketplace (the Community filter), four conversions.
  void saveModels() {
    SavedModelLibrary::Options options;
    options.roots = window_.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &TestingSupport::testTaskRunner();
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(session_.currentUser()->userID, options);
    if (!library.downloads().empty()) return;
    std::vector<SavedModelRecord> edited;
    for (int i = 0; i < 7; ++i) {
      SavedModelRecord record =
          TestingSupport::saveNow(library, TestingSupport::sampleContent("Model " + std::to_string(i) + ".stl"));
      record.source = i < 3 ? SavedModelSource::marketplace : SavedModelSource::conversion;
      edited.push_back(record);
    }
    library.storeEdits(edited);
  }

  // Resizes the window and waits until the desktop has given it that size (or the nearest its
  // minimum allows), then lets the page settle.
  static void resizeOnDesktop(QWidget& window, int width, int height) {
    window.resize(width, height);
    const QSize wanted = QSize(width, height).expandedTo(window.minimumSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == wanted; }, 2000)) << width << "x" << height;
    for (int round = 0; round < 4; ++round) QApplication::processEvents();
  }

  // At widths from the window's minimum to 1800 and, at each, its heights around the one where
  // the page's bar comes or goes: the page fills the area's width and every card lies in its
  // scrolled content. The number of sizes walked.
  static int walkSizes(QWidget& window, UI::ModelCardView& grid, int step) {
    QScrollArea* area = TestingSupport::pageAreaOf(grid);
    EXPECT_NE(area, nullptr);
    if (area == nullptr) return 0;
    int walked = 0;
    for (int width = 760; width <= 1800; width += step) {
      resizeOnDesktop(window, width, 900);
      const int extra = window.height() - area->height();
      for (const int height : TestingSupport::heightsAroundTheBar(*area, area->width())) {
        resizeOnDesktop(window, width, height + extra);
        ++walked;
        const QWidget& page = *area->widget();
        const QScrollBar& bar = *area->verticalScrollBar();
        const int reach = area->viewport()->height() + (bar.isVisible() ? bar.maximum() : 0);
        EXPECT_EQ(page.width(), std::max(area->viewport()->width(), page.minimumSizeHint().width()))
            << width << "x" << window.height();
        for (std::size_t i = 0; i < grid.count(); ++i) {
          const QRect card = grid.cardRect(i);
          const QRect onPage(grid.viewport()->mapTo(&page, card.topLeft()), card.size());
          EXPECT_TRUE(TestingSupport::within(onPage, page.rect()) && onPage.bottom() <= reach)
              << width << "x" << window.height() << ": card " << i;
        }
      }
    }
    return walked;
  }

  void snapshot(QWidget& window, const std::string& name) {
    if (const auto file = TestingSupport::snapshotFile(name + "-" + GetParam().name + ".png")) {
      window.grab().toImage().save(QString::fromStdString(file->string()));
    }
  }

  static inline QApplication* application_ = nullptr;
  static inline TestingSupport::ScratchFolder* home_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
};

TEST_P(DesktopCardPagesTest, TheCardPagesSettleAsTheWindowIsResizedWithAndWithoutThePanel) {
  saveModels();
  themeStore_.setThemeMode(GetParam().theme);
  languageStore_.setLanguage(GetParam().language);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  window.router().setSelectedTab(AppTab::MyModels);
  MyModelsView* myModels = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    myModels = TestingSupport::shownView<MyModelsView>(window);
    return myModels != nullptr && myModels->grid()->count() == 7;
  }));
  // A click on the Community filter, then Ctrl+, and Alt+Left, as the crash was seen.
  const QString community = UI::localized(
      LibraryViews::sourceFilterInfo(LibraryViews::SourceFilter::marketplace).labelKey, GetParam().code);
  QPushButton* segment = nullptr;
  for (QPushButton* button : myModels->findChildren<QPushButton*>()) {
    if (button->text() == community && button->isCheckable()) segment = button;
  }
  ASSERT_NE(segment, nullptr);
  QTest::mouseClick(segment, Qt::LeftButton);
  ASSERT_EQ(myModels->grid()->count(), 3U);
  QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.router().showSettings(); }));
  QApplication::processEvents();
  myModels->grid()->setFocus();
  QTest::keyClick(myModels->grid(), Qt::Key_Left, Qt::AltModifier);
  QApplication::processEvents();
  snapshot(window, "my-models-community-panel-1440");

  int walked = walkSizes(window, *myModels->grid(), 17);
  resizeOnDesktop(window, 1300, 820);
  snapshot(window, "my-models-community-panel-1300");
  QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.router().showSettings(); }));
  myModels->setSourceFilter(LibraryViews::SourceFilter::all);
  walked += walkSizes(window, *myModels->grid(), 17);
  resizeOnDesktop(window, 900, 700);
  snapshot(window, "my-models-all-900");

  // Discover: its page with the listing the window has (none without a server) through the same.
  window.router().setSelectedTab(AppTab::home);
  MarketplaceHomeView* home = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (home = TestingSupport::shownView<MarketplaceHomeView>(window)) != nullptr; }));
  QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.router().showSettings(); }));
  walked += walkSizes(window, *home->grid(), 41);
  resizeOnDesktop(window, 1440, 900);
  snapshot(window, "discover-panel-1440");
  QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.router().showSettings(); }));
  walked += walkSizes(window, *home->grid(), 41);
  resizeOnDesktop(window, 900, 700);
  snapshot(window, "discover-900");
  EXPECT_GT(walked, 600);
}

INSTANTIATE_TEST_SUITE_P(Looks, DesktopCardPagesTest,
                         ::testing::Values(Look{AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::english,
                                                "en", "light-en"},
                                           Look{AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::german,
                                                "de", "dark-de"}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
