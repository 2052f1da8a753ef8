// The My Models screen over an account of 1,000 saved models with 512-pixel JPEG covers, on Qt's
// offscreen platform: the first paint of a freshly built screen (cards with placeholders; the
// covers are asked for and land after it), the time until the covers in sight have landed, one
// scroll step of the grid with no cover cached (the UI thread's whole share of it, with a count of
// covers that were there at once, which must stay 0: they are decoded on threads of their own),
// the decode of one cover for comparison, and the grid's filter and search per keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "scratch_folder.hpp"
#include "catalog/block_catalog.hpp"
#include "conversion/conversion_services.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/library_view_rules.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "platform/image.hpp"
#include "support/test_runner.hpp"
#include "qt_bench_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using Bench::coverBytes;
using Bench::qtExecutor;
QApplication& application() { return Bench::offscreenApplication(); }

namespace fs = std::filesystem;

struct Account {
  Account() {
    const LibraryLocation where =
        LibraryFolders::libraryLocation({root / "support", root / "documents"}, "user-bench", true);
    std::vector<std::string> covers;
    for (int i = 0; i < 16; ++i) covers.push_back(coverBytes(i));
    const std::string archive = TestingSupport::archiveBytes(4);
    std::vector<SavedModelRecord> records;
    for (int i = 0; i < 1000; ++i) {
      SavedModelRecord record = TestingSupport::sampleRecord(0, where.downloadsFolder, 1000 - i);
      record.id = RecordID::random();
      record.title = "Model " + std::to_string(i);
      record.source = i % 3 == 0 ? SavedModelSource::marketplace : SavedModelSource::conversion;
      record.tags = {"castle", i % 2 == 0 ? "stone" : "wood"};
      record.filePath = (where.downloadsFolder / (record.id.text() + ".blockarchive")).string();
      record.blockArchivePath = record.filePath;
      record.previewImagePath = (where.downloadsFolder / (record.id.text() + ".jpg")).string();
      std::ofstream(record.filePath, std::ios::binary) << archive;
      std::ofstream(record.previewImagePath, std::ios::binary) << covers[static_cast<std::size_t>(i) % covers.size()];
      records.push_back(std::move(record));
    }
    std::ofstream(where.indexFile) << encodeIndex(records);
    SavedModelLibrary::Options options;
    options.roots = {root / "support", root / "documents"};
    options.loadsInBackground = false;
    options.runner = &TestingSupport::testTaskRunner();
    options.uiThread = qtExecutor();
    options.languageCode = [] { return std::string("en"); };
    options.shareRoot = root / "share";
    library = std::make_unique<SavedModelLibrary>(std::string("bench"), options);
  }

  MyModelsServices services() {
    MyModelsServices s;
    s.detail.library = library.get();
    s.detail.conversions = &conversions;
    s.detail.catalog = &catalog;
    s.detail.uiThread = qtExecutor();
    return s;
  }

  // First, so that it goes last, after the library that writes into it.
  const Bench::ScratchFolder scratch{"tessaria-library-views-bench"};
  const fs::path root = scratch.path();
  ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
  const BlockCatalog catalog{TestingSupport::testCatalog()};
  std::unique_ptr<SavedModelLibrary> library;
};

Account& account() {
  application();
  static Account* shared = new Account;
  return *shared;
}

// Runs the event loop until every held cover has landed.
bool waitForCovers(const SavedModelGrid& grid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    bool all = true;
    for (std::size_t i = 0; i < grid.records().size() && all; ++i) {
      const QRect card = grid.cardRect(i);
      if (!grid.visibleRegion().boundingRect().intersects(card)) continue;
      all = grid.hasCover(grid.records()[i].id);
    }
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// A new screen each time (as every return to the tab makes one), shown and painted once.
void BM_FirstPaintOf1000Records(benchmark::State& state) {
  Account& a = account();
  std::size_t asked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.library->covers().reset();
    QApplication::processEvents();
    state.ResumeTiming();
    MyModelsView view(a.services());
    view.resize(1280, 900);
    view.show();
    // Lays the page out and paints it (the covers are only asked for here).
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    state.PauseTiming();
    asked += view.grid()->heldCovers();
    view.hide();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["coversAsked"] =
      benchmark::Counter(static_cast<double>(asked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstPaintOf1000Records)->Unit(benchmark::kMillisecond);

// From the first paint to the last cover in sight, with an empty cover cache.
void BM_CoversLandAfterFirstPaint(benchmark::State& state) {
  Account& a = account();
  MyModelsView view(a.services());
  view.resize(1280, 900);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    view.grid()->setRecords({}, "en");
    view.grid()->repaint();
    a.library->covers().reset();
    QApplication::processEvents();
    std::vector<SavedModelRecord> records = a.library->downloads();
    state.ResumeTiming();
    view.grid()->setRecords(std::move(records), "en");
    view.grid()->repaint();
    if (!waitForCovers(*view.grid())) state.SkipWithError("covers did not land");
  }
}
BENCHMARK(BM_CoversLandAfterFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// One scroll step of 240 points and its repaint, every cover uncached: what the UI thread spends
// on it. "coversAtOnce" counts covers of new cards present right after the repaint.
void BM_ScrollStepUncached(benchmark::State& state) {
  Account& a = account();
  MyModelsView view(a.services());
  view.resize(1280, 900);
  view.show();
  QApplication::processEvents();
  auto* scroll = view.findChild<QScrollArea*>();
  QScrollBar* bar = scroll->verticalScrollBar();
  std::size_t atOnce = 0;
  std::size_t asked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (bar->value() + 240 > bar->maximum()) bar->setValue(0);
    view.grid()->repaint();
    waitForCovers(*view.grid());
    a.library->covers().reset();
    std::set<RecordID> before;
    for (const SavedModelRecord& record : view.grid()->records()) {
      if (view.grid()->hasCover(record.id)) before.insert(record.id);
    }
    state.ResumeTiming();
    bar->setValue(bar->value() + 240);
    view.grid()->repaint();
    state.PauseTiming();
    asked += view.grid()->heldCovers();
    // The cards that came into sight with this step: none may have its cover yet.
    for (const SavedModelRecord& record : view.grid()->records()) {
      if (!before.contains(record.id) && view.grid()->hasCover(record.id)) ++atOnce;
    }
    state.ResumeTiming();
  }
  state.counters["coversAtOnce"] = static_cast<double>(atOnce);
  state.counters["coversHeld"] =
      benchmark::Counter(static_cast<double>(asked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollStepUncached)->Unit(benchmark::kMicrosecond);

// What decoding one cover into its thumbnail costs, off the UI thread.
void BM_DecodeOneCover(benchmark::State& state) {
  Account& a = account();
  const std::string path = a.library->downloads().front().previewImagePath;
  const std::filesystem::path folder = a.library->location().downloadsFolder;
  for (auto _ : state) benchmark::DoNotOptimize(CoverStore::readThumbnail(path, folder));
}
BENCHMARK(BM_DecodeOneCover)->Unit(benchmark::kMicrosecond);

// The grid's records per keystroke of a typed search, over the 1,000 records.
void BM_FilterPerKeystroke(benchmark::State& state) {
  Account& a = account();
  constexpr std::string_view query = "model 12 stone";
  std::size_t length = 0;
  for (auto _ : state) {
    length = length % query.size() + 1;
    benchmark::DoNotOptimize(LibraryViews::filteredModels(a.library->downloads(),
                                                          LibraryViews::SourceFilter::all,
                                                          query.substr(0, length), "en")
                                 .data());
  }
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Tessaria
