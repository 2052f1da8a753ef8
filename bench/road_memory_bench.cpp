// The resident memory of the whole window on the road a user walks, on an X server (Xvfb, started
// here) through Qt's xcb platform with its default GLX, so that the previews are real OpenGL
// widgets and the driver's own copies of their buffers count: the bench coral dropped on the
// Convert tab, its preview at 380, Convert & Save until the saved model's detail shows, the Java
// world preview of it (a small generated world), then that screen closed. Each counter is the
// process's resident set (VmRSS) at that point, in MiB; peakMiB the most it reached (VmHWM), and
// trimmedMiB the resident set once the allocator was asked to give its free pages back at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_view.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "core/task_runner.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/language_store.hpp"
#include "platform/heap_memory.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "resident_memory.hpp"
#include "scratch_folder.hpp"
#include "support/drop_file.hpp"
#include "support/snapshots.hpp"
#include "support/virtual_display.hpp"
#include "worlds/placement/placement_view_model.hpp"
#include "worlds/views/views_test_support.hpp"
#include "worlds/views/world_placement_screen.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t size = 380;

// The first widget of a class below `root`.
template <typename View>
View* findView(const QWidget& root) {
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (auto* view = dynamic_cast<View*>(widget)) return view;
  }
  return nullptr;
}

