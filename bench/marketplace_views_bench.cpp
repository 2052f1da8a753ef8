// The marketplace home screen's grid of 60 models whose 512-pixel JPEG covers come with their
// records, on Qt's offscreen platform: the first paint of a fresh grid (cards with placeholders;
// the covers are asked for and decoded on the cover images' own threads), with a count of covers
// decoded while painting that must stay 0, and the time from the first paint until every cover
// in sight has landed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "platform/image.hpp"
#include "qt_bench_support.hpp"

namespace Tessaria {
namespace {

using Bench::coverBytes;
using Bench::qtExecutor;
QApplication& application() { return Bench::offscreenApplication(); }

constexpr int modelCount = 60;

const std::vector<MarketplaceModel>& models() {
  static const std::vector<MarketplaceModel> listing = [] {
    std::vector<MarketplaceModel> all;
    for (int i = 0; i < modelCount; ++i) {
      MarketplaceModel model;
      model.id = "model-" + std::to_string(i);
      model.title = "Community model " + std::to_string(i);
      model.previewImageData = coverBytes(i);
      model.likeCount = i * 3;
      model.downloadCount = i * 11;
      all.push_back(std::move(model));
    }
    return all;
  }();
  return listing;
}

// Whether every card in sight shows its cover.
bool coversInSight(const MarketplaceCardGrid& grid) {
  std::size_t inSight = 0;
  for (std::size_t i = 0; i < grid.models().size(); ++i) {
    if (grid.visibleRegion().boundingRect().intersects(grid.cardRect(i))) ++inSight;
  }
  return grid.shownCovers() >= inSight;
}

// A grid of the listing over `covers`, shown at 1280 × 900 (it must go before the covers do).
std::unique_ptr<MarketplaceCardGrid> showGrid(MarketplaceCoverImages& covers) {
  auto grid = std::make_unique<MarketplaceCardGrid>(covers, [](const MarketplaceModel&) {});
  grid->setModels(models(), "en", std::nullopt);
  grid->resize(1280, 900);
  grid->show();
  return grid;
}

// A new grid with a new cover cache each time, as a first visit of the home tab makes them.
void BM_HomeGridFirstPaint(benchmark::State& state) {
  application();
  models();
  std::size_t decodedWhilePainting = 0;
  std::size_t asked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto covers = std::make_unique<MarketplaceCoverImages>(nullptr, qtExecutor());
    state.ResumeTiming();
    auto grid = showGrid(*covers);
    // Lays the grid out and paints it (the covers are only asked for here).
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    state.PauseTiming();
    decodedWhilePainting += grid->decodedWhilePainting();
    asked += grid->heldCovers();
    grid.reset();
    covers.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["coversAsked"] =
      benchmark::Counter(static_cast<double>(asked), benchmark::Counter::kAvgIterations);
  state.counters["decodedWhilePainting"] = static_cast<double>(decodedWhilePainting);
}
BENCHMARK(BM_HomeGridFirstPaint)->Unit(benchmark::kMillisecond);

// From the first paint until every cover in sight shows, with a fresh cover cache.
void BM_HomeGridCoversLand(benchmark::State& state) {
  application();
  models();
  for (auto _ : state) {
    state.PauseTiming();
    auto covers = std::make_unique<MarketplaceCoverImages>(nullptr, qtExecutor());
    state.ResumeTiming();
    {
      const auto grid = showGrid(*covers);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!coversInSight(*grid)) {
        if (std::chrono::steady_clock::now() > deadline) {
          state.SkipWithError("covers did not land");
          break;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      state.PauseTiming();
    }
    covers.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HomeGridCoversLand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Tessaria
