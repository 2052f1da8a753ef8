// The library's screens on Qt's offscreen platform over a library of fixture records on scratch
// folders: the grid, the search, the way into the detail with its 3D preview, renaming that
// survives a restart of the store, deletion with its files, covers that arrive off the UI
// thread, the empty states, an unreadable archive, and the exports through the save dialog.
#include "library/views/my_models_view.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_services.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "localization/localizer.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/preview_interaction_hint.hpp"
#include "platform/ui/ui_colors.hpp"
#include "localization/views/ui_text.hpp"
#include "preview/views/scene_view.hpp"
#include "support/accessible_tree.hpp"
#include "support/card_page_sweep.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using LibraryViews::SourceFilter;
using TestingSupport::qtExecutor;
using TestingSupport::waitFor;

class Application : public ::testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
  static inline QApplication* application = nullptr;
};

// A cover of one colour with a darker square in its middle.
std::string cover(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image = Image::transparent(96, 96);
  for (std::int32_t y = 0; y < 96; ++y) {
    for (std::int32_t x = 0; x < 96; ++x) {
      const bool inner = x > 28 && x < 68 && y > 28 && y < 68;
      std::uint8_t* p = image.pixel(x, y);
      p[0] = inner ? r / 2 : r;
      p[1] = inner ? g / 2 : g;
      p[2] = inner ? b / 2 : b;
      p[3] = 255;
    }
  }
  return encodeJPEG(image, 0.9);
}

struct Fixture {
  std::string title;
  SavedModelSource source;
  std::vector<std::string> tags;
  std::int64_t blocks;
  std::optional<std::string> remoteID;
  std::optional<SavedUploadStatus> status;
};

class MyModelsViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (Application::application != nullptr) return;
    Application::application = TestingSupport::makeOffscreenApplication("tessaria_library_views_tests");
    QApplication::setPalette(UI::uiPalette(false));
    ::testing::AddGlobalTestEnvironment(new Application);
  }

  SavedModelLibrary::Options options() const {
    SavedModelLibrary::Options options = TestingSupport::syncOptions(root_.path());
    options.uiThread = qtExecutor();
    options.shareRoot = root_.path() / "share";
    return options;
  }

  std::unique_ptr<SavedModelLibrary> openLibrary() {
    return std::make_unique<SavedModelLibrary>(std::string("user-1"), options());
  }

  // Saves the fixtures, newest last, and returns their records in the library's order.
  void fill(SavedModelLibrary& library, const std::vector<Fixture>& fixtures) {
    std::vector<SavedModelRecord> changed;
    std::uint8_t shade = 40;
    std::int64_t seconds = 0;
    for (const Fixture& f : fixtures) {
      NewRecordContent content = TestingSupport::sampleContent(f.title + ".stl");
      content.archiveData = TestingSupport::archiveBytes(f.blocks, f.title + ".stl");
      content.coverData = cover(shade, static_cast<std::uint8_t>(200 - shade), 180);
      shade = static_cast<std::uint8_t>(shade + 30);
      SavedModelRecord record = TestingSupport::saveNow(library, content);
      record.title = f.title;
      record.source = f.source;
      record.tags = f.tags;
      record.totalBlocks = f.blocks;
      record.blockWidthCross = f.blocks;
      record.blockHeight = 1;
      record.blockLength = 1;
      record.remoteModelID = f.remoteID;
      record.uploadStatus = f.status;
      record.createdAt = TestingSupport::libraryDate(++seconds);
      changed.push_back(record);
    }
    library.storeEdits(changed);
  }

  static std::vector<Fixture> fixtures() {
    return {
        {"Castle", SavedModelSource::conversion, {"medieval"}, 12, std::nullopt, std::nullopt},
        {"Tower", SavedModelSource::conversion, {"tall"}, 5, "m-7", SavedUploadStatus::published},
        {"Market Stall", SavedModelSource::marketplace, {}, 8, "m-9", SavedUploadStatus::published},
        {"Robot", SavedModelSource::aiSandbox, {"metal"}, 3, std::nullopt, std::nullopt},
        {"Dragon with a very long name that does not fit", SavedModelSource::downloadAI, {}, 20,
         std::nullopt, std::nullopt},
        {"Gift", SavedModelSource::shared, {}, 2, std::nullopt, std::nullopt},
    };
  }

  MyModelsServices services(SavedModelLibrary& library) {
    MyModelsServices s;
    s.detail.library = &library;
    s.detail.conversions = &conversions_;
    s.detail.catalog = &catalog_;
    s.detail.uiThread = qtExecutor();
    s.detail.languageCode = "en";
    s.detail.showBanner = [this](const std::string& message) { banners_.push_back(message); };
    s.detail.chooseSaveFile = [this](const std::string& name,
                                     std::function<void(std::optional<fs::path>)> done) {
      proposedNames_.push_back(name);
      done(saveDestination_);
    };
    s.startConversion = [this] { ++conversionsStarted_; };
    s.requestedModelID = [this] { return requested_; };
    s.clearRequestedModel = [this] { requested_.reset(); };
    s.requestChanges = &requestChanges_;
    s.confirmDeletion = [this](const SavedModelRecord& record, std::function<void(bool)> answer) {
      confirmations_.push_back(record.title);
      answer(confirmDeletion_);
    };
    return s;
  }

  // The grid's titles, sorted.
  static std::vector<std::string> titles(const SavedModelGrid& grid) {
    std::vector<std::string> out;
    for (const SavedModelRecord& r : grid.records()) out.push_back(r.title);
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::size_t positionOf(const std::vector<SavedModelRecord>& records, const std::string& title) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].title == title) return i;
    }
    ADD_FAILURE() << "no record " << title;
    return 0;
  }

  static void click(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }

  static QImage snapshot(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(name)) {
      image.save(QString::fromStdString(file->string()));
    }
    return image;
  }

  TestingSupport::ScratchFolder root_{"tessaria-library-views"};
  // Bound to the runner declared last, whose jobs end before the services and the catalog go.
  ModelExportService::ConversionServices conversions_{runner_};
  const BlockCatalog catalog_{TestingSupport::testCatalog()};
  std::vector<std::string> banners_;
  std::vector<std::string> proposedNames_;
  std::optional<fs::path> saveDestination_;
  std::optional<std::string> requested_;
  ChangeNotifier requestChanges_;
  std::vector<std::string> confirmations_;
  bool confirmDeletion_ = true;
  int conversionsStarted_ = 0;
  TaskRunner runner_{2};
};