// Runs the events until `done` holds (false after `timeoutMs`).
bool waitFor(const std::function<bool()>& done, qint64 timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs the events for `ms` milliseconds.
void pause(qint64 ms) {
  QElapsedTimer clock;
  clock.start();
  waitFor([&clock, ms] { return clock.elapsed() >= ms; }, ms + 1000);
}

// Waits for `done`, then lets the window draw what it shows.
bool settle(const std::function<bool()>& done, qint64 timeoutMs = 120000) {
  if (!waitFor(done, timeoutMs)) return false;
  pause(1000);
  return true;
}

double resident() { return Bench::statusMiB("VmRSS:"); }

// With TESSARIA_WRITE_SNAPSHOTS set: the window as it stands in the light and the dark theme
// (taken after the figures of that point, so that the pictures do not change them).
// `settleMs`: how long the window draws after each change of theme (the saved model's detail
// builds its preview again in the new look).
void snapshot(QWidget& window, AppThemeStore& themes, const std::string& name,
              qint64 settleMs = 500) {
  for (const auto& [mode, suffix] : {std::pair{AppThemeStore::ThemeMode::light, "light"},
                                     std::pair{AppThemeStore::ThemeMode::dark, "dark"}}) {
    const auto file = TestingSupport::snapshotFile("road-" + name + "-" + suffix + ".png");
    if (!file) return;
    themes.setThemeMode(mode);
    pause(settleMs);
    window.grab().toImage().save(QString::fromStdString(file->string()));
  }
  themes.setThemeMode(AppThemeStore::ThemeMode::light);
  pause(300);
}

// As the application ends: no job outlives the window and the services.
struct RunnerShutDown {
  TaskRunner& runner;
  ~RunnerShutDown() { runner.shutdown(); }
};

void BM_RoadResidentMemory(benchmark::State& state) {
  Bench::ScratchFolder home("tessaria-road-memory");
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    ::setenv(name, home.path().c_str(), 1);
  }
  TestingSupport::VirtualDisplay display;
  if (!display.start()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("QT_XCB_GL_INTEGRATION");
  static int argc = 1;
  static char name[] = "tessaria_bench_road_memory";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  // The allocator as the program sets it.
  boundRetainedHeapMemory();
  TestingSupport::makeJavaWorld(home.path() / ".minecraft" / "saves" / "Quarry", "Quarry");

  double shown = 0, preview = 0, saved = 0, world = 0, closed = 0, trimmed = 0, peak = 0;
  for (auto _ : state) {
    TaskRunner runner(0, [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    });
    Bench::ScratchFolder files("tessaria-road-memory-files");
    UserDefaults defaults(files.path() / "defaults.json");
    AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
    AppLanguageStore languageStore(defaults);
    LocalSessionStore session(LocalSessionStore::localUser(false));
    ModelExportService::ConversionServices conversions(runner);
    TestingSupport::WindowServices services(defaults, runner);
    {
      MainWindow window(themeStore, languageStore, session, conversions, services.services);
      const RunnerShutDown shutDown{runner};
      window.resize(1440, 920);
      window.show();
      if (!waitFor(
              [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); },
              20000)) {
        state.SkipWithError("the window was not shown");
        break;
      }
      window.router().setSelectedTab(AppTab::convert);
      pause(500);
      shown = resident();

      auto* view = dynamic_cast<Convert::ConvertView*>(window.findChild<QWidget*>("convert.tab"));
      if (view == nullptr) {
        state.SkipWithError("no Convert tab");
        break;
      }
      const fs::path model =
          fs::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / "branching_coral.obj";
      TestingSupport::dropFile(*view, model);
      const auto top = [view] { return view->navigation()->top(); };
      if (!waitFor(
              [&] {
                auto* page = dynamic_cast<Convert::ObjSetupView*>(top());
                return page != nullptr && page->preparation().prepared() &&
                       page->startButton()->isEnabled();
              },
              60000)) {
        state.SkipWithError("the setup page did not become ready");
        break;
      }
      dynamic_cast<Convert::ObjSetupView*>(top())->startButton()->click();
      auto* sizeStep = dynamic_cast<Convert::SizeStepView*>(top());
      if (sizeStep == nullptr) {
        state.SkipWithError("no size step");
        break;
      }
      settle([&] { return sizeStep->viewModel() && !sizeStep->viewModel()->isBuildingPreview(); });
      sizeStep->sizeField()->setText(QString::number(size));
      Q_EMIT sizeStep->sizeField()->returnPressed();
      if (!settle([&] {
            const PreviewPipelineViewModel* vm = sizeStep->viewModel();
            return vm != nullptr && !vm->isBuildingPreview() &&
                   vm->lastCommittedPreviewSize() == size;
          })) {
        state.SkipWithError("the preview at 380 was not built");
        break;
      }
      preview = resident();
      if (const auto file = TestingSupport::snapshotFile("road-size-step-light.png")) {
        window.grab().toImage().save(QString::fromStdString(file->string()));
      }

      sizeStep->finishButton()->click();
      SavedModelDetailView* detail = nullptr;
      if (!settle([&] {
            for (QWidget* widget : window.findChildren<QWidget*>()) {
              auto* shown = dynamic_cast<SavedModelDetailView*>(widget);
              if (shown != nullptr && shown->isVisible() && shown->model().grid() != nullptr) {
                detail = shown;
              }
            }
            return detail != nullptr;
          })) {
        if (const auto file = TestingSupport::snapshotFile("road-not-saved.png")) {
          window.grab().toImage().save(QString::fromStdString(file->string()));
        }
        state.SkipWithError("the saved model's detail did not show");
        break;
      }
      saved = resident();

      detail->model().placeInWorld();
      WorldPlacementScreen* screen = nullptr;
      if (!settle([&] {
            screen = findView<WorldPlacementScreen>(window);
            if (screen == nullptr) return false;
            const PlacementViewModel& vm = screen->viewModel();
            return !screen->isScanningWorlds() && vm.session().snapshot() &&
                   !vm.session().isRefiningPreview() && vm.session().directModelReady();
          })) {
        state.SkipWithError("the world preview did not show the model");
        break;
      }
      world = resident();
      snapshot(window, themeStore, "world-preview");

      window.router().setWorldPlacementOverlay(std::nullopt);
      settle([&] { return findView<WorldPlacementScreen>(window) == nullptr; });
      pause(2000);
      closed = resident();
      peak = Bench::statusMiB("VmHWM:");
      ::malloc_trim(0);
      trimmed = resident();
      // The detail again, drawn from its scene after its buffers were given back.
      snapshot(window, themeStore, "detail-after-world-preview", 8000);
    }
  }
  state.counters["shownMiB"] = shown;
  state.counters["previewMiB"] = preview;
  state.counters["savedMiB"] = saved;
  state.counters["worldMiB"] = world;
  state.counters["closedMiB"] = closed;
  state.counters["trimmedMiB"] = trimmed;
  state.counters["peakMiB"] = peak;
}
BENCHMARK(BM_RoadResidentMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace Tessaria
