// The program's window on a desktop (Xvfb, started here, through Qt's xcb platform) against the
// seeded stand-in over HTTPS: an upload started from one saved model's detail, switched in the
// sheet to another saved model and published, comes back to the detail of the model that went
// out, which says that it was published and where; so it does after a live switch of scheme or
// language before Publish, with the sheet open, while the upload runs or with its answer.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes the window there, in both languages and both schemes,
// and the sheet and the landing detail after each switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <string>

#include "account/session_store.hpp"
#include "app/app_test_support.hpp"
#include "app/login_gate_view.hpp"
#include "app/main_window.hpp"
#include "app/settings_panel.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "core/task_runner.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/upload_screen_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/image.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/user_defaults.hpp"
#include "stand_in_window_test.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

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

// Whether a symbol is drawn light: the mean lightness of its opaque pixels above the middle.
bool drawnLight(const QIcon& icon) {
  const QImage image = icon.pixmap(QSize(28, 28)).toImage().convertToFormat(QImage::Format_ARGB32);
  long lightness = 0;
  long pixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.alpha() < 128) continue;
      lightness += colour.lightness();
      ++pixels;
    }
  }
  return pixels > 0 && lightness / pixels > 128;
}

// The bar of the sheet's form: the scroll area with the most room to scroll.
QScrollBar* formScrollBar(QWidget& upload) {
  QScrollBar* longest = nullptr;
  for (QScrollArea* area : upload.findChildren<QScrollArea*>()) {
    QScrollBar* bar = area->verticalScrollBar();
    if (longest == nullptr || bar->maximum() > longest->maximum()) longest = bar;
  }
  return longest;
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
  return QTest::qWaitFor(
      [&] {
        QApplication::processEvents();
        return condition();
      },
      milliseconds);
}

// The window's session over the stand-in: the user handed to it, signed out as the program's
// store signs out (a rejected session too), and the account's reload asked of the stand-in's
// "auth/me", whose answer sets the suspension as the program's store takes it.
class StandInSession final : public UserSessionStore {
 public:
  using Fetch = std::function<StandIn::MarketplaceReply(const std::string& token)>;
  StandInSession(AppSessionUser user, Fetch fetch) : user_(std::move(user)), fetch_(std::move(fetch)) {}

  const std::optional<AppSessionUser>& currentUser() const override { return user_; }
  void signOut() override {
    user_.reset();
    changes().notify();
  }
  void flushPendingLogouts() override {}
  void signIn(AppSessionUser user) {
    user_ = std::move(user);
    changes().notify();
  }
  void noteUploadSuspension(const std::string& token, SessionTime until) override {
    if (!user_ || user_->sessionToken != token) return;
    user_->uploadSuspendedUntil = until;
    changes().notify();
  }
  const std::optional<std::string>& signOutWarning() const override { return none_; }
  const std::optional<std::string>& errorMessage() const override { return none_; }
  const std::optional<std::string>& infoMessage() const override { return none_; }
  void refreshAccount(bool, bool, Done done) override {
    ++reloads;
    if (const StandIn::MarketplaceReply reply = user_ ? fetch_(user_->sessionToken) : StandIn::MarketplaceReply{};
        reply.status == 200) {
      const auto until = reply.body.find("uploadSuspendedUntil");
      user_->uploadSuspendedUntil =
          parseServerDate(until != reply.body.end() && until->is_string() ? std::optional(until->get<std::string>())
                                                                          : std::nullopt);
    }
    // Answered later, on the UI thread, as the program's store answers.
    QMetaObject::invokeMethod(
        qApp,
        [this, done = std::move(done)] {
          changes().notify();
          if (done) done();
        },
        Qt::QueuedConnection);
  }

  int reloads = 0;

 private:
  std::optional<AppSessionUser> user_;
  Fetch fetch_;
  std::optional<std::string> none_;
};

class UploadWindowTest : public StandIn::StandInWindowTest {
 protected:
  static void SetUpTestSuite() {
    startDesktop("tessaria-upload-window", "tessaria_upload_window_tests");
  }

  // When a live switch comes on the road, and what it turns: the desktop's scheme (the theme
  // follows the system) and the language, each from its first value to its second (equal: no
  // switch of it).
  enum class Moment { none, beforePublish, sheetOpen, uploading, withTheAnswer };
  struct LiveSwitch {
    Moment moment = Moment::none;
    ColorScheme schemeBefore = ColorScheme::light;
    ColorScheme schemeAfter = ColorScheme::light;
    const char* languageBefore = "en";
    const char* languageAfter = "en";
    QSize window{1440, 920};
    // The sheet's form is scrolled to its end before the switch (it must have room to scroll).
    bool scrolledForm = false;
    // The name of the road's pictures (the sheet after the switch, the landing detail); none
    // writes none.
    const char* pictures = nullptr;
    // After the landing, the model is held for review on the server; Back and the detail opened
    // again show it so.
    bool heldAfterwards = false;
  };