TEST_F(MyModelsViewTest, GridSearchDetailRenameAndDelete) {
  auto library = openLibrary();
  fill(*library, fixtures());
  MyModelsView view(services(*library));
  view.resize(1100, 860);
  view.show();
  ASSERT_TRUE(waitFor([&] { return view.grid()->isVisible(); }));
  EXPECT_EQ(view.grid()->records().size(), 6u);
  EXPECT_EQ(view.grid()->columnCount(), 5);
  // The covers come in after the first paint.
  ASSERT_TRUE(waitFor([&] {
    view.grid()->update();
    return view.grid()->hasCover(view.grid()->records().front().id);
  }));
  snapshot(view, "my_models_grid.png");

  // The filter panel stacks its segments below its heading where one row does not fit.
  EXPECT_FALSE(view.filterPanelIsStacked());
  view.resize(520, 860);
  QApplication::processEvents();
  EXPECT_TRUE(view.filterPanelIsStacked());
  EXPECT_EQ(view.grid()->columnCount(), 2);
  snapshot(view, "my_models_grid_narrow.png");
  view.resize(1100, 860);
  QApplication::processEvents();
  EXPECT_FALSE(view.filterPanelIsStacked());

  // The search narrows the grid; a filter and the search together narrow it further.
  view.searchField()->setText("  TOWER ");
  EXPECT_EQ(titles(*view.grid()), std::vector<std::string>{"Tower"});
  view.searchField()->setText("");
  view.setSourceFilter(SourceFilter::marketplace);
  EXPECT_EQ(titles(*view.grid()), (std::vector<std::string>{"Gift", "Market Stall"}));
  view.setSourceFilter(SourceFilter::all);
  view.searchField()->setText("tower");
  ASSERT_EQ(view.grid()->records().size(), 1u);
  const RecordID towerID = view.grid()->records().front().id;

  // A click on the card opens its detail, which loads the grid and shows it in 3D.
  click(view.grid()->viewport(), view.grid()->cardRect(0).topLeft() + QPoint(40, 40));
  ASSERT_NE(view.detail(), nullptr);
  SavedModelDetailView& detail = *view.detail();
  // Still loading: the grid, or (once a quick load has been applied) its preview.
  const std::string loading = detail.statusText()->text().toStdString();
  EXPECT_TRUE(loading == "Loading model …" || loading == "Loading preview …") << loading;
  ASSERT_TRUE(waitFor([&] {
    return detail.model().grid() != nullptr && !detail.model().isBuildingPreview() &&
           detail.model().previewScene() != nullptr;
  }));
  EXPECT_EQ(detail.model().grid()->blocks.size(), 5u);
  EXPECT_GT(detail.model().previewScene()->nodeCount(), 1);
  EXPECT_FALSE(detail.statusBox()->isVisible());
  EXPECT_TRUE(detail.hint()->isVisible());
  EXPECT_TRUE(detail.environmentToggle()->isVisible());
  EXPECT_EQ(detail.statsLabel()->text().toStdString(),
            "Height: 1 \u2022 Width: 5 \u2022 Length: 1 \u2022 Blocks: 5 \u2022 Commands: 1");
  snapshot(detail, "saved_model_detail.png");

  // A press without a move keeps the hint; the first drag hides it. The toggle switches the
  // scale environment, which rebuilds the preview.
  QTest::mousePress(detail.sceneView(), Qt::LeftButton, {}, {100, 100});
  QTest::mouseRelease(detail.sceneView(), Qt::LeftButton, {}, {100, 100});
  EXPECT_TRUE(detail.hint()->isVisible());
  QTest::mousePress(detail.sceneView(), Qt::LeftButton, {}, {100, 100});
  QMouseEvent drag(QEvent::MouseMove, QPointF(103, 100), detail.sceneView()->mapToGlobal(QPointF(103, 100)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(detail.sceneView(), &drag);
  QTest::mouseRelease(detail.sceneView(), Qt::LeftButton, {}, {103, 100});
  EXPECT_FALSE(detail.hint()->isVisible());
  EXPECT_FALSE(detail.model().isEnvironmentEnabled());
  detail.environmentToggle()->click();
  EXPECT_TRUE(detail.model().isEnvironmentEnabled());
  EXPECT_TRUE(detail.environmentToggle()->isChecked());
  // A narrow window shows the actions as icons, their help texts kept.
  EXPECT_FALSE(detail.showsIconsOnly());
  view.resize(420, 860);
  QApplication::processEvents();
  EXPECT_TRUE(detail.showsIconsOnly());
  view.resize(1100, 860);
  QApplication::processEvents();
  EXPECT_FALSE(detail.showsIconsOnly());

  // Renaming: a blank name is refused in place, a padded one is trimmed and stored.
  click(detail.titleButton(), {10, 10});
  ASSERT_TRUE(detail.model().isEditingTitle());
  EXPECT_EQ(detail.titleField()->selectedText().toStdString(), "Tower");
  detail.titleField()->clear();
  QTest::keyClicks(detail.titleField(), "   ");
  QTest::keyClick(detail.titleField(), Qt::Key_Return);
  EXPECT_TRUE(detail.model().isEditingTitle());
  EXPECT_EQ(detail.errorLine()->text().toStdString(), "Enter a model name.");
  detail.titleField()->clear();
  QTest::keyClicks(detail.titleField(), "  Watch Tower ");
  QTest::keyClick(detail.titleField(), Qt::Key_Return);
  EXPECT_FALSE(detail.model().isEditingTitle());
  EXPECT_TRUE(detail.errorLine()->isHidden());
  EXPECT_EQ(detail.titleButton()->text().toStdString(), "Watch Tower");
  // F2 renames as the title's button does; the action row's menu holds the same command with its
  // key beside Place in World.
  QApplication::setActiveWindow(&view);
  QTest::keyClick(&view, Qt::Key_F2);
  EXPECT_TRUE(detail.model().isEditingTitle());
  detail.model().cancelTitleEditing();
  const QList<QAction*> menu = detail.expertMenu()->actions();
  ASSERT_GE(menu.size(), 3);
  EXPECT_EQ(menu[0], detail.renameAction());
  EXPECT_EQ(menu[0]->text(), "Rename");
  EXPECT_EQ(menu[0]->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(menu[1], detail.placeWorldAction());
  EXPECT_EQ(menu[1]->isEnabled(), detail.placeWorldButton()->isEnabled());
  {
    SavedModelLibrary::Options again = options();
    SavedModelLibrary restarted(std::string("user-1"), again);
    ASSERT_NE(restarted.record(towerID), nullptr);
    EXPECT_EQ(restarted.record(towerID)->title, "Watch Tower");
  }

  // Back on the grid, the delete button asks first, then removes the record and its files.
  click(detail.backButton(), {5, 5});
  ASSERT_TRUE(waitFor([&] { return view.detail() == nullptr; }));
  view.searchField()->setText("");
  ASSERT_EQ(view.grid()->records().size(), 6u);
  const std::size_t castleAt = positionOf(view.grid()->records(), "Castle");
  const SavedModelRecord castle = view.grid()->records()[castleAt];
  ASSERT_TRUE(fs::exists(castle.archivePath()));
  ASSERT_TRUE(fs::exists(castle.previewImagePath));

  confirmDeletion_ = false;
  click(view.grid()->viewport(), view.grid()->deleteButtonRect(castleAt).center());
  EXPECT_EQ(confirmations_, std::vector<std::string>{"Castle"});
  EXPECT_FALSE(view.isDeleting());
  EXPECT_NE(library->record(castle.id), nullptr);

  confirmDeletion_ = true;
  click(view.grid()->viewport(), view.grid()->deleteButtonRect(castleAt).center());
  ASSERT_TRUE(waitFor([&] { return !view.isDeleting(); }));
  EXPECT_EQ(library->record(castle.id), nullptr);
  EXPECT_EQ(view.grid()->records().size(), 5u);
  EXPECT_FALSE(fs::exists(castle.archivePath()));
  EXPECT_FALSE(fs::exists(castle.previewImagePath));
  SavedModelLibrary restarted(std::string("user-1"), options());
  EXPECT_EQ(restarted.record(castle.id), nullptr);
  EXPECT_EQ(restarted.downloads().size(), 5u);
}

// A rename that Back or another tab (the page goes) left unconfirmed comes back with the record's
// detail; Cancel and a confirmed name leave none.
// The grid's page through every width from 320 to 1800 and, at each, the heights around the one
// where its bar comes or goes, with 1, 3, 7 and 25 cards chosen by the source filter: the cards
// scale with the width, so the bar's coming makes the grid shorter, and the page settles all the
// same with every card in its scrolled content.
TEST_F(MyModelsViewTest, TheGridsPageSettlesAtEveryWidthWithAndWithoutItsBar) {
  auto library = openLibrary();
  std::vector<Fixture> many;
  const auto add = [&](int count, SavedModelSource source) {
    for (int i = 0; i < count; ++i) {
      many.push_back({"Model " + std::to_string(many.size() + 1), source, {}, 4, std::nullopt, std::nullopt});
    }
  };
  add(1, SavedModelSource::aiSandbox);
  add(3, SavedModelSource::marketplace);
  add(7, SavedModelSource::downloadAI);
  add(14, SavedModelSource::conversion);
  fill(*library, many);
  MyModelsView view(services(*library));
  view.resize(1100, 860);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.show();
  ASSERT_TRUE(waitFor([&] { return view.grid()->records().size() == 25; }));
  for (const auto& [filter, count] : {std::pair{SourceFilter::aiSandbox, 1U}, std::pair{SourceFilter::marketplace, 3U},
                                      std::pair{SourceFilter::downloadAI, 7U}, std::pair{SourceFilter::all, 25U}}) {
    SCOPED_TRACE(count);
    view.setSourceFilter(filter);
    ASSERT_EQ(view.grid()->count(), count);
    EXPECT_TRUE(TestingSupport::sweepCardPage(view, *view.grid()));
  }
}

TEST_F(MyModelsViewTest, AnUnconfirmedRenameComesBackWithTheRecordsDetail) {
  auto library = openLibrary();
  fill(*library, fixtures());
  const auto openFirst = [](MyModelsView& view) -> SavedModelDetailView* {
    if (!waitFor([&] { return view.grid()->isVisible() && !view.grid()->records().empty(); })) return nullptr;
    click(view.grid()->viewport(), view.grid()->cardRect(0).topLeft() + QPoint(40, 40));
    return view.detail();
  };
  std::string title;
  {
    MyModelsView view(services(*library));
    view.resize(1100, 860);
    view.show();
    SavedModelDetailView* detail = openFirst(view);
    ASSERT_NE(detail, nullptr);
    title = detail->model().currentRecord().title;
    click(detail->titleButton(), {10, 10});
    ASSERT_TRUE(detail->model().isEditingTitle());
    detail->titleField()->clear();
    QTest::keyClicks(detail->titleField(), "Unsaved name");
    click(detail->backButton(), {5, 5});
    ASSERT_TRUE(waitFor([&] { return view.detail() == nullptr; }));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    detail = openFirst(view);
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->model().isEditingTitle()) << "back with the record's detail";
    EXPECT_EQ(detail->titleField()->text(), "Unsaved name");
  }
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "confirmed");
    MyModelsView view(services(*library));
    view.resize(1100, 860);
    view.show();
    SavedModelDetailView* detail = openFirst(view);
    ASSERT_NE(detail, nullptr);
    if (cancel) {
      ASSERT_TRUE(detail->model().isEditingTitle()) << "after the page went";
      EXPECT_EQ(detail->titleField()->text(), "Unsaved name");
      detail->model().cancelTitleEditing();
    } else {
      EXPECT_FALSE(detail->model().isEditingTitle());
      click(detail->titleButton(), {10, 10});
      detail->titleField()->clear();
      QTest::keyClicks(detail->titleField(), title.c_str());
      QTest::keyClick(detail->titleField(), Qt::Key_Return);
    }
    click(detail->backButton(), {5, 5});
    ASSERT_TRUE(waitFor([&] { return view.detail() == nullptr; }));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    detail = openFirst(view);
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->model().isEditingTitle());
  }
}

