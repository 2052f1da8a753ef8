// The program's window on a desktop (Xvfb, started here, through Qt's xcb platform) against the
// seeded stand-in over HTTPS: an upload started from one saved model's detail, switched in the
// sheet to another saved model and published, comes back to the detail of the model that went
// out, which says that it was published and where. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the
// window there, in both languages and both schemes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>

#include "account/session_store.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/settings_panel.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "core/task_runner.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/upload_screen_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/image.hpp"
#include "platform/user_defaults.hpp"
#include "stand_in_window_test.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

std::string coverPNG(std::uint8_t grey) {
  Image image = Image::transparent(96, 64);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = grey;
    image.pixels[i + 1] = static_cast<std::uint8_t>(grey / 2);
    image.pixels[i + 2] = 120;
    image.pixels[i + 3] = 255;
  }
  return encodePNG(image);
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
  return QTest::qWaitFor(
      [&] {
        QApplication::processEvents();
        return condition();
      },
      milliseconds);
}

class UploadWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() {
    startDesktop("tessaria-upload-window", "tessaria_upload_window_tests");
  }

  // Opens one saved model's detail, switches the scheme and the language live when `switched`
  // says so (the pages are built again), publishes from there after changing to another saved
  // model, and checks that the window lands on that model's detail with its message; with
  // `snapshots`, pictures of it through both schemes and languages.
  void publishAnotherModel(bool switched, bool snapshots);
};

TEST_F(UploadWindowTest, AnUploadSwitchedToAnotherModelReturnsToThatModelWithItsMessage) {
  publishAnotherModel(false, true);
}

// A live switch builds the detail the sheet was opened from again: the sheet's return follows
// the page that replaced it.
TEST_F(UploadWindowTest, AfterALiveSwitchAnUploadSwitchedToAnotherModelReturnsToThatModel) {
  publishAnotherModel(true, false);
}

