// The per-block costs of a Bedrock export: the block-state compound of each palette entry, the
// state check of each entity block, and the encoding of one small structure file.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/structure_writer.hpp"

namespace Tessaria {
namespace {

// Palette states of the kinds an export meets: plain, a few typed properties, many properties.
const std::array<std::string, 4> sampleStates{
    "minecraft:stone",
    "minecraft:oak_stairs[upside_down_bit=false,weirdo_direction=2]",
    "minecraft:lectern[minecraft:cardinal_direction=west,powered_bit=false]",
    "minecraft:crafter[crafting=false,orientation=north_up,triggered_bit=true]",
};

// The benchmark argument picks the entry of sampleStates, so each sample is timed and reported as
// a run of its own.
void BM_BlockStateCompound(benchmark::State& state) {
  const std::string& text = sampleStates[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(bedrockBlockStateCompound(text));
}
// Both ends of the range are included, giving arguments 0 to 3 for the four samples; a longer
// sample array needs a higher upper bound here.
BENCHMARK(BM_BlockStateCompound)->DenseRange(0, 3);

void BM_StateProperties(benchmark::State& state) {
  const std::array<std::string, 4> entityStates{
      "minecraft:lectern[minecraft:cardinal_direction=west,powered_bit=false]",
      "minecraft:crafter[crafting=false,orientation=north_up,triggered_bit=true]",
      "minecraft:birch_shelf[minecraft:cardinal_direction=east,powered_bit=true,"
      "powered_shelf_type=3]",
      "minecraft:stone",
  };
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask cycles through the states only because the array holds four, a power of two: i = 5
    // gives entry 1. Another size would need a modulo.
    benchmark::DoNotOptimize(bedrockStateProperties(entityStates[i++ & 3]));
  }
}
BENCHMARK(BM_StateProperties);

void BM_DefaultCompound(benchmark::State& state) {
  const auto& kinds = allBedrockEntityBlockKinds();
  std::size_t i = 0;
  for (auto _ : state) {
    // The modulo wraps at whatever number of kinds the table holds, so the reported time is an
    // average over the kinds.
    benchmark::DoNotOptimize(bedrockBlockEntityCompound(kinds[i++ % kinds.size()], {1, 64, -7}));
  }
}
BENCHMARK(BM_DefaultCompound);

void BM_DoubleChestStructure(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        bedrockChestStructure("minecraft:chest[minecraft:cardinal_direction=east]", false, true));
  }
}
BENCHMARK(BM_DoubleChestStructure);

// A 32 x 32 x 32 box of one entity block, the largest structure an export writes.
void BM_BoxStructure(benchmark::State& state) {
  constexpr std::int64_t side = 32;
  const std::vector<std::int32_t> blocks(side * side * side, 0);
  // Every cell holds index 1 in this second list and 0 in the first, so the order of the palette
  // below decides which block each list names.
  const std::vector<std::int32_t> air(blocks.size(), 1);
  std::vector<std::string> keys;
  std::vector<JavaNBTCompound::Entry> entries;
  // Keys are the decimal cell numbers, so no two entries share one.
  for (std::int64_t cell = 0; cell < side * side * side; ++cell)
    keys.push_back(std::to_string(cell));
  for (std::int64_t cell = 0; cell < side * side * side; ++cell) {
    // The last coordinate runs fastest, then the middle one: cell 1100 gives 1100 / 1024 = 1, 34 %
    // 32 = 2 and 1100 % 32 = 12.
    const V3i position{cell / (side * side), (cell / side) % side, cell % side};
    entries.push_back(
        {keys[static_cast<std::size_t>(cell)], structureBlockEntityEntry(bedrockBlockEntityCompound(
                                                   BedrockEntityBlockKind::barrel, position))});
  }
  const JavaNBTCompound positions = *JavaNBTCompound::fromEntries(std::move(entries));
  // Index 0 must stay the barrel and index 1 air, to match the two lists above.
  const std::vector<JavaNBTCompound> palette{
      bedrockBlockStateCompound("minecraft:barrel[facing_direction=1,open_bit=false]"),
      bedrockBlockStateCompound("minecraft:air")};
  // The lists, the palette and the 32,768 block entities are built before the loop, so only the
  // structure call is timed.
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        bedrockStructureNBT(side, side, side, palette, blocks, air, positions));
  }
}
BENCHMARK(BM_BoxStructure)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