TEST_F(MyModelsViewTest, CoversArriveOffTheUIThreadAndLeaveWithTheirCards) {
  auto library = openLibrary();
  std::vector<Fixture> many;
  for (int i = 0; i < 60; ++i) {
    many.push_back({"Model " + std::to_string(i), SavedModelSource::conversion, {}, 1,
                    std::nullopt, std::nullopt});
  }
  fill(*library, many);
  // A truncated cover and one that is no image keep their placeholders.
  const SavedModelRecord truncated = library->downloads().at(1);
  const std::string bytes = readFileBytes(truncated.previewImagePath, 1 << 20);
  std::ofstream(truncated.previewImagePath, std::ios::binary | std::ios::trunc)
      << bytes.substr(0, bytes.size() / 3);
  const SavedModelRecord garbage = library->downloads().at(2);
  std::ofstream(garbage.previewImagePath, std::ios::binary | std::ios::trunc) << "\xFF\xD8 no image";
  MyModelsView view(services(*library));
  view.resize(900, 700);
  view.show();
  QApplication::processEvents();
  SavedModelGrid& grid = *view.grid();
  // The paint asked for the covers in sight; none was decoded while painting.
  grid.repaint();
  const RecordID first = grid.records().front().id;
  EXPECT_FALSE(grid.hasCover(first));
  ASSERT_TRUE(waitFor([&] { return grid.hasCover(first) && grid.hasCover(grid.records()[3].id); }));
  EXPECT_FALSE(grid.hasCover(truncated.id));
  EXPECT_FALSE(grid.hasCover(garbage.id));
  const std::size_t held = grid.heldCovers();
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, 60u);

  // Scrolled to the end, the first cards let go of their covers; back at the top they come
  // from the library's cache.
  auto* scroll = view.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  grid.repaint();
  EXPECT_FALSE(grid.hasCover(first));
  EXPECT_LT(grid.heldCovers(), 60u);
  const RecordID last = grid.records().back().id;
  ASSERT_TRUE(waitFor([&] { return grid.hasCover(last); }));
  scroll->verticalScrollBar()->setValue(0);
  grid.repaint();
  EXPECT_TRUE(grid.hasCover(first));
}

