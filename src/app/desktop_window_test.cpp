// The window as a desktop runs it: on an X server (Xvfb, started here on a free display) through
// Qt's xcb platform with its default GLX integration, so the size step's preview is a real OpenGL
// widget. A model is dropped, set up and saved through the window's own library and cover
// renderer; once with pictures, once with the offscreen context made unavailable, when the
// record is kept with the placeholder cover. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the
// window and the covers there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/session_store.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "app/settings_panel.hpp"
#include "worlds/placement/placement_view_model.hpp"
#include "worlds/views/placement_controls.hpp"
#include "worlds/views/placement_scene_pane.hpp"
#include "worlds/views/views_test_support.hpp"
#include "worlds/views/world_placement_screen.hpp"
#include "worlds/views/world_undo_history_card.hpp"
#include "app/app_router.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_save.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_test_support.hpp"
#include "convert/convert_view.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "core/task_runner.hpp"
#include "localization/language_store.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "support/drop_file.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/desktop_application.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

// As the application ends: no job outlives the window and the services.
struct RunnerShutDown {
  TaskRunner& runner;
  ~RunnerShutDown() { runner.shutdown(); }
};

// Shows the window at the program's first size and waits until the desktop has exposed it.
bool showOnDesktop(QWidget& window) {
  window.resize(1440, 920);
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::startDesktopApplication(
        "tessaria-desktop", "tessaria_app_desktop_tests", home_, display_);
  }
  // The application stays (with the platform plugin and the drivers it loaded) until the
  // process ends, so that the leak check can name their libraries below; the X server goes.
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start"; }

  static void drop(QWidget& target, const std::filesystem::path& file) {
    TestingSupport::dropFile(target, file);
  }

  static void snapshot(QWidget& window, const std::string& name) {
    if (const auto file = TestingSupport::snapshotFile(name)) {
      window.grab().toImage().save(QString::fromStdString(file->string()));
    }
  }

  // The saved archives under the test's home.
  static std::vector<fs::path> savedArchives() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home_->path())) {
      if (entry.path().extension() == ".blockarchive" &&
          entry.path().parent_path().filename().string().rfind(".staging", 0) != 0) {
        found.push_back(entry.path());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Drops a small OBJ on the Convert tab, takes the setup's defaults, waits for the size step's
  // preview in its OpenGL widget and saves at 12 blocks; the saved record's cover bytes.
  std::optional<std::string> convertAndSave(const std::string& snapshotPrefix) {
    // The application's order: the runner first, its jobs ended before the services go. A fresh
    // runner has a fresh render thread, which makes its context anew.
    TaskRunner runner(0, [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    });
    TestingSupport::ScratchFolder files("tessaria-desktop-files");
    UserDefaults defaults(files.path() / "defaults.json");
    AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
    AppLanguageStore languageStore(defaults);
    LocalSessionStore session(LocalSessionStore::localUser(false));
    ModelExportService::ConversionServices conversions(runner);
    TestingSupport::WindowServices services(defaults, runner);
    std::optional<std::string> cover;
    const std::vector<fs::path> before = savedArchives();
    {
      MainWindow window(themeStore, languageStore, session, conversions, services.services);
      const RunnerShutDown shutDown{runner};
      EXPECT_TRUE(showOnDesktop(window));
      window.router().setSelectedTab(AppTab::convert);
      QApplication::processEvents();
      auto* view = dynamic_cast<Convert::ConvertView*>(window.findChild<QWidget*>("convert.tab"));
      EXPECT_NE(view, nullptr);
      if (view == nullptr) return std::nullopt;
      const fs::path bundle = files.path() / "lamp.zip";
      writeFileAtomically(bundle, Convert::Testing::zipOf(
                                      {{"lamp/quad.obj", std::string(Convert::Testing::quadOBJ)},
                                       {"lamp/quad.mtl", std::string(Convert::Testing::quadMTL)}}));
      drop(*view, bundle);
      const auto top = [view] { return view->navigation()->top(); };
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            auto* page = dynamic_cast<Convert::ObjSetupView*>(top());
            return page != nullptr && page->preparation().prepared() &&
                   page->startButton()->isEnabled();
          },
          30000));
      auto* setup = dynamic_cast<Convert::ObjSetupView*>(top());
      if (setup == nullptr) return std::nullopt;
      setup->startButton()->click();
      auto* sizeStep = dynamic_cast<Convert::SizeStepView*>(top());
      EXPECT_NE(sizeStep, nullptr);
      if (sizeStep == nullptr) return std::nullopt;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return sizeStep->viewModel() && !sizeStep->viewModel()->isBuildingPreview(); },
          60000));
      // The preview is an OpenGL widget on the window's GLX context.
      const auto widgets = window.findChildren<QOpenGLWidget*>();
      EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(),
                              [](QOpenGLWidget* widget) { return widget->isVisible(); }));
      QTest::qWait(200);
      snapshot(window, snapshotPrefix + "-size-step.png");
      sizeStep->sizeField()->setText("12");
      sizeStep->finishButton()->click();
      // The save ends in the saved model's detail on My Models.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return window.router().selectedTab() == AppTab::MyModels &&
                   savedArchives().size() == before.size() + 1;
          },
          60000));
      QTest::qWait(300);
      snapshot(window, snapshotPrefix + "-saved.png");
      for (const fs::path& archive : savedArchives()) {
        if (std::binary_search(before.begin(), before.end(), archive)) continue;
        const fs::path jpeg = fs::path(archive).replace_extension("jpg");
        if (fs::exists(jpeg)) cover = readFileBytes(jpeg, 1 << 22);
      }
      if (cover) {
        if (const auto file = TestingSupport::snapshotFile(snapshotPrefix + "-cover.png")) {
          QImage::fromData(QByteArray::fromStdString(*cover))
              .save(QString::fromStdString(file->string()));
        }
      }
    }
    return cover;
  }

  // A tower of stone with a prismarine top ("tower.stl"), saved in the library of the window's
  // local user with a green cover.
  static SavedModelRecord saveTower(const TestingSupport::WindowServices& services, TaskRunner& runner) {
    SavedModelLibrary::Options options;
    options.roots = services.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &runner;
    options.languageCode = [] { return std::string("en"); };
    SavedModelLibrary library(LocalSessionStore::localUser(false).userID, options);
    BlockGrid tower;
    tower.fill({0, 0, 0}, {2, 4, 2}, BlockID("minecraft:stone"));
    tower.setBlock({1, 5, 1}, BlockID("minecraft:prismarine"));
    BlockArchiveCodec::Metadata metadata;
    metadata.sourceFilename = "tower.stl";
    metadata.inputKind = "stl";
    NewRecordContent content;
    content.archiveData = ModelExportService::encodeBlockArchive(tower, metadata).data;
    Image cover = Image::transparent(320, 200);
    for (std::size_t i = 0; i < cover.pixels.size(); i += 4) {
      cover.pixels[i + 1] = 200;
      cover.pixels[i + 3] = 255;
    }
    content.coverData = encodePNG(cover);
    content.sourceFilename = "tower.stl";
    content.inputKind = ModelInputKind::stl;
    content.stats = {ModelStatistics::ofSize(46, {3, 6, 3}), 1, 1};
    return RecordWriter(library).writeNewRecordNow(content);
  }

  // The only world of the Java saves folder under the test's home, of a data version.
  static fs::path makeOnlyWorld(const std::string& name, std::int32_t dataVersion) {
    const fs::path saves = home_->path() / ".minecraft" / "saves";
    fs::remove_all(saves);
    TestingSupport::makeJavaWorld(saves / name, name, true, dataVersion);
    return saves;
  }

  // Opens the placement of the record from its detail on My Models and waits until the world
  // and the model are shown.
  static WorldPlacementScreen* openPlacement(MainWindow& window, const SavedModelRecord& record) {
    window.router().setSelectedTab(AppTab::MyModels);
    window.router().openMyModelsDetail(record.id.text());
    MyModelsView* models = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          models = findView<MyModelsView>(window);
          return models != nullptr && models->detail() != nullptr && models->detail()->model().grid() != nullptr;
        },
        30000));
    if (models == nullptr || models->detail() == nullptr) return nullptr;
    models->detail()->model().placeInWorld();
    WorldPlacementScreen* screen = findView<WorldPlacementScreen>(window);
    EXPECT_NE(screen, nullptr);
    if (screen == nullptr) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const PlacementViewModel& vm = screen->viewModel();
          return !screen->isScanningWorlds() && vm.session().snapshot() &&
                 !vm.session().isRefiningPreview() && vm.session().directModelReady();
        },
        60000));
    QApplication::processEvents();
    return screen;
  }

  // The first widget of a class below `root` (the views have no meta-object of their own, so
  // findChild cannot tell them).
  template <typename View>
  static View* findView(const QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
      if (auto* view = dynamic_cast<View*>(widget)) return view;
    }
    return nullptr;
  }

  // Every file and folder below `folder`.
  static std::set<fs::path> treeOf(const fs::path& folder) {
    std::set<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) found.insert(entry.path());
    return found;
  }

  static inline TestingSupport::ScratchFolder* home_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
  static inline QApplication* application_ = nullptr;
};

