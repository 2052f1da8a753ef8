// The Convert road on Qt's offscreen platform (set here for the test process): a dropped OBJ
// bundle reaches its setup page, converts and appears in the test library; the scene-format page
// with its model-folder choice; the result panels; the progress screen's failures and Cancel.
// With TESSARIA_WRITE_SNAPSHOTS=<folder> the screens are written there as PNG files.
#include <gtest/gtest.h>

// clang-format off
// Before the Qt headers, whose "emit" macro clashes with a name in the rasteriser's header.
#include "conversion/conversion_entry.hpp"
// clang-format on

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cstdlib>
#include <deque>

#include "catalog/views/block_chips.hpp"
#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/block_picker_multi.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_test_support.hpp"
#include "convert/convert_view.hpp"
#include "convert/progress_view.hpp"
#include "convert/result_panels.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "convert/stl_page.hpp"
#include "core/ascii.hpp"
#include "localization/language_store.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/cancellation.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "support/drop_file.hpp"
#include "support/offscreen_application.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using TestingSupport::ScratchFolder;

// The library of the tests: a save converts the configuration for real, off the UI thread, and
// records the new model; answers can be held back.
class TestLibrary : public ConvertLibrary {
 public:
  struct Record {
    SavedModelSummary summary;
    ConversionConfig config;
    std::size_t blocks = 0;
  };

  void saveConversion(const ConversionConfig& config, std::stop_token stop,
                      std::function<void(LibraryOutcome<SavedModelSummary>)> done) override {
    ++saveCalls;
    if (hold) {
      held.push_back(std::move(done));
      return;
    }
    auto palette =
        ModelExportService::paletteBlockIDs(config, &TestingSupport::testCatalog());
    auto task = runDetached(
        services.runner,
        [config, palette = std::move(palette), services = &services] {
          return ModelExportService::buildGrid(config, palette, *services).blocks.size();
        },
        stop);
    std::move(task).then(
        [this, config, done = std::move(done)](DetachedOutcome<std::size_t> outcome) {
          try {
            const std::size_t blocks = std::move(outcome).get();
            Record record{{"model-" + std::to_string(records.size() + 1),
                           config.displayFilename.value_or("")},
                          config,
                          blocks};
            records.push_back(record);
            done(record.summary);
          } catch (...) {
            done(std::current_exception());
          }
        },
        uiExecutor());
  }
  void saveArchive(const std::filesystem::path&,
                   std::function<void(LibraryOutcome<StructureImport>)> done) override {
    done(StructureImport{{"structure-1", "Structure"}, {}});
  }

  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  std::vector<Record> records;
  std::deque<std::function<void(LibraryOutcome<SavedModelSummary>)>> held;
  bool hold = false;
  int saveCalls = 0;
};

class ConvertViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_convert_views_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  ConvertViewServices services() {
    return {
        .library = &library,
        .gridCache = &library.services.gridCache,
        .conversions = &library.services,
        .uiThread = uiExecutor(),
        .isConvertTabSelected = [] { return true; },
        .openMyModelsDetail = [this](const std::string& id) { opened.push_back(id); },
        .resetConvertFlow = [this] { ++resets; },
        .languageCode = "en",
        .catalog = &catalog,
        .thumbnails = &thumbnails,
        .languageStore = &language,
        .savedLanguageCode = [] { return std::string("en"); },
        .temporaryBase = temporary.path(),
        .chooseFile = [this](QWidget*) { return chosenFile; },
        .chooseFolder = [this](QWidget*) { return chosenFolder; },
    };
  }

  static void snapshot(QWidget& widget, const std::string& name) {
    if (const auto file = TestingSupport::snapshotFile(name + ".png")) {
      QApplication::processEvents();
      widget.grab().save(QString::fromStdString(file->string()));
    }
  }

  static void drop(QWidget& target, const std::filesystem::path& file) {
    TestingSupport::dropFile(target, file);
  }

  template <class Page>
  static Page* topPage(ConvertView& view) {
    return dynamic_cast<Page*>(view.navigation()->top());
  }

  static QPushButton* button(QWidget* page, const char* name) {
    return page == nullptr ? nullptr : page->findChild<QPushButton*>(name);
  }

  static inline QApplication* application_ = nullptr;
  TestLibrary library;
  ScratchFolder files{"convert-view-files"};
  ScratchFolder temporary{"convert-view-temp"};
  std::optional<std::filesystem::path> chosenFile;
  std::optional<std::filesystem::path> chosenFolder;
  BlockCatalog catalog{TestingSupport::testCatalog()};
  UI::BlockThumbnailCache thumbnails{catalog, TestingSupport::testTaskRunner()};
  UserDefaults defaults{temporary.path() / "defaults.json"};
  AppLanguageStore language{defaults};
  std::vector<std::string> opened;
  int resets = 0;
};

