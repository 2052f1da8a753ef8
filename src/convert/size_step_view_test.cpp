// The size step and the STL page on Qt's offscreen platform: a fast slider drag whose last size
// wins without the UI thread waiting on builds, the fine-tune panel over the preview, the typed
// size's alert, the STL page's columns, sections and live preview, and the size step's keyboard
// focus. Grabs are written to TESSARIA_WRITE_SNAPSHOTS=<folder> when it is set.
#include <gtest/gtest.h>

// Engine headers before Qt's, whose keywords are macros.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/block_picker_single_sheet.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "catalog/views/palette_preset_buttons.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/fine_tune_panel.hpp"
#include "convert/height_layers.hpp"
#include "convert/live_preview_panel.hpp"
#include "convert/result_panels.hpp"
#include "convert/size_preview_canvas.hpp"
#include "convert/size_step.hpp"
#include "convert/stl_page.hpp"
#include "localization/language_store.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "preview/views/preview_scene_host.hpp"
#include "preview/views/scene_image_view.hpp"
#include "support/offscreen_application.hpp"
#include "support/scratch_folder.hpp"
#include "platform/ui/shared_controls.hpp"
#include "support/snapshots.hpp"
#include "support/stl_files.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using Clock = std::chrono::steady_clock;
using TestingSupport::ScratchFolder;
using TestingSupport::StlFacet;

// A small house in STL: a box body under a ridge roof, in file axes (Z up).
std::string houseSTL() {
  std::vector<StlFacet> facets = TestingSupport::boxFacets(8, 6, 5);
  const Vec3f a{0, 0, 5}, b{8, 0, 5}, c{8, 6, 5}, d{0, 6, 5}, r1{0, 3, 8}, r2{8, 3, 8};
  for (const StlFacet& f : std::vector<StlFacet>{{a, b, r2}, {a, r2, r1}, {c, d, r1}, {c, r1, r2},
                                                 {a, r1, d}, {b, c, r2}}) {
    facets.push_back(f);
  }
  return TestingSupport::binarySTL("house", facets);
}

class ConversionPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_convert_views_tests");
    QApplication::setPalette(UI::uiPalette(false));
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  ConvertViewServices services() {
    ConvertViewServices s;
    s.conversions = &conversions_;
    s.gridCache = &conversions_.gridCache;
    s.uiThread = uiExecutor();
    s.languageCode = "en";
    s.catalog = &catalog_;
    s.thumbnails = &thumbnails_;
    s.languageStore = &language_;
    s.temporaryBase = temporary_.path();
    return s;
  }

  // The STL `bytes` written as `name`, in bricks.
  ConversionConfig stlConfig(const std::string& name, const std::string& bytes) {
    ConversionConfig config;
    config.input = {InputSource::Kind::stl, files_.write(name, bytes)};
    config.options.baseBlockID = "minecraft:bricks";
    config.options.paletteBlockIDs = {"minecraft:bricks"};
    config.displayFilename = name;
    return config;
  }
  ConversionConfig houseConfig() { return stlConfig("house.stl", houseSTL()); }

  static void snapshot(QWidget& widget, const std::string& name) {
    if (const auto file = TestingSupport::snapshotFile(name + ".png")) {
      QApplication::processEvents();
      widget.grab().save(QString::fromStdString(file->string()));
    }
  }

  static bool settled(SizeStepView& step) {
    return step.viewModel() != nullptr && !step.viewModel()->isBuildingPreview();
  }

  static std::int64_t longestEdge(const ModelStatistics& stats) {
    return std::max({stats.height, stats.width, stats.length});
  }

  static inline QApplication* application_ = nullptr;
  ScratchFolder files_{"tessaria-size-step"};
  ScratchFolder temporary_{"tessaria-size-step-temp"};
  UserDefaults defaults_{files_.path() / "defaults.json"};
  AppLanguageStore language_{defaults_};
  ModelExportService::ConversionServices conversions_{TestingSupport::testTaskRunner()};
  BlockCatalog catalog_{TestingSupport::testCatalog()};
  UI::BlockThumbnailCache thumbnails_{catalog_, TestingSupport::testTaskRunner()};
};

