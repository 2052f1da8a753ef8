// Auto-orientation of converted grids and quarter-turn rotation of block states.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"
#include "java/connections.hpp"
#include "java/orientation.hpp"
#include "java/orientation_rules.hpp"
#include "java/rotation.hpp"

namespace {

using namespace Tessaria;

// An edge³ cube of a converted model at its worst: half of the cells are stairs, fences, panes,
// walls, buttons, doors and plants, scattered by a hash of the cell so that hardly any two
// neighbourhoods repeat.
BlockGrid convertedGrid(std::int64_t edge) {
  constexpr std::array<std::string_view, 20> palette{
      "minecraft:stone",      "minecraft:stone",           "minecraft:oak_planks",
      "minecraft:stone",      "minecraft:cobblestone",     "minecraft:stone_bricks",
      "minecraft:glass",      "minecraft:stone",           "minecraft:oak_planks",
      "minecraft:stone",      "minecraft:oak_stairs",      "minecraft:stone_brick_stairs",
      "minecraft:oak_fence",  "minecraft:glass_pane",      "minecraft:cobblestone_wall",
      "minecraft:oak_door",   "minecraft:stone_button",    "minecraft:wall_torch",
      "minecraft:tall_grass", "minecraft:birch_fence_gate"};
  BlockGrid grid;
  grid.blocks.reserve(static_cast<std::size_t>(edge * edge * edge));
  for (std::int64_t x = 0; x < edge; ++x) {
    for (std::int64_t y = 0; y < edge; ++y) {
      for (std::int64_t z = 0; z < edge; ++z) {
        const std::uint64_t h = hashCell({x, y, z});
        grid.setBlock({x, y, z}, BlockID(palette[h % palette.size()]));
      }
    }
  }
  return grid;
}

void BM_OrientConvertedGrid(benchmark::State& state) {
  const BlockGrid grid = convertedGrid(state.range(0));
  for (auto _ : state) {
    BlockGrid oriented = BlockStateAutoOrienter::orient(grid);
    benchmark::DoNotOptimize(oriented.blocks.size());
  }
  const auto cells = static_cast<std::int64_t>(grid.blocks.size());
  state.SetItemsProcessed(state.iterations() * cells);
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_OrientConvertedGrid)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// An edge³ block of a built structure: layers of stone and planks with a row of fences, a ring of
// glass panes, a floor of stairs and wall tops, the way converted buildings repeat their parts.
BlockGrid builtGrid(std::int64_t edge) {
  BlockGrid grid;
  grid.blocks.reserve(static_cast<std::size_t>(edge * edge * edge));
  const BlockID stone("minecraft:stone"), planks("minecraft:oak_planks"),
      fence("minecraft:oak_fence"), pane("minecraft:glass_pane"), stairs("minecraft:oak_stairs"),
      wall("minecraft:cobblestone_wall");
  for (std::int64_t x = 0; x < edge; ++x) {
    for (std::int64_t y = 0; y < edge; ++y) {
      for (std::int64_t z = 0; z < edge; ++z) {
        const BlockID* id = &stone;
        switch (y % 8) {
          case 1:
            id = &planks;
            break;
          case 3:
            id = x % 4 == 0 ? &fence : &planks;
            break;
          case 5:
            id = z % 3 == 0 ? &pane : &stone;
            break;
          case 6:
            id = &stairs;
            break;
          case 7:
            id = x % 2 == 0 ? &wall : &stone;
            break;
          default:
            break;
        }
        grid.setBlock({x, y, z}, *id);
      }
    }
  }
  return grid;
}

void BM_OrientBuiltGrid(benchmark::State& state) {
  const BlockGrid grid = builtGrid(state.range(0));
  for (auto _ : state) {
    BlockGrid oriented = BlockStateAutoOrienter::orient(grid);
    benchmark::DoNotOptimize(oriented.blocks.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.blocks.size()));
}
BENCHMARK(BM_OrientBuiltGrid)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_OrientPlainGrid(benchmark::State& state) {
  BlockGrid grid;
  const std::int64_t edge = state.range(0);
  grid.fill({0, 0, 0}, {edge - 1, edge - 1, edge - 1}, BlockID("minecraft:stone"));
  for (auto _ : state) {
    BlockGrid oriented = BlockStateAutoOrienter::orient(grid);
    benchmark::DoNotOptimize(oriented.blocks.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.blocks.size()));
}
BENCHMARK(BM_OrientPlainGrid)->Arg(100)->Unit(benchmark::kMillisecond);

// One rule asked for one cell, as callers outside a whole-grid run do: each call reads the
// neighbours afresh.
void BM_SingleCellRules(benchmark::State& state) {
  const BlockGrid grid = builtGrid(8);
  const V3i fence{4, 3, 4};
  const V3i stairs{3, 6, 3};
  const V3i wall{2, 7, 2};
  for (auto _ : state) {
    benchmark::DoNotOptimize(connectedFenceState("minecraft:oak_fence", fence, grid));
    benchmark::DoNotOptimize(
        BlockStateAutoOrienter::orientStairs("minecraft:oak_stairs", stairs, grid));
    benchmark::DoNotOptimize(
        BlockStateAutoOrienter::orientWall("minecraft:cobblestone_wall", wall, grid));
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_SingleCellRules);

void BM_RotateBlockState(benchmark::State& state) {
  constexpr std::array<std::string_view, 4> states{
      "minecraft:oak_stairs[facing=north,half=bottom,shape=inner_left,waterlogged=false]",
      "minecraft:oak_fence[east=false,north=true,south=false,waterlogged=false,west=true]",
      "minecraft:rail[shape=north_east]", "minecraft:oak_sign[rotation=14,waterlogged=false]"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rotateBlockState(1, states[i++ & 3]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RotateBlockState);

}  // namespace