TEST_F(MyModelsViewTest, EmptyStatesAndTheRequestToOpenAModel) {
  {
    auto empty = openLibrary();
    MyModelsView view(services(*empty));
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.showsEmptyState());
    auto* start = view.findChild<QPushButton*>("myModels.mac.empty.convert");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(start->text().toStdString(), "Start Conversion");
    start->click();
    EXPECT_EQ(conversionsStarted_, 1);
  }
  auto library = openLibrary();
  fill(*library, fixtures());
  const RecordID robot = library->downloads().at(positionOf(library->downloads(), "Robot")).id;
  // An unknown id stays pending and changes nothing.
  requested_ = RecordID::random().text();
  MyModelsView view(services(*library));
  view.resize(900, 700);
  view.show();
  view.searchField()->setText("zzz");
  EXPECT_TRUE(view.showsEmptyState());
  auto* reset = view.findChild<QPushButton*>("myModels.mac.empty.reset");
  ASSERT_NE(reset, nullptr);
  EXPECT_TRUE(reset->isVisible());
  view.openRequestedModel();
  EXPECT_EQ(view.detail(), nullptr);
  EXPECT_TRUE(requested_.has_value());
  // A known one opens as soon as the request changes, with filter and search cleared, and the
  // request is gone.
  view.setSourceFilter(SourceFilter::conversions);
  requested_ = robot.text();
  requestChanges_.notify();
  ASSERT_NE(view.detail(), nullptr);
  EXPECT_EQ(view.detail()->model().record().id, robot);
  EXPECT_FALSE(requested_.has_value());
  EXPECT_EQ(view.sourceFilter(), SourceFilter::all);
  EXPECT_TRUE(view.searchField()->text().isEmpty());
  // A request while another model's detail is open (the upload of another model than the one
  // whose detail opened the sheet) turns the screen to the requested model.
  const RecordID castle = library->downloads().at(positionOf(library->downloads(), "Castle")).id;
  requested_ = castle.text();
  requestChanges_.notify();
  ASSERT_NE(view.detail(), nullptr);
  EXPECT_EQ(view.detail()->model().record().id, castle);
  EXPECT_FALSE(requested_.has_value());
}

TEST_F(MyModelsViewTest, TheDetailRefreshesItsFiguresAndDecidesTheUpload) {
  auto library = openLibrary();
  // The stored figures say 70 blocks wide; the archive holds a row of 120.
  fill(*library, {{"Wall", SavedModelSource::conversion, {}, 120, std::nullopt, std::nullopt}});
  SavedModelRecord stale = library->downloads().front();
  stale.blockWidthCross = 70;
  stale.totalBlocks = 70;
  stale.totalCommands = 9;
  library->storeEdits({stale});
  bool suspended = false;
  std::vector<RecordID> uploads;
  MyModelsServices s = services(*library);
  s.detail.uploadsSuspended = [&] { return suspended; };
  s.detail.requestMarketplaceUpload = [&](const RecordID& id) { uploads.push_back(id); };
  MyModelsView view(std::move(s));
  view.resize(900, 700);
  view.show();
  view.openModel(*library->record(stale.id));
  SavedModelDetailModel& model = view.detail()->model();
  ASSERT_TRUE(waitFor([&] { return model.currentRecord().blockWidthCross == 120; }));
  // Shown first at 70, then asked once more at the band of the refreshed figures.
  EXPECT_EQ(model.previewSize(), 96);
  EXPECT_EQ(model.currentRecord().totalBlocks, 120);
  EXPECT_EQ(model.currentRecord().totalCommands, 1);
  EXPECT_EQ(library->record(stale.id)->blockWidthCross, 120);
  EXPECT_EQ(SavedModelLibrary(std::string("user-1"), options()).record(stale.id)->totalBlocks, 120);

  // Publish: a local model opens the upload; one the library knows as uploaded tells so, unless
  // the user's uploads are suspended, which the router's notice explains.
  model.requestUpload();
  EXPECT_EQ(uploads.size(), 1u);
  SavedModelRecord linked = *library->record(stale.id);
  linked.remoteModelID = "m-1";
  library->storeEdits({linked});
  model.requestUpload();
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(model.showAlreadyUploadedMessage());
  model.dismissAlreadyUploadedMessage();
  suspended = true;
  model.requestUpload();
  EXPECT_EQ(uploads.size(), 2u);
  EXPECT_FALSE(model.showAlreadyUploadedMessage());
}