TEST_F(ConversionPages, AFastSliderDragEndsAtTheLastSizeWithoutWaitingOnBuilds) {
  SizeStepView step(houseConfig(), services());
  step.resize(1100, 820);
  step.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  EXPECT_EQ(step.state().config().targetMaxEdgeBlocks, 16);
  EXPECT_EQ(longestEdge(*step.viewModel()->stats()), 16);

  // Sixty releases in a row, each a commit the view model answers by replacing its build. The
  // 3D view does not draw meanwhile: on this platform it renders in software on the UI thread,
  // which is drawing, not waiting on a build (measured apart below).
  double longestCommit = 0;
  double longestTurn = 0;
  std::int64_t last = 0;
  QWidget* scene = step.canvas()->sceneHost()->view();
  scene->setUpdatesEnabled(false);
  for (int i = 0; i < 60; ++i) {
    last = 20 + (i * 37) % 300;
    ContinuousSlider* slider = step.slider();
    const Clock::time_point start = Clock::now();
    slider->setSliderDown(true);
    slider->setValue(static_cast<int>(last * 100));
    slider->setSliderDown(false);
    longestCommit = std::max(
        longestCommit, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    EXPECT_EQ(step.sizeField()->text().toStdString(), std::to_string(last));
    const Clock::time_point turn = Clock::now();
    QApplication::processEvents();
    longestTurn = std::max(
        longestTurn, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
  }
  // The rest of the builds land while the UI thread keeps turning.
  const Clock::time_point landing = Clock::now();
  while (!settled(step) && Clock::now() - landing < std::chrono::seconds(120)) {
    const Clock::time_point turn = Clock::now();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    longestTurn = std::max(
        longestTurn, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
  }
  scene->setUpdatesEnabled(true);
  const Clock::time_point draw = Clock::now();
  scene->repaint();
  const double drawing = std::chrono::duration<double, std::milli>(Clock::now() - draw).count();
  std::printf("[ measured ] slider commits: longest %.2f ms; event-loop turns without drawing: "
              "longest %.2f ms; one software draw of the scene: %.2f ms\n",
              longestCommit, longestTurn, drawing);
  RecordProperty("longestCommitMilliseconds", std::to_string(longestCommit));
  RecordProperty("longestTurnMilliseconds", std::to_string(longestTurn));
  RecordProperty("sceneDrawMilliseconds", std::to_string(drawing));
  ASSERT_TRUE(settled(step));
  EXPECT_EQ(step.viewModel()->lastCommittedPreviewSize(), last);
  ASSERT_TRUE(step.viewModel()->stats());
  EXPECT_EQ(longestEdge(*step.viewModel()->stats()), last);
  EXPECT_EQ(step.state().config().targetMaxEdgeBlocks, last);
  EXPECT_EQ(step.state().config().estimatedBlockCount, step.viewModel()->stats()->blocks);

  // Back to a size that shows the house well, with the fine-tune panel open on its roof card.
  step.slider()->setSliderDown(true);
  step.slider()->setValue(40 * 100);
  step.slider()->setSliderDown(false);
  step.toggleFineTune();
  ASSERT_TRUE(step.isFineTuneOpen());
  step.fineTunePanel()->model().toggleSection(FineTuneSection::roof);
  step.fineTunePanel()->rebuild();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  snapshot(step, "size-step");
  // Both presets show, one above the other in the panel's narrow column.
  UI::PalettePresetButtons* presets = step.presets();
  ASSERT_NE(presets->moreColorsButton(), nullptr);
  EXPECT_GE(presets->height(), presets->moreColorsButton()->geometry().bottom());

  // The panel's other cards: an overlay and two height layers.
  FineTunePanelModel& panel = step.fineTunePanel()->model();
  panel.toggleSection(FineTuneSection::roof);
  panel.toggleSection(FineTuneSection::overlay);
  panel.toggleSection(FineTuneSection::layering);
  panel.addHeightLayer("L2");
  panel.pick({FineTunePickerRoute::Kind::layerBlock, "L2"}, "minecraft:oak_planks");
  step.fineTunePanel()->rebuild();
  // The old cards go through the event loop; then the panel takes its height for the width.
  QApplication::processEvents();
  ConversionFineTunePanel* shown = step.fineTunePanel();
  shown->layout()->activate();
  shown->resize(390, shown->layout()->heightForWidth(390) > 0 ? shown->layout()->heightForWidth(390)
                                                               : shown->sizeHint().height());
  snapshot(*shown, "fine-tune-panel");
}

// In German at 1000 x 700 with the fine-tune panel open on the height layers: a layer's block name
// that is too long for its row ends in an ellipsis, never cut off, and the move hint stands beside
// the panel, not under it. In both schemes.
TEST_F(ConversionPages, TheOpenPanelLeavesTheHintInSightAndItsBlockNamesEndInAnEllipsis) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(UI::uiPalette(dark));
    for (const std::string language : {"de", "en"}) {
      SCOPED_TRACE(language);
      ConvertViewServices s = services();
      s.languageCode = language;
      SizeStepView step(houseConfig(), s);
      step.resize(1000, 700);
      step.show();
      ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
      step.toggleFineTune();
      ASSERT_TRUE(step.isFineTuneOpen());
      FineTunePanelModel& panel = step.fineTunePanel()->model();
      panel.toggleSection(FineTuneSection::layering);
      panel.addHeightLayer("L2");
      panel.pick({FineTunePickerRoute::Kind::layerBlock, "L2"}, "minecraft:light_gray_glazed_terracotta");
      step.fineTunePanel()->rebuild();
      QApplication::processEvents();
      QApplication::processEvents();
      int names = 0;
      for (QPushButton* row : step.fineTunePanel()->findChildren<QPushButton*>("convert.blockRow")) {
        for (UI::ElidingLabel* label : row->findChildren<UI::ElidingLabel*>()) {
          if (!label->isVisible()) continue;
          ++names;
          const QString shown = label->text();
          EXPECT_TRUE(shown == label->fullText() || shown.endsWith(QChar(0x2026))) << shown.toStdString();
          EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
              << shown.toStdString();
        }
      }
      EXPECT_GT(names, 0);
      // The hint over the preview, clear of the open panel.
      const QWidget* hint = step.canvas()->hint();
      ASSERT_TRUE(hint->isVisible());
      const QRect hintRect(hint->mapTo(&step, QPoint(0, 0)), hint->size());
      const QWidget* tabButton = step.fineTuneTab();
      const QRect tab(tabButton->mapTo(&step, QPoint(0, 0)), tabButton->size());
      EXPECT_GE(hintRect.left(), tab.right()) << "the hint under the open panel";
      snapshot(step, std::string("size-step-small-") + (dark ? "dark-" : "light-") + language);
      // The panel whole, its layer rows in sight.
      ConversionFineTunePanel* shown = step.fineTunePanel();
      shown->layout()->activate();
      const int tall = shown->layout()->heightForWidth(390);
      shown->resize(390, tall > 0 ? tall : shown->sizeHint().height());
      snapshot(*shown, std::string("fine-tune-layers-") + (dark ? "dark-" : "light-") + language);
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// Under the dark application palette the size step, its move hint and the fine-tune panel are
// dark, in English and in German.
TEST_F(ConversionPages, TheSizeStepAndTheFineTunePanelFollowTheDarkTheme) {
  QApplication::setPalette(UI::uiPalette(true));
  for (const std::string language : {"en", "de"}) {
    SCOPED_TRACE(language);
    ConvertViewServices s = services();
    s.languageCode = language;
    SizeStepView step(houseConfig(), s);
    step.resize(1100, 820);
    step.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
    step.toggleFineTune();
    ASSERT_TRUE(step.isFineTuneOpen());
    step.fineTunePanel()->model().toggleSection(FineTuneSection::roof);
    step.fineTunePanel()->rebuild();
    QApplication::processEvents();
    snapshot(step, "size-step-dark-" + language);
    const QImage panel = step.fineTunePanel()->grab().toImage();
    EXPECT_LT(QColor(panel.pixel(panel.width() / 2, 4)).lightness(), 90);
    const QImage hint = step.canvas()->hint()->grab().toImage();
    snapshot(*step.canvas()->hint(), "size-step-hint-dark-" + language);
    // The hint's capsule is dark and its text light.
    EXPECT_LT(QColor(hint.pixel(hint.width() / 2, hint.height() - 6)).lightness(), 110);
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(ConversionPages, TheCameraFollowsTheModelUntilTheUserMovesIt) {
  SizeStepView step(houseConfig(), services());
  step.resize(900, 700);
  step.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  PreviewSceneHost* host = step.canvas()->sceneHost();
  const auto camera = [&] {
    const RenderScene& scene = host->shownScene();
    return scene.worldTransform(scene.firstCameraNode());
  };
  const auto commit = [&](int size) {
    step.slider()->setSliderDown(true);
    step.slider()->setValue(size * 100);
    step.slider()->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
    QApplication::processEvents();
  };
  const Matrix4f atSixteen = camera();
  commit(48);
  // Untouched, the camera is aimed anew at the larger model.
  EXPECT_NE(camera(), atSixteen);
  QWidget* view = host->view();
  const QPoint middle = view->rect().center();
  QTest::mousePress(view, Qt::LeftButton, {}, middle);
  QTest::mouseMove(view, middle + QPoint(40, 10));
  QTest::mouseRelease(view, Qt::LeftButton, {}, middle + QPoint(40, 10));
  EXPECT_TRUE(step.canvas()->hint()->isHidden());
  auto* image = dynamic_cast<SceneImageView*>(view);
  ASSERT_NE(image, nullptr);
  const auto apart = [](const Matrix4f& a, const Matrix4f& b) {
    float most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
  };
  const Matrix4f moved = image->orbit().transform();
  EXPECT_GT(apart(moved, camera()), 1e-3f);
  commit(64);
  EXPECT_LT(apart(camera(), moved), 1e-3f);
  EXPECT_LT(apart(image->orbit().transform(), moved), 1e-3f);
}

TEST_F(ConversionPages, TypedSizesAreCheckedBeforeTheyReachThePreview) {
  SizeStepView step(houseConfig(), services());
  step.resize(1000, 760);
  step.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  // A refused typed size shows the alert and changes nothing; an accepted one commits.
  step.sizeField()->setText("65537");
  step.commitTypedSize();
  EXPECT_TRUE(step.state().showSizeRangeError());
  auto* alert = step.findChild<QMessageBox*>("convert.sizeRangeAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text().toStdString(), "Enter a whole number from 1 to 65536 blocks.");
  alert->reject();
  EXPECT_FALSE(step.state().showSizeRangeError());
  EXPECT_EQ(step.state().committedSize(), 16);
  step.sizeField()->setText(" 2000 ");
  step.commitTypedSize();
  EXPECT_EQ(step.state().committedSize(), 2000);
  EXPECT_EQ(step.slider()->realValue(), 512);
  EXPECT_EQ(step.sizeField()->text(), "2000");
  EXPECT_EQ(step.viewModel()->lastCommittedPreviewSize(), 2000);
}

// Removing the variation's last block switches it off; the first block added again through the
// panel's own Add Block and picker switches it on, and the preview follows. The panel's scroll
// stays where it was while its cards are built again.
TEST_F(ConversionPages, TheFirstVariationBlockAddedAgainSwitchesItOnAndTheScrollStays) {
  for (const auto& [dark, language] : {std::pair{false, "en"}, std::pair{true, "de"},
                                       std::pair{false, "de"}, std::pair{true, "en"}}) {
    SCOPED_TRACE(std::string(dark ? "dark " : "light ") + language);
    QApplication::setPalette(UI::uiPalette(dark));
    ConvertViewServices s = services();
    s.languageCode = language;
    SizeStepView step(houseConfig(), s);
    step.resize(1000, 600);
    step.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
    step.toggleFineTune();
    ASSERT_TRUE(step.isFineTuneOpen());
    ConversionFineTunePanel* panel = step.fineTunePanel();
    // Every card open, so that the panel scrolls.
    for (const FineTuneSection section : {FineTuneSection::roof, FineTuneSection::overlay,
                                          FineTuneSection::layering}) {
      panel->model().toggleSection(section);
    }
    panel->rebuild();
    QApplication::processEvents();
    const auto card = [&] {
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return panel->findChild<QWidget*>("convert.fineTune.3");
    };
    ASSERT_NE(card(), nullptr);
    card()->findChild<QPushButton*>()->click();
    QApplication::processEvents();
    ASSERT_TRUE(panel->model().isEnabled(FineTuneSection::randomVariation));
    QScrollArea* scroll = nullptr;
    for (QWidget* up = panel->parentWidget(); up != nullptr && scroll == nullptr;
         up = up->parentWidget()) {
      scroll = qobject_cast<QScrollArea*>(up);
    }
    ASSERT_NE(scroll, nullptr);
    scroll->widget()->layout()->activate();
    QApplication::processEvents();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel is taller than its column";
    const int position = bar->maximum() * 3 / 4;
    bar->setValue(position);

    // Every block of the variation removed through its chip's trash button.
    while (QPushButton* trash = card()->findChild<QPushButton*>("convert.chipRemove")) {
      trash->click();
      QApplication::processEvents();
    }
    EXPECT_FALSE(panel->model().isEnabled(FineTuneSection::randomVariation));
    EXPECT_FALSE(step.state().config().options.randomDiscoloration);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), std::min(position, bar->maximum())) << "the scroll stays where it was";
    const std::int64_t generation = step.viewModel()->buildGeneration();

    // Add Block, and a block from the picker.
    card()->findChild<QPushButton*>("convert.addBlock")->click();
    QApplication::processEvents();
    UI::BlockPickerSingleSheet* sheet = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "convert.blockPicker" && widget->isVisible()) {
        for (QWidget* child : widget->findChildren<QWidget*>()) {
          if (auto* found = dynamic_cast<UI::BlockPickerSingleSheet*>(child)) sheet = found;
        }
      }
    }
    ASSERT_NE(sheet, nullptr);
    QApplication::processEvents();
    ASSERT_FALSE(sheet->options().empty());
    const std::string picked = sheet->options().front().id;
    QTest::mouseClick(sheet->grid()->viewport(), Qt::LeftButton, {},
                      sheet->grid()->cardRect(0).center());
    QApplication::processEvents();
    EXPECT_TRUE(panel->model().isEnabled(FineTuneSection::randomVariation))
        << "the first block switches it on";
    ASSERT_TRUE(step.state().config().options.randomDiscoloration);
    EXPECT_EQ(panel->model().values().randomVariationBlockIDs, std::vector<std::string>{picked});
    // The card shows it on, and the preview is built again with it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return step.viewModel()->buildGeneration() > generation; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
    bar->setValue(card()->mapTo(scroll->widget(), QPoint(0, 0)).y());
    snapshot(step, std::string("fine-tune-variation-") + (dark ? "dark-" : "light-") + language);
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(ConversionPages, FineTuneEditsReachThePreviewAfterThePause) {
  SizeStepView step(houseConfig(), services());
  step.resize(1000, 760);
  step.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  const std::int64_t generation = step.viewModel()->buildGeneration();
  QToolButton* tab = step.fineTuneTab();
  QTest::mouseClick(tab, Qt::LeftButton);
  ASSERT_TRUE(step.isFineTuneOpen());
  // Three header taps in a row through the panel's own buttons.
  for (const char* card : {"convert.fineTune.1", "convert.fineTune.2", "convert.fineTune.3"}) {
    auto* frame = step.fineTunePanel()->findChild<QWidget*>(card);
    ASSERT_NE(frame, nullptr) << card;
    QPushButton* header = frame->findChild<QPushButton*>();
    ASSERT_NE(header, nullptr) << card;
    header->click();
    QApplication::processEvents();
  }
  EXPECT_TRUE(step.state().isAnyFineTuneEnabled());
  EXPECT_TRUE(step.state().config().options.roofBlockID);
  EXPECT_TRUE(step.state().config().options.randomDiscoloration);
  EXPECT_EQ(step.viewModel()->buildGeneration(), generation);
  ASSERT_TRUE(QTest::qWaitFor([&] { return step.viewModel()->buildGeneration() > generation; },
                              5000));
  // One rebuild for the burst.
  EXPECT_EQ(step.viewModel()->buildGeneration(), generation + 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  EXPECT_GT(step.viewModel()->stats()->blocks, 0);

  // A preset palette rebuilds at once and drops the pending fine-tune update.
  auto* header = step.fineTunePanel()->findChild<QWidget*>("convert.fineTune.4");
  ASSERT_NE(header, nullptr);
  header->findChild<QPushButton*>()->click();
  const std::int64_t before = step.viewModel()->buildGeneration();
  UI::PalettePresetButtons* presets = step.presets();
  ASSERT_NE(presets, nullptr);
  ASSERT_NE(presets->moreColorsButton(), nullptr);
  presets->moreColorsButton()->click();
  EXPECT_EQ(step.viewModel()->buildGeneration(), before + 1);
  EXPECT_EQ(step.state().config().options.paletteBlockIDs.size(),
            std::set<std::string>(step.state().config().options.paletteBlockIDs.begin(),
                                  step.state().config().options.paletteBlockIDs.end())
                .size());
  EXPECT_TRUE(std::is_sorted(step.state().config().options.paletteBlockIDs.begin(),
                             step.state().config().options.paletteBlockIDs.end()));
  // Layering is in the configuration at once, though no build follows for it.
  EXPECT_TRUE(step.state().config().options.heightLayers);
  QTest::qWait(SizeStepView::fineTuneDelayMilliseconds * 2);
  EXPECT_EQ(step.viewModel()->buildGeneration(), before + 1);
}

// Removing the last variation block through its chip switches the variation off: the card
// drops its "On" badge and the build's options no longer carry the speckles.
TEST_F(ConversionPages, RemovingTheLastVariationBlockSwitchesTheVariationOff) {
  SizeStepView step(houseConfig(), services());
  step.resize(1000, 760);
  step.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
  QTest::mouseClick(step.fineTuneTab(), Qt::LeftButton);
  ASSERT_TRUE(step.isFineTuneOpen());
  // Rebuilt cards replace the old ones once these are deleted.
  const auto redrawn = [] {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  const auto variationCard = [&] {
    return step.fineTunePanel()->findChild<QWidget*>("convert.fineTune.3");
  };
  ASSERT_NE(variationCard(), nullptr);
  variationCard()->findChild<QPushButton*>()->click();
  redrawn();
  ASSERT_TRUE(step.state().config().options.randomDiscoloration);
  ASSERT_NE(variationCard()->findChild<QLabel*>("convert.enabledBadge"), nullptr);
  QList<QPushButton*> removes = variationCard()->findChildren<QPushButton*>("convert.chipRemove");
  ASSERT_EQ(removes.size(), 1);
  removes.front()->click();
  redrawn();
  EXPECT_FALSE(step.fineTunePanel()->model().isEnabled(FineTuneSection::randomVariation));
  EXPECT_FALSE(step.state().config().options.randomDiscoloration);
  EXPECT_EQ(variationCard()->findChild<QLabel*>("convert.enabledBadge"), nullptr);
  EXPECT_FALSE(step.state().isAnyFineTuneEnabled());
}

TEST_F(ConversionPages, TheSTLPageLaysOutItsColumnsAndPreviewsTheFile) {
  UploadSelection selection;
  selection.url = files_.write("house.stl", houseSTL());
  selection.filename = "house.stl";
  selection.ext = "stl";
  selection.fileSizeBytes = static_cast<std::int64_t>(houseSTL().size());
  STLView page(selection, services());
  page.resize(1400, 900);
  page.show();
  QApplication::processEvents();
  EXPECT_TRUE(page.usesColumns());
  // The working copy lies in the temporary folder.
  ASSERT_TRUE(page.state().stlURL);
  EXPECT_EQ(page.state().stlURL->parent_path(), temporary_.path());
  EXPECT_TRUE(page.finishButton()->isEnabled());
  STLLivePreviewPanel* preview = page.livePreview();
  EXPECT_EQ(preview->shownContent(), 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return preview->runs().baseGridBuilds() == 1 && !preview->runs().isPreparingPreview() &&
               !preview->viewModel().isBuildingPreview();
      },
      60000));
  ASSERT_TRUE(preview->viewModel().stats());
  EXPECT_GT(preview->viewModel().stats()->blocks, 0);

  // Open the roof and layering sections with two layers, as a user would before finishing.
  page.state().toggleSection(STLAccordionSection::roof);
  page.state().toggleSection(STLAccordionSection::layering);
  STLPageLayers::addLayer(page.state().heightLayers, "L2", "Layer", "minecraft:stone");
  page.state().heightLayers.back().blockID = "minecraft:oak_planks";
  page.stateChanged();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !preview->runs().isPreparingPreview() && !preview->viewModel().isBuildingPreview() &&
               preview->runs().cachedBaseGridKey().has_value();
      },
      60000));
  QTest::qWait(LivePreviewRuns::settleDelay.count() + 100);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !preview->runs().isPreparingPreview() && !preview->viewModel().isBuildingPreview();
      },
      60000));
  // Only the modifiers changed: the base grid came from the cache.
  EXPECT_EQ(preview->runs().baseGridBuilds(), 1);
  snapshot(page, "stl-page");

  // Narrow: the preview stands above the settings.
  page.resize(900, 900);
  QApplication::processEvents();
  EXPECT_FALSE(page.usesColumns());
  snapshot(page, "stl-page-narrow");

  // Without a file the finish is off and the panel shows its empty state.
  page.state().stlURL.reset();
  page.stateChanged();
  EXPECT_FALSE(page.finishButton()->isEnabled());
  EXPECT_EQ(preview->shownContent(), 0);
  EXPECT_FALSE(page.state().canFinish(page.catalog()));
}