  // Opens one saved model's detail, publishes from there after changing to another saved model
  // and filling the sheet in, and checks that the window lands on that model's detail with its
  // message. `live` says when a switch comes: before Publish, through the Settings panel's own
  // choices (dark, then German); with the sheet open after the change and the filling in; or
  // while the upload runs (its answer comes after the switch); or with the answer, in the one
  // turn of the event loop that brings it (the pages given up still wait for their deletion
  // when the answer turns the window to its model). A switch with the sheet open
  // keeps the sheet, its model and its fields, in the new scheme and language. With
  // `snapshots`, pictures of the landing detail through both schemes and languages.
  void publishAnotherModel(LiveSwitch live, bool snapshots);

  // My Models, then the saved model's detail, once each shows.
  static void openDetail(MainWindow& window, const SavedModelRecord& record) {
    window.router().setSelectedTab(AppTab::MyModels);
    ASSERT_TRUE(waitUntil([&] {
      auto* models = TestingSupport::shownView<MyModelsView>(window);
      return models != nullptr && !models->showsEmptyState();
    }));
    TestingSupport::shownView<MyModelsView>(window)->openModel(record);
    ASSERT_TRUE(waitUntil([&] { return TestingSupport::shownView<SavedModelDetailView>(window) != nullptr; }));
  }

  // A member of the stand-in who may upload, signed in with a session of its own.
  AppSessionUser member(const std::string& email, const std::string& name) {
    AppSessionUser user;
    user.email = email;
    user.displayName = name;
    user.sessionToken = session(email);
    user.userID = userID(email);
    user.backendCanUpload = true;
    return user;
  }
  // The window's services over the stand-in, with the library in `files`.
  void serveFromStandIn(TestingSupport::WindowServices& services, const fs::path& files) {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = server_->apiBaseURL();
    configuration.webBaseURL = server_->rootURL();
    services.apiConfiguration = configuration;
    services.libraryRoots = {files / "support", files / "documents"};
  }
  // Saves the models named (with their covers' greys) into the user's library before the window
  // opens, in that order.
  static std::vector<SavedModelRecord> saveModels(const TestingSupport::WindowServices& services,
                                                  const AppSessionUser& user, TaskRunner& runner,
                                                  const std::vector<std::pair<std::string, std::uint8_t>>& models) {
    SavedModelLibrary::Options options;
    options.roots = services.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &runner;
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(user.userID, options);
    std::vector<SavedModelRecord> saved;
    std::uint8_t tag = 5;
    for (const auto& [name, grey] : models) {
      NewRecordContent content = TestingSupport::sampleContent(name);
      content.archiveData = TestingSupport::archiveBytes(tag, name);
      tag = static_cast<std::uint8_t>(tag + 2);
      content.coverData = coverPNG(grey);
      saved.push_back(TestingSupport::saveNow(library, content));
    }
    return saved;
  }

  // The window of a member over the stand-in, in English, with stores and a library of its own
  // that holds one saved model.
  struct MemberRun {
    MemberRun(UploadWindowTest& test, const AppSessionUser& user)
        : session(user, [&test](const std::string& token) { return test.call("GET", "auth/me", token); }) {
      languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
      test.serveFromStandIn(services, files.path());
      saved = saveModels(services, user, runner, {{"Tower.stl", 180}}).front();
      window = std::make_unique<MainWindow>(themeStore, languageStore, session, conversions, services.services);
      window->resize(1440, 920);
      window->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~MemberRun() {
      // Every request of the window ends before its store goes.
      EXPECT_TRUE(waitUntil([&] { return window->marketplace().requestsInFlight() == 0; }));
      window.reset();
      runner.shutdown();
    }

    TaskRunner runner{0, [](std::function<void()> work) {
                        QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
                      }};
    TestingSupport::ScratchFolder files{"tessaria-upload-window-files"};
    UserDefaults defaults{files.path() / "defaults.json"};
    AppThemeStore themeStore{defaults, [] { return ColorScheme::light; }};
    AppLanguageStore languageStore{defaults};
    StandInSession session;
    ModelExportService::ConversionServices conversions{runner};
    TestingSupport::WindowServices services{defaults, runner};
    SavedModelRecord saved;
    std::unique_ptr<MainWindow> window;
  };

  // Publish on the saved model's detail: the sheet, once it has chosen the model and checked it,
  // with the licence confirmed. None (with a failure) when it did not get there.
  static MarketplaceUploadView* openSheet(MainWindow& window, const SavedModelRecord& record) {
    openDetail(window, record);
    auto* detail = TestingSupport::shownView<SavedModelDetailView>(window);
    if (detail == nullptr) return nullptr;
    detail->model().requestUpload();
    if (!waitUntil([&] { return window.uploadSheet() != nullptr; })) return nullptr;
    auto* upload = TestingSupport::shownView<MarketplaceUploadView>(*window.uploadSheet());
    const bool checked = upload != nullptr && waitUntil([&] {
      return upload->model().selectedRecord() != nullptr &&
             upload->model().uploadCheck() != UploadScreenModel::UploadCheck::checking;
    });
    if (!checked) return nullptr;
    upload->consentBox()->click();
    EXPECT_TRUE(upload->publishButton()->isEnabled()) << upload->model().errorLine().value_or("");
    return upload;
  }

