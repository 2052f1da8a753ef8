// Per-block costs of the Java registry and block tables on the shipped resources: state
// normalisation (run for every block an export or world edit writes), block-entity data from the
// defaults, water tests and partial-block faces (run for every preview block).
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "java/java_state_registry.hpp"
#include "java/partial_blocks.hpp"
#include "java/preview_water.hpp"

namespace Tessaria {
namespace {

// Times single lookups in the Java block data, one function per benchmark, called in a tight loop.
// The registry benchmarks fetch the registry before the loop and the geometry benchmark checks its
// own table, so a run without the resources is reported as skipped. The texts here mix bare names,
// states with properties left out or out of alphabetical order, and one with an extra preview
// property.
constexpr std::array<const char*, 6> states{
    "minecraft:oak_stairs[facing=east,half=top]",
    "minecraft:stone",
    "minecraft:chest[waterlogged=false,type=left,facing=north]",
    "minecraft:oak_door[half=upper,facing=west,preview_bedrock_water=true]",
    "minecraft:cobblestone_wall[east=low,north=none,south=tall,up=true,west=none]",
    "minecraft:white_concrete",
};

const MinecraftJavaStateRegistry* registryOrSkip(benchmark::State& state) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // SkipWithError only marks the run and does not leave the function, so callers must still return
  // when they get null.
  if (registry == nullptr) state.SkipWithError("no java_world_safety_26_3 resource");
  return registry;
}

void BM_NormalizedState(benchmark::State& state) {
  const MinecraftJavaStateRegistry* registry = registryOrSkip(state);
  if (registry == nullptr) return;
  const char* text = states[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(text);
  for (auto _ : state) benchmark::DoNotOptimize(registry->normalizedState(text));
  state.SetItemsProcessed(state.iterations());
}
// DenseRange includes its upper end, so this runs indices 0 to 5 and follows the array when a
// state is added.
BENCHMARK(BM_NormalizedState)->DenseRange(0, states.size() - 1);

void BM_ChestBlockEntityFromDefaults(benchmark::State& state) {
  const MinecraftJavaStateRegistry* registry = registryOrSkip(state);
  if (registry == nullptr) return;
  std::int64_t x = 0;
  for (auto _ : state) {
    // A new x for each call, so no two calls ask for the same position.
    benchmark::DoNotOptimize(
        registry->blockEntityData("minecraft:chest", std::nullopt, x++, 64, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChestBlockEntityFromDefaults);

void BM_IsWaterFilledState(benchmark::State& state) {
  const MinecraftJavaStateRegistry* registry = registryOrSkip(state);
  if (registry == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through all six states, so the result is an average over them and not the cost of
    // one.
    benchmark::DoNotOptimize(isWaterFilledState(states[i++ % states.size()], registry));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsWaterFilledState);

void BM_PartialBlockGeometry(benchmark::State& state) {
  // Checked before the loop, so that a missing table is not timed as if it were a lookup.
  if (!BlockTable<MinecraftPartialBlockAppearance>::shared()) {
    state.SkipWithError("no java_partial_states_26_3 resource");
    return;
  }
  constexpr std::array<const char*, 4> partial{
      "minecraft:oak_stairs[facing=east,half=top,shape=straight,waterlogged=false]",
      "minecraft:sandstone_stairs[facing=north,half=top]", "minecraft:stone_brick_slab[type=top]",
      "minecraft:cobblestone_wall[east=low,north=none,south=tall,up=true,west=none]"};
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(partialBlockGeometry(partial[i++ % partial.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartialBlockGeometry);

}  // namespace
}  // namespace Tessaria
