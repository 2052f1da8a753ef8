// Converting models with the standard palette at several sizes, on one thread and on all cores:
// the textured organic blob of bench/data (10,000 triangles, written by tools/bench-model), the
// textured branching coral beside it (about 78,000 triangles of thin tubes, dense as real models
// of that kind convert), the
// same kind of shape as a binary STL with facet colours, and a cube of 12 large triangles, the
// shape of a CAD part; and the coral from its read records, which leaves out the reader's serial
// parse and times the conversion alone. Reports wall and CPU time, and the peak resident memory of
// each run.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/color_cells.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_modifiers.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_test_support.hpp"
#include "conversion/palette_grid.hpp"
#include "core/conversion_workers.hpp"
#include "platform/heap_memory.hpp"
#include "resident_memory.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace {

using namespace Tessaria;

std::filesystem::path scratchModel(const std::string& name, const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("tessaria-conversion-bench-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

const std::filesystem::path& organicSTL() {
  static const std::filesystem::path file = scratchModel(
      "organic.stl", TestingSupport::colouredBinarySTL(TestingSupport::organicSoup(10'000)));
  return file;
}

// A unit cube of 12 triangles, one colour per face.
const std::filesystem::path& cubeSTL() {
  static const std::filesystem::path file = [] {
    std::vector<TestingSupport::StlFacet> facets;
    const auto corner = [](int bits) {
      return Vec3f{static_cast<float>(bits & 1), static_cast<float>(bits >> 1 & 1),
                   static_cast<float>(bits >> 2 & 1)};
    };
    // Each face as four corner numbers (bit 0 x, bit 1 y, bit 2 z) around its edge.
    constexpr int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int face = 0; face < 6; ++face) {
      const auto attribute =
          static_cast<std::uint16_t>((face * 5 + 3) | (31 - face * 4) << 5 | (face * 3 + 8) << 10);
      const int* c = faces[face];
      facets.push_back({corner(c[0]), corner(c[1]), corner(c[2]), attribute});
      facets.push_back({corner(c[0]), corner(c[2]), corner(c[3]), attribute});
    }
    return scratchModel("cube.stl",
                        TestingSupport::binarySTL("COLOR=\xff\xff\xff\xff cube", facets));
  }();
  return file;
}

// 10,000 copies of one large triangle: the conversion reaches the visit budget and stops.
const std::filesystem::path& repeatedTriangleSTL() {
  static const std::filesystem::path file = [] {
    const TestingSupport::StlFacet facet{{0, 0, 0}, {1, 0.3f, 0.2f}, {0.2f, 1, 0.7f}, 0x7fff};
    return scratchModel(
        "repeated.stl",
        TestingSupport::binarySTL("COLOR=\xff\xff\xff\xff repeated", std::vector(10'000, facet)));
  }();
  return file;
}

const std::filesystem::path& texturedOBJ() {
  static const std::filesystem::path file =
      std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / "organic_blob.obj";
  return file;
}

const std::filesystem::path& coralOBJ() {
  static const std::filesystem::path file =
      std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / "branching_coral.obj";
  return file;
}

using Bench::pageFaults;
using Bench::peakResidentMiB;
using Bench::systemMs;

// What the conversions' memory keeps, in MiB.
double keptMiB(const ModelExportService::ConversionMemory& memory) {
  return static_cast<double>(memory.keptBlocks() *
                             ModelExportService::ConversionMemory::blockBytes) /
         (1 << 20);
}

// Whether a conversion already ran in this process, which the first-conversion case must not see.
bool conversionRan = false;

ConversionConfig benchConfig(InputSource::Kind kind, const std::filesystem::path& file,
                             std::int64_t height) {
  ConversionConfig config;
  config.input = {kind, file};
  config.options.baseBlockID = "minecraft:stone";
  config.options.paletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
  config.targetMaxEdgeBlocks = height;
  return config;
}

// Wall and process CPU time of one step of a run, summed over the timed runs.
class PhaseClock {
 public:
  explicit PhaseClock(std::string name) : name_(std::move(name)) {}

  // With `peaks`, the peak resident memory is reset before the step and read after it.
  template <class Step>
  auto time(Step&& step, bool peaks = false) {
    if (peaks) Bench::resetPeakResidentMemory();
    const double wall = now(CLOCK_MONOTONIC), cpu = now(CLOCK_PROCESS_CPUTIME_ID);
    const double faults = pageFaults(), system = systemMs();
    auto result = step();
    wall_ += now(CLOCK_MONOTONIC) - wall;
    cpu_ += now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    faults_ += pageFaults() - faults;
    system_ += systemMs() - system;
    if (peaks) peak_ = std::max(peak_, peakResidentMiB());
    return result;
  }
  void clear() noexcept { wall_ = cpu_ = faults_ = system_ = peak_ = 0; }
  // The highest peak of a step timed with its peaks (0 without).
  double peak() const noexcept { return peak_; }
  // Counters "<name>Ms", "<name>CPUMs", "<name>SystemMs" and "<name>Faults": the mean per run in
  // milliseconds (the system's part of the CPU time apart) and page faults; "<name>PeakMiB" for a
  // step timed with its peaks. `runs`: the runs timed, if not the benchmark's iterations.
  void report(benchmark::State& state, double runs = 0) const {
    if (runs <= 0) runs = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters[name_ + "Ms"] = wall_ / runs;
    state.counters[name_ + "CPUMs"] = cpu_ / runs;
    state.counters[name_ + "SystemMs"] = system_ / runs;
    state.counters[name_ + "Faults"] = faults_ / runs;
    if (peak_ > 0) state.counters[name_ + "PeakMiB"] = peak_;
  }

 private:
  static double now(clockid_t clock) noexcept {
    timespec time{};
    ::clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
  }
  std::string name_;
  double wall_ = 0;
  double cpu_ = 0;
  double faults_ = 0;
  double system_ = 0;
  double peak_ = 0;
};

// Times `run()` (which gives a grid) after one run outside the timing, which warms the palette
// index cache and the file cache, and reports the counters of every conversion benchmark, with
// those of the steps `run()` times on `phases` in the timed runs. "baseMiB" is what the process
// holds before the timed runs (the catalog, the palette, what the first run left), "peakMiB" the
// peak over the timed runs (the highest of their steps' peaks where the steps reset it).
template <class Run>
void timeConversions(benchmark::State& state, Run&& run,
                     std::initializer_list<PhaseClock*> phases = {}) {
  benchmark::DoNotOptimize(run());
  for (PhaseClock* phase : phases) phase->clear();
  Bench::resetPeakResidentMemory();
  const double base = peakResidentMiB();
  std::size_t blocks = 0;
  const double faultsBefore = pageFaults();
  for (auto _ : state) {
    const BlockGrid grid = run();
    blocks = grid.blocks.size();
    benchmark::DoNotOptimize(grid);
  }
  for (const PhaseClock* phase : phases) phase->report(state);
  state.counters["blocks"] = static_cast<double>(blocks);
  double peak = peakResidentMiB();
  for (const PhaseClock* phase : phases) peak = std::max(peak, phase->peak());
  state.counters["baseMiB"] = base;
  state.counters["peakMiB"] = peak;
  state.counters["faults"] =
      (pageFaults() - faultsBefore) / std::max<double>(1, static_cast<double>(state.iterations()));
  // The grid's checksums (from one more run outside the timing) folded to 32 bits, exact in a
  // counter, to compare runs and builds: see them with --benchmark_counters_tabular or in JSON.
  const BlockGrid grid = run();
  conversionRan = true;
  const auto folded = [](std::uint64_t sum) {
    return static_cast<double>(static_cast<std::uint32_t>(sum ^ sum >> 32));
  };
  state.counters["checksum"] = folded(TestingSupport::gridChecksum(grid));
  state.counters["orderChecksum"] = folded(TestingSupport::gridOrderChecksum(grid));
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
  state.counters["keptMiB"] = keptMiB(TestingSupport::conversionServices().memory);
}

// The allocator's thresholds as the application sets them at its start: glibc's own move with the
// conversions' frees, which keeps or maps their buffers as no application run does.
struct ApplicationAllocator {
  ApplicationAllocator() noexcept { boundRetainedHeapMemory(); }
};

// What every case sets up: the allocator, its thread count (state.range(1)), its configuration,
// the palette that follows from it and the services.
struct BenchConversion {
  BenchConversion(const benchmark::State& state, ConversionConfig configured)
      : scope(static_cast<std::size_t>(state.range(1)), &TestingSupport::testTaskRunner()),
        config(std::move(configured)),
        palette(ModelExportService::paletteBlockIDs(config, &TestingSupport::testCatalog())) {}

  ApplicationAllocator allocator;
  ConversionWorkerScope scope;
  ConversionConfig config;
  std::vector<ModelExportService::PaletteEntry> palette;
  ModelExportService::ConversionServices& services = TestingSupport::conversionServices();
};

void convert(benchmark::State& state, InputSource::Kind kind, const std::filesystem::path& file) {
  const BenchConversion bench(state, benchConfig(kind, file, state.range(0)));
  timeConversions(state, [&] {
    return ModelExportService::buildGrid(bench.config, bench.palette, bench.services);
  });
}

// The conversion from records read once: what buildGrid does after the reader, the same grid.
// Reports the three steps apart (their wall and CPU time per run and their peaks): rasterising the
// colour cells, assembling the block map (matching, placing, gap fill) and the modifiers; and the
// read before them ("readMs", "readCPUMs", "readFaults": the mean of three reads of the file,
// outside the timing, on the case's threads), the step the conversion from the file adds.
void convertRead(benchmark::State& state, InputSource::Kind kind,
                 const std::filesystem::path& file) {
  const BenchConversion bench(state, benchConfig(kind, file, state.range(0)));
  const std::vector<TriangleSoup> soups = bench.services.readers.read(kind, file);
  const std::int64_t size = ModelExportService::targetSize(bench.config);
  PhaseClock read("read");
  constexpr int reads = 3;
  for (int run = 0; run < reads; ++run) {
    benchmark::DoNotOptimize(read.time([&] { return bench.services.readers.read(kind, file); }));
  }
  PhaseClock raster("raster"), assembly("assembly"), modifiers("modifiers");
  timeConversions(
      state,
      [&] {
        ConversionRasterBudget budget;
        ModelExportService::ColorCellChunks chunks = raster.time(
            [&] {
              return ModelExportService::sampleCellChunks(soups, size, &budget,
                                                          &bench.services.memory);
            },
            true);
        BlockGrid grid = assembly.time(
            [&] {
              return ModelExportService::assembleChunkedGrid(std::move(chunks), bench.palette,
                                                             bench.services.paletteSearches,
                                                             &budget, &bench.services.memory);
            },
            true);
        return modifiers.time(
            [&] {
              return ModelExportService::applyModifiers(std::move(grid), bench.config.options,
                                                        &budget);
            },
            true);
      },
      {&raster, &assembly, &modifiers});
  read.report(state, reads);
}

// The first conversion of the process against the second, of the textured blob from its file,
// step by step as buildGrid takes them (the read with the palette's search built beside it): wall
// and CPU time and page faults of each step ("first" / "second" + "Read", "Raster", "Assembly",
// "Modifiers", "Total") and the peak resident memory of each run. Only a process in which no
// conversion ran yet can show the first, so each case runs alone:
// --benchmark_filter=BM_ConvertFirstAndSecond/height:380/workers:1/ (beside other cases it
// reports an error). The file is read once before, so that both runs find it in the file cache,
// and the palette as the screens hand it over is made before. BM_ConvertFirstAndSecond prepares
// the services first, as the application does after its first paint: the standard palette's
// colour search and the conversions' memory ("prepareMs", "preparedMiB");
// BM_ConvertFirstAndSecondUnprepared prepares neither.
void firstAndSecond(benchmark::State& state, bool prepared) {
  if (conversionRan) {
    state.SkipWithError("run this case alone, in a process of its own");
    return;
  }
  conversionRan = true;
  const BenchConversion bench(state,
                              benchConfig(InputSource::Kind::obj, texturedOBJ(), state.range(0)));
  std::ifstream(texturedOBJ(), std::ios::binary)
      .ignore(std::numeric_limits<std::streamsize>::max());
  const std::int64_t size = ModelExportService::targetSize(bench.config);
  ModelExportService::ConversionMemory& memory = bench.services.memory;
  PhaseClock prepare("prepare");
  if (prepared) {
    prepare.time([&] {
      bench.services.prepare(TestingSupport::testCatalog());
      return 0;
    });
  }
  prepare.report(state);
  state.counters["preparedMiB"] = keptMiB(memory);
  struct Run {
    explicit Run(const std::string& name)
        : read(name + "Read"),
          raster(name + "Raster"),
          assembly(name + "Assembly"),
          modifiers(name + "Modifiers"),
          total(name + "Total"),
          name(name) {}
    PhaseClock read, raster, assembly, modifiers, total;
    std::string name;
    double peak = 0;
    double mappedBlocks = 0;
  };
  Run runs[2] = {Run("first"), Run("second")};
  std::size_t blocks = 0;
  for (auto _ : state) {
    for (Run& run : runs) {
      Bench::resetPeakResidentMemory();
      const std::size_t mappedBefore = memory.mappedBlocks();
      const BlockGrid grid = run.total.time([&] {
        ConversionRasterBudget budget;
        const std::vector<TriangleSoup> soups = run.read.time([&] {
          return ModelExportService::readBesidePaletteSearch(InputSource::Kind::obj, texturedOBJ(),
                                                             bench.palette, bench.services);
        });
        ModelExportService::ColorCellChunks chunks = run.raster.time(
            [&] { return ModelExportService::sampleCellChunks(soups, size, &budget, &memory); });
        BlockGrid assembled = run.assembly.time([&] {
          return ModelExportService::assembleChunkedGrid(
              std::move(chunks), bench.palette, bench.services.paletteSearches, &budget, &memory);
        });
        return run.modifiers.time([&] {
          return ModelExportService::applyModifiers(std::move(assembled), bench.config.options,
                                                    &budget);
        });
      });
      run.peak = peakResidentMiB();
      run.mappedBlocks = static_cast<double>(memory.mappedBlocks() - mappedBefore);
      blocks = grid.blocks.size();
    }
  }
  for (const Run& run : runs) {
    for (const PhaseClock* phase :
         {&run.read, &run.raster, &run.assembly, &run.modifiers, &run.total}) {
      phase->report(state);
    }
    state.counters[run.name + "PeakMiB"] = run.peak;
    // The blocks of working memory the run took from the system, for want of kept ones.
    state.counters[run.name + "MappedBlocks"] = run.mappedBlocks;
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
  // What the palette's search keeps, by the cache's own measure.
  state.counters["searchMiB"] =
      static_cast<double>(bench.services.paletteSearches.cost()) / (1 << 20);
}

void BM_ConvertFirstAndSecond(benchmark::State& state) { firstAndSecond(state, true); }
void BM_ConvertFirstAndSecondUnprepared(benchmark::State& state) { firstAndSecond(state, false); }

void BM_ConvertTexturedOBJ(benchmark::State& state) {
  convert(state, InputSource::Kind::obj, texturedOBJ());
}
void BM_ConvertCoralOBJ(benchmark::State& state) {
  convert(state, InputSource::Kind::obj, coralOBJ());
}
void BM_ConvertCoralReadOBJ(benchmark::State& state) {
  convertRead(state, InputSource::Kind::obj, coralOBJ());
}
void BM_ConvertTexturedReadOBJ(benchmark::State& state) {
  convertRead(state, InputSource::Kind::obj, texturedOBJ());
}
void BM_ConvertOrganicSTL(benchmark::State& state) {
  convert(state, InputSource::Kind::stl, organicSTL());
}
void BM_ConvertCubeSTL(benchmark::State& state) {
  convert(state, InputSource::Kind::stl, cubeSTL());
}

// The time until the visit budget stops a conversion (the run throws; its time is measured).
void BM_ConvertRepeatedTriangleToBudget(benchmark::State& state) {
  ConversionConfig config =
      benchConfig(InputSource::Kind::stl, repeatedTriangleSTL(), state.range(0));
  config.options.baseBlockID.clear();
  const BenchConversion bench(state, std::move(config));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(
          ModelExportService::buildGrid(bench.config, bench.palette, bench.services));
      state.SkipWithError("the budget did not trip");
      return;
    } catch (const ConversionRasterBudget::Exceeded&) {
    }
  }
}

// Wall and process CPU time in milliseconds; `sizes` with one thread and with all cores.
void timed(benchmark::internal::Benchmark* benchmark, std::vector<std::int64_t> sizes) {
  benchmark->ArgsProduct({std::move(sizes), {1, 0}})
      ->ArgNames({"height", "workers"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

// The same at 380 on 2, 4, 8 and 15 threads.
void scaling(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgsProduct({{380}, {2, 4, 8, 15}})
      ->ArgNames({"height", "workers"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

// One iteration: its first run is the process's first conversion.
void firstConversion(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgsProduct({{380}, {1, 0}})
      ->ArgNames({"height", "workers"})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

BENCHMARK(BM_ConvertFirstAndSecond)->Apply(firstConversion);
BENCHMARK(BM_ConvertFirstAndSecondUnprepared)->Apply(firstConversion);
BENCHMARK(BM_ConvertTexturedOBJ)->Apply([](auto* b) { timed(b, {64, 128, 256, 380}); });
BENCHMARK(BM_ConvertCoralOBJ)->Apply([](auto* b) { timed(b, {64, 128, 256, 380}); });
// The thread scaling of the two textured models at 380 (1 and all cores are above).
BENCHMARK(BM_ConvertTexturedOBJ)->Apply([](auto* b) { scaling(b); });
BENCHMARK(BM_ConvertCoralOBJ)->Apply([](auto* b) { scaling(b); });
// The coral without its reader, on 1, 2, 4, 8, 15 threads and all cores.
BENCHMARK(BM_ConvertCoralReadOBJ)->Apply([](auto* b) { timed(b, {380}); });
BENCHMARK(BM_ConvertCoralReadOBJ)->Apply([](auto* b) { scaling(b); });
// The blob without its reader, on 1, 2, 4, 8, 15 threads and all cores.
BENCHMARK(BM_ConvertTexturedReadOBJ)->Apply([](auto* b) { timed(b, {380}); });
BENCHMARK(BM_ConvertTexturedReadOBJ)->Apply([](auto* b) { scaling(b); });
BENCHMARK(BM_ConvertOrganicSTL)->Apply([](auto* b) { timed(b, {64, 128, 256, 380}); });
BENCHMARK(BM_ConvertCubeSTL)->Apply([](auto* b) { timed(b, {400}); });
BENCHMARK(BM_ConvertRepeatedTriangleToBudget)->Apply([](auto* b) { timed(b, {512}); });

}  // namespace
