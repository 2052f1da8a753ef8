// The card grids' pages in the program's window on a desktop of the test's own (Xvfb) against the
// seeded stand-in: My Models with saved models, a source filter clicked, the settings panel
// opened with Ctrl+, (beside the page it narrows it), Alt+Left on the grid, then the window
// resized through its widths and, at each, heights around the one where the page's bar comes or
// goes, with the panel open and closed; Discover's listing the same; then both again after live
// switches to the dark scheme and to German. Every size settles with every card in the page's
// scrolled content. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the pages at a few sizes there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/app_router.hpp"
#include "library/library_folders.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/library_view_rules.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "stand_in_window_test.hpp"
#include "support/card_page_sweep.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

using TestingSupport::shownView;

class CardPagesWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() { startDesktop("tessaria-card-pages-window", "tessaria_card_pages_window_tests"); }

  // Seven saved models of `userID`: three from the marketplace (the Community filter), four
  // conversions.
  static void saveModels(const std::string& userID) {
    SavedModelLibrary::Options options;
    options.roots = LibraryRoots::standard();
    options.loadsInBackground = false;
    options.runner = &TestingSupport::testTaskRunner();
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(userID, options);
    std::vector<SavedModelRecord> edited;
    for (int i = 0; i < 7; ++i) {
      SavedModelRecord record =
          TestingSupport::saveNow(library, TestingSupport::sampleContent("Model " + std::to_string(i) + ".stl"));
      record.title = "Model " + std::to_string(i + 1);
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

  // From the window's minimum width to 1800 in `step`s and, at each, the window's heights around
  // the one where the page's bar comes or goes: the page fills the area's width and every card
  // lies in its scrolled content. Returns the number of sizes walked.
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

  static void snapshot(QWidget& window, const std::string& name) {
    if (const auto file = TestingSupport::snapshotFile("card-pages-" + name + ".png")) {
      window.grab().toImage().save(QString::fromStdString(file->string()));
    }
  }

  static void toggleSettings(MainWindow& window, bool shown) {
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.router().showSettings() == shown; }));
    QApplication::processEvents();
  }

  // My Models, then Discover, each with the panel open and closed; `look` names the snapshots.
  int walkBothPages(MainWindow& window, const std::string& look, const std::string& code, int step) {
    window.router().setSelectedTab(AppTab::MyModels);
    MyModelsView* myModels = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      myModels = shownView<MyModelsView>(window);
      return myModels != nullptr && myModels->grid()->count() == 7;
    }));
    if (myModels == nullptr) return 0;
    // A click on the Community filter, then Ctrl+, and Alt+Left, as the crash was seen.
    const QString community = UI::localized(
        LibraryViews::sourceFilterInfo(LibraryViews::SourceFilter::marketplace).labelKey, code);
    QPushButton* segment = nullptr;
    for (QPushButton* button : myModels->findChildren<QPushButton*>()) {
      if (button->text() == community && button->isCheckable()) segment = button;
    }
    EXPECT_NE(segment, nullptr);
    if (segment == nullptr) return 0;
    QTest::mouseClick(segment, Qt::LeftButton);
    EXPECT_EQ(myModels->grid()->count(), 3U);
    toggleSettings(window, true);
    myModels->grid()->setFocus();
    QTest::keyClick(myModels->grid(), Qt::Key_Left, Qt::AltModifier);
    QApplication::processEvents();
    snapshot(window, "my-models-community-panel-1440-" + look);
    int walked = walkSizes(window, *myModels->grid(), step);
    resizeOnDesktop(window, 1300, 820);
    snapshot(window, "my-models-community-panel-1300-" + look);
    toggleSettings(window, false);
    myModels->setSourceFilter(LibraryViews::SourceFilter::all);
    walked += walkSizes(window, *myModels->grid(), step);
    resizeOnDesktop(window, 900, 700);
    snapshot(window, "my-models-all-900-" + look);

    window.router().setSelectedTab(AppTab::home);
    MarketplaceHomeView* home = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          home = shownView<MarketplaceHomeView>(window);
          return home != nullptr && home->grid()->count() >= 20;
        },
        30000));
    if (home == nullptr) return walked;
    toggleSettings(window, true);
    walked += walkSizes(window, *home->grid(), step * 2);
    resizeOnDesktop(window, 1440, 900);
    snapshot(window, "discover-panel-1440-" + look);
    toggleSettings(window, false);
    walked += walkSizes(window, *home->grid(), step * 2);
    resizeOnDesktop(window, 900, 700);
    snapshot(window, "discover-900-" + look);
    return walked;
  }
};

TEST_F(CardPagesWindowTest, TheCardPagesSettleAsTheWindowIsResizedWithAndWithoutThePanel) {
  const std::string email = "ada@publishers.invalid";
  const std::string token = session(email);
  saveModels(userID(email));
  AdministratorWindow run(*this, email, token, 900, false);
  MainWindow& window = *run.window;
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  int walked = walkBothPages(window, "light-en", "en", 13);
  // A live switch of scheme, then of language: the window builds its pages again.
  run.themeStore.setThemeMode(AppThemeStore::ThemeMode::dark);
  run.languageStore.setLanguage(AppLanguageStore::AppLanguage::german);
  window.languageChanged();
  QApplication::processEvents();
  walked += walkBothPages(window, "dark-de", "de", 29);
  EXPECT_GT(walked, 800);
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