TEST_F(DesktopWindowTest, SavesAConversionWithItsCoverBesideTheWindowsGLX) {
  const std::optional<std::string> cover = convertAndSave("desktop-glx");
  ASSERT_TRUE(cover) << "the conversion was not saved";
  EXPECT_NE(*cover, ModelExportService::placeholderCoverImage());
  EXPECT_EQ(decodeImage(*cover).width, 512);
}

TEST_F(DesktopWindowTest, WithoutAnOffscreenContextTheSaveKeepsTheRecordWithThePlaceholder) {
  ::setenv("TESSARIA_OFFSCREEN_GL", "off", 1);
  const std::optional<std::string> cover = convertAndSave("desktop-no-context");
  ::unsetenv("TESSARIA_OFFSCREEN_GL");
  ASSERT_TRUE(cover) << "the conversion was not saved";
  EXPECT_EQ(*cover, ModelExportService::placeholderCoverImage());
}

// The window, on a desktop: one run of its services around a test body.
using TestingSupport::WindowRun;

// A world whose chunks carry a data version newer than every state table can be looked at but
// not written: the screen says so at once and the Set in World button stays off, so that no
// backup and no play copy is made for a write that would fail.
TEST_F(DesktopWindowTest, AWorldOfANewerVersionIsShownButNotOfferedForWriting) {
  const fs::path saves = makeOnlyWorld("Frontier", 99999);
  WindowRun run;
  const SavedModelRecord record = saveTower(run.services, run.runner);
  const std::set<fs::path> before = treeOf(home_->path() / ".minecraft");
  {
    MainWindow window(run.themeStore, run.languageStore, run.session, run.conversions, run.services.services);
    const RunnerShutDown shutDown{run.runner};
    ASSERT_TRUE(showOnDesktop(window));
    WorldPlacementScreen* screen = openPlacement(window, record);
    ASSERT_NE(screen, nullptr);
    PlacementViewModel& vm = screen->viewModel();
    const QString notice = "You can preview this world. Editing is unavailable for this world version.";
    EXPECT_EQ(vm.placementValidationMessage(), notice.toStdString());
    const std::vector<QString> lines = screen->statusTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), notice), lines.end());
    EXPECT_FALSE(screen->controls()->setInWorldButton()->isEnabled());
    snapshot(window, "desktop-placement-newer-version.png");
    // Even asked directly, the write does not start: nothing is copied or written.
    vm.setInWorld(vm.worldList().selectedWorldID(), true);
    EXPECT_FALSE(vm.isWritingWorld());
    QTest::qWait(300);
  }
  EXPECT_EQ(treeOf(home_->path() / ".minecraft"), before);
}

