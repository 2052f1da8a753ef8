// Copies of the one-thread conversion of the textured blob from its file (bench/data), run at
// once, each on a thread and with services of its own: how much slower one thread's conversion
// gets when every core converts. The copies share nothing of the program, only the machine (its
// memory, its shared cache, the host's other guests), so with n copies each taking k times as long
// as one alone, a conversion split over n threads can be at most n / k times faster than on one
// thread however the work is split. "copyMs" is a copy's mean wall time, "slowestMs" the slowest.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <barrier>
#include <deque>
#include <filesystem>
#include <numeric>
#include <thread>
#include <vector>

#include "catalog/palette_lists.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_services.hpp"
#include "core/conversion_workers.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace {

using namespace Tessaria;

double nowMs() noexcept {
  timespec time{};
  ::clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

void BM_ConvertTexturedOBJSideBySide(benchmark::State& state) {
  const auto copies = static_cast<std::size_t>(state.range(1));
  ConversionConfig config;
  config.input = {InputSource::Kind::obj, std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" /
                                              "data" / "organic_blob.obj"};
  config.options.baseBlockID = "minecraft:stone";
  config.options.paletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
  config.targetMaxEdgeBlocks = state.range(0);
  const auto palette = ModelExportService::paletteBlockIDs(config, &TestingSupport::testCatalog());
  std::deque<ModelExportService::ConversionServices> services;
  for (std::size_t copy = 0; copy < copies; ++copy) {
    services.emplace_back(TestingSupport::testTaskRunner());
  }
  // Each copy keeps its thread (and so its allocator arena) over the runs, as a pool thread does;
  // a run outside the timing warms its services and the file cache.
  std::vector<double> times(copies);
  bool done = false;
  std::barrier round(static_cast<std::ptrdiff_t>(copies + 1));
  std::vector<std::jthread> threads;
  for (std::size_t copy = 0; copy < copies; ++copy) {
    threads.emplace_back([&, copy] {
      const ConversionWorkerScope scope(1);
      for (;;) {
        round.arrive_and_wait();
        if (done) return;
        const double begin = nowMs();
        benchmark::DoNotOptimize(ModelExportService::buildGrid(config, palette, services[copy]));
        times[copy] = nowMs() - begin;
        round.arrive_and_wait();
      }
    });
  }
  const auto runAll = [&] {
    round.arrive_and_wait();
    round.arrive_and_wait();
  };
  runAll();
  double sum = 0, slowest = 0;
  for (auto _ : state) {
    runAll();
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / copies;
    state.SetIterationTime(mean / 1e3);
    sum += mean;
    slowest = std::max(slowest, *std::max_element(times.begin(), times.end()));
  }
  done = true;
  round.arrive_and_wait();
  threads.clear();
  state.counters["copyMs"] = sum / std::max<double>(1, static_cast<double>(state.iterations()));
  state.counters["slowestMs"] = slowest;
  state.counters["copies"] = static_cast<double>(copies);
}

BENCHMARK(BM_ConvertTexturedOBJSideBySide)
    ->ArgsProduct({{380}, {1, 2, 4, 8, 15}})
    ->ArgNames({"height", "copies"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