// The German start label fits its button, in the dark scheme as in the light one.
TEST_F(ConvertViews, TheGermanStartButtonShowsItsWholeLabel) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(UI::uiPalette(dark));
    ConvertViewServices german = services();
    german.languageCode = "de";
    german.savedLanguageCode = [] { return std::string("de"); };
    ConvertView view(std::move(german));
    view.resize(1280, 980);
    view.show();
    drop(view, files.write("quad.obj", std::string(Testing::quadOBJ)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topPage<ObjSetupView>(view) != nullptr; }, 20000));
    ObjSetupView* page = topPage<ObjSetupView>(view);
    QApplication::processEvents();
    snapshot(view, std::string("convert-obj-setup-de-") + (dark ? "dark" : "light"));
    QPushButton* start = page->startButton();
    EXPECT_EQ(start->text().toStdString(), "Umwandlung starten");
    const int needed = start->fontMetrics().horizontalAdvance(start->text()) +
                       start->iconSize().width() + 32;
    EXPECT_LE(needed, start->width());
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(ConvertViews, ADroppedOBJBundleIsSetUpConvertedAndSaved) {
  ConvertView view(services());
  view.resize(1280, 980);
  view.show();
  ASSERT_TRUE(view.findChild<QWidget*>("convert.emptyState"));
  EXPECT_FALSE(view.findChild<QLabel*>("convert.extensionBadge")->isVisible());
  // Every format chip shows whole inside its strip, none cut off at its edge.
  QApplication::processEvents();
  auto* formats = view.findChild<QWidget*>("convert.formatChips");
  ASSERT_NE(formats, nullptr);
  const QList<QLabel*> chips = formats->findChildren<QLabel*>("convert.formatChip");
  EXPECT_EQ(chips.size(), 20);
  for (QLabel* chip : chips) {
    EXPECT_TRUE(formats->rect().contains(chip->geometry())) << chip->text().toStdString();
  }
  snapshot(view, "convert-tab");

  const auto bundle =
      files.write("lamp.zip", Testing::zipOf({{"lamp/quad.obj", std::string(Testing::quadOBJ)},
                                              {"lamp/quad.mtl", std::string(Testing::quadMTL)}}));
  // A grid the preview left for an earlier model: the save's end empties the cache.
  ModelExportService::GridCacheKey stale;
  stale.inputKind = "obj";
  library.services.gridCache.store(stale, BlockGrid{}, nullptr);
  drop(view, bundle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return topPage<ObjSetupView>(view) != nullptr; }, 20000));
  ObjSetupView* page = topPage<ObjSetupView>(view);
  EXPECT_EQ(view.model().selection()->filename, "lamp.obj");
  // Staged, then the picker opens once in custom mode with the standard palette.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->palette().isPickerOpen(); }, 20000));
  ASSERT_TRUE(page->preparation().prepared());
  EXPECT_TRUE(page->palette().usesCustomPalette());
  EXPECT_TRUE(page->findChild<QWidget*>("convert.blockPicker")->isVisible());
  EXPECT_TRUE(page->startButton()->isEnabled());
  snapshot(view, "convert-obj-setup");

  page->startButton()->click();
  ASSERT_TRUE(page->pendingConfig());
  const ConversionConfig& handed = *page->pendingConfig();
  EXPECT_EQ(handed.input.kind, InputSource::Kind::obj);
  EXPECT_EQ(handed.input.url, page->preparation().prepared()->url);
  EXPECT_EQ(handed.targetMaxEdgeBlocks, ObjSetupView::recommendedMaxEdge);
  EXPECT_FALSE(handed.modelFolderAccess);
  auto* sizeStep = topPage<SizeStepView>(view);
  ASSERT_NE(sizeStep, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return sizeStep->viewModel() && !sizeStep->viewModel()->isBuildingPreview(); }, 60000));
  snapshot(view, "convert-size-step");
  // A typed size without Return: the finish commits it.
  sizeStep->sizeField()->setText("12");
  sizeStep->finishButton()->click();
  auto* progress = topPage<ConversionProgressView>(view);
  ASSERT_NE(progress, nullptr);
  snapshot(view, "convert-progress");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 60000));

  // Saved once, at the size chosen, from the staged copy that the page still holds.
  ASSERT_EQ(library.records.size(), 1U);
  const TestLibrary::Record& saved = library.records.front();
  EXPECT_GT(saved.blocks, 0U);
  EXPECT_EQ(saved.config.targetMaxEdgeBlocks, 12);
  EXPECT_EQ(saved.config.input.url, page->preparation().prepared()->url);
  EXPECT_EQ(opened, std::vector<std::string>{saved.summary.id});
  EXPECT_EQ(resets, 1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return topPage<ConversionProgressView>(view) == nullptr; }, 5000));

  // Back on the tab, the panel of the selection with its badge and size; the save took the
  // size's grid and the closed preview took any entry a build still finishing had left.
  view.navigation()->popToRoot();
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !library.services.gridCache.holdsEntry(); }, 5000));
  EXPECT_TRUE(view.findChild<QWidget*>("convert.modelPanel"));
  EXPECT_EQ(view.findChild<QLabel*>("convert.extensionBadge")->text(), "OBJ");
  EXPECT_EQ(view.findChild<QLabel*>("convert.selectionName")->text(), "lamp.obj");
  snapshot(view, "convert-result-panel");
}

