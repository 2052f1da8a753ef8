// The special-block dispatcher on a 64^3 grid in which every cell holds a special block, cycling
// through one state of every kind its builders draw (plants, sheets, fluids, grates, ladders,
// scaffolding, rods, grindstones, eggs, wires, pickles, ground covers, pots, lecterns, model boxes,
// waterlogged blocks among them).
// Reported as blocks per second on one thread; the mesh is reused, so its arrays stay warm.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "special_block_grid.hpp"

namespace Tessaria::Shapes {
namespace {

constexpr std::array<std::string_view, 38> specialStates{
    "minecraft:dandelion",
    "minecraft:short_grass",
    "minecraft:kelp",
    "minecraft:cobweb",
    "minecraft:fire[age=0]",
    "minecraft:cactus_flower",
    "minecraft:vine[east=true,north=false,south=false,up=true,west=false]",
    "minecraft:glow_lichen[down=true,east=false,north=true,south=false,up=false,west=false]",
    "minecraft:frogspawn",
    "minecraft:leaf_litter[facing=north,segment_amount=3]",
    "minecraft:pink_petals[facing=east,flower_amount=4]",
    "minecraft:grindstone[face=wall,facing=south]",
    "minecraft:mangrove_propagule[age=2,hanging=true,stage=0,waterlogged=false]",
    "minecraft:sea_pickle[pickles=3,waterlogged=true]",
    "minecraft:water[level=0]",
    "minecraft:water[level=3]",
    "minecraft:lava[level=0]",
    "minecraft:bubble_column[drag=true]",
    "minecraft:copper_grate[waterlogged=false]",
    "minecraft:copper_grate[waterlogged=true]",
    "minecraft:ladder[facing=east,waterlogged=false]",
    "minecraft:ladder[facing=north,waterlogged=true]",
    "minecraft:scaffolding[bottom=false,distance=0,waterlogged=false]",
    "minecraft:end_rod[facing=up]",
    "minecraft:dragon_egg",
    "minecraft:turtle_egg[eggs=1,hatch=0]",
    "minecraft:sniffer_egg[hatch=0]",
    "minecraft:redstone_wire[east=side,north=none,power=0,south=side,west=none]",
    "minecraft:tripwire[attached=false,disarmed=false,east=true,north=false,powered=false,south="
    "false,west=true]",
    "minecraft:glass",
    "minecraft:barrier",
    "minecraft:light[level=15,waterlogged=true]",
    "minecraft:daylight_detector[inverted=false,power=0]",
    "minecraft:flower_pot",
    "minecraft:potted_allium",
    "minecraft:brewing_stand[has_bottle_0=false,has_bottle_1=false,has_bottle_2=false]",
    "minecraft:lectern[facing=east,has_book=true,powered=false]",
    "minecraft:decorated_pot[cracked=false,facing=south,waterlogged=false]",
};

void BM_SpecialBlocks64(benchmark::State& state) {
  static const Bench::SpecialGrid grid = Bench::cyclingGrid(specialStates);
  Bench::meshGridRepeatedly(state, grid);
}
BENCHMARK(BM_SpecialBlocks64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Tessaria::Shapes
