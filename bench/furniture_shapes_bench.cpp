// The special-block dispatcher on a 64^3 grid in which every cell holds one of the furnishing
// blocks: stairs of every shape, chests single and paired, beds, lanterns, candles, cakes,
// campfires, cacti, dirt paths, redstone components, levers, buttons and sculk sensors, some of
// them waterlogged.
// Reported as blocks per second on one thread; the mesh is reused, so its arrays stay warm.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "special_block_grid.hpp"

namespace Tessaria::Shapes {
namespace {

constexpr std::array<std::string_view, 32> furnitureStates{
    "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]",
    "minecraft:oak_stairs[facing=east,half=top,shape=inner_left,waterlogged=false]",
    "minecraft:spruce_stairs[facing=south,half=bottom,shape=outer_right,waterlogged=true]",
    "minecraft:birch_stairs[facing=west,half=top,shape=outer_left,waterlogged=false]",
    "minecraft:chest[facing=north,type=single,waterlogged=false]",
    "minecraft:chest[facing=east,type=left,waterlogged=true]",
    "minecraft:trapped_chest[facing=south,type=right,waterlogged=false]",
    "minecraft:ender_chest[facing=west,waterlogged=false]",
    "minecraft:red_bed[facing=north,occupied=false,part=foot]",
    "minecraft:blue_bed[facing=east,occupied=false,part=head]",
    "minecraft:lantern[hanging=false,waterlogged=false]",
    "minecraft:soul_lantern[hanging=true,waterlogged=true]",
    "minecraft:candle[candles=3,lit=true,waterlogged=false]",
    "minecraft:red_candle[candles=1,lit=false,waterlogged=false]",
    "minecraft:cake[bites=0]",
    "minecraft:candle_cake[lit=false]",
    "minecraft:campfire[facing=north,lit=true,signal_fire=false,waterlogged=false]",
    "minecraft:soul_campfire[facing=east,lit=false,signal_fire=false,waterlogged=true]",
    "minecraft:cactus[age=0]",
    "minecraft:dirt_path",
    "minecraft:repeater[delay=2,facing=south,locked=false,powered=true]",
    "minecraft:comparator[facing=west,mode=subtract,powered=false]",
    "minecraft:lever[face=floor,facing=north,powered=false]",
    "minecraft:lever[face=wall,facing=east,powered=true]",
    "minecraft:stone_button[face=floor,facing=north,powered=false]",
    "minecraft:oak_button[face=wall,facing=south,powered=true]",
    "minecraft:sculk_sensor[power=0,sculk_sensor_phase=inactive,waterlogged=false]",
    "minecraft:sculk_shrieker[can_summon=false,shrieking=false,waterlogged=false]",
    "minecraft:composter[level=5]",
    "minecraft:oak_stairs[facing=south,half=bottom,shape=inner_right,waterlogged=false]",
    "minecraft:copper_chest[facing=north,type=single,waterlogged=false]",
    "minecraft:waxed_copper_lantern[hanging=false,waterlogged=false]",
};

void BM_FurnitureBlocks64(benchmark::State& state) {
  static const Bench::SpecialGrid grid = Bench::cyclingGrid(furnitureStates);
  Bench::meshGridRepeatedly(state, grid);
}
BENCHMARK(BM_FurnitureBlocks64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Tessaria::Shapes
