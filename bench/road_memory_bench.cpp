// The resident memory of the whole window on the road a user walks, in one process, on an X server
// (Xvfb, started here) through Qt's xcb platform with its default GLX, so that the previews are
// real OpenGL widgets and the driver's own copies of their buffers count: a bench model (the coral,
// or the round head that fills its box) dropped on the Convert tab, its preview at 380, one
// variation block added in the fine-tune panel (its card switched on) and removed again (its chip's
// trash button), Convert & Save until the saved model's detail shows, the detail's Publish sheet
// opened three times (each closed with Escape once its check of the model has ended), the detail's
// three exports (each saved through its file chooser), Account -> Export models from this device
// (the device ZIP saved through its chooser, the sheet and the settings closed again), then four
// world previews of it from the detail, each closed before the next: a small Bedrock world, a small
// generated Java world, the Bedrock world again, the Java world again (the screen opens on the
// world shown last, which loads before the next is chosen). Each counter is the process's resident
// set (VmRSS) at that point, in MiB, and each point's figure is also printed as it is taken ("road
// <point>: <MiB>" on stderr): previewMiB the size step at 380, variationMiB and variationRemovedMiB
// the preview with the variation block and without it again, savedMiB the detail after the save,
// publishMiB, publishClosedMiB and publishLaterMiB the first Publish sheet open with its check
// ended, closed and eight seconds after, publishThreeClosedMiB the third closed, exportsMiB the
// detail after the three exports, deviceExportMiB and deviceExportClosedMiB with the device ZIP
// saved and once its sheet and the settings have gone, bedrockFirstMiB, bedrockFirstClosedMiB and
// bedrockFirstLaterMiB the first Bedrock preview shown, closed and eight seconds after, worldMiB
// and closedMiB the first Java preview shown and closed, bedrock* the second Bedrock one, *AgainMiB
// the second Java one; sizePeakMiB the most it reached (VmHWM) in the size step, savePeakMiB until
// the saved model's detail showed, publishPeakMiB in the first Publish sheet (from its opening to
// eight seconds after its closing), publishThreePeakMiB in all three, exportPeakMiB in the exports,
// deviceExportPeakMiB in the device export, bedrockFirstPeakMiB, worldPeakMiB, bedrockPeakMiB and
// worldAgainPeakMiB in each world preview (from its opening to its screen gone), peakMiB the most
// of them, and trimmedMiB the resident set once the allocator was asked to give its free pages back
// at the end. Run each model in a process of its own (--benchmark_filter=model:0/ or model:1/): the
// second would start on what the first left. TESSARIA_ROAD_STOP_AT=<point> (as printed, e.g. "Java
// preview" or "save peak") ends the process at that point, so that a heap profiler run over the
// benchmark shows what was live there.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/account_layout.hpp"
#include "app/settings_panel.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_view.hpp"
#include "convert/fine_tune_panel.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "core/task_runner.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/settings_cards.hpp"
#include "library/views/device_export_sheet.hpp"
#include "library/views/library_view_rules.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/language_store.hpp"
#include "marketplace/views/upload_screen_view.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/heap_memory.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "resident_memory.hpp"
#include "scratch_folder.hpp"
#include "support/desktop_application.hpp"
#include "support/drop_file.hpp"
#include "support/snapshots.hpp"
#include "support/virtual_display.hpp"
#include "worlds/bedrock/bedrock_folder_access.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"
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

// A heap profiler sees what is live at one point when the process ends there.
void stopIfAskedAt(std::string_view point) {
  if (const char* stop = std::getenv("TESSARIA_ROAD_STOP_AT"); stop != nullptr && stop == point) {
    std::exit(0);
  }
}

// The resident set now, printed with the road's point it is taken at, and the allocator's heap
// in use and free (what a trim could give back of it) beside it.
double residentAt(const char* point) {
  const double mib = resident();
  const struct mallinfo2 heap = ::mallinfo2();
  std::fprintf(stderr, "road %s: %.1f MiB (heap in use %.1f, free %.1f)\n", point, mib,
               static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0,
               static_cast<double>(heap.fordblks) / 1048576.0);
  stopIfAskedAt(point);
  return mib;
}

