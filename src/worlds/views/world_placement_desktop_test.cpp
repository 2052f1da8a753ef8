// The placement screen in a window on an X server (Xvfb, started here) through Qt's xcb platform
// with its default GLX, held inside the window as the program holds it: minimising and restoring
// the window keeps the placement where the user left it, with its load, and scans nothing again.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes the window before and after.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/task_runner.hpp"
#include "support/desktop_application.hpp"
#include "support/java_world_writer.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/virtual_display.hpp"
#include "worlds/views/placement_scene_pane.hpp"
#include "worlds/views/views_test_support.hpp"
#include "worlds/views/world_placement_screen.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

// The show and hide events a widget receives, spontaneous (the window system's) or not.
class VisibilityEvents : public QObject {
 public:
  int spontaneousHides = 0;
  int spontaneousShows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->spontaneous() && event->type() == QEvent::Hide) ++spontaneousHides;
    if (event->spontaneous() && event->type() == QEvent::Show) ++spontaneousShows;
    return QObject::eventFilter(watched, event);
  }
};

class WorldPlacementDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = startDesktopApplication("tessaria-placement-desktop", "tessaria_worlds_views_desktop_tests",
                                           home_, display_);
  }
  // The application stays until the process ends (see startDesktopApplication); the X server goes.
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start"; }
  // No job of the pool outlives the screen's services.
  void TearDown() override { runner_.shutdown(); }

  WorldPlacementScreenServices services() {
    WorldPlacementScreenServices s;
    s.uiThread = qtExecutor();
    s.viewModel.runner = &runner_;
    s.viewModel.javaSearchedRoots = [] { return std::vector<std::string>{"/home/player/.minecraft/saves"}; };
    s.viewModel.discoverJavaWorlds = [this] {
      ++scans_;
      return worlds_;
    };
    s.viewModel.scanBedrockWorlds = [] { return std::optional<std::vector<MinecraftWorldDescriptor>>{}; };
    s.viewModel.convertModel = [](const BlockGrid& grid, const ModelTarget&) { return grid; };
    s.chooseJavaFolder = [](const fs::path&) { return std::vector<MinecraftWorldDescriptor>{}; };
    s.scanBedrockFolder = [](const fs::path&) { return MinecraftBedrockWorldFolderProbe::Result{}; };
    return s;
  }

  static inline QApplication* application_ = nullptr;
  static inline ScratchFolder* home_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;

  TaskRunner runner_{2};
  ScratchFolder scratch_{"placement-desktop"};
  std::vector<MinecraftWorldDescriptor> worlds_{makeJavaWorld(scratch_.path() / "saves" / "Meadow", "Meadow")};
  std::atomic<int> scans_ = 0;
};

BlockGrid tower() {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {2, 4, 2}, BlockID("minecraft:stone"));
  return grid;
}

TEST_F(WorldPlacementDesktopTest, AMinimisedWindowComesBackWithThePlacementAsItWas) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* screen = new WorldPlacementScreen(tower(), "Tower", services(), &window);
  layout->addWidget(screen);
  VisibilityEvents events;
  screen->installEventFilter(&events);
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PlacementViewModel& vm = screen->viewModel();
  const auto loaded = [&] {
    return !screen->isScanningWorlds() && vm.session().snapshot() && !vm.session().isRefiningPreview() &&
           vm.session().directModelReady();
  };
  ASSERT_TRUE(waitFor(loaded));
  ASSERT_EQ(scans_, 1);
  vm.movePlacement({3, 1, -2});
  vm.rotateModel();
  ASSERT_TRUE(waitFor([&] { return !vm.session().isRefiningPreview(); }));
  const V3i offset = vm.pose().offset();
  const std::uint64_t token = vm.session().previewLoadToken();
  const V3i corner = vm.session().placedModelBox()->min;
  spin(std::chrono::milliseconds(300));
  writeSnapshot(window, "placement_desktop_before_minimise.png");

  window.showMinimized();
  spin(std::chrono::milliseconds(300));
  window.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spin(std::chrono::milliseconds(300));
  // The window system's own hide and show reached the screen.
  EXPECT_GE(events.spontaneousHides, 1);
  EXPECT_GE(events.spontaneousShows, 1);

  // Nothing was scanned or loaded again: the model stands where it stood, turned as it was.
  EXPECT_EQ(scans_, 1);
  EXPECT_FALSE(screen->isScanningWorlds());
  EXPECT_EQ(vm.session().previewLoadToken(), token);
  ASSERT_TRUE(vm.session().snapshot());
  EXPECT_EQ(vm.pose().offset(), offset);
  EXPECT_EQ(vm.pose().quarterTurns(), 1);
  EXPECT_EQ(vm.session().placedModelBox()->min, corner);
  EXPECT_TRUE(vm.session().directModelReady());
  // And the screen still works: a move after the restore moves on from there.
  vm.movePlacement({1, 0, 0});
  EXPECT_EQ(vm.pose().offset(), (V3i{offset.x + 1, offset.y, offset.z}));
  writeSnapshot(window, "placement_desktop_after_restore.png");

  // A status line that comes (the refusal of a place outside the loaded area) shrinks the scene;
  // its top-right corner shows the rounded shape on the window's colour, not a black patch.
  const std::size_t lines = screen->statusTexts().size();
  vm.movePlacement({0, 0, -400});
  spin(std::chrono::milliseconds(600));
  ASSERT_EQ(screen->statusTexts().size(), lines + 1);
  QWidget* area = screen->scenePane()->parentWidget();
  const QImage drawn = window.grab().toImage();
  const QPoint areaCorner = area->mapTo(&window, QPoint(area->width() - 2, 1));
  const QColor seen = drawn.pixelColor(areaCorner);
  const QColor background = screen->palette().color(QPalette::Window);
  EXPECT_LE(std::abs(seen.red() - background.red()) + std::abs(seen.green() - background.green()) +
                std::abs(seen.blue() - background.blue()),
            24)
      << seen.name().toStdString();
  writeSnapshot(window, "placement_desktop_status_line_added.png");

  // Leaving the screen (not the window) still ends its work, and coming back scans again.
  screen->hide();
  EXPECT_FALSE(vm.session().isRefiningPreview());
  screen->show();
  ASSERT_TRUE(waitFor(loaded));
  EXPECT_EQ(scans_, 2);
  EXPECT_EQ(vm.pose().offset(), V3i{});
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
