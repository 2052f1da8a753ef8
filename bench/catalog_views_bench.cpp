// The block pickers over the shipped catalog (1,215 blocks): the option list for each keystroke of
// a typed query (the plain rule, in English and German, and the single sheet's whole step from
// the key to the repainted grid), and the first paint of the grid of every block, before and after
// the pictures have landed. Widgets on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/block_catalog.hpp"
#include "catalog/block_picker_rules.hpp"
#include "catalog/views/block_option_grid.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/block_picker_single_sheet.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "localization/language_store.hpp"
#include "platform/user_defaults.hpp"
#include "qt_bench_support.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

QApplication& application() { return Bench::offscreenApplication(); }

using namespace UI;

constexpr std::string_view typedQuery = "light blue wool";

// One keystroke per iteration: the prefixes of the query in turn, as a user types it.
void optionListPerKeystroke(benchmark::State& state, std::string_view language) {
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  const BlockPickerFilters filters;
  std::size_t length = 0;
  std::size_t shown = 0;
  for (auto _ : state) {
    length = length % typedQuery.size() + 1;
    const std::vector<BlockOption> options =
        filteredOptions(catalog, language, typedQuery.substr(0, length), filters);
    shown += options.size();
    benchmark::DoNotOptimize(options.data());
  }
  state.SetLabel(std::to_string(catalog.colorSortedOptions().size()) + " blocks");
  state.counters["shown"] = benchmark::Counter(static_cast<double>(shown),
                                               benchmark::Counter::kAvgIterations);
}

void BM_OptionListPerKeystrokeEnglish(benchmark::State& state) {
  optionListPerKeystroke(state, "en");
}
BENCHMARK(BM_OptionListPerKeystrokeEnglish)->Unit(benchmark::kMicrosecond);

void BM_OptionListPerKeystrokeGerman(benchmark::State& state) {
  optionListPerKeystroke(state, "de");
}
BENCHMARK(BM_OptionListPerKeystrokeGerman)->Unit(benchmark::kMicrosecond);

// The whole catalog, no filter and no search: the list the grid's first paint shows.
void BM_OptionListWholeCatalog(benchmark::State& state) {
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  for (auto _ : state) {
    benchmark::DoNotOptimize(filteredOptions(catalog, "en", "", {false, false, false}).data());
  }
}
BENCHMARK(BM_OptionListWholeCatalog)->Unit(benchmark::kMicrosecond);

// A keystroke in the single sheet: the field's text, the new list in the grid's model, and the
// repaint of the sheet at 1180 × 820.
void BM_SingleSheetKeystrokeAndRepaint(benchmark::State& state) {
  application();
  UserDefaults defaults(std::filesystem::temp_directory_path() / "tessaria-bench-defaults.json");
  const AppLanguageStore language(defaults);
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  BlockThumbnailCache thumbnails(catalog, TestingSupport::testTaskRunner());
  std::string chosen;
  BlockPickerSingleSheet sheet("Block", "", {catalog, thumbnails, language},
                               {[&] { return chosen; }, [&](std::string id) { chosen = id; }},
                               true, [] {});
  sheet.resize(1180, 820);
  sheet.show();
  QApplication::processEvents();
  std::size_t length = 0;
  for (auto _ : state) {
    length = length % typedQuery.size() + 1;
    sheet.searchField()->lineEdit()->setText(
        QString::fromUtf8(typedQuery.data(), static_cast<int>(length)));
    benchmark::DoNotOptimize(sheet.grab());
  }
}
BENCHMARK(BM_SingleSheetKeystrokeAndRepaint)->Unit(benchmark::kMillisecond);

// A new grid of every block, laid out and painted at 1180 × 820; the pictures either still to
// come (the cards paint their placeholders and queue the decodes) or already cached.
void firstPaint(benchmark::State& state, bool warm) {
  application();
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  BlockThumbnailCache thumbnails(catalog, TestingSupport::testTaskRunner());
  const std::vector<BlockOption> all = filteredOptions(catalog, "en", "", {false, false, false});
  if (warm) {
    BlockOptionGrid grid(BlockOptionGrid::CardStyle::plain, BlockOptionGrid::singleSheetMeasures,
                         catalog, thumbnails);
    grid.optionModel().setOptions(all);
    grid.resize(1180, 820);
    for (int y = 0; y < 60000; y += 700) {
      grid.verticalScrollBar()->setValue(y);
      grid.grab();
      thumbnails.waitUntilIdle();
    }
  }
  for (auto _ : state) {
    BlockOptionGrid grid(BlockOptionGrid::CardStyle::plain, BlockOptionGrid::singleSheetMeasures,
                         catalog, thumbnails);
    grid.optionModel().setOptions(all);
    grid.resize(1180, 820);
    benchmark::DoNotOptimize(grid.grab());
  }
  state.SetLabel(std::to_string(all.size()) + " cards");
}

void BM_FullListFirstPaintPicturesPending(benchmark::State& state) { firstPaint(state, false); }
BENCHMARK(BM_FullListFirstPaintPicturesPending)->Unit(benchmark::kMillisecond);

void BM_FullListFirstPaintPicturesCached(benchmark::State& state) { firstPaint(state, true); }
BENCHMARK(BM_FullListFirstPaintPicturesCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