// The peak resident set since the last reset, printed with its stretch of the road; the next
// stretch starts from now.
double peakOf(const char* stretch) {
  const double mib = Bench::peakResidentMiB();
  std::fprintf(stderr, "road %s peak: %.1f MiB\n", stretch, mib);
  stopIfAskedAt(std::string(stretch) + " peak");
  Bench::resetPeakResidentMemory();
  return mib;
}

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

// Little-endian NBT of a compound, as Bedrock keeps its records.
std::string bedrockNBT(std::vector<JavaNBTCompound::Entry> entries) {
  return NBTWriter::encodeRoot(*JavaNBTCompound::fromEntries(std::move(entries)), true);
}

// A small Bedrock world at `folder`, as the game leaves it: 4 × 4 chunks around the origin of
// stone to y 63 under a layer of grass, the player standing on it at 8.5 64 8.5.
void writeBedrockWorld(const fs::path& folder) {
  const auto block = [](const char* name) {
    return bedrockNBT({{"name", JavaNBT::ofString(name)},
                       {"states", JavaNBT::ofCompound({})},
                       {"version", JavaNBT::ofInt(18163713)}});
  };
  // A version 9 sub-chunk of one layer whose one palette entry fills it.
  const auto filled = [&](std::int8_t y, const char* name) {
    return std::string{9, 1, static_cast<char>(y), 0} + block(name);
  };
  // Sub-chunk 3 (y 48-63): stone below, grass on its top row, with 8 bits an index.
  std::string top{9, 1, 3, static_cast<char>(8 << 1)};
  for (std::size_t word = 0; word < 1024; ++word) {
    // Four cells a word, y fastest within a column (index x * 256 + z * 16 + y).
    for (std::size_t j = 0; j < 4; ++j) top.push_back((word * 4 + j) % 16 == 15 ? 1 : 0);
  }
  for (const char byte : {2, 0, 0, 0}) top.push_back(byte);
  top += block("minecraft:stone") + block("minecraft:grass_block");
  LDB::Testing::TableSpec table{1, 5, {}};
  std::map<std::string, std::string> entries;
  for (std::int32_t x = -2; x <= 1; ++x) {
    for (std::int32_t z = -2; z <= 1; ++z) {
      entries[bedrockSubChunkKey(x, z, "minecraft:overworld", 2)] = filled(2, "minecraft:stone");
      entries[bedrockSubChunkKey(x, z, "minecraft:overworld", 3)] = top;
    }
  }
  entries["~local_player"] = bedrockNBT(
      {{"DimensionId", JavaNBT::ofInt(0)},
       {"Pos", JavaNBT::ofList(NBTTag::float_, {JavaNBT::ofFloat(8.5F), JavaNBT::ofFloat(65.62F),
                                                JavaNBT::ofFloat(8.5F)})}});
  std::uint64_t sequence = 1;
  for (const auto& [key, value] : entries) {
    table.entries.emplace_back(LDB::Testing::internalKey(key, sequence++), value);
  }
  LDB::Testing::writeDatabase(folder / "db", {table}, 2);
  std::ofstream(folder / "db" / "LOCK") << "";
  // "level.dat": an 8-byte header, then the level's record, last opened with 1.26.50.
  std::ofstream(folder / "level.dat", std::ios::binary)
      << std::string(8, '\0')
      << bedrockNBT({{"lastOpenedWithVersion",
                      JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(26),
                                                     JavaNBT::ofInt(50)})}});
}