  // The message box over the window that shows now; none without one.
  static QMessageBox* shownNotice(MainWindow& window) {
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }
};

TEST_F(UploadWindowTest, AnUploadSwitchedToAnotherModelReturnsToThatModelWithItsMessage) {
  publishAnotherModel({}, true);
}

// A listed model held for review afterwards: its saved detail, opened again from My Models, asks
// for its state and no longer offers the page, which the marketplace no longer shows.
TEST_F(UploadWindowTest, AModelHeldForReviewAfterItsPublicationLosesItsPageOnItsDetail) {
  publishAnotherModel({.pictures = "held", .heldAfterwards = true}, false);
}

// A live switch builds the detail the sheet was opened from again: the sheet's return follows
// the page that replaced it.
TEST_F(UploadWindowTest, AfterALiveSwitchAnUploadSwitchedToAnotherModelReturnsToThatModel) {
  publishAnotherModel({.moment = Moment::beforePublish, .languageAfter = "de"}, false);
}

// The desktop's scheme or the language turning while the sheet is open (after the change to the
// other model and the filling in), or while its upload runs: the pages behind the sheet are built
// again under it, and the sheet's return follows them.
TEST_F(UploadWindowTest, TheSystemSchemeTurningDarkWithTheSheetOpen) {
  publishAnotherModel({.moment = Moment::sheetOpen, .schemeAfter = ColorScheme::dark,
                       .pictures = "sheet-open-scheme-dark-english"}, false);
}
TEST_F(UploadWindowTest, TheSystemSchemeTurningLightWithTheSheetOpenInGerman) {
  publishAnotherModel({.moment = Moment::sheetOpen, .schemeBefore = ColorScheme::dark,
                       .languageBefore = "de", .languageAfter = "de",
                       .pictures = "sheet-open-scheme-light-german"}, false);
}
TEST_F(UploadWindowTest, TheLanguageTurningGermanWithTheSheetOpen) {
  publishAnotherModel({.moment = Moment::sheetOpen, .languageAfter = "de",
                       .pictures = "sheet-open-language-light-german"}, false);
}
TEST_F(UploadWindowTest, TheLanguageTurningEnglishWithTheSheetOpenInTheDark) {
  publishAnotherModel({.moment = Moment::sheetOpen, .schemeBefore = ColorScheme::dark,
                       .schemeAfter = ColorScheme::dark, .languageBefore = "de",
                       .pictures = "sheet-open-language-dark-english"}, false);
}
TEST_F(UploadWindowTest, TheSchemeAndTheLanguageTurningTogetherWithTheSheetOpen) {
  publishAnotherModel({.moment = Moment::sheetOpen, .schemeAfter = ColorScheme::dark,
                       .languageAfter = "de", .pictures = "sheet-open-both-dark-german"}, false);
}
TEST_F(UploadWindowTest, TheSchemeAndTheLanguageTurningWithTheSheetScrolledInASmallWindow) {
  publishAnotherModel({.moment = Moment::sheetOpen, .schemeAfter = ColorScheme::dark,
                       .languageAfter = "de", .window = QSize(1000, 700), .scrolledForm = true,
                       .pictures = "sheet-open-small-dark-german"}, false);
}
TEST_F(UploadWindowTest, TheSystemSchemeTurningWhileTheUploadRuns) {
  publishAnotherModel({.moment = Moment::uploading, .schemeAfter = ColorScheme::dark,
                       .pictures = "uploading-scheme-dark-english"}, false);
}
TEST_F(UploadWindowTest, TheSchemeAndTheLanguageTurningWhileTheUploadRuns) {
  publishAnotherModel({.moment = Moment::uploading, .schemeBefore = ColorScheme::dark,
                       .languageAfter = "de", .pictures = "uploading-both-light-german"}, false);
}

// A switch in the turn of the event loop that brings the upload's answer: the pages it gave up
// are still there, behind those built again, when the answer asks for the model's detail; the
// page on screen opens it.
TEST_F(UploadWindowTest, TheSystemSchemeTurningWithTheUploadsAnswer) {
  publishAnotherModel({.moment = Moment::withTheAnswer, .schemeAfter = ColorScheme::dark,
                       .pictures = "answer-scheme-dark-english"}, false);
}
TEST_F(UploadWindowTest, TheSchemeAndTheLanguageTurningWithTheUploadsAnswer) {
  publishAnotherModel({.moment = Moment::withTheAnswer, .schemeBefore = ColorScheme::dark,
                       .languageAfter = "de", .pictures = "answer-both-light-german"}, false);
}

void UploadWindowTest::publishAnotherModel(LiveSwitch live, bool snapshots) {
  const bool switched = live.moment == Moment::beforePublish;
  TaskRunner runner(0, [](std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
  });
  TestingSupport::ScratchFolder files("tessaria-upload-window-files");
  UserDefaults defaults(files.path() / "defaults.json");
  const auto languageNamed = [](std::string_view code) {
    return code == "de" ? AppLanguageStore::AppLanguage::german : AppLanguageStore::AppLanguage::english;
  };
  defaults.set("tessaria.language", std::string(live.languageBefore) == "de" ? "german" : "english");
  // The theme follows the desktop's scheme, which the test turns.
  ColorScheme desktopScheme = live.schemeBefore;
  AppThemeStore themeStore(defaults, [&desktopScheme] { return desktopScheme; });
  AppLanguageStore languageStore(defaults);
  const AppSessionUser user = member("cleo@example.org", "Cleo");
  LocalSessionStore sessionStore(user);
  ModelExportService::ConversionServices conversions(runner);
  TestingSupport::WindowServices services(defaults, runner);
  serveFromStandIn(services, files.path());
  const MarketplaceAPIConfiguration& configuration = *services.apiConfiguration;

  // Two saved models of the account.
  const std::vector<SavedModelRecord> saved = saveModels(services, user, runner, {{"Tower.stl", 180}, {"Bridge.stl", 90}});
  const SavedModelRecord& first = saved[0];
  const SavedModelRecord& second = saved[1];

  {
    MainWindow window(themeStore, languageStore, sessionStore, conversions, services.services);
    window.resize(live.window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openDetail(window, first);
    if (HasFatalFailure()) return;
    std::string code = live.languageBefore;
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
    // Filled in through the sheet's own fields.
    upload->titleField()->selectAll();
    QTest::keyClicks(upload->titleField(), "Bridge over the river");
    auto* description = upload->findChild<QPlainTextEdit*>();
    ASSERT_NE(description, nullptr);
    description->setPlainText("Two arches of stone.");
    QTest::keyClicks(upload->tagField(), "bridge");
    upload->addTagButton()->click();
    upload->consentBox()->click();
    const std::string customCover = upload->model().customCover().value_or("");
    ASSERT_FALSE(customCover.empty());
    // The switch turns the desktop's scheme (the store hears of it as from the desktop) and the
    // language (set from outside the settings panel, the window told as the panel tells it); the
    // sheet then is the one opened, with what it held, drawn in the new scheme and language.
    const auto turn = [&] {
      if (live.schemeAfter != live.schemeBefore) {
        desktopScheme = live.schemeAfter;
        themeStore.refreshSystemColorScheme();
      }
      if (std::string_view(live.languageAfter) != live.languageBefore) {
        languageStore.setLanguage(languageNamed(live.languageAfter));
        window.languageChanged();
      }
      code = live.languageAfter;
    };
    const auto switchLive = [&] {
      turn();
      QTest::qWait(300);
    };
    const auto expectSheetKept = [&] {
      ASSERT_EQ(window.uploadSheet(), sheet);
      EXPECT_TRUE(sheet->isVisible());
      upload = TestingSupport::shownView<MarketplaceUploadView>(*sheet);
      ASSERT_NE(upload, nullptr);
      UploadScreenModel& state = upload->model();
      ASSERT_NE(state.selectedRecord(), nullptr);
      EXPECT_EQ(state.selectedRecord()->id, second.id);
      EXPECT_EQ(state.title(), "Bridge over the river");
      EXPECT_EQ(upload->titleField()->text().toStdString(), "Bridge over the river");
      EXPECT_EQ(state.description(), "Two arches of stone.");
      EXPECT_EQ(state.selectedTags().count("bridge"), 1U);
      EXPECT_TRUE(state.licenseConfirmed());
      EXPECT_TRUE(upload->consentBox()->isChecked());
      EXPECT_EQ(state.customCover().value_or(""), customCover);
      const bool dark = live.schemeAfter == ColorScheme::dark;
      EXPECT_EQ(UI::isDarkPalette(sheet->palette()), dark);
      EXPECT_EQ(UI::isDarkPalette(upload->palette()), dark);
      // Its symbols are drawn in the new scheme too: light on dark, dark on light.
      EXPECT_EQ(drawnLight(upload->publishButton()->icon()), dark);
      EXPECT_EQ(drawnLight(upload->cancelButton()->icon()), dark);
      EXPECT_EQ(sheet->windowTitle().toStdString(), localizedString("market.upload.desktopTitle", {}, code));
      EXPECT_EQ(upload->publishButton()->text().toStdString(), localizedString("market.upload.uploadNow", {}, code));
      EXPECT_EQ(upload->cancelButton()->text().toStdString(), localizedString("cancel", {}, code));
      // The pages behind it were built again, on the detail it was opened from.
      auto* behind = TestingSupport::shownView<SavedModelDetailView>(window);
      ASSERT_NE(behind, nullptr);
      EXPECT_EQ(behind->model().currentRecord().id, first.id);
    };
    if (live.moment == Moment::sheetOpen) {
      // The keys go to the title field, and the form is scrolled where the row asks.
      sheet->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
      upload->titleField()->setFocus();
      ASSERT_TRUE(upload->titleField()->hasFocus());
      int scrolledTo = 0;
      if (live.scrolledForm) {
        QScrollBar* bar = formScrollBar(*upload);
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
        scrolledTo = bar->value();
      }
      switchLive();
      expectSheetKept();
      if (HasFatalFailure()) return;
      EXPECT_TRUE(upload->titleField()->hasFocus());
      EXPECT_EQ(formScrollBar(*upload)->value(), scrolledTo);
      if (live.pictures) {
        TestingSupport::writeSnapshot(*sheet, std::string("upload-switch-") + live.pictures + "-sheet.png");
      }
    }
    ASSERT_TRUE(upload->publishButton()->isEnabled()) << upload->model().errorLine().value_or("");
    upload->publishButton()->click();
    // While it goes out, neither Escape nor the window manager's close takes the sheet away (its
    // answer would find no sheet, and the window would stay on the first model in silence).
    ASSERT_TRUE(upload->model().isUploading());
    QTest::keyClick(upload, Qt::Key_Escape);
    sheet->close();
    ASSERT_EQ(window.uploadSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    if (live.moment == Moment::uploading) {
      if (live.pictures) {
        TestingSupport::writeSnapshot(*sheet, std::string("upload-switch-") + live.pictures + "-before.png");
      }
      switchLive();
      expectSheetKept();
      if (HasFatalFailure()) return;
      if (live.pictures) {
        TestingSupport::writeSnapshot(*sheet, std::string("upload-switch-") + live.pictures + "-sheet.png");
      }
      // The answer has not come yet: it comes to the sheet drawn again.
      EXPECT_TRUE(upload->model().isUploading());
    }
    // The store says that the server took the model just before it hands the answer on, in the
    // same turn of the event loop: the switch comes there.
    MarketplaceStore& store = window.marketplace();
    bool turned = false;
    const ChangeNotifier::Token answer = store.changes().observe([&] {
      if (live.moment != Moment::withTheAnswer || turned || !store.successMessage()) return;
      turned = true;
      turn();
    });

    // The server takes it, the sheet closes, and the window shows the model that went out.
    ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() == nullptr; }, 120000))
        << TestingSupport::shownView<MarketplaceUploadView>(*sheet)->model().errorLine().value_or("");
    store.changes().remove(answer);
    EXPECT_EQ(turned, live.moment == Moment::withTheAnswer);
    ASSERT_TRUE(waitUntil([&] {
      auto* detail = TestingSupport::shownView<SavedModelDetailView>(window);
      return detail != nullptr && detail->model().currentRecord().id == second.id;
    }, 20000)) << "on the detail of "
               << [&] {
                    auto* shown = TestingSupport::shownView<SavedModelDetailView>(window);
                    return shown != nullptr ? shown->model().currentRecord().title : std::string("none");
                  }();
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
    if (live.pictures) {
      TestingSupport::writeSnapshot(window, std::string("upload-switch-") + live.pictures + "-detail.png");
    }
    if (live.heldAfterwards) {
      auto* openPage = detail->findChild<QPushButton*>("saved.openPublishedPage");
      ASSERT_NE(openPage, nullptr);
      EXPECT_TRUE(openPage->isVisible());
      EXPECT_EQ(detail->uploadBadge()->status(), SavedUploadStatus::published);
      const std::string moderator = session("mod@example.org", "admin");
      ASSERT_EQ(call("POST", "models/" + remote + "/moderation", moderator,
                     nlohmann::json{{"action", "hold_model"}, {"note", "Held"}})
                    .status,
                200);
      // Back to the grid and the model opened again, as the user does.
      detail->backButton()->click();
      ASSERT_TRUE(waitUntil([&] { return TestingSupport::shownView<SavedModelDetailView>(window) == nullptr; }));
      auto* models = TestingSupport::shownView<MyModelsView>(window);
      ASSERT_NE(models, nullptr);
      models->openSavedModel(second.id.text());
      ASSERT_TRUE(waitUntil([&] {
        auto* reopened = TestingSupport::shownView<SavedModelDetailView>(window);
        return reopened != nullptr && reopened->uploadBadge()->status() == SavedUploadStatus::underReview;
      }, 20000)) << "the detail asks for its model's state as it opens";
      detail = TestingSupport::shownView<SavedModelDetailView>(window);
      notice = detail->findChild<QLabel*>("saved.publishedNotice");
      ASSERT_NE(notice, nullptr);
      EXPECT_TRUE(notice->isVisible());
      EXPECT_EQ(notice->text().toStdString(), localizedString("saved.upload.submittedNotice", {}, code));
      openPage = detail->findChild<QPushButton*>("saved.openPublishedPage");
      EXPECT_FALSE(openPage->isVisible()) << "no page while the model is held";
      if (live.pictures) {
        TestingSupport::writeSnapshot(window, std::string("upload-switch-") + live.pictures + "-reopened.png");
      }
    }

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
    // The answer was told on the detail, once: Discover does not tell it again.
    EXPECT_FALSE(window.marketplace().successMessage());
    window.router().setSelectedTab(AppTab::home);
    QTest::qWait(200);
    auto* home = TestingSupport::shownView<MarketplaceHomeView>(window);
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->successNotice()->isVisible()) << home->successNotice()->text().toStdString();
    if (snapshots) TestingSupport::writeSnapshot(window, "upload-then-discover.png");
    // Every request of the window ends before its store goes.
    EXPECT_TRUE(waitUntil([&] { return window.marketplace().requestsInFlight() == 0; }));
  }
  runner.shutdown();
}