// The size step's keyboard focus: Tab visits its controls as the page reads (the panel before the
// bottom bar) and every stop draws the kit's focus ring, in both schemes.
TEST_F(ConversionPages, TabReadsThePageAndEveryStopShowsItsRing) {
  UI::installFocusRings(*qApp);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(UI::uiPalette(dark));
    SizeStepView step(stlConfig("box.stl", TestingSupport::binarySTL("box", TestingSupport::boxFacets(8, 6, 5))),
                      services());
    step.resize(1100, 820);
    step.show();
    step.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
    QApplication::processEvents();
    const std::vector<QWidget*> stops = UI::readingOrder(&step);
    ASSERT_GE(stops.size(), 4U);
    const auto place = [&](const QWidget* widget) {
      return QRect(widget->mapTo(&step, QPoint(0, 0)), widget->size());
    };
    // No later stop lies above an earlier one in the same column.
    for (std::size_t i = 0; i < stops.size(); ++i) {
      for (std::size_t j = i + 1; j < stops.size(); ++j) {
        const QRect earlier = place(stops[i]), later = place(stops[j]);
        const bool sameColumn = later.left() < earlier.right() && earlier.left() < later.right();
        EXPECT_FALSE(sameColumn && later.bottom() < earlier.top()) << i << " before " << j;
      }
    }
    stops.back()->setFocus(Qt::OtherFocusReason);
    stops.front()->setFocus(Qt::OtherFocusReason);
    for (std::size_t i = 0; i < stops.size(); ++i) {
      ASSERT_EQ(QApplication::focusWidget(), stops[i]) << i;
      QApplication::processEvents();
      const QWidget* ring = UI::shownFocusRing();
      ASSERT_NE(ring, nullptr) << i << " " << stops[i]->metaObject()->className();
      EXPECT_TRUE(ring->geometry().intersects(place(stops[i]))) << i;
      if (i + 1 == stops.size()) {
        if (auto file = TestingSupport::snapshotFile(std::string("size-step-focus-") +
                                                     (dark ? "dark" : "light") + ".png")) {
          step.grab().save(QString::fromStdString(file->string()));
        }
      }
      QTest::keyClick(stops[i], Qt::Key_Tab);
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// The panel stays still when its variation list empties under a click: the trash button that
// had the focus goes with its chip, and the focus does not wander to a control further down
// (the scroll area would follow it and the palette chips at the top would scroll out of sight).
// The chips show their whole names where the row has room.
TEST_F(ConversionPages, ThePanelStaysStillWhenItsVariationListEmpties) {
  UI::installFocusRings(*qApp);
  for (const auto& [dark, language] : {std::pair{false, "en"}, std::pair{true, "de"},
                                       std::pair{true, "en"}, std::pair{false, "de"}}) {
    SCOPED_TRACE(std::string(dark ? "dark " : "light ") + language);
    QApplication::setPalette(UI::uiPalette(dark));
    ConvertViewServices s = services();
    s.languageCode = language;
    SizeStepView step(houseConfig(), s);
    step.resize(1000, 600);
    step.show();
    step.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(step); }, 60000));
    step.toggleFineTune();
    ConversionFineTunePanel* panel = step.fineTunePanel();
    const auto redrawn = [] {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QApplication::processEvents();
    };
    // The variation with two blocks, one of a long name.
    panel->model().toggleSection(FineTuneSection::randomVariation);
    panel->model().values().randomVariationBlockIDs = {"minecraft:black_concrete",
                                                       "minecraft:bricks"};
    panel->rebuild();
    redrawn();
    QScrollArea* scroll = nullptr;
    for (QWidget* up = panel->parentWidget(); up != nullptr && scroll == nullptr;
         up = up->parentWidget()) {
      scroll = qobject_cast<QScrollArea*>(up);
    }
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(0);
    const auto card = [&] { return panel->findChild<QWidget*>("convert.fineTune.3"); };
    // Each chip's whole name shows, on one line.
    for (QPushButton* pick : card()->findChildren<QPushButton*>()) {
      if (pick->accessibleName().isEmpty() || pick->toolTip() != pick->accessibleName()) continue;
      for (QLabel* label : pick->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_EQ(label->text(), pick->accessibleName());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
      }
    }
    bar->setValue(card()->mapTo(scroll->widget(), QPoint(0, 0)).y());
    snapshot(step, std::string("fine-tune-chips-") + (dark ? "dark-" : "light-") + language);
    bar->setValue(0);
    const QPoint presetsAt = step.presets()->mapTo(&step, QPoint(0, 0));
    while (QPushButton* trash = card()->findChild<QPushButton*>("convert.chipRemove")) {
      QTest::mouseClick(trash, Qt::LeftButton);
      redrawn();
    }
    ASSERT_TRUE(panel->model().values().randomVariationBlockIDs.empty());
    EXPECT_EQ(bar->value(), 0) << "the panel did not scroll";
    EXPECT_EQ(step.presets()->mapTo(&step, QPoint(0, 0)), presetsAt);
    // The focus rests on the card's header, and nothing of the old card is left on the page.
    EXPECT_EQ(QApplication::focusWidget(), card()->findChild<QPushButton*>());
    for (QWidget* child : scroll->widget()->findChildren<QWidget*>()) {
      EXPECT_TRUE(child->isHidden() || !child->objectName().startsWith("convert.chip"))
          << child->objectName().toStdString();
    }
    snapshot(step, std::string("fine-tune-emptied-") + (dark ? "dark-" : "light-") + language);
  }
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
