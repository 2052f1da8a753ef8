// The special-block dispatcher on a 64^3 grid in which every cell holds one of the block shapes
// of doors, panes, bars, fences, walls, plates, signs, anvils, shulker boxes, crops, stems, rails
// and the other families built from boxes and tilted quads, cycling so that the connected blocks
// meet neighbours of every sort. Reported as blocks per second on one thread; the mesh is reused,
// so its arrays stay warm.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "special_block_grid.hpp"

namespace Tessaria::Shapes {
namespace {

constexpr std::array<std::string_view, 44> blockStates{
    "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]",
    "minecraft:iron_door[facing=east,half=upper,hinge=right,open=true,powered=false]",
    "minecraft:spruce_trapdoor[facing=south,half=top,open=false,powered=false,waterlogged=false]",
    "minecraft:iron_trapdoor[facing=west,half=bottom,open=true,powered=false,waterlogged=true]",
    "minecraft:glass_pane[east=false,north=false,south=false,waterlogged=false,west=false]",
    "minecraft:red_stained_glass_pane",
    "minecraft:iron_bars",
    "minecraft:weathered_copper_bars[east=true,north=false,south=true,waterlogged=false,west="
    "false]",
    "minecraft:oak_fence",
    "minecraft:crimson_fence[east=true,north=true,south=false,waterlogged=true,west=false]",
    "minecraft:oak_fence_gate[facing=south,in_wall=false,open=false,powered=false]",
    "minecraft:birch_fence_gate[facing=east,in_wall=true,open=true,powered=false]",
    "minecraft:cobblestone_wall",
    "minecraft:stone_slab[type=bottom,waterlogged=false]",
    "minecraft:oak_slab[type=top,waterlogged=true]",
    "minecraft:red_carpet",
    "minecraft:stone_pressure_plate[powered=true]",
    "minecraft:iron_chain[axis=x,waterlogged=false]",
    "minecraft:wall_torch[facing=south]",
    "minecraft:anvil[facing=east]",
    "minecraft:purple_shulker_box[facing=north]",
    "minecraft:chiseled_bookshelf[facing=south]",
    "minecraft:oak_sign[rotation=5,waterlogged=false]",
    "minecraft:spruce_wall_sign[facing=west,waterlogged=false]",
    "minecraft:cherry_hanging_sign[attached=true,rotation=3,waterlogged=false]",
    "minecraft:wheat[age=5]",
    "minecraft:carrots[age=2]",
    "minecraft:melon_stem[age=4]",
    "minecraft:attached_pumpkin_stem[facing=west]",
    "minecraft:bamboo[age=1,leaves=large,stage=0]",
    "minecraft:cocoa[age=1,facing=east]",
    "minecraft:sunflower[half=upper]",
    "minecraft:azalea",
    "minecraft:pointed_dripstone[thickness=tip,vertical_direction=down,waterlogged=false]",
    "minecraft:spore_blossom",
    "minecraft:chorus_plant",
    "minecraft:big_dripleaf[facing=north,tilt=partial,waterlogged=false]",
    "minecraft:small_dripleaf[facing=east,half=upper,waterlogged=false]",
    "minecraft:hopper[enabled=true,facing=down]",
    "minecraft:rail[shape=north_east,waterlogged=false]",
    "minecraft:powered_rail[powered=true,shape=ascending_east,waterlogged=false]",
    "minecraft:lightning_rod[facing=up,powered=false,waterlogged=false]",
    "minecraft:snow[layers=3]",
    "minecraft:nether_portal[axis=z]",
};

void BM_BlockShapes64(benchmark::State& state) {
  static const Bench::SpecialGrid grid = Bench::cyclingGrid(blockStates);
  Bench::meshGridRepeatedly(state, grid);
}
BENCHMARK(BM_BlockShapes64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Tessaria::Shapes