TEST_F(ConvertViews, ADroppedSTLIsSetUpOnItsPageAndSavedAtThePreviewsSize) {
  ConvertView view(services());
  view.resize(1400, 980);
  view.show();
  // A 4 × 2 × 1 box in ASCII STL.
  std::string stl = "solid box\n";
  const float c[8][3] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0},
                         {0, 0, 1}, {4, 0, 1}, {4, 2, 1}, {0, 2, 1}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
  for (const auto& face : faces) {
    stl += "facet normal 0 0 0\nouter loop\n";
    for (const int i : face) {
      stl += "vertex " + std::to_string(c[i][0]) + " " + std::to_string(c[i][1]) + " " +
             std::to_string(c[i][2]) + "\n";
    }
    stl += "endloop\nendfacet\n";
  }
  drop(view, files.write("box.stl", stl + "endsolid box\n"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return topPage<STLView>(view) != nullptr; }, 20000));
  STLView* page = topPage<STLView>(view);
  ASSERT_TRUE(page->state().stlURL);
  EXPECT_EQ(page->state().stlURL->parent_path(), temporary.path());
  const std::filesystem::path copy = *page->state().stlURL;
  page->state().livePreviewSize = 24;
  page->stateChanged();
  page->finishButton()->click();
  ASSERT_NE(topPage<ConversionProgressView>(view), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 60000));
  ASSERT_EQ(library.records.size(), 1U);
  const TestLibrary::Record& saved = library.records.front();
  EXPECT_EQ(saved.config.input, (InputSource{InputSource::Kind::stl, copy}));
  EXPECT_EQ(saved.config.targetMaxEdgeBlocks, 24);
  EXPECT_EQ(saved.config.displayFilename, "box.stl");
  EXPECT_GT(saved.blocks, 0U);
}