// Counts the resizes of the widgets it filters.
struct ResizeCounter : QObject {
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// As the application ends: no job outlives the window and the services.
struct RunnerShutDown {
  TaskRunner& runner;
  ~RunnerShutDown() { runner.shutdown(); }
};

// The road's models: the bench coral (thin tubes, 644,478 blocks at 380) and the round head (a
// closed shell that fills its box, about 600,000 blocks at 380).
constexpr std::array<const char*, 2> models{"branching_coral.obj", "round_head.obj"};

void BM_RoadResidentMemory(benchmark::State& state) {
  const char* modelFile = models.at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(modelFile);
  Bench::ScratchFolder home("tessaria-road-memory");
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    ::setenv(name, home.path().c_str(), 1);
  }
  TestingSupport::VirtualDisplay display;
  if (!display.start()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const std::unique_ptr<QApplication> application(
      TestingSupport::startXcbApplication(display, "tessaria_bench_road_memory"));
  // The allocator as the program sets it.
  boundRetainedHeapMemory();
  const MinecraftWorldDescriptor javaWorld =
      TestingSupport::makeJavaWorld(home.path() / ".minecraft" / "saves" / "Quarry", "Quarry");
  // A Bedrock world in a folder the user granted (its bookmark is stored with the window's
  // defaults below).
  const fs::path bedrockRoot = home.path() / "bedrock" / "minecraftWorlds";
  writeBedrockWorld(bedrockRoot / "Sandstone");
  const std::string bedrockWorld = (bedrockRoot / "Sandstone").string();

  double shown = 0, preview = 0, variation = 0, variationRemoved = 0, saved = 0, exports = 0,
         world = 0, closed = 0, bedrock = 0, bedrockClosed = 0, worldAgain = 0, closedAgain = 0,
         trimmed = 0, peak = 0, sizePeak = 0, savePeak = 0, exportPeak = 0, deviceExport = 0,
         deviceExportClosed = 0, deviceExportPeak = 0, worldPeak = 0, bedrockPeak = 0,
         worldAgainPeak = 0, bedrockFirst = 0, bedrockFirstClosed = 0, bedrockFirstLater = 0,
         bedrockFirstPeak = 0, publish = 0, publishClosed = 0, publishLater = 0, publishPeak = 0,
         publishThreeClosed = 0, publishThreePeak = 0;
  for (auto _ : state) {
    TaskRunner runner(0, [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    });
    Bench::ScratchFolder files("tessaria-road-memory-files");
    UserDefaults defaults(files.path() / "defaults.json");
    if (!MinecraftBedrockWorldFolderProbe::saveBookmark(bedrockRoot, true, defaults)) {
      state.SkipWithError("the Bedrock folder gave no bookmark");
      break;
    }
    AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
    AppLanguageStore languageStore(defaults);
    // A signed-in account (its id a UUID, as the device export asks of an owner).
    AppSessionUser user = LocalSessionStore::localUser(false);
    user.userID = "3f2b8c1e-5d4a-4e6f-9a7b-1c2d3e4f5a6b";
    LocalSessionStore session(user);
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
      shown = residentAt("shown");

      auto* view = dynamic_cast<Convert::ConvertView*>(window.findChild<QWidget*>("convert.tab"));
      if (view == nullptr) {
        state.SkipWithError("no Convert tab");
        break;
      }
      const fs::path model = fs::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / modelFile;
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
      preview = residentAt("size preview at 380");
      if (const auto file = TestingSupport::snapshotFile("road-size-step-light.png")) {
        window.grab().toImage().save(QString::fromStdString(file->string()));
      }

      // One variation block: the fine-tune panel's variation card switched on (with its default
      // block), then that block's chip removed, each edit waited for until its preview is built.
      const auto previewAfter = [&](const std::function<void()>& edit) {
        const std::int64_t generation = sizeStep->viewModel()->buildGeneration();
        edit();
        return settle([&] {
          const PreviewPipelineViewModel* vm = sizeStep->viewModel();
          return vm->buildGeneration() > generation && !vm->isBuildingPreview();
        });
      };
      sizeStep->toggleFineTune();
      Convert::ConversionFineTunePanel* panel = sizeStep->fineTunePanel();
      const auto variationCard = [&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel->findChild<QWidget*>(
            QString("convert.fineTune.%1")
                .arg(static_cast<int>(Convert::FineTuneSection::randomVariation)));
      };
      if (panel == nullptr || variationCard() == nullptr ||
          !previewAfter([&] { variationCard()->findChild<QPushButton*>()->click(); }) ||
          !panel->model().isEnabled(Convert::FineTuneSection::randomVariation)) {
        state.SkipWithError("the variation block was not added");
        break;
      }
      variation = residentAt("variation block added");
      if (!previewAfter(
              [&] { variationCard()->findChild<QPushButton*>("convert.chipRemove")->click(); }) ||
          panel->model().isEnabled(Convert::FineTuneSection::randomVariation)) {
        state.SkipWithError("the variation block was not removed");
        break;
      }
      variationRemoved = residentAt("variation block removed");
      sizePeak = peakOf("size step");

      sizeStep->finishButton()->click();
      // The saved model's detail as it shows with its grid (a change of theme builds it anew).
      const auto shownDetail = [&window]() -> SavedModelDetailView* {
        SavedModelDetailView* detail = nullptr;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
          auto* shown = dynamic_cast<SavedModelDetailView*>(widget);
          if (shown != nullptr && shown->isVisible() && shown->model().grid() != nullptr) {
            detail = shown;
          }
        }
        return detail;
      };
      // ... with its preview built (what its view draws next).
      const auto detailDrawn = [&shownDetail] {
        const SavedModelDetailView* detail = shownDetail();
        return detail != nullptr && detail->model().previewScene() != nullptr &&
               !detail->model().isBuildingPreview();
      };
      if (!settle(detailDrawn)) {
        if (const auto file = TestingSupport::snapshotFile("road-not-saved.png")) {
          window.grab().toImage().save(QString::fromStdString(file->string()));
        }
        state.SkipWithError("the saved model's detail did not show");
        break;
      }
      saved = residentAt("detail after the save");
      // The save's own peak (its archive and cover beside the preview).
      savePeak = peakOf("save");

      // Publish from the detail, three times: the sheet opened and its check of the model
      // finished (the round head is refused as too complex), then closed with Escape; the first
      // opening is taken open, closed and eight seconds later, against the detail before it.
      const auto publishOnce = [&](double* open, double* gone, const char* closedPoint) {
        SavedModelDetailView* detail = shownDetail();
        if (detail == nullptr) return false;
        detail->model().requestUpload();
        MarketplaceUploadView* upload = nullptr;
        if (!settle([&] {
              upload = window.uploadSheet() ? findView<MarketplaceUploadView>(*window.uploadSheet())
                                            : nullptr;
              using Check = UploadScreenModel::UploadCheck;
              return upload != nullptr && (upload->model().uploadCheck() == Check::passed ||
                                           upload->model().uploadCheck() == Check::failed);
            })) {
          return false;
        }
        std::fprintf(stderr, "road publish: %s\n",
                     upload->model().errorLine().value_or("the check passed").c_str());
        if (open != nullptr) *open = residentAt("publish sheet open");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window.uploadSheet(), &escape);
        if (!settle([&] {
              QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
              return window.uploadSheet() == nullptr &&
                     findView<MarketplaceUploadView>(window) == nullptr && detailDrawn();
            })) {
          return false;
        }
        if (gone != nullptr) *gone = residentAt(closedPoint);
        return true;
      };
      if (!publishOnce(&publish, &publishClosed, "publish sheet closed")) {
        state.SkipWithError("the publish sheet did not check the model or did not close");
        break;
      }
      pause(8000);
      publishLater = residentAt("publish sheet closed, 8 s later");
      publishPeak = peakOf("publish");
      if (!publishOnce(nullptr, nullptr, "") ||
          !publishOnce(nullptr, &publishThreeClosed, "publish sheet closed the third time")) {
        state.SkipWithError("the publish sheet did not open again");
        break;
      }
      publishThreePeak = std::max(publishPeak, peakOf("publish twice more"));
      std::fprintf(stderr, "road publish three times peak: %.1f MiB\n", publishThreePeak);