// After a publication the detail says so; only a model that is listed offers its page, a model
// held for review neither names nor opens it, and one gone from the marketplace says nothing. The
// detail asks for the model's status each time it opens; the notice and the header's badge follow
// the status as the library learns it.
TEST_F(MyModelsViewTest, OnlyAListedPublicationOffersItsPage) {
  const std::string page = "https://example.test/3d-models/wall-m%2D1";
  auto library = openLibrary();
  fill(*library, {{"Wall", SavedModelSource::conversion, {}, 12, "m-1", SavedUploadStatus::published},
                  {"Lamp", SavedModelSource::conversion, {}, 8, std::nullopt, std::nullopt}});
  MyModelsServices s = services(*library);
  s.detail.takePublishedNotice = [&](const RecordID&) { return std::optional(PublishedNotice{false, page}); };
  std::vector<std::string> asked;
  s.detail.askUploadStatus = [&](const RecordID& id) { asked.push_back(library->record(id)->title); };
  MyModelsView view(std::move(s));
  view.resize(1100, 860);
  view.show();
  ASSERT_TRUE(waitFor([&] { return view.grid()->records().size() == 2; }));
  const auto recordTitled = [&](const std::string& title) {
    for (const SavedModelRecord& record : view.grid()->records()) {
      if (record.title == title) return record;
    }
    return SavedModelRecord{};
  };
  // A model never published has no status to ask for.
  view.openModel(recordTitled("Lamp"));
  EXPECT_TRUE(asked.empty());
  view.openModel(recordTitled("Wall"));
  view.detail()->backButton()->click();
  QApplication::processEvents();
  view.openModel(recordTitled("Wall"));
  EXPECT_EQ(asked, (std::vector<std::string>{"Wall", "Wall"}));
  SavedModelDetailView& detail = *view.detail();
  auto* row = detail.findChild<QWidget*>("saved.publishedRow");
  auto* notice = detail.findChild<QLabel*>("saved.publishedNotice");
  auto* open = detail.findChild<QPushButton*>("saved.openPublishedPage");
  ASSERT_TRUE(row && notice && open);
  const struct {
    SavedUploadStatus status;
    bool shown;
    bool listed;
    const char* picture;
  } steps[] = {{SavedUploadStatus::published, true, true, "published-notice-listed.png"},
               {SavedUploadStatus::underReview, true, false, "published-notice-held.png"},
               {SavedUploadStatus::removed, false, false, nullptr},
               {SavedUploadStatus::published, true, true, nullptr}};
  for (const auto& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.status));
    SavedModelRecord changed = *library->record(detail.model().record().id);
    changed.uploadStatus = step.status;
    library->storeEdits({changed});
    ASSERT_TRUE(waitFor([&] { return library->record(changed.id)->uploadStatus == step.status; }));
    QApplication::processEvents();
    EXPECT_EQ(row->isVisibleTo(&detail), step.shown);
    EXPECT_EQ(detail.uploadBadge()->status(), step.status);
    if (!step.shown) continue;
    const std::string text = notice->text().toStdString();
    EXPECT_EQ(text.find("Submitted to the marketplace.") != std::string::npos, !step.listed) << text;
    EXPECT_EQ(text.find(page) != std::string::npos, step.listed) << text;
    EXPECT_EQ(notice->toolTip().isEmpty(), !step.listed);
    EXPECT_EQ(open->isVisibleTo(&detail), step.listed);
    if (step.picture) snapshot(detail, step.picture);
  }
}

TEST_F(MyModelsViewTest, AFailedDeletionWarnsAndKeepsTheCard) {
  auto library = openLibrary();
  fill(*library, fixtures());
  MyModelsView view(services(*library));
  view.resize(900, 700);
  view.show();
  QApplication::processEvents();
  // The index can no longer be replaced: a folder stands in its place.
  const fs::path index = library->location().indexFile;
  fs::remove(index);
  fs::create_directories(index / "blocked");
  const SavedModelRecord robot = view.grid()->records().at(positionOf(view.grid()->records(), "Robot"));
  view.deleteModel(robot);
  EXPECT_TRUE(view.isDeleting());
  // A second deletion while one runs is ignored.
  view.deleteModel(view.grid()->records().front());
  ASSERT_TRUE(waitFor([&] { return !view.isDeleting(); }));
  EXPECT_EQ(banners_, std::vector<std::string>{"The model could not be deleted."});
  EXPECT_NE(library->record(robot.id), nullptr);
  EXPECT_EQ(view.grid()->records().size(), 6u);
  EXPECT_TRUE(fs::exists(robot.archivePath()));
}

