// The window's My Models tab asked for a model's detail from elsewhere (as Convert & Save and an
// upload's answer ask), on the offscreen platform: the page built for the request opens it and
// clears it in the router, whose change runs the window's refresh again while the tab host is
// still building that page. One page stays, and after the pages are built again (a switch of
// scheme or language) the next request opens on the page on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <string>

#include "app/main_window.hpp"
#include "app/window_test_stores.hpp"
#include "library/library_test_support.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

class RequestedDetailWindowTest : public ::testing::Test, protected TestingSupport::WindowTestStores {
 protected:
  RequestedDetailWindowTest() : WindowTestStores("tessaria-window-request") {}
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_window_request_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // Two saved models in a library of this test's own.
  void saveTwoModels() {
    window_.libraryRoots = {folders_.path() / "support", folders_.path() / "documents"};
    SavedModelLibrary::Options options;
    options.roots = window_.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &TestingSupport::testTaskRunner();
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(session_.currentUser()->userID, options);
    first_ = TestingSupport::saveNow(library, TestingSupport::sampleContent("Tower.stl"));
    second_ = TestingSupport::saveNow(library, TestingSupport::sampleContent("Spire.stl"));
  }

  static std::size_t livePages(MainWindow& window) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::size_t pages = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (dynamic_cast<MyModelsView*>(widget) != nullptr) ++pages;
    }
    return pages;
  }

  // The record whose detail the shown My Models page shows, if any.
  static std::optional<RecordID> shownDetail(MainWindow& window) {
    QApplication::processEvents();
    auto* page = TestingSupport::shownView<MyModelsView>(window);
    if (page == nullptr || page->detail() == nullptr) return std::nullopt;
    return page->detail()->model().currentRecord().id;
  }

  // The library read and My Models shown once, then left for the Convert tab.
  static void loadLibrary(MainWindow& window) {
    window.router().setSelectedTab(AppTab::MyModels);
    ASSERT_TRUE(TestingSupport::waitFor([&] {
      QApplication::processEvents();
      auto* page = TestingSupport::shownView<MyModelsView>(window);
      return page != nullptr && !page->showsEmptyState();
    }));
    window.router().setSelectedTab(AppTab::convert);
    QApplication::processEvents();
  }

  // The window shown, the library read, then the first model requested from another tab, as
  // Convert & Save asks for the model it saved: its detail shows.
  void showFirstDetail(MainWindow& window) {
    window.resize(1000, 700);
    window.show();
    loadLibrary(window);
    window.router().openMyModelsDetail(first_.id.text());
    ASSERT_TRUE(TestingSupport::waitFor([&] { return shownDetail(window) == first_.id; }));
  }

  const TestingSupport::ScratchFolder folders_{"window-request-library"};
  SavedModelRecord first_;
  SavedModelRecord second_;
  static inline QApplication* application_ = nullptr;
};

// As Convert & Save does: a model requested from another tab builds one My Models page, which
// shows it.
TEST_F(RequestedDetailWindowTest, ARequestedModelBuildsOneMyModelsPage) {
  saveTwoModels();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  ASSERT_NO_FATAL_FAILURE(showFirstDetail(window));
  EXPECT_EQ(livePages(window), 1U) << "no hidden page is left beside the shown one";
  // Leaving the tab discards its page.
  window.router().setSelectedTab(AppTab::home);
  QApplication::processEvents();
  EXPECT_EQ(livePages(window), 0U);
}

// A model saved (its detail requested), a live switch of scheme and of language on its detail,
// then another model requested (as an upload's answer asks for the model that went out): the
// page on screen turns to it.
TEST_F(RequestedDetailWindowTest, AfterASaveAndASwitchTheRequestedDetailOpensOnTheShownPage) {
  saveTwoModels();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  ASSERT_NO_FATAL_FAILURE(showFirstDetail(window));

  themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark);
  ASSERT_TRUE(TestingSupport::waitFor([&] { return shownDetail(window) == first_.id; }));
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  window.languageChanged();
  ASSERT_TRUE(TestingSupport::waitFor([&] { return shownDetail(window) == first_.id; }));

  window.router().openMyModelsDetail(second_.id.text());
  EXPECT_TRUE(TestingSupport::waitFor([&] { return shownDetail(window) == second_.id; }))
      << "the shown page turns to the requested model";
  EXPECT_EQ(livePages(window), 1U);
}

}  // namespace
}  // namespace Tessaria
