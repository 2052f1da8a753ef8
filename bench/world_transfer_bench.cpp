// Preparing a model for a world: a 100 x 100 x 100 model (1,000,000 cells) of a handful of
// states, stairs, slabs and logs among them, prepared for each edition. Counted in cells.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {
namespace {

// Times how long worldBlocks takes to prepare one grid of a million cells for Java and for
// Bedrock. Both benchmarks go through prepare, which builds the grid before the timed loop, so
// filling it is not part of the result.
BlockGrid millionCells() {
  constexpr std::array<std::string_view, 6> states = {
      "minecraft:stone",
      "minecraft:oak_planks",
      "minecraft:oak_log[axis=y]",
      "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]",
      "minecraft:stone_slab[type=bottom,waterlogged=false]",
      "minecraft:glass",
  };
  BlockGrid grid;
  grid.blocks.reserve(1'000'000);
  for (std::int64_t x = 0; x < 100; ++x) {
    for (std::int64_t y = 0; y < 100; ++y) {
      for (std::int64_t z = 0; z < 100; ++z) {
        // Steps of x and z move to a neighbouring state in the list, a step of y moves three on,
        // so no two touching cells match. Cell {1, 2, 3} gives 1 + 6 + 21 = 28, and 28 % 6 = 4
        // picks the slab.
        grid.setBlock({x, y, z}, BlockID(states[static_cast<std::size_t>((x + 3 * y + 7 * z) % 6)]));
      }
    }
  }
  return grid;
}

void prepare(benchmark::State& state, MinecraftModelTransfer::WorldEdition edition) {
  const BlockGrid grid = millionCells();
  for (auto _ : state) {
    BlockGrid prepared = MinecraftModelTransfer::worldBlocks(grid, edition, 0, true);
    // Uses the result, so the optimizer cannot drop the preparation as dead work.
    benchmark::DoNotOptimize(prepared.blocks.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.blocks.size()));
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(grid.blocks.size()),
      benchmark::Counter::kIsRate);
}

void BM_WorldBlocksJava(benchmark::State& state) {
  prepare(state, MinecraftModelTransfer::WorldEdition::java);
}
void BM_WorldBlocksBedrock(benchmark::State& state) {
  prepare(state, MinecraftModelTransfer::WorldEdition::bedrock);
}

BENCHMARK(BM_WorldBlocksJava)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldBlocksBedrock)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
