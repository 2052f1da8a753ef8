// The pairing questions over the shipped tables: for every Java state of the 26.3 registry with
// the Bedrock state its forward row names, whether the two pair, whether the pair is lossy, and
// the preview state read back from the Bedrock state. One iteration is one call, cycling through
// all states.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "blockentities/preview_states.hpp"
#include "blockentities/registry_states_test_support.hpp"
#include "blockentities/state_pairing.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {
namespace {

struct Pair {
  std::string java;
  std::string bedrock;
  bool water = false;
};

// Every state of every registry block that has a forward row.
const std::vector<Pair>& registryPairs() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> result;
    const BedrockStateMap* map = BedrockStateMap::shared();
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    if (map == nullptr || registry == nullptr) return result;
    for (const auto& [name, entry] : registry->blocks) {
      for (const BlockStateProperties& properties :
           TestingSupport::everyPropertyCombination(entry)) {
        std::string java = formatBlockState(name, properties);
        const auto row = map->forward.find(java);
        if (row == map->forward.end()) continue;
        result.push_back({std::move(java), row->second.native.raw(), row->second.water});
      }
    }
    return result;
  }();
  return pairs;
}

template <typename Call>
void runOverPairs(benchmark::State& state, Call call) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  const auto& pairs = registryPairs();
  if (map == nullptr || pairs.empty()) {
    state.SkipWithError("the shipped state map or registry is not there");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    call(*map, pairs[i]);
    if (++i == pairs.size()) i = 0;
  }
  state.counters["states"] = static_cast<double>(pairs.size());
}

void BM_PairedEntry(benchmark::State& state) {
  runOverPairs(state, [](const BedrockStateMap& map, const Pair& pair) {
    benchmark::DoNotOptimize(pairedEntry(map, pair.java, pair.bedrock, pair.water));
  });
}
BENCHMARK(BM_PairedEntry);

void BM_IsLossyPair(benchmark::State& state) {
  runOverPairs(state, [](const BedrockStateMap& map, const Pair& pair) {
    benchmark::DoNotOptimize(isLossyPair(map, pair.java, pair.bedrock, pair.water));
  });
}
BENCHMARK(BM_IsLossyPair);

void BM_PreviewStateFromBedrock(benchmark::State& state) {
  runOverPairs(state, [](const BedrockStateMap& map, const Pair& pair) {
    benchmark::DoNotOptimize(previewStateFromBedrock(map, pair.bedrock, pair.water));
  });
}
BENCHMARK(BM_PreviewStateFromBedrock);

}  // namespace
}  // namespace Tessaria
