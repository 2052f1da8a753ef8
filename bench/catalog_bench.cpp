// The colour search per cell and the catalog's load: nearest-colour lookups on the complete palette
// (the linear scan, a first request that builds the index, and the cached index), the index build
// alone, and reading the shipped catalog versus copying the template.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "catalog/exact_palette_color_search.hpp"
#include "catalog/palette_lists.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// The complete palette's colours from the shipped catalog; 371 fixed random colours when the
// catalog does not hold them all (the label says which).
const std::vector<PaletteColor>& completePalette(bool* shipped = nullptr) {
  static bool fromCatalog = false;
  static const std::vector<PaletteColor> colors = [] {
    std::vector<PaletteColor> result;
    const BlockCatalog& catalog = TestingSupport::testCatalog();
    for (const std::string& id : catalog.completeConversionPalette()) {
      const BlockCatalogEntry::RGBA color = *catalog.entry(id)->avgColor;
      result.push_back({static_cast<float>(color.r) / 255.0f, static_cast<float>(color.g) / 255.0f,
                        static_cast<float>(color.b) / 255.0f});
    }
    fromCatalog = !result.empty();
    if (!fromCatalog) {
      std::mt19937 random(371);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      result.resize(completePaletteBlockIDs().size());
      for (PaletteColor& color : result) color = {unit(random), unit(random), unit(random)};
    }
    return result;
  }();
  if (shipped != nullptr) *shipped = fromCatalog;
  return colors;
}

// Cell colours as a model gives them: a million random colours.
const std::vector<PaletteColor>& cellColors() {
  static const std::vector<PaletteColor> colors = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<PaletteColor> result(1 << 20);
    for (PaletteColor& color : result) color = {unit(random), unit(random), unit(random)};
    return result;
  }();
  return colors;
}

void label(benchmark::State& state) {
  bool shipped = false;
  completePalette(&shipped);
  state.SetLabel(shipped ? "shipped complete palette" : "371 random colours (no shipped catalog)");
}

std::size_t lookUpAll(const ExactPaletteColorSearch& search, bool linear) {
  std::size_t sum = 0;
  for (const PaletteColor& color : cellColors()) {
    sum += linear ? search.nearestIndexLinear(color) : search.nearestIndex(color);
  }
  return sum;
}

void BM_NearestLinearScan(benchmark::State& state) {
  const ExactPaletteColorSearch search(completePalette());
  for (auto _ : state) benchmark::DoNotOptimize(lookUpAll(search, true));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cellColors().size()));
  label(state);
}
BENCHMARK(BM_NearestLinearScan)->Unit(benchmark::kMillisecond);

// A first request: the cache is empty, so the index is built, then a million cells are matched.
void BM_NearestCold(benchmark::State& state) {
  for (auto _ : state) {
    ExactPaletteColorSearch::Cache cache;
    const auto search = cache.search(completePalette());
    benchmark::DoNotOptimize(lookUpAll(*search, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cellColors().size()));
  label(state);
}
BENCHMARK(BM_NearestCold)->Unit(benchmark::kMillisecond);

// Later requests: the cache answers with the built index.
void BM_NearestCached(benchmark::State& state) {
  ExactPaletteColorSearch::Cache cache;
  cache.search(completePalette());
  for (auto _ : state) {
    const auto search = cache.search(completePalette());
    benchmark::DoNotOptimize(lookUpAll(*search, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cellColors().size()));
  label(state);
}
BENCHMARK(BM_NearestCached)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State& state) {
  for (auto _ : state) {
    const ExactPaletteColorSearch search(completePalette());
    benchmark::DoNotOptimize(search.candidates().size());
  }
  label(state);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_CatalogLoad(benchmark::State& state) {
  std::size_t entries = 0;
  for (auto _ : state) {
    const BlockCatalog store = BlockCatalog::loadFromResources();
    entries = store.entries().size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond);

void BM_CatalogCopy(benchmark::State& state) {
  const BlockCatalog& shared = TestingSupport::testCatalog();
  for (auto _ : state) {
    BlockCatalog copy(shared);
    benchmark::DoNotOptimize(copy.entries().size());
  }
}
BENCHMARK(BM_CatalogCopy);

}  // namespace
}  // namespace Tessaria