// The grid is worked from the keyboard: arrows move over the cards (a row is the grid's column
// count), Return opens the card and Delete asks before deleting it; the card is named for
// assistive technology in the screen's language.
TEST_F(MyModelsViewTest, TheGridIsWorkedFromTheKeyboard) {
  auto library = openLibrary();
  fill(*library, fixtures());
  for (const std::string language : {"en", "de"}) {
    SCOPED_TRACE(language);
    MyModelsServices s = services(*library);
    s.detail.languageCode = language;
    MyModelsView view(s);
    view.resize(1100, 860);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.grid()->isVisible(); }));
    SavedModelGrid& grid = *view.grid();
    ASSERT_EQ(grid.columnCount(), 5);
    grid.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(grid.currentCard(), 0u);
    struct Step {
      Qt::Key key;
      std::size_t current;
    };
    const Step steps[] = {
        {Qt::Key_Left, 0},  {Qt::Key_Right, 1}, {Qt::Key_Down, 5}, {Qt::Key_Down, 5},
        {Qt::Key_Up, 0},    {Qt::Key_End, 5},   {Qt::Key_Right, 5}, {Qt::Key_Home, 0},
        {Qt::Key_Right, 1},
    };
    for (const Step& step : steps) {
      QTest::keyClick(&grid, step.key);
      EXPECT_EQ(grid.currentCard(), step.current) << step.key;
    }
    const std::string title = grid.records()[1].title;
    // A screen reader reads the grid as a list of its cards, the current one selected and
    // focused, each with what Delete does on it.
    const std::vector<std::string> tree = TestingSupport::accessibleTree(grid);
    ASSERT_EQ(tree.size(), 7u);
    EXPECT_EQ(tree[0], "list '" + UI::localized("myModels", language).toStdString() + "' focused");
    for (std::size_t i = 0; i < grid.records().size(); ++i) {
      const std::string& card = grid.records()[i].title;
      EXPECT_EQ(tree[i + 1], "  list item '" + card + "' (" +
                                 localizedString("myModels.deleteNamed", {card}, language) + ")" +
                                 (i == 1 ? " selected focused" : ""));
    }
    for (const bool dark : {false, true}) {
      QApplication::setPalette(UI::uiPalette(dark));
      view.setPalette(UI::uiPalette(dark));
      snapshot(view, "my_models_grid_keyboard_" + language + (dark ? "_dark" : "") + ".png");
    }
    QApplication::setPalette(UI::uiPalette(false));
    view.setPalette(UI::uiPalette(false));
    TestingSupport::writeAccessibleTree(grid, "my_models_grid_accessible_" + language + ".txt");

    // Delete asks first; declining keeps the card.
    confirmDeletion_ = false;
    confirmations_.clear();
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(confirmations_, std::vector<std::string>{title});
    QApplication::processEvents();
    EXPECT_EQ(grid.records().size(), 6u);
    confirmDeletion_ = true;

    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->model().currentRecord().title, title);
  }
}

// An action whose screen this build lacks is disabled and says so; given its screen it works.
TEST_F(MyModelsViewTest, TheWorldActionsSayWhenTheyAreNotAvailable) {
  auto library = openLibrary();
  fill(*library, {fixtures()[1]});
  for (const bool installer : {false, true}) {
    SCOPED_TRACE(installer);
    int opened = 0;
    int previews = 0;
    MyModelsServices s = services(*library);
    s.detail.openWorldPreview = {};
    if (installer) {
      s.detail.openWorldFunctionInstaller = [&opened](const SavedModelRecord&, auto) { ++opened; };
      s.detail.openWorldPreview = [&previews](const SavedModelRecord&, auto) {
        ++previews;
      };
    }
    MyModelsView view(s);
    view.resize(1100, 860);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.grid()->records().size() == 1; }));
    view.openModel(view.grid()->records().front());
    SavedModelDetailView& detail = *view.detail();
    ASSERT_TRUE(waitFor([&] { return detail.model().grid() != nullptr; }));
    QPushButton* button = nullptr;
    for (QPushButton* candidate : detail.findChildren<QPushButton*>()) {
      if (candidate->text() == "Save World Function") button = candidate;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), installer);
    EXPECT_EQ(button->toolTip().toStdString(),
              installer ? "Install a reusable /function command inside one selected Minecraft world."
                        : "Not available in this version yet.");
    button->click();
    EXPECT_EQ(opened, installer ? 1 : 0);
    QPushButton* preview = nullptr;
    for (QPushButton* candidate : detail.findChildren<QPushButton*>()) {
      if (candidate->text() == "Open World Preview") preview = candidate;
    }
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->isEnabled(), installer);
    EXPECT_EQ(preview->toolTip().toStdString(),
              installer ? "Preview the model in your Minecraft world and write it when you next "
                          "open the world in Minecraft."
                        : "Not available in this version yet.");
    preview->click();
    EXPECT_EQ(previews, installer ? 1 : 0);
  }
}