// With supports off a move and a turn show in the pane at once; the model set into the world
// leaves an undo entry that shows the model's cover.
TEST_F(DesktopWindowTest, ThePaneFollowsTheModelAndTheUndoEntryShowsItsCover) {
  makeOnlyWorld("Quarry", 5023);
  WindowRun run;
  const SavedModelRecord record = saveTower(run.services, run.runner);
  MainWindow window(run.themeStore, run.languageStore, run.session, run.conversions, run.services.services);
  const RunnerShutDown shutDown{run.runner};
  ASSERT_TRUE(showOnDesktop(window));
  WorldPlacementScreen* screen = openPlacement(window, record);
  ASSERT_NE(screen, nullptr);
  PlacementViewModel& vm = screen->viewModel();
  ASSERT_FALSE(vm.session().supportsEnabled());
  ASSERT_TRUE(vm.canSetInWorld()) << vm.placementValidationMessage().value_or("");
  // Longer than the detail pass's delay after a move: whatever it would draw is drawn.
  const auto paneImage = [&] {
    QTest::qWait(500);
    QApplication::processEvents();
    return screen->scenePane()->grab().toImage();
  };
  const QImage placed = paneImage();
  // Two steps east on the move pad.
  const V3i start = vm.pose().offset();
  MoveButton* east = screen->controls()->moveButton(PlacementMoveDirection::right);
  for (int step = 0; step < 2; ++step) {
    QTest::mousePress(east, Qt::LeftButton);
    QTest::mouseRelease(east, Qt::LeftButton);
  }
  ASSERT_EQ(vm.pose().offset(), (V3i{start.x + 2, start.y, start.z}));
  const QImage moved = paneImage();
  EXPECT_NE(moved, placed) << "the pane did not follow the move";
  snapshot(*screen, "desktop-placement-moved.png");
  QTest::mouseClick(screen->controls()->rotateButton(), Qt::LeftButton);
  const QImage turned = paneImage();
  EXPECT_NE(turned, moved) << "the pane did not follow the turn";

  ASSERT_TRUE(QTest::qWaitFor([&] { return vm.canSetInWorld(); }, 10000));
  QTest::mouseClick(screen->controls()->setInWorldButton(), Qt::LeftButton);
  ASSERT_NE(screen->confirmation(), nullptr);
  for (QAbstractButton* button : screen->confirmation()->buttons()) {
    if (button->text() == "Continue without a new copy") button->click();
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !vm.isWritingWorld() && !vm.session().isRefiningPreview(); }, 60000));
  ASSERT_EQ(vm.errorMessage(), std::nullopt);
  ASSERT_TRUE(vm.worldWriteMessage());

  // The settings' undo history lists the job with the model's green cover.
  window.router().setWorldPlacementOverlay(std::nullopt);
  window.router().setShowSettings(true);
  QApplication::processEvents();
  auto* card = findView<WorldUndoHistoryCard>(*window.settingsPanel());
  ASSERT_NE(card, nullptr);
  card->setExpanded(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->model().isLoading() && !card->rowTexts().empty(); }, 20000));
  EXPECT_EQ(card->rowTexts()[0][0], QString::fromStdString(record.title));
  const std::vector<QImage> covers = card->rowCovers();
  ASSERT_EQ(covers.size(), 1u);
  ASSERT_FALSE(covers[0].isNull()) << "the undo entry has no cover";
  EXPECT_LE(std::max(covers[0].width(), covers[0].height()), 216);
  const QColor middle = covers[0].pixelColor(covers[0].width() / 2, covers[0].height() / 2);
  EXPECT_GT(middle.green(), 150);
  EXPECT_LT(middle.red(), 60);
  QTest::qWait(200);
  snapshot(window, "desktop-undo-card.png");

  // While the entry's question is open the panel cannot be closed by its command; a change of
  // language keeps the card with its question and words them anew.
  card->actionButtons().at(0)->click();
  ASSERT_NE(card->confirmation(), nullptr);
  QApplication::processEvents();
  EXPECT_FALSE(window.settingsAction()->isEnabled());
  run.languageStore.setLanguage(AppLanguageStore::AppLanguage::german);
  window.languageChanged();
  QApplication::processEvents();
  EXPECT_EQ(findView<WorldUndoHistoryCard>(*window.settingsPanel()), card);
  ASSERT_NE(card->confirmation(), nullptr);
  EXPECT_TRUE(card->isExpanded());
  std::vector<QString> labels;
  for (QAbstractButton* button : card->confirmation()->buttons()) labels.push_back(button->text());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Abbrechen"), labels.end());
  EXPECT_FALSE(window.settingsAction()->isEnabled());
  card->confirmation()->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->confirmation() == nullptr; }, 5000));
  QApplication::processEvents();
  EXPECT_TRUE(window.settingsAction()->isEnabled());
  snapshot(window, "desktop-undo-card-de.png");
  run.themeStore.setThemeMode(AppThemeStore::ThemeMode::dark);
  QTest::qWait(200);
  snapshot(window, "desktop-undo-card-de-dark.png");
}