TEST_F(ConvertViews, TheScenePageOffersTheModelFolderAndHandsItOn) {
  ConvertView view(services());
  view.resize(1280, 980);
  view.show();
  const auto dae = files.write("scenes/room/Room.dae", "<COLLADA/>");
  std::filesystem::create_directories(files.path() / "scenes" / "other");
  chosenFile = dae;
  view.findChild<QPushButton*>("convert.chooseFile")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return topPage<SceneSetupView>(view) != nullptr; }, 5000));
  SceneSetupView* page = topPage<SceneSetupView>(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->palette().isPickerOpen(); }, 20000));
  EXPECT_EQ(page->findChild<QLabel*>("convert.setupTitle")->text(), "DAE");
  // Used where it lies, so that its side files stay reachable.
  EXPECT_EQ(page->preparation().prepared()->url, dae);

  // A sibling folder does not hold the model; an ancestor does.
  chosenFolder = files.path() / "scenes" / "other";
  button(page, "convert.chooseModelFolder")->click();
  EXPECT_TRUE(page->modelFolderError());
  EXPECT_FALSE(page->modelFolderAccess());
  chosenFolder = files.path() / "scenes";
  button(page, "convert.chooseModelFolder")->click();
  EXPECT_FALSE(page->modelFolderError());
  ASSERT_TRUE(page->modelFolderAccess());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(button(page, "convert.chooseModelFolder")->text(), "scenes");
  // A cancelled chooser changes nothing.
  chosenFolder.reset();
  button(page, "convert.chooseModelFolder")->click();
  EXPECT_TRUE(page->modelFolderAccess());
  page->palette().closePicker();
  page->refresh();
  snapshot(view, "convert-scene-setup");

  page->startButton()->click();
  ASSERT_TRUE(page->pendingConfig());
  EXPECT_EQ(page->pendingConfig()->input, (InputSource{InputSource::Kind::sceneFile, dae}));
  EXPECT_EQ(page->pendingConfig()->modelFolderAccess, page->modelFolderAccess());
  EXPECT_FALSE(page->pendingConfig()->targetMaxEdgeBlocks);
  EXPECT_EQ(page->pendingConfig()->displayFilename, "Room.dae");
  // Every chip gone: the note shows and Start is disabled.
  view.navigation()->pop();
  QApplication::processEvents();
  page->palette().writeSelection({});
  page->refresh();
  EXPECT_FALSE(page->startButton()->isEnabled());
  EXPECT_FALSE(page->findChild<QLabel*>("convert.paletteRequired")->isHidden());
}