// Under the dark application palette (the window sets it from the theme) the grid, its filter
// chips and an open detail are dark with light text, in both languages.
TEST_F(MyModelsViewTest, TheGridAndTheDetailFollowTheDarkTheme) {
  QApplication::setPalette(UI::uiPalette(true));
  auto library = openLibrary();
  fill(*library, fixtures());
  for (const std::string language : {"en", "de"}) {
    SCOPED_TRACE(language);
    MyModelsServices s = services(*library);
    s.detail.languageCode = language;
    MyModelsView view(s);
    view.resize(1100, 860);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.grid()->isVisible(); }));
    const QImage grid = snapshot(view, "my_models_grid_dark_" + language + ".png");
    EXPECT_LT(QColor(grid.pixel(4, 4)).lightness(), 80);
    for (auto* chip : view.findChildren<QPushButton*>()) {
      if (!chip->isVisible() || chip->text().isEmpty()) continue;
      EXPECT_GT(chip->palette().color(QPalette::ButtonText).lightness(), 150)
          << chip->text().toStdString();
    }
    view.openModel(view.grid()->records().front());
    SavedModelDetailView& detail = *view.detail();
    ASSERT_TRUE(waitFor([&] {
      return detail.model().previewScene() != nullptr && !detail.model().isBuildingPreview();
    }));
    const QImage image = snapshot(detail, "saved_model_detail_dark_" + language + ".png");
    EXPECT_GT(detail.titleButton()->palette().color(QPalette::ButtonText).lightness(), 150);
    const QPoint inScene = detail.sceneView()->mapTo(&detail, QPoint(8, 8));
    EXPECT_LT(QColor(image.pixel(inScene)).lightness(), 80);
    EXPECT_LT(UI::uiColors(UI::isDarkPalette(detail.hint()->palette())).cardBackground.lightness(),
              80);
    // The action row's menu names each command's key, in the language and the scheme.
    const auto menuSnapshot = [&](const std::string& name) {
      detail.expertMenu()->popup(detail.mapToGlobal(QPoint(40, 40)));
      QApplication::processEvents();
      const QImage menu = snapshot(*detail.expertMenu(), name);
      detail.expertMenu()->hide();
      return menu;
    };
    EXPECT_LT(QColor(menuSnapshot("saved_model_menu_dark_" + language + ".png").pixel(6, 6)).lightness(), 100);
    // A change of theme while the detail stays open restyles its preview.
    QApplication::setPalette(UI::uiPalette(false));
    EXPECT_GT(QColor(snapshot(detail, "saved_model_detail_relit_" + language + ".png").pixel(inScene)).lightness(), 200);
    menuSnapshot("saved_model_menu_light_" + language + ".png");
    QApplication::setPalette(UI::uiPalette(true));
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(MyModelsViewTest, TheScreenSpeaksGerman) {
  auto library = openLibrary();
  MyModelsServices s = services(*library);
  s.detail.languageCode = "de";
  {
    MyModelsView view(s);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.searchField()->placeholderText().toStdString(), "Meine Modelle durchsuchen");
    auto* start = view.findChild<QPushButton*>("myModels.mac.empty.convert");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text().toStdString(), "Umwandlung starten");
    EXPECT_GE(start->width(), start->sizeHint().width());
    // The empty state's message wraps onto as many lines as it needs.
    snapshot(view, "my_models_empty_de.png");
    for (QLabel* label : view.findChild<QWidget*>("myModels.mac.empty")->findChildren<QLabel*>()) {
      if (!label->wordWrap() || label->text().isEmpty()) continue;
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << label->text().toStdString();
    }
  }
  fill(*library, {{"Turm", SavedModelSource::conversion, {}, 1200, std::nullopt, std::nullopt}});
  MyModelsView view(s);
  view.resize(900, 700);
  view.show();
  // "Umwandlung" is the German source label: it finds the conversion.
  view.searchField()->setText("umwandlung");
  ASSERT_EQ(view.grid()->records().size(), 1u);
  view.openModel(view.grid()->records().front());
  SavedModelDetailView& detail = *view.detail();
  EXPECT_EQ(detail.statusText()->text().toStdString(), "Modell wird geladen …");
  ASSERT_TRUE(waitFor([&] { return detail.model().currentRecord().blockWidthCross == 1200; }));
  EXPECT_EQ(detail.statsLabel()->text().toStdString(),
            "Höhe: 1 • Breite: 1.200 • Länge: 1 • Blöcke: 1.200 • Befehle: 1");
}

TEST_F(MyModelsViewTest, AnUnreadableArchiveShowsThePreviewUnavailable) {
  auto library = openLibrary();
  fill(*library, {{"Broken", SavedModelSource::marketplace, {}, 4, "m-1", SavedUploadStatus::published}});
  const SavedModelRecord broken = library->downloads().front();
  {
    std::ofstream damaged(broken.archivePath(), std::ios::binary | std::ios::trunc);
    damaged << "not an archive";
  }
  MyModelsView view(services(*library));
  view.resize(900, 700);
  view.show();
  view.openModel(broken);
  SavedModelDetailView& detail = *view.detail();
  ASSERT_TRUE(waitFor([&] { return detail.model().loadError(); }));
  EXPECT_EQ(detail.statusText()->text().toStdString(), "Preview unavailable");
  EXPECT_FALSE(detail.hint()->isVisible());
  EXPECT_FALSE(detail.environmentToggle()->isVisible());
  const LibraryViews::ActionRowState row = detail.model().actionRow();
  EXPECT_FALSE(row.placeWorld.enabled);
  EXPECT_FALSE(row.expertOptions.enabled);
  // Community models are never published from here.
  EXPECT_FALSE(row.publish.shown);
}