// The server ends the session of a member who has the upload sheet open for a saved model with a
// title typed (Publish meets the refusal): the sign-out closes the sheet, and the next account
// finds nothing of it on screen or behind it, and nothing to publish it with.
TEST_F(UploadWindowTest, AChangeOfAccountClosesTheUploadSheetOfTheAccountBefore) {
  const AppSessionUser ann = member("ann@example.org", "Ann");
  const AppSessionUser ben = member("ben@example.org", "Ben");
  MemberRun run(*this, ann);
  MainWindow& window = *run.window;
  MarketplaceUploadView* upload = openSheet(window, run.saved);
  ASSERT_NE(upload, nullptr);
  QPointer<QDialog> sheet = window.uploadSheet();
  const QString typed = "Ann's tower, for nobody else";
  upload->titleField()->selectAll();
  QTest::keyClicks(upload->titleField(), typed);
  TestingSupport::writeSnapshot(*sheet, "account-change-upload-before.png");

  ASSERT_EQ(call("POST", "auth/logout", ann.sessionToken).status, 200);
  upload->publishButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !run.session.currentUser(); }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.uploadSheet(), nullptr) << "the sheet stays open over the gate";
  EXPECT_EQ(sheet, nullptr);
  EXPECT_TRUE(window.loginGate()->isVisible());

  run.session.signIn(ben);
  ASSERT_TRUE(waitUntil([&] { return TestingSupport::shownView<MarketplaceHomeView>(window) != nullptr; }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.uploadSheet(), nullptr);
  EXPECT_EQ(sheet, nullptr) << "the next account could publish the sheet of the one before";
  EXPECT_FALSE(window.router().showMarketplaceUpload());
  TestingSupport::writeSnapshot(window, "account-change-upload-next.png");
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_TRUE(top == &window || !top->isVisible()) << top->metaObject()->className();
    for (QLineEdit* field : top->findChildren<QLineEdit*>()) EXPECT_FALSE(field->text().contains(typed));
  }
  // The next account's own sheet starts empty.
  window.router().requestMarketplaceUpload(std::nullopt, std::nullopt, SessionClock::now());
  ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() != nullptr; }));
  upload = TestingSupport::shownView<MarketplaceUploadView>(*window.uploadSheet());
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->model().title(), "");
  EXPECT_EQ(upload->model().selectedRecord(), nullptr);
  window.uploadSheet()->reject();
}