TEST_F(ConvertViews, ThePaletteGroupAndPickerEditThePagesPalette) {
  const auto dae = files.write("palette/Hall.dae", "<COLLADA/>");
  NavigationStack stack;
  stack.resize(1280, 980);
  auto* page = new SceneSetupView(
      {.filename = "Hall.dae",
       .extractedFromArchive = false,
       .sourceURL = dae,
       .sourceFileSizeBytes = std::nullopt,
       .opensBlockPickerOnAppear = false,
       .files = nullptr},
      services(),
      &stack);
  stack.push(page);
  stack.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->preparation().prepared().has_value(); }, 5000));
  const std::vector<std::string>& standard = page->palette().standardPalette();
  const auto chips = [&] {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dynamic_cast<UI::BlockChipsRow*>(page->findChild<QWidget*>("convert.paletteChips"));
  };
  const auto clickAt = [](QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QApplication::processEvents();
  };

  // Standard mode: the standard palette's chips, none removable, each as wide as it wants to be
  // (the row scrolls them); the standard preset shows itself selected.
  ASSERT_EQ(chips()->chips().size(), standard.size());
  for (const UI::BlockChip* chip : chips()->chips()) {
    EXPECT_FALSE(chip->removable());
    EXPECT_EQ(chip->width(), chip->sizeHint().width()) << chip->blockID();
  }
  const auto presetButtons = [&] {
    return dynamic_cast<UI::PalettePresetButtons*>(
        page->findChild<QWidget*>("convert.palettePresets"));
  };
  UI::PalettePresetButtons* presets = presetButtons();
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->standardButton()->symbol(), "checkmark.circle.fill");
  EXPECT_FALSE(page->palette().usesCustomPalette());

  // A tap on a chip makes the palette the user's own and opens the picker in the group's place.
  clickAt(chips()->chips().front(), QPoint(20, 10));
  EXPECT_TRUE(page->palette().usesCustomPalette());
  EXPECT_TRUE(page->palette().isPickerOpen());
  UI::InlineBlockPickerMultiPanel* picker = page->blockPicker();
  EXPECT_TRUE(picker->isVisible());
  EXPECT_FALSE(page->findChild<QWidget*>("convert.paletteSection")->isVisible());
  EXPECT_EQ(picker->countLabel()->text().toStdString(),
            "Selected: " + std::to_string(standard.size()));

  // A card of the picker toggles its block in the page's palette.
  const std::string first = picker->options().front().id;
  const bool wasChosen = page->palette().selectedBlockIDs().contains(first);
  QTest::mouseClick(picker->grid()->viewport(), Qt::LeftButton, {},
                    picker->grid()->cardRect(0).center());
  EXPECT_EQ(page->palette().selectedBlockIDs().contains(first), !wasChosen);
  const std::size_t chosen = page->palette().selectedBlockIDs().size();

  // Hiding the picker brings the group back, now with removable chips of the user's blocks.
  picker->toggleButton()->click();
  QApplication::processEvents();
  EXPECT_FALSE(page->palette().isPickerOpen());
  EXPECT_TRUE(page->findChild<QWidget*>("convert.paletteSection")->isVisible());
  ASSERT_EQ(chips()->chips().size(), chosen);
  UI::BlockChip* removed = chips()->chips().front();
  const std::string removedID = removed->blockID();
  ASSERT_TRUE(removed->removable());
  clickAt(removed, removed->removeRect().center());
  EXPECT_FALSE(page->palette().selectedBlockIDs().contains(removedID));
  EXPECT_EQ(chips()->chips().size(), chosen - 1);

  // The more-colours preset replaces the selection with the complete palette.
  presets = presetButtons();
  ASSERT_NE(presets->moreColorsButton(), nullptr);
  presets->moreColorsButton()->click();
  EXPECT_EQ(page->palette().selectedBlockIDs().size(), page->palette().completePalette().size());
  EXPECT_EQ(presets->moreColorsButton()->symbol(), "checkmark.circle.fill");
  EXPECT_TRUE(page->startButton()->isEnabled());
}

TEST_F(ConvertViews, PanelsFollowTheSelectionAndTheHoverState) {
  ConvertView view(services());
  view.resize(1280, 980);
  view.show();
  // A plain text file: the unsupported panel, no page.
  drop(view, files.write("notes.txt", "hello"));
  QTest::qWait(20);
  EXPECT_TRUE(view.findChild<QWidget*>("convert.unsupportedPanel"));
  EXPECT_EQ(view.navigation()->count(), 1);
  // Hovering switches the drop zone and back.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/x.obj")});
  QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(view.isDropTargeted());
  snapshot(view, "convert-tab-hover");
  QDragLeaveEvent leave;
  QApplication::sendEvent(&view, &leave);
  EXPECT_FALSE(view.isDropTargeted());
  // A drop without a file is refused with its message.
  QMimeData text;
  text.setText("just text");
  QDragEnterEvent textEnter(QPoint(100, 200), Qt::CopyAction, &text, Qt::LeftButton,
                            Qt::NoModifier);
  QApplication::sendEvent(&view, &textEnter);
  EXPECT_FALSE(view.isDropTargeted());
  QDropEvent dropped(QPointF(100, 200), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &dropped);
  auto* banner = view.findChild<UI::StatusBanner*>("convert.errorBanner");
  EXPECT_EQ(banner->message(), "Drop not supported. No file URL was found.");
  EXPECT_EQ(banner->kind(), UI::StatusBanner::Kind::error);

  // The large-file warning starts one byte above 100 MiB; an unknown size never shows it.
  for (const auto& [size, warns] : std::vector<std::pair<std::optional<std::int64_t>, bool>>{
           {104'857'600, false}, {104'857'601, true}, {std::nullopt, false}}) {
    QWidget holder;
    const UploadSelection selection{.url = "/m/Ship.ply",
                                    .filename = "Ship.ply",
                                    .ext = "ply",
                                    .extractedFromArchive = false,
                                    .kind = UploadKind::singleFile,
                                    .fileSizeBytes = size};
    QWidget* panel = makeResultPanel(
        selection, "de", [] {}, &holder);
    EXPECT_EQ(panel->findChild<QWidget*>("convert.largeFileWarning") != nullptr, warns);
  }
  // A model panel names its type in capitals, and its one button only continues.
  for (const std::string ext : {"ply", "3mf", "blend", "obj", "stl"}) {
    QWidget holder;
    int continued = 0;
    const UploadSelection selection{.url = "/m/Ship." + ext,
                                    .filename = "Ship." + ext,
                                    .ext = ext,
                                    .extractedFromArchive = false,
                                    .kind = UploadKind::singleFile,
                                    .fileSizeBytes = 10};
    QWidget* panel = makeResultPanel(
        selection, "de", [&] { ++continued; }, &holder);
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    const QString type = QString::fromStdString(asciiUppercased(ext));
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&](const QLabel* label) { return label->text() == type; }))
        << ext;
    const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1) << ext;
    EXPECT_EQ(buttons.front()->text().toStdString(), "Umwandlung starten") << ext;
    buttons.front()->click();
    EXPECT_EQ(continued, 1) << ext;
  }
}

