// The size step's keyboard focus on Qt's offscreen platform: Tab visits its controls as the page
// reads (the panel before the bottom bar) and every stop draws the kit's focus ring, in both
// schemes. Grabs are written to TESSARIA_WRITE_SNAPSHOTS=<folder> when it is set.
#include <gtest/gtest.h>

// Engine headers before Qt's, whose keywords are macros.
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "catalog/views/block_thumbnails.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/size_step.hpp"
#include "localization/language_store.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "support/offscreen_application.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/stl_files.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

// Supplies the services and a small STL input that a real step needs. The application and its
// focus rings are set up once for the suite; the folders, stores and catalog are made anew for
// each test.
class SizeStepFocus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process. If another suite has already made one,
    // application_ stays null and the teardown deletes nothing.
    if (QApplication::instance() == nullptr) {
      application_ = TestingSupport::makeOffscreenApplication("tessaria_convert_views_tests");
    }
    UI::installFocusRings(*qApp);
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // The result points into the fixture's members, so a step made from it must be destroyed before
  // the fixture, as the test's local one is.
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

  ConversionConfig boxConfig() {
    ConversionConfig config;
    config.input = {InputSource::Kind::stl,
                    files_.write("box.stl", TestingSupport::binarySTL("box", TestingSupport::boxFacets(8, 6, 5)))};
    config.options.baseBlockID = "minecraft:bricks";
    config.options.paletteBlockIDs = {"minecraft:bricks"};
    config.displayFilename = "box.stl";
    return config;
  }

  static inline QApplication* application_ = nullptr;
  // Declaration order counts: defaults_ takes its path from files_, language_ needs defaults_, and
  // thumbnails_ needs catalog_. Destruction runs the other way round.
  TestingSupport::ScratchFolder files_{"tessaria-size-step-focus"};
  TestingSupport::ScratchFolder temporary_{"tessaria-size-step-focus-temp"};
  UserDefaults defaults_{files_.path() / "defaults.json"};
  AppLanguageStore language_{defaults_};
  ModelExportService::ConversionServices conversions_{TestingSupport::testTaskRunner()};
  BlockCatalog catalog_{TestingSupport::testCatalog()};
  UI::BlockThumbnailCache thumbnails_{catalog_, TestingSupport::testTaskRunner()};
};

TEST_F(SizeStepFocus, TabReadsThePageAndEveryStopShowsItsRing) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Set before the step is constructed, so its widgets are built under the scheme being tested.
    QApplication::setPalette(UI::uiPalette(dark));
    SizeStepView step(boxConfig(), services());
    step.resize(1100, 820);
    step.show();
    step.activateWindow();
    // A widget receives the keyboard focus only in an active window; without this wait the focus
    // checks below would fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    // The finish button is disabled until the view model exists, and a disabled button takes no
    // focus from Tab.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return step.viewModel() != nullptr && !step.viewModel()->isBuildingPreview(); }, 60000));
    QApplication::processEvents();
    const std::vector<QWidget*> stops = UI::readingOrder(&step);
    ASSERT_GE(stops.size(), 4U);
    // Stops sit in different parents, so their rectangles are compared in the step's own
    // coordinates.
    const auto place = [&](const QWidget* widget) {
      return QRect(widget->mapTo(&step, QPoint(0, 0)), widget->size());
    };
    // No later stop lies above an earlier one in the same column.
    for (std::size_t i = 0; i < stops.size(); ++i) {
      for (std::size_t j = i + 1; j < stops.size(); ++j) {
        const QRect earlier = place(stops[i]), later = place(stops[j]);
        // Two stops share a column when their horizontal spans overlap: 10 to 100 and 90 to 200
        // do, 10 to 100 and 120 to 200 do not. Stops side by side may therefore come at any
        // height.
        const bool sameColumn = later.left() < earlier.right() && earlier.left() < later.right();
        EXPECT_FALSE(sameColumn && later.bottom() < earlier.top()) << i << " before " << j;
      }
    }
    // Focusing the last stop first makes the move to the first a real focus change, even if the
    // first already had the focus.
    stops.back()->setFocus(Qt::OtherFocusReason);
    stops.front()->setFocus(Qt::OtherFocusReason);
    for (std::size_t i = 0; i < stops.size(); ++i) {
      // Each Tab press must move exactly one stop on, so a skipped or extra stop fails here at its
      // index.
      ASSERT_EQ(QApplication::focusWidget(), stops[i]) << i;
      QApplication::processEvents();
      const QWidget* ring = UI::shownFocusRing();
      ASSERT_NE(ring, nullptr) << i << " " << stops[i]->metaObject()->className();
      EXPECT_TRUE(ring->geometry().intersects(place(stops[i]))) << i;
      // One grab per scheme is enough, taken while the ring is on the last stop.
      if (i + 1 == stops.size()) {
        if (auto file = TestingSupport::snapshotFile(std::string("size-step-focus-") +
                                                     (dark ? "dark" : "light") + ".png")) {
          step.grab().save(QString::fromStdString(file->string()));
        }
      }
      QTest::keyClick(stops[i], Qt::Key_Tab);
    }
  }
  // The palette belongs to the whole application, so the light one is put back for tests that run
  // later.
  QApplication::setPalette(UI::uiPalette(false));
}

}  // namespace
}  // namespace Tessaria