      // The detail's three exports, each saved through its chooser into the scratch folder; the
      // resizes of the detail's 3D view on the way are counted (each one is a new framebuffer).
      ResizeCounter resizes;
      for (const LibraryViews::ExportInfo& info : LibraryViews::exportKinds()) {
        SavedModelDetailView* detail = shownDetail();
        if (QWidget* sceneView = detail->sceneView()) sceneView->installEventFilter(&resizes);
        detail->model().startExport(info.kind);
        QFileDialog* chooser = nullptr;
        if (!waitFor(
                [&] {
                  for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
                    if (dialog->isVisible()) chooser = dialog;
                  }
                  return chooser != nullptr;
                },
                120000)) {
          break;
        }
        chooser->selectFile(QString::fromStdString(
            (files.path() / ("export-" + std::string(info.kindText) + ".zip")).string()));
        // Accepted as its own button would, without the questions of QFileDialog::accept (which
        // QFileDialog makes protected, as its done).
        static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
        std::fprintf(stderr, "road export %s: chosen\n", std::string(info.kindText).c_str());
        if (!settle([&] {
              return detail->model().savedExport().has_value() &&
                     !detail->model().isExportingZip() && !detail->model().isExportingServerPack();
            })) {
          chooser = nullptr;
        }
        if (chooser == nullptr) {
          std::fprintf(stderr, "road export %s: %s\n", std::string(info.kindText).c_str(),
                       detail->model().shareError().value_or("not saved").c_str());
          state.SkipWithError("an export was not saved");
          break;
        }
      }
      if (state.error_occurred()) break;
      std::fprintf(stderr, "road exports: the detail's 3D view resized %d times\n", resizes.count);
      exports = residentAt("detail after three exports");
      exportPeak = peakOf("exports");

      // Account -> Export models from this device: the sheet's ZIP of every saved model, saved
      // through its chooser, then the sheet and the settings closed (the detail stays behind).
      window.router().setShowSettings(true);
      window.settingsPanel()->accountCard()->click();
      DeviceExportButton* deviceButton = nullptr;
      // The account page's button (the sign-in page beside it has one for signed-out owners).
      if (!settle(
              [&] {
                for (auto* button : window.findChildren<DeviceExportButton*>()) {
                  if (button->isVisible()) deviceButton = button;
                }
                return deviceButton != nullptr;
              },
              20000)) {
        state.SkipWithError("no device export button on the account page");
        break;
      }
      deviceButton->click();
      DeviceExportSheet* sheet = nullptr;
      if (!settle([&] { return (sheet = findView<DeviceExportSheet>(window)) != nullptr; }, 20000)) {
        state.SkipWithError("the device export sheet did not open");
        break;
      }
      if (sheet->model().asksForCode()) {
        state.SkipWithError("the device export asked for a code");
        break;
      }
      sheet->saveButton()->click();
      QFileDialog* deviceChooser = nullptr;
      if (!waitFor(
              [&] {
                for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
                  if (dialog->isVisible()) deviceChooser = dialog;
                }
                return deviceChooser != nullptr;
              },
              300000)) {

        std::fprintf(stderr, "road device export: %s\n", sheet->model().message().c_str());
        state.SkipWithError("the device export offered no ZIP");
        break;
      }
      deviceChooser->selectFile(QString::fromStdString((files.path() / "device.zip").string()));
      static_cast<QDialog*>(deviceChooser)->done(QDialog::Accepted);
      if (!settle([&] { return sheet->model().savedFile().has_value(); })) {
        state.SkipWithError("the device ZIP was not saved");
        break;
      }
      deviceExport = residentAt("device export saved");
      sheet->reject();
      window.settingsPanel()->accountScreen()->backButton()->click();
      window.router().setShowSettings(false);
      settle(detailDrawn);
      deviceExportClosed = residentAt("device export closed");
      deviceExportPeak = peakOf("device export");

      // One world preview of the saved model: the screen opened from the detail, `worldID`
      // chosen and shown with the model in it, then the screen closed. `open` and `closed` take
      // the resident set with the preview shown and once the screen is gone.
      // Each visit's own peak (VmHWM from its start to its screen gone) is `visitPeak`; `peak`
      // the most of them.
      const auto visitWorld = [&](const std::string& worldID, const std::string& point,
                                  double& open, double& gone, double& visitPeak,
                                  const std::string& picture) {
        SavedModelDetailView* detail = nullptr;
        if (!settle([&] { return (detail = shownDetail()) != nullptr; })) return false;
        detail->model().placeInWorld();
        WorldPlacementScreen* screen = nullptr;
        if (!settle([&] {
              screen = findView<WorldPlacementScreen>(window);
              return screen != nullptr && !screen->isScanningWorlds();
            })) {
          return false;
        }
        PlacementViewModel& vm = screen->viewModel();
        // The screen opens on the world shown last, as a user finds it: that world's preview is
        // loaded before the user chooses the next.
        if (vm.worldList().selectedWorldID() != worldID) {
          settle([&] {
            const PlacementPreviewSession& session = vm.session();
            return session.snapshot() && !session.isLoadingPreview() &&
                   !session.isRefiningPreview() && session.directModelReady();
          });
          vm.chooseWorld(worldID);
        }
        if (!settle([&] {
              const PlacementPreviewSession& session = vm.session();
              return vm.worldList().selectedWorldID() == worldID && session.snapshot() &&
                     !session.isLoadingPreview() && !session.isRefiningPreview() &&
                     session.directModelReady();
            })) {
          return false;
        }
        open = residentAt((point + " preview").c_str());
        if (!picture.empty()) snapshot(window, themeStore, picture);
        window.router().setWorldPlacementOverlay(std::nullopt);
        // The detail under it builds its preview again once the screen has gone.
        settle([&] { return findView<WorldPlacementScreen>(window) == nullptr && detailDrawn(); });
        pause(2000);
        gone = residentAt((point + " preview closed").c_str());
        visitPeak = peakOf((point + " preview").c_str());
        peak = std::max(peak, visitPeak);
        return true;
      };
      // A Bedrock world preview straight from the detail, as the first world the user places
      // the model in, closed with Done; what it leaves is taken as it closes and eight seconds
      // later, against the detail before it.
      if (!visitWorld(bedrockWorld, "Bedrock first", bedrockFirst, bedrockFirstClosed,
                      bedrockFirstPeak, "")) {
        state.SkipWithError("the first Bedrock world preview did not show the model");
        break;
      }
      pause(8000);
      bedrockFirstLater = residentAt("Bedrock first preview closed, 8 s later");
      if (!visitWorld(javaWorld.id, "Java", world, closed, worldPeak, "world-preview")) {
        state.SkipWithError("the Java world preview did not show the model");
        break;
      }
      if (!visitWorld(bedrockWorld, "Bedrock", bedrock, bedrockClosed, bedrockPeak,
                      "bedrock-world-preview")) {
        state.SkipWithError("the Bedrock world preview did not show the model");
        break;
      }
      if (!visitWorld(javaWorld.id, "Java again", worldAgain, closedAgain, worldAgainPeak, "")) {
        state.SkipWithError("the second Java world preview did not show the model");
        break;
      }
      ::malloc_trim(0);
      trimmed = residentAt("trimmed");
      // The detail again, drawn from its scene after its buffers were given back.
      snapshot(window, themeStore, "detail-after-world-preview", 8000);
    }
  }
  state.counters["shownMiB"] = shown;
  state.counters["previewMiB"] = preview;
  state.counters["variationMiB"] = variation;
  state.counters["variationRemovedMiB"] = variationRemoved;
  state.counters["savedMiB"] = saved;
  state.counters["publishMiB"] = publish;
  state.counters["publishClosedMiB"] = publishClosed;
  state.counters["publishLaterMiB"] = publishLater;
  state.counters["publishPeakMiB"] = publishPeak;
  state.counters["publishThreeClosedMiB"] = publishThreeClosed;
  state.counters["publishThreePeakMiB"] = publishThreePeak;
  state.counters["exportsMiB"] = exports;
  state.counters["bedrockFirstMiB"] = bedrockFirst;
  state.counters["bedrockFirstClosedMiB"] = bedrockFirstClosed;
  state.counters["bedrockFirstLaterMiB"] = bedrockFirstLater;
  state.counters["bedrockFirstPeakMiB"] = bedrockFirstPeak;
  state.counters["worldMiB"] = world;
  state.counters["closedMiB"] = closed;
  state.counters["bedrockMiB"] = bedrock;
  state.counters["bedrockClosedMiB"] = bedrockClosed;
  state.counters["worldAgainMiB"] = worldAgain;
  state.counters["closedAgainMiB"] = closedAgain;
  state.counters["trimmedMiB"] = trimmed;
  state.counters["sizePeakMiB"] = sizePeak;
  state.counters["savePeakMiB"] = savePeak;
  state.counters["exportPeakMiB"] = exportPeak;
  state.counters["deviceExportMiB"] = deviceExport;
  state.counters["deviceExportClosedMiB"] = deviceExportClosed;
  state.counters["deviceExportPeakMiB"] = deviceExportPeak;
  state.counters["worldPeakMiB"] = worldPeak;
  state.counters["bedrockPeakMiB"] = bedrockPeak;
  state.counters["worldAgainPeakMiB"] = worldAgainPeak;
  state.counters["peakMiB"] = peak;
}
BENCHMARK(BM_RoadResidentMemory)
    ->DenseRange(0, 1)
    ->ArgName("model")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace Tessaria