TEST_F(ConvertViews, TheMoveHintLetsPointersThroughAndGoesAtTheFirstDragOrZoom) {
  QWidget preview;
  preview.resize(640, 420);
  auto* hint =
      new PreviewInteractionHint(UI::localized("preview.interactionHint", "de"), &preview);
  preview.show();
  QApplication::processEvents();
  // Centred near the top; a click on it lands on the preview.
  const QRect capsule = hint->geometry();
  EXPECT_NEAR(capsule.center().x(), preview.width() / 2, 1);
  EXPECT_LT(capsule.top(), 12);
  EXPECT_EQ(preview.childAt(capsule.center()), nullptr);
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, preview.mapToGlobal(at), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&preview, &event);
  };
  struct Case {
    const char* what;
    qreal distance;
    bool stays;
  };
  for (const Case& c : {Case{"a drag of half a point", 0.5, true},
                        Case{"a drag of one point", 1.0, false},
                        Case{"a longer drag", 30, false}}) {
    hint->setShown(true);
    mouse(QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {300 + c.distance, 200}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300 + c.distance, 200}, Qt::NoButton);
    EXPECT_EQ(hint->isShown(), c.stays) << c.what;
    EXPECT_EQ(hint->isVisible(), c.stays) << c.what;
  }
  // Moving without a button pressed keeps it; the wheel's zoom removes it.
  hint->setShown(true);
  mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton);
  EXPECT_TRUE(hint->isShown());
  QWheelEvent wheel({300, 200}, preview.mapToGlobal(QPointF(300, 200)), {}, {0, 120},
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&preview, &wheel);
  EXPECT_FALSE(hint->isShown());
  // The host shows it again at a new build; a resize keeps it centred.
  hint->setShown(true);
  preview.resize(420, 300);
  QApplication::processEvents();
  EXPECT_NEAR(hint->geometry().center().x(), 210, 1);
  snapshot(preview, "convert-move-hint-de");

}