TEST_F(MyModelsViewTest, ExportsGoThroughTheSaveDialogToTheChosenFileOnly) {
  auto library = openLibrary();
  fill(*library, {{"Big Tower", SavedModelSource::conversion, {}, 6, std::nullopt, std::nullopt}});
  MyModelsView view(services(*library));
  view.resize(900, 700);
  view.show();
  view.openModel(library->downloads().front());
  SavedModelDetailModel& model = view.detail()->model();
  ASSERT_TRUE(waitFor([&] { return model.grid() != nullptr; }));
  const fs::path shareRoot = root_.path() / "share";
  const auto exportsLeft = [&] {
    std::size_t files = 0;
    if (!fs::exists(shareRoot)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(shareRoot)) {
      if (entry.is_regular_file()) ++files;
    }
    return files;
  };

  struct Case {
    LibraryViews::ExportKind kind;
    std::string proposed;
    bool existing;
  };
  const std::vector<Case> cases = {
      {LibraryViews::ExportKind::javaRaw, "big-tower-java-function.zip", false},
      {LibraryViews::ExportKind::bedrockRaw, "big-tower.zip", true},
      {LibraryViews::ExportKind::bedrockServer, "big-tower-bedrock-server.zip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    const fs::path destination = root_.path() / "out" / c.proposed;
    fs::create_directories(destination.parent_path());
    if (c.existing) std::ofstream(destination) << "earlier";
    saveDestination_ = destination;
    proposedNames_.clear();
    banners_.clear();
    // The lines that come and go with the export move no button under the pointer.
    QApplication::processEvents();
    const auto buttonsAt = [&] {
      QApplication::processEvents();
      return view.detail()->placeWorldButton()->mapTo(&view, QPoint(0, 0));
    };
    const QPoint before = buttonsAt();
    // Nor do they resize the 3D view: each resize is a new framebuffer, and the driver keeps
    // memory of each one.
    const QSize viewSize = view.detail()->sceneView()->size();
    model.startExport(c.kind);
    EXPECT_TRUE(c.kind == LibraryViews::ExportKind::bedrockServer ? model.isExportingServerPack()
                                                                 : model.isExportingZip());
    EXPECT_EQ(buttonsAt(), before) << "while it is prepared";
    EXPECT_EQ(view.detail()->sceneView()->size(), viewSize) << "while it is prepared";
    // A second start of the same kind while it is prepared is ignored.
    model.startExport(c.kind);
    ASSERT_TRUE(waitFor([&] { return !banners_.empty() || model.shareError(); }));
    EXPECT_FALSE(model.shareError().has_value()) << *model.shareError();
    EXPECT_EQ(proposedNames_, std::vector<std::string>{c.proposed});
    EXPECT_EQ(banners_, std::vector<std::string>{"Saved locally as \"" + c.proposed + "\"."});
    const std::string bytes = readFileBytes(destination, 64 << 20);
    EXPECT_EQ(bytes.substr(0, 2), "PK");
    EXPECT_EQ(exportsLeft(), 0u) << "the temporary copy is removed";
    // The detail says what it wrote and where, with the folder a click away.
    QApplication::processEvents();
    EXPECT_TRUE(view.detail()->savedExportRow()->isVisible());
    EXPECT_TRUE(view.detail()->savedExportLine()->isVisible());
    EXPECT_EQ(view.detail()->savedExportLine()->text().toStdString(),
              "Saved to " + destination.string());
    EXPECT_NE(view.detail()->savedExportRow()->findChild<QPushButton*>("saved.showInFolder"),
              nullptr);
    EXPECT_EQ(buttonsAt(), before) << "once it is saved";
    EXPECT_EQ(view.detail()->sceneView()->size(), viewSize) << "once it is saved";
    if (c.kind == LibraryViews::ExportKind::bedrockServer) snapshot(view, "detail-export-saved.png");
  }
  std::size_t written = 0;
  for (const auto& entry : fs::directory_iterator(root_.path() / "out")) {
    (void)entry;
    ++written;
  }
  // Each export proposes a name of its own: saved side by side, none replaces another.
  EXPECT_EQ(written, 3u) << "nothing but the chosen files";

  // A cancelled dialog removes the temporary copy and reports nothing.
  saveDestination_.reset();
  banners_.clear();
  model.startExport(LibraryViews::ExportKind::javaRaw);
  ASSERT_TRUE(waitFor([&] { return !model.isExportingZip() && proposedNames_.size() == 2; }));
  QApplication::processEvents();
  EXPECT_TRUE(banners_.empty());
  EXPECT_EQ(exportsLeft(), 0u);

  // A destination that cannot be written shows the error and still removes the copy.
  saveDestination_ = root_.path() / "missing-folder" / "x.zip";
  model.startExport(LibraryViews::ExportKind::javaRaw);
  ASSERT_TRUE(waitFor([&] { return model.shareError().has_value(); }));
  EXPECT_FALSE(fs::exists(*saveDestination_));
  ASSERT_TRUE(waitFor([&] { return exportsLeft() == 0; }));
}


// The export's save dialog opens where the last chooser of the run was left (the model's file,
// a worlds folder), not in the home folder.
TEST_F(MyModelsViewTest, TheExportsSaveDialogOpensWhereTheLastChooserWasLeft) {
  auto library = openLibrary();
  fill(*library, {{"Big Tower", SavedModelSource::conversion, {}, 6, std::nullopt, std::nullopt}});
  const fs::path earlier = root_.path() / "earlier";
  fs::create_directories(earlier);
  UI::rememberChooserFolder(earlier);
  MyModelsServices desktop = services(*library);
  desktop.detail.chooseSaveFile = {};
  MyModelsView view(std::move(desktop));
  view.resize(900, 700);
  view.show();
  view.openModel(library->downloads().front());
  SavedModelDetailModel& model = view.detail()->model();
  ASSERT_TRUE(waitFor([&] { return model.grid() != nullptr; }));
  model.startExport(LibraryViews::ExportKind::javaRaw);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QFileDialog* shown : view.findChildren<QFileDialog*>()) {
      if (shown->isVisible()) dialog = shown;
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), earlier);
  dialog->selectFile(QString::fromStdString((earlier / "big-tower-java-function.zip").string()));
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(waitFor([&] { return !banners_.empty() || model.shareError(); }));
  EXPECT_FALSE(model.shareError().has_value());
  EXPECT_TRUE(fs::exists(earlier / "big-tower-java-function.zip"));
}

TEST_F(MyModelsViewTest, ABedrockExportNamesTheTestBlocksItPlacedAsConcrete) {
  auto library = openLibrary();
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  grid.setBlock({1, 0, 0}, BlockID("minecraft:test_block[mode=accept]"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "lab.stl";
  metadata.inputKind = "stl";
  NewRecordContent content = TestingSupport::sampleContent("lab.stl");
  content.archiveData = ModelExportService::encodeBlockArchive(grid, metadata).data;
  const SavedModelRecord record = TestingSupport::saveNow(*library, content);
  MyModelsView view(services(*library));
  view.resize(900, 700);
  view.show();
  view.openModel(record);
  SavedModelDetailModel& model = view.detail()->model();
  ASSERT_TRUE(waitFor([&] { return model.grid() != nullptr; }));
  saveDestination_ = root_.path() / "lab.zip";
  for (const auto kind : {LibraryViews::ExportKind::bedrockRaw, LibraryViews::ExportKind::javaRaw}) {
    banners_.clear();
    model.startExport(kind);
    ASSERT_TRUE(waitFor([&] { return banners_.size() >= 2 || model.shareError() ||
                                     (kind == LibraryViews::ExportKind::javaRaw && !banners_.empty()); }));
    ASSERT_FALSE(model.shareError().has_value()) << *model.shareError();
    const std::string standIns =
        "Bedrock has no test blocks; they were placed as concrete: "
        "minecraft:test_block[mode=accept] \u2192 minecraft:green_concrete";
    const bool named = std::find(banners_.begin(), banners_.end(), standIns) != banners_.end();
    EXPECT_EQ(named, kind == LibraryViews::ExportKind::bedrockRaw);
  }
}

}  // namespace
}  // namespace Tessaria