// A suspension known to the window is asked of the server at each Publish: while it holds, the
// notice says until when; once the administrator has lifted it, Publish opens the sheet, without
// the window being left or activated again.
TEST_F(UploadWindowTest, PublishAsksForTheAccountAndOpensTheSheetOnceTheSuspensionWasLifted) {
  const std::string admin = session("admin@example.com", "admin");
  AppSessionUser user = member("eli@example.org", "Eli");
  const auto suspended = call("PATCH", "users/" + user.userID, admin, nlohmann::json{{"uploadSuspended", true}});
  ASSERT_EQ(suspended.status, 200);
  user.uploadSuspendedUntil =
      MarketplaceHTTPClient::parseDate(suspended.body["uploadSuspendedUntil"].get<std::string>());
  ASSERT_TRUE(user.uploadSuspendedUntil);
  const QString told = QString::fromStdString(localizedString(
      "market.auth.uploadSuspendedUntilDescription", {formattedDate(*user.uploadSuspendedUntil, true, "en")}, "en"));
  MemberRun run(*this, user);
  MainWindow& window = *run.window;
  openDetail(window, run.saved);
  if (HasFatalFailure()) return;

  // Still suspended: Publish asks, and the notice says until when.
  TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
  QMessageBox* notice = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (notice = shownNotice(window)) != nullptr; }));
  EXPECT_EQ(run.session.reloads, 1);
  EXPECT_EQ(notice->informativeText(), told);
  EXPECT_EQ(window.uploadSheet(), nullptr);
  notice->buttons().front()->click();
  ASSERT_TRUE(waitUntil([&] { return shownNotice(window) == nullptr; }));

  // Lifted: Publish asks again and opens the sheet for the model.
  ASSERT_EQ(call("PATCH", "users/" + user.userID, admin, nlohmann::json{{"uploadSuspended", false}}).status, 200);
  TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
  EXPECT_TRUE(waitUntil([&] { return window.uploadSheet() != nullptr || shownNotice(window) != nullptr; }));
  EXPECT_EQ(run.session.reloads, 2);
  if (QMessageBox* left = shownNotice(window)) {
    ADD_FAILURE() << "the notice of the suspension lifted: " << left->informativeText().toStdString();
    left->buttons().front()->click();
  }
  ASSERT_NE(window.uploadSheet(), nullptr);
  auto* upload = TestingSupport::shownView<MarketplaceUploadView>(*window.uploadSheet());
  ASSERT_NE(upload, nullptr);
  ASSERT_TRUE(waitUntil([&] { return upload->model().selectedRecord() != nullptr; }));
  EXPECT_EQ(upload->model().selectedRecord()->id, run.saved.id);
  window.uploadSheet()->reject();
}