// Under the world preview the saved model's detail keeps only its grid: its preview and the mesh
// the save handed it go. Once the world preview closed the detail builds its preview again and
// draws the model as it was seen, from where the user had turned it.
TEST_F(DesktopWindowTest, TheDetailUnderTheWorldPreviewLetsItsMeshGoAndDrawsItAgain) {
  makeOnlyWorld("Quarry", 5023);
  WindowRun run;
  const SavedModelRecord record = saveTower(run.services, run.runner);
  MainWindow window(run.themeStore, run.languageStore, run.session, run.conversions, run.services.services);
  const RunnerShutDown shutDown{run.runner};
  ASSERT_TRUE(showOnDesktop(window));
  window.router().setSelectedTab(AppTab::MyModels);
  window.router().openMyModelsDetail(record.id.text());
  SavedModelDetailView* detail = nullptr;
  const auto previewShown = [&] {
    const SavedModelDetailModel& model = detail->model();
    return model.previewScene() != nullptr && !model.isBuildingPreview() &&
           model.previewRevision() > 0;
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* models = findView<MyModelsView>(window);
        detail = models != nullptr ? models->detail() : nullptr;
        return detail != nullptr && previewShown();
      },
      30000));
  auto* view = dynamic_cast<QOpenGLWidget*>(detail->sceneView());
  ASSERT_NE(view, nullptr);
  const auto drawn = [&] {
    QTest::qWait(300);
    QApplication::processEvents();
    return view->grabFramebuffer();
  };
  const QImage untouched = drawn();
  // A drag across the view turns the camera.
  const QPointF centre = QRectF(view->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, centre, view->mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  for (int step = 1; step <= 6; ++step) {
    const QPointF at = centre + QPointF(12.0 * step, 5.0 * step);
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
  }
  const QPointF end = centre + QPointF(72, 30);
  QMouseEvent release(QEvent::MouseButtonRelease, end, view->mapToGlobal(end), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  const QImage turned = drawn();

  detail->model().placeInWorld();
  WorldPlacementScreen* screen = findView<WorldPlacementScreen>(window);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const PlacementViewModel& vm = screen->viewModel();
        return !screen->isScanningWorlds() && vm.session().snapshot() &&
               !vm.session().isRefiningPreview() && vm.session().directModelReady();
      },
      60000));
  EXPECT_EQ(detail->model().preview(), nullptr);
  EXPECT_EQ(detail->model().previewScene(), nullptr);
  EXPECT_NE(detail->model().grid(), nullptr);

  window.router().setWorldPlacementOverlay(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return findView<WorldPlacementScreen>(window) == nullptr; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(previewShown, 30000));
  const QImage again = drawn();
  snapshot(window, "desktop-detail-after-world-preview.png");
  // The pixels of two pictures of the view that differ by more than a rounding.
  const auto differing = [](const QImage& one, const QImage& other) {
    int count = 0;
    for (int y = 0; y < one.height(); ++y) {
      for (int x = 0; x < one.width(); ++x) {
        const QColor a = one.pixelColor(x, y);
        const QColor b = other.pixelColor(x, y);
        if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                std::abs(a.blue() - b.blue()) >
            24) {
          ++count;
        }
      }
    }
    return count;
  };
  ASSERT_EQ(again.size(), turned.size());
  const int tolerance = again.width() * again.height() / 200;
  ASSERT_GT(differing(turned, untouched), tolerance) << "the drag did not turn the camera";
  EXPECT_LT(differing(again, turned), tolerance)
      << "the detail did not draw its model again as it was turned";

  // A minimised window comes back with the detail as it was: the same preview, drawn as turned.
  const std::uint64_t revision = detail->model().previewRevision();
  window.showMinimized();
  QTest::qWait(300);
  window.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage restored = drawn();
  EXPECT_EQ(detail->model().previewRevision(), revision);
  EXPECT_LT(differing(restored, turned), tolerance) << "the restored detail did not draw as it was";
}