// A switch of language or scheme builds the tab again while Convert & Save runs. The save is held
// in the library until the test lets it land, before or after the switch: the page built anew
// takes over the run in flight, never starts a second save, and opens the one saved model once,
// also when the page it replaced still waits for its deletion as the save lands.
TEST_F(ConvertViews, ASwitchDuringTheSaveTakesOverItsRunAndLandsItOnce) {
  struct Moment {
    const char* name;
    bool landsBeforeTheSwitch;
    bool replacedPageGoesAtOnce;
  };
  for (const Moment moment : {Moment{"held past the switch", false, true},
                              Moment{"landed just before the switch", true, false}}) {
    SCOPED_TRACE(moment.name);
    library.held.clear();
    library.saveCalls = 0;
    library.hold = true;
    opened.clear();
    resets = 0;
    auto view = std::make_unique<ConvertView>(services());
    view->resize(1280, 980);
    view->show();
    drop(*view, files.write("quad.obj", std::string(Testing::quadOBJ)));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      auto* setup = topPage<ObjSetupView>(*view);
      return setup != nullptr && setup->preparation().prepared() && setup->startButton()->isEnabled();
    }, 20000));
    topPage<ObjSetupView>(*view)->startButton()->click();
    auto* step = topPage<SizeStepView>(*view);
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return step->finishButton()->isEnabled(); }, 60000));
    step->finishButton()->click();
    ASSERT_NE(topPage<ConversionProgressView>(*view), nullptr);
    QApplication::processEvents();
    ASSERT_EQ(library.saveCalls, 1);
    ASSERT_EQ(library.held.size(), 1U);

    const SavedModelSummary saved{"model-1", "quad"};
    // The library's answer reached the screen, whose landing waits for the next turn.
    if (moment.landsBeforeTheSwitch) library.held.front()(saved);

    const ConvertFlowState flow = view->flowState();
    auto rebuilt = std::make_unique<ConvertView>(services());
    rebuilt->resize(1280, 980);
    view->hide();
    rebuilt->show();
    rebuilt->restoreFlow(flow);
    if (moment.replacedPageGoesAtOnce) {
      view.reset();
    } else {
      view.release()->deleteLater();
    }
    QApplication::processEvents();
    EXPECT_EQ(library.saveCalls, 1) << "the run in flight is not started again";
    if (!moment.landsBeforeTheSwitch) {
      auto* progress = topPage<ConversionProgressView>(*rebuilt);
      ASSERT_NE(progress, nullptr) << "the page built anew shows the run";
      EXPECT_EQ(progress->model().phase(), ConversionProgressModel::Phase::running);
      EXPECT_TRUE(button(progress, "convert.progressCancel")->isVisible());
      EXPECT_TRUE(opened.empty());
      library.held.front()(saved);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(opened, std::vector<std::string>{saved.id});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(library.saveCalls, 1);
  }
}

TEST_F(ConvertViews, TheProgressScreenFailsWithBackAndRetryAndCancelLeaves) {
  NavigationStack stack;
  stack.resize(900, 600);
  stack.push(new QWidget(&stack));
  ConversionConfig config;
  config.input = {InputSource::Kind::obj, files.write("Lamp.obj", "v 0 0 0\n")};
  auto* failing = new ConversionProgressView(config, services(), &stack);
  stack.push(failing);
  stack.show();
  QApplication::processEvents();
  EXPECT_EQ(failing->model().phase(), ConversionProgressModel::Phase::failed);
  EXPECT_EQ(failing->findChild<QLabel*>("convert.progressHeadline")->text(),
            "Something went wrong");
  EXPECT_EQ(failing->findChild<QLabel*>("convert.progressDetail")->text(),
            "No target size selected. Please choose a size in the preview.");
  EXPECT_TRUE(button(failing, "convert.progressRetry")->isVisible());
  EXPECT_FALSE(button(failing, "convert.progressCancel")->isVisible());
  snapshot(stack, "convert-progress-failed");
  button(failing, "convert.progressRetry")->click();
  EXPECT_EQ(failing->model().phase(), ConversionProgressModel::Phase::failed);
  EXPECT_EQ(library.saveCalls, 0);
  button(failing, "convert.progressBack")->click();
  EXPECT_EQ(stack.count(), 1);

  // Cancel while the library works: the screen leaves, nothing is opened or reset.
  library.hold = true;
  config.targetMaxEdgeBlocks = 8;
  auto* running = new ConversionProgressView(config, services(), &stack);
  stack.push(running);
  QApplication::processEvents();
  EXPECT_EQ(running->model().phase(), ConversionProgressModel::Phase::running);
  EXPECT_TRUE(button(running, "convert.progressCancel")->isVisible());
  button(running, "convert.progressCancel")->click();
  EXPECT_EQ(stack.count(), 1);
  QApplication::processEvents();
  for (auto& done : library.held) done(SavedModelSummary{"late", "Late"});
  QApplication::processEvents();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(resets, 0);
}

}  // namespace
}  // namespace Tessaria