// The server's clock stands at the start of 1970 when it suspends the member: its refusal names a
// date that has passed here, which is no suspension. The notice says that uploads are suspended
// without that date, and Publish opens the sheet, where the server has the last word.
TEST_F(UploadWindowTest, ARefusalDatedInThePastIsToldWithoutItsDate) {
  const std::string admin = session("admin@example.com", "admin");
  const AppSessionUser user = member("fay@example.org", "Fay");
  MemberRun run(*this, user);
  MainWindow& window = *run.window;
  MarketplaceUploadView* upload = openSheet(window, run.saved);
  ASSERT_NE(upload, nullptr);
  const double sinceEpoch =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto clock = StandIn::standInClient(*server_).Post(
      "/test/clock", nlohmann::json{{"advanceSeconds", -sinceEpoch}}.dump(), "application/json");
  ASSERT_TRUE(clock && clock->status == 200);
  const auto suspended = call("PATCH", "users/" + user.userID, admin, nlohmann::json{{"uploadSuspended", true}});
  ASSERT_EQ(suspended.status, 200);
  ASSERT_EQ(suspended.body["uploadSuspendedUntil"].get<std::string>().substr(0, 4), "1970");

  upload->publishButton()->click();
  QMessageBox* notice = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (notice = shownNotice(window)) != nullptr; }, 60000));
  EXPECT_EQ(notice->informativeText().toStdString(),
            localizedString("market.auth.uploadSuspendedDescription", {}, "en"));
  ASSERT_TRUE(run.session.currentUser());
  EXPECT_FALSE(uploadsSuspendedAt(run.session.currentUser()->uploadSuspendedUntil, SessionClock::now()));
  notice->buttons().front()->click();
  ASSERT_TRUE(waitUntil([&] { return shownNotice(window) == nullptr && window.uploadSheet() == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return TestingSupport::shownView<SavedModelDetailView>(window) != nullptr; }));
  TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
  EXPECT_TRUE(waitUntil([&] { return window.uploadSheet() != nullptr; }));
  if (window.uploadSheet() != nullptr) window.uploadSheet()->reject();
}

