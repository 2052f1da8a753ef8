// From a prompt to the finished grid: planning (nine candidates drawn, adapted and judged), the
// compile of the winner and the enclosure check, for each of the ten test prompts, on one thread
// and on one thread per core at once (goal: under 200 ms a prompt).
#include <benchmark/benchmark.h>

#include "generator/creative_planner.hpp"
#include "generator/enclosure.hpp"
#include "support/building_prompts.hpp"

namespace Tessaria {
namespace {

void BM_PromptToGrid(benchmark::State& state) {
  const auto& prompt = TestingSupport::buildingPrompts()[static_cast<std::size_t>(state.range(0))];
  const TagResolver resolver = TestingSupport::catalogTagResolver();
  std::size_t blocks = 0;
  for (auto _ : state) {
    const auto result = CreativeStructurePlanner::plan(prompt.prompt, false, 0);
    const BuildingBuildResult built = BuildingCompiler::compile(
        result->plan, resolver, CreativeStructurePlanner::compileSeed(result->plan));
    const BuildingValidationResult validation = validateEnclosure(built);
    benchmark::DoNotOptimize(validation.isClosed);
    blocks = built.grid.blocks.size();
  }
  state.SetLabel(prompt.name);
  // Each thread builds the same grid: the counter is one grid's blocks, not their sum.
  state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks),
                                                benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_PromptToGrid)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Threads(1);
BENCHMARK(BM_PromptToGrid)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->ThreadPerCpu();

void BM_PlanOnly(benchmark::State& state) {
  const auto& prompt = TestingSupport::buildingPrompts()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(CreativeStructurePlanner::plan(prompt.prompt, false, 0));
  state.SetLabel(prompt.name);
}
BENCHMARK(BM_PlanOnly)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Tessaria
