// Converting a generated, coloured, closed organic shape of 10,000 triangles (written as a binary
// STL with facet colours) with the standard palette at several heights, on one thread and on all
// cores. Reports wall and CPU time, and the peak resident memory of each run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalog/block_catalog_store.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_test_support.hpp"
#include "conversion/conversion_workers.hpp"
#include "conversion/model_export_service.hpp"

namespace {

using namespace tessaria;

const std::filesystem::path& modelFile() {
  static const std::filesystem::path file = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaria-conversion-bench-" + std::to_string(::getpid()) + ".stl");
    std::ofstream(path, std::ios::binary)
        << conversion_test::colouredBinarySTL(conversion_test::organicSoup(10'000));
    return path;
  }();
  return file;
}

// The peak resident set since the last reset, in MiB (VmHWM of /proc/self/status).
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ConvertOrganicSTL(benchmark::State& state) {
  const auto height = state.range(0);
  const auto workers = static_cast<std::size_t>(state.range(1));
  const ConversionWorkerScope scope(workers);
  const BlockCatalogStore& catalog = BlockCatalogStore::sharedTemplate();
  ConversionConfig config;
  config.input = {InputSource::Kind::stl, modelFile()};
  config.options.baseBlockID = "minecraft:stone";
  config.options.paletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
  config.targetMaxEdgeBlocks = height;
  const auto palette = ModelExportService::paletteBlockIDs(config, &catalog);
  // One run outside the timing warms the palette index cache and the file cache.
  benchmark::DoNotOptimize(ModelExportService::buildGrid(config, palette));
  resetPeakResident();
  std::size_t blocks = 0;
  for (auto _ : state) {
    const BlockGrid grid = ModelExportService::buildGrid(config, palette);
    blocks = grid.blocks.size();
    benchmark::DoNotOptimize(grid);
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["peakMiB"] = peakResidentMiB();
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}

BENCHMARK(BM_ConvertOrganicSTL)
    ->ArgsProduct({{64, 128, 256, 380}, {1, 0}})
    ->ArgNames({"height", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