// An administrator suspends a member's uploads while the member, signed in before, fills the
// sheet in: Publish meets the server's refusal, and the window learns the suspension from it as
// if it had been known before. The sheet gives way to the suspension notice, which says until
// when, and Publish opens that notice from then on, before anything is filled in.
// Escape, the window's title-bar close and the sheet's own close button keep what the form
// holds for the record, which the sheet opened again shows; Cancel discards it. The licence
// consent is given afresh each time the sheet opens.
TEST_F(UploadWindowTest, EveryCloseButCancelKeepsTheFormAndTheConsentStartsUnticked) {
  TaskRunner runner(0, [](std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
  });
  TestingSupport::ScratchFolder files("tessaria-upload-window-files");
  UserDefaults defaults(files.path() / "defaults.json");
  AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
  AppLanguageStore languageStore(defaults);
  languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
  const AppSessionUser user = member("erin@example.org", "Erin");
  LocalSessionStore sessionStore(user);
  ModelExportService::ConversionServices conversions(runner);
  TestingSupport::WindowServices services(defaults, runner);
  serveFromStandIn(services, files.path());
  const SavedModelRecord tower = saveModels(services, user, runner, {{"Tower.stl", 180}}).front();
  MainWindow window(themeStore, languageStore, sessionStore, conversions, services.services);
  window.resize(1440, 920);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  openDetail(window, tower);
  if (HasFatalFailure()) return;
  const auto openSheet = [&]() -> MarketplaceUploadView* {
    TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
    if (!waitUntil([&] { return window.uploadSheet() != nullptr; })) return nullptr;
    auto* upload = TestingSupport::shownView<MarketplaceUploadView>(*window.uploadSheet());
    if (upload == nullptr || !waitUntil([&] { return upload->model().selectedRecord() != nullptr; })) return nullptr;
    return upload;
  };
  struct Way {
    const char* name;
    std::function<void(MarketplaceUploadView&)> leave;
    bool keeps;
  };
  const std::vector<Way> ways{
      {"Escape", [](MarketplaceUploadView& upload) { QTest::keyClick(upload.titleField(), Qt::Key_Escape); }, true},
      {"the window's close", [](MarketplaceUploadView& upload) { upload.window()->close(); }, true},
      {"the sheet's close button", [](MarketplaceUploadView& upload) { upload.closeButton()->click(); }, true},
      {"Cancel", [](MarketplaceUploadView& upload) { upload.cancelButton()->click(); }, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    MarketplaceUploadView* upload = openSheet();
    ASSERT_NE(upload, nullptr);
    EXPECT_FALSE(upload->consentBox()->isChecked()) << "the consent starts unticked";
    const QString typed = QString("Tower kept by ") + way.name;
    upload->titleField()->setFocus(Qt::OtherFocusReason);
    upload->titleField()->selectAll();
    QTest::keyClicks(upload->titleField(), typed);
    upload->consentBox()->click();
    ASSERT_TRUE(upload->consentBox()->isChecked());
    way.leave(*upload);
    ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() == nullptr; })) << "the sheet closed";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    upload = openSheet();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->titleField()->text(), way.keeps ? typed : QString::fromStdString(tower.title));
    EXPECT_FALSE(upload->consentBox()->isChecked()) << "given afresh";
    upload->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() == nullptr; }));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(UploadWindowTest, ASuspensionMadeDuringTheRunIsLearntFromTheRefusedUpload) {
  TaskRunner runner(0, [](std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
  });
  TestingSupport::ScratchFolder files("tessaria-upload-window-files");
  UserDefaults defaults(files.path() / "defaults.json");
  AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
  AppLanguageStore languageStore(defaults);
  languageStore.setLanguage(AppLanguageStore::AppLanguage::english);
  const std::string admin = session("admin@example.com", "admin");
  const AppSessionUser user = member("dora@example.org", "Dora");
  LocalSessionStore sessionStore(user);
  ModelExportService::ConversionServices conversions(runner);
  TestingSupport::WindowServices services(defaults, runner);
  serveFromStandIn(services, files.path());
  const SavedModelRecord tower = saveModels(services, user, runner, {{"Tower.stl", 180}}).front();
  const auto shownNotice = [](MainWindow& window) -> QMessageBox* {
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  };
  {
    MainWindow window(themeStore, languageStore, sessionStore, conversions, services.services);
    window.resize(1440, 920);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openDetail(window, tower);
    if (HasFatalFailure()) return;
    TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
    ASSERT_TRUE(waitUntil([&] { return window.uploadSheet() != nullptr; }));
    auto* upload = TestingSupport::shownView<MarketplaceUploadView>(*window.uploadSheet());
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(waitUntil([&] {
      return upload->model().selectedRecord() != nullptr &&
             upload->model().uploadCheck() != UploadScreenModel::UploadCheck::checking;
    }));
    upload->consentBox()->click();
    ASSERT_TRUE(upload->publishButton()->isEnabled()) << upload->model().errorLine().value_or("");

    // The administrator's suspension, while the sheet is open.
    const auto suspended = call("PATCH", "users/" + user.userID, admin, nlohmann::json{{"uploadSuspended", true}});
    ASSERT_EQ(suspended.status, 200);
    const std::optional<SessionTime> until =
        MarketplaceHTTPClient::parseDate(suspended.body["uploadSuspendedUntil"].get<std::string>());
    ASSERT_TRUE(until);
    const QString told = QString::fromStdString(localizedString(
        "market.auth.uploadSuspendedUntilDescription", {formattedDate(*until, true, "en")}, "en"));

    upload->publishButton()->click();
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (notice = shownNotice(window)) != nullptr; }, 60000));
    EXPECT_EQ(notice->text().toStdString(), localizedString("market.auth.uploadSuspendedTitle", {}, "en"));
    EXPECT_EQ(notice->informativeText(), told);
    EXPECT_TRUE(waitUntil([&] { return window.uploadSheet() == nullptr; }));
    ASSERT_TRUE(sessionStore.currentUser());
    EXPECT_EQ(sessionStore.currentUser()->uploadSuspendedUntil, until);
    notice->buttons().front()->click();
    ASSERT_TRUE(waitUntil([&] { return shownNotice(window) == nullptr; }));

    // Publish again: the notice with its date, and no sheet.
    ASSERT_TRUE(waitUntil([&] { return TestingSupport::shownView<SavedModelDetailView>(window) != nullptr; }));
    TestingSupport::shownView<SavedModelDetailView>(window)->model().requestUpload();
    ASSERT_TRUE(waitUntil([&] { return (notice = shownNotice(window)) != nullptr; }));
    EXPECT_EQ(notice->informativeText(), told);
    EXPECT_EQ(window.uploadSheet(), nullptr);
    notice->buttons().front()->click();
    EXPECT_TRUE(waitUntil([&] { return window.marketplace().requestsInFlight() == 0; }));
  }
  runner.shutdown();
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