// The window's place is kept from run to run inside the screen's free area: the next start
// stands where the last one ended, a window the last run left hanging below the screen comes back
// inside it, and one saved on a screen that is gone starts at the first window's size.
TEST_F(DesktopWindowTest, ARestoredGeometryStaysInsideTheScreen) {
  WindowRun run;
  const auto savedAt = [&run](std::optional<QRect> place) {
    MainWindow window(run.themeStore, run.languageStore, run.session, run.conversions,
                      run.services.services);
    if (place) window.setGeometry(*place);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QByteArray saved = window.saveGeometry();
    window.close();
    return std::pair{saved, window.geometry()};
  };
  const auto restored = [&run](const QByteArray& saved) {
    MainWindow window(run.themeStore, run.languageStore, run.session, run.conversions,
                      run.services.services);
    window.restoreSavedGeometry(saved);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QRect shown = window.geometry();
    const QRect available = window.screen()->availableGeometry();
    window.close();
    return std::pair{shown, available};
  };

  // The first start's window comes back as it was, twice over.
  const auto [first, firstShown] = savedAt(std::nullopt);
  const auto [again, screen] = restored(first);
  EXPECT_TRUE(screen.contains(again)) << again.x() << "," << again.y() << " " << again.width() << "x" << again.height();
  EXPECT_EQ(again.size(), firstShown.size());
  const auto [second, secondShown] = savedAt(again);
  const auto [thirdStart, sameScreen] = restored(second);
  EXPECT_TRUE(sameScreen.contains(thirdStart));
  EXPECT_EQ(thirdStart, again);

  // A window left reaching below the screen's bottom comes back inside, its top row on screen.
  const auto [low, lowShown] = savedAt(QRect(0, 20, 1440, screen.height()));
  const auto [lifted, area] = restored(low);
  EXPECT_TRUE(area.contains(lifted)) << lifted.y() << " " << lifted.height();
  EXPECT_GE(lifted.y(), area.y());

  // Saved on a screen that is gone (far to the right of this one).
  const auto [gone, goneShown] = savedAt(QRect(screen.right() + 2000, 40, 1200, 800));
  const auto [fresh, freshArea] = restored(gone);
  EXPECT_TRUE(freshArea.contains(fresh)) << fresh.x() << "," << fresh.y();
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