void UploadWindowTest::publishAnotherModel(bool switched, bool snapshots) {
  TaskRunner runner(0, [](std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
  });
  TestingSupport::ScratchFolder files("tessaria-upload-window-files");
  UserDefaults defaults(files.path() / "defaults.json");
  defaults.set("tessaria.language", "english");
  AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
  AppLanguageStore languageStore(defaults);
  AppSessionUser user;
  user.email = "cleo@example.org";
  user.displayName = "Cleo";
  user.sessionToken = session(user.email);
  user.userID = userID(user.email);
  user.backendCanUpload = true;
  LocalSessionStore sessionStore(user);
  ModelExportService::ConversionServices conversions(runner);
  TestingSupport::WindowServices services(defaults, runner);
  MarketplaceAPIConfiguration configuration;
  configuration.baseURL = server_->apiBaseURL();
  configuration.webBaseURL = server_->rootURL();
  services.apiConfiguration = configuration;
  services.libraryRoots = {files.path() / "support", files.path() / "documents"};

  // Two saved models of the account.
  SavedModelRecord first;
  SavedModelRecord second;
  {
    SavedModelLibrary::Options options;
    options.roots = services.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &runner;
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(user.userID, options);
    NewRecordContent tower = TestingSupport::sampleContent("Tower.stl");
    tower.archiveData = TestingSupport::archiveBytes(5, "Tower.stl");
    tower.coverData = coverPNG(180);
    first = TestingSupport::saveNow(library, tower);
    NewRecordContent bridge = TestingSupport::sampleContent("Bridge.stl");
    bridge.archiveData = TestingSupport::archiveBytes(7, "Bridge.stl");
    bridge.coverData = coverPNG(90);
    second = TestingSupport::saveNow(library, bridge);
  }

  {
    MainWindow window(themeStore, languageStore, sessionStore, conversions, services.services);
    window.resize(1440, 920);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.router().setSelectedTab(AppTab::MyModels);
    ASSERT_TRUE(waitUntil([&] {
      auto* models = TestingSupport::shownView<MyModelsView>(window);
      return models != nullptr && !models->showsEmptyState();
    }));
    TestingSupport::shownView<MyModelsView>(window)->openModel(first);
    ASSERT_TRUE(waitUntil([&] { return TestingSupport::shownView<SavedModelDetailView>(window) != nullptr; }));
    std::string code = "en";
    if (switched) {
      // In Settings, through the panel's own choices: dark, then German.
      window.router().setShowSettings(true);
      QTest::qWait(200);
      const auto choose = [&](const std::string& title) {
        QPushButton* choice = nullptr;
        for (QPushButton* button : window.settingsPanel()->findChildren<QPushButton*>()) {
          if (button->text().toStdString() == title) choice = button;
        }
        ASSERT_NE(choice, nullptr) << title;
        choice->click();
        QTest::qWait(200);
      };
      choose(localizedString("theme.dark", {}, "en"));
      choose(localizedString("language.german", {}, "en"));
      // The panel stays open beside the detail, as it does in a wide window.
      code = "de";
      ASSERT_TRUE(waitUntil([&] {
        auto* detail = TestingSupport::shownView<SavedModelDetailView>(window);
        return detail != nullptr && detail->model().currentRecord().id == first.id;
      }));
    }

    // Publish on the first model's detail, then Change to the second one in the sheet.
    TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
    ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() != nullptr; }));
    QDialog* sheet = window.uploadSheet();
    auto* upload = TestingSupport::shownView<MarketplaceUploadView>(*sheet);
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(waitUntil([&] { return upload->model().selectedRecord() != nullptr; }));
    EXPECT_EQ(upload->model().selectedRecord()->id, first.id);
    QAction* other = nullptr;
    for (QAction* action : upload->modelChooser()->menu()->actions()) {
      if (action->isEnabled() && action->text().toStdString() == second.title) other = action;
    }
    ASSERT_NE(other, nullptr);
    other->trigger();
    ASSERT_EQ(upload->model().selectedRecord()->id, second.id);
    upload->model().acceptCapturedCover(coverPNG(200));
    ASSERT_TRUE(waitUntil([&] {
      return upload->model().uploadCheck() != UploadScreenModel::UploadCheck::checking;
    }));
    upload->consentBox()->click();
    ASSERT_TRUE(upload->publishButton()->isEnabled()) << upload->model().errorLine().value_or("");
    upload->publishButton()->click();
    // While it goes out, neither Escape nor the window manager's close takes the sheet away (its
    // answer would find no sheet, and the window would stay on the first model in silence).
    ASSERT_TRUE(upload->model().isUploading());
    QTest::keyClick(upload, Qt::Key_Escape);
    sheet->close();
    ASSERT_EQ(window.uploadSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());

    // The server takes it, the sheet closes, and the window shows the model that went out.
    ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() == nullptr; }, 120000))
        << upload->model().errorLine().value_or("");
    ASSERT_TRUE(waitUntil([&] {
      auto* detail = TestingSupport::shownView<SavedModelDetailView>(window);
      return detail != nullptr && detail->model().currentRecord().id == second.id;
    }));
    SavedModelDetailView* detail = TestingSupport::shownView<SavedModelDetailView>(window);
    ASSERT_TRUE(waitUntil([&] { return detail->model().currentRecord().remoteModelID.has_value(); }));
    const std::string remote = *detail->model().currentRecord().remoteModelID;
    // It says so on the detail, with the model's page.
    ASSERT_TRUE(waitUntil([&] {
      QLabel* notice = window.findChild<QLabel*>("saved.publishedNotice");
      return notice != nullptr && notice->isVisible();
    }));
    QLabel* notice = window.findChild<QLabel*>("saved.publishedNotice");
    EXPECT_TRUE(notice->text().contains(QString::fromStdString(
        localizedString("saved.upload.publishedNotice", {}, code))))
        << notice->text().toStdString();
    // The page's link ends with the model's id (a UUID as its 32 digits).
    QString digits = QString::fromStdString(remote).remove('-').toLower();
    EXPECT_TRUE(notice->text().endsWith("-" + digits)) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QString::fromStdString(configuration.webBaseURL + "/3d-models/")))
        << notice->text().toStdString();

    for (const bool dark : {false, true}) {
      if (!snapshots) break;
      for (const char* language : {"english", "german"}) {
        themeStore.setThemeMode(dark ? AppThemeStore::ThemeMode::dark : AppThemeStore::ThemeMode::light);
        languageStore.setLanguage(std::string_view(language) == "german"
                                      ? AppLanguageStore::AppLanguage::german
                                      : AppLanguageStore::AppLanguage::english);
        window.languageChanged();
        QTest::qWait(300);
        TestingSupport::writeSnapshot(window, std::string("upload-return-") + (dark ? "dark-" : "light-") +
                                                  language + ".png");
      }
    }
    // Every request of the window ends before its store goes.
    EXPECT_TRUE(waitUntil([&] { return window.marketplace().requestsInFlight() == 0; }));
  }
  runner.shutdown();
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
