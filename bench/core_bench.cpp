// Throughput of the per-cell core operations: grid set and lookup over a million cells (against a
// standard hash map as the baseline), box fills, the block-state string functions, and the task
// runner's short parallel sections.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/task_runner.hpp"
#include "core/world_carve_shape.hpp"

namespace Tessaria {
namespace {

// The cube's side. It is signed 64-bit like the coordinates, so `edge * edge * edge` and the
// shifts below need no casts.
constexpr std::int64_t edge = 100;  // 100^3 = one million cells

// Four block states that the benchmarks hand out in turn. Callers index with `index++ % 4`, so a
// shorter array would be read past its end. The ids are built on the first call and shared
// afterwards.
const std::array<BlockID, 4>& palette() {
  static const std::array<BlockID, 4> ids{
      BlockID("minecraft:white_concrete"), BlockID("minecraft:oak_planks"),
      BlockID("minecraft:stone_bricks"), BlockID("minecraft:oak_stairs[facing=north,half=bottom]")};
  return ids;
}

// The cells of the cube in a shuffled order, so that the benchmarks do not profit from a
// traversal order that happens to suit the table.
const std::vector<V3i>& shuffledCells() {
  static const std::vector<V3i> cells = [] {
    std::vector<V3i> result;
    result.reserve(edge * edge * edge);
    for (std::int64_t x = 0; x < edge; ++x) {
      for (std::int64_t y = 0; y < edge; ++y) {
        // x and z run from -50 to 49 and y from 0 to 99, so the table also has to hash negative
        // coordinates.
        for (std::int64_t z = 0; z < edge; ++z) result.push_back({x - 50, y, z - 50});
      }
    }
    // The fixed seed gives the same order on each run with a given standard library, which keeps
    // results comparable between runs.
    std::shuffle(result.begin(), result.end(), std::mt19937_64(1));
    return result;
  }();
  return cells;
}

// One grid holding the shuffled cells, built on first use and then shared read-only. The lookup
// benchmarks query it directly; a benchmark that changes cells has to work on a copy.
const BlockGrid& fullGrid() {
  static const BlockGrid grid = [] {
    BlockGrid result;
    std::size_t index = 0;
    for (const V3i& cell : shuffledCells()) result.setBlock(cell, palette()[index++ % 4]);
    return result;
  }();
  return grid;
}

void BM_GridSetBlockMillion(benchmark::State& state) {
  const auto& cells = shuffledCells();
  for (auto _ : state) {
    // A new grid in each iteration, so the time covers growing the table from empty and freeing
    // it, not just writing into a table that already has room.
    BlockGrid grid;
    std::size_t index = 0;
    for (const V3i& cell : cells) grid.setBlock(cell, palette()[index++ % 4]);
    benchmark::DoNotOptimize(grid.blocks.size());
  }
  // Counting cells rather than iterations makes the reported rate cells per second, comparable
  // across the grid and map benchmarks.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_GridSetBlockMillion)->Unit(benchmark::kMillisecond);

// Raster order, as conversions and function files write cells.
void BM_GridSetBlockMillionRasterOrder(benchmark::State& state) {
  for (auto _ : state) {
    BlockGrid grid;
    std::size_t index = 0;
    for (std::int64_t x = 0; x < edge; ++x) {
      for (std::int64_t y = 0; y < edge; ++y) {
        // z changes fastest and x slowest, so successive writes go to neighbouring cells. The
        // coordinates start at 0 here, unlike the centred cube of `shuffledCells`.
        for (std::int64_t z = 0; z < edge; ++z) grid.setBlock({x, y, z}, palette()[index++ % 4]);
      }
    }
    benchmark::DoNotOptimize(grid.blocks.size());
  }
  state.SetItemsProcessed(state.iterations() * edge * edge * edge);
}
BENCHMARK(BM_GridSetBlockMillionRasterOrder)->Unit(benchmark::kMillisecond);

void BM_GridLookupMillion(benchmark::State& state) {
  const BlockGrid& grid = fullGrid();
  const auto& cells = shuffledCells();
  for (auto _ : state) {
    std::size_t found = 0;
    // `find` gives a pointer, null when the cell is absent, and the comparison adds 1 or 0.
    // Passing the sum to DoNotOptimize keeps the lookups from being dropped as unused.
    for (const V3i& cell : cells) found += grid.blocks.find(cell) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_GridLookupMillion)->Unit(benchmark::kMillisecond);

void BM_GridLookupMissMillion(benchmark::State& state) {
  const BlockGrid& grid = fullGrid();
  const auto& cells = shuffledCells();
  for (auto _ : state) {
    std::size_t found = 0;
    for (const V3i& cell : cells)
      found += grid.blocks.find({cell.x, cell.y + edge, cell.z}) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_GridLookupMissMillion)->Unit(benchmark::kMillisecond);

void BM_GridRemoveMillion(benchmark::State& state) {
  const auto& cells = shuffledCells();
  const BlockID air("minecraft:air");
  for (auto _ : state) {
    // The loop below overwrites the cells with air, so each iteration needs a full grid again.
    // Copying a million cells would swamp the figure, hence the paused clock.
    state.PauseTiming();
    BlockGrid grid = fullGrid();
    state.ResumeTiming();
    for (const V3i& cell : cells) grid.setBlock(cell, air);
    benchmark::DoNotOptimize(grid.blocks.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_GridRemoveMillion)->Unit(benchmark::kMillisecond);

void BM_GridFillMillion(benchmark::State& state) {
  for (auto _ : state) {
    BlockGrid grid;
    // The item count below takes both corners as part of the box: 0 to 99 on each axis is 100
    // cells, a million in all.
    grid.fill({0, 0, 0}, {edge - 1, edge - 1, edge - 1}, palette()[0]);
    benchmark::DoNotOptimize(grid.blocks.size());
  }
  state.SetItemsProcessed(state.iterations() * edge * edge * edge);
}
BENCHMARK(BM_GridFillMillion)->Unit(benchmark::kMillisecond);

// Baseline: the same inserts and lookups through the standard node-based map.
void BM_StdUnorderedMapInsertMillion(benchmark::State& state) {
  const auto& cells = shuffledCells();
  for (auto _ : state) {
    // No reserve, so the map rehashes as it grows, just as the grid benchmark starts from an empty
    // table.
    std::unordered_map<V3i, BlockID> map;
    std::size_t index = 0;
    for (const V3i& cell : cells) map.insert_or_assign(cell, palette()[index++ % 4]);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_StdUnorderedMapInsertMillion)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapLookupMillion(benchmark::State& state) {
  const auto& cells = shuffledCells();
  std::unordered_map<V3i, BlockID> map;
  // Filled before the timed loop. One state for every key is enough, because the lookups only test
  // whether the key is present.
  for (const V3i& cell : cells) map.emplace(cell, palette()[0]);
  for (auto _ : state) {
    std::size_t found = 0;
    for (const V3i& cell : cells) found += map.find(cell) != map.end();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_StdUnorderedMapLookupMillion)->Unit(benchmark::kMillisecond);

void BM_CarveShapeHollowCube(benchmark::State& state) {
  BlockGrid grid;
  constexpr std::int64_t side = 80;
  for (std::int64_t x = 0; x < side; ++x) {
    for (std::int64_t y = 0; y < side; ++y) {
      for (std::int64_t z = 0; z < side; ++z) {
        // A cell belongs to the shell when at least one coordinate is 0 or 79. That leaves 80^3 -
        // 78^3 = 37,448 cells, and the item count is this number, not the cube's volume.
        if (x == 0 || y == 0 || z == 0 || x == side - 1 || y == side - 1 || z == side - 1) {
          grid.setBlock({x, y, z}, palette()[0]);
        }
      }
    }
  }
  for (auto _ : state) {
    // The constructor does the work being measured; the shape is also destroyed within the timing.
    const WorldCarveShape shape(grid);
    benchmark::DoNotOptimize(shape.count);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.blocks.size()));
}
BENCHMARK(BM_CarveShapeHollowCube)->Unit(benchmark::kMillisecond);

constexpr std::string_view sampleState =
    "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]";

void BM_BlockStateValue(benchmark::State& state) {
  // The property asked for is the last of the four in `sampleState`, so a scan from the left
  // passes the other three first.
  for (auto _ : state) benchmark::DoNotOptimize(blockStateValue("waterlogged", sampleState));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockStateValue);

void BM_ParseBlockStateProperties(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseBlockStateProperties(sampleState));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseBlockStateProperties);

void BM_CanonicalBlockName(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(canonicalBlockName(sampleState));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanonicalBlockName);

void BM_BlockIDFromText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BlockID(sampleState));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockIDFromText);

// Short parallel sections on a pool of 14 threads and the caller, as a conversion's steps run
// them: a serial step on the caller (the pool's threads go back to sleep), then a section of 64
// chunks of about `chunk` microseconds each. The time is the section's alone; with work this short
// most of it is the helpers' wake-ups.
void BM_ParallelForAfterASerialStep(benchmark::State& state) {
  TaskRunner runner(14);
  // Each step needs the previous value, so the iterations cannot overlap. The unsigned arithmetic
  // wraps by definition, and the result is returned so that callers can keep the loop alive.
  const auto spin = [](std::uint64_t iterations) {
    std::uint64_t value = iterations;
    for (std::uint64_t step = 0; step < iterations; ++step) {
      value = value * 6364136223846793005u + 1442695040888963407u;
    }
    return value;
  };
  // About a nanosecond an iteration on the machines the benchmarks run on.
  const auto chunkIterations = static_cast<std::uint64_t>(state.range(0)) * 1000;
  std::atomic<std::uint64_t> sink{0};
  const std::function<void(std::size_t)> work = [&](std::size_t) {
    // Relaxed order is enough, since the sum only keeps the work observable and no other data
    // depends on it.
    sink.fetch_add(spin(chunkIterations), std::memory_order_relaxed);
  };
  for (auto _ : state) {
    // The serial step, roughly 0.3 ms, runs before the clock is read and so stays out of the
    // reported time.
    benchmark::DoNotOptimize(spin(300'000));
    const auto start = std::chrono::steady_clock::now();
    // 15 is the 14 pool threads plus the caller. With 64 chunks some thread must take at least
    // five, so 10-microsecond chunks need about 50 microseconds at best.
    runner.parallelFor(64, 15, work);
    // UseManualTime reports only what is set here, in seconds, so each iteration must set it.
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(sink.load());
}
BENCHMARK(BM_ParallelForAfterASerialStep)
    ->Arg(10)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Tessaria
