// The placement screen's view model on the widest area (radius 284, 36 × 36 chunks of rolling
// grass land held in memory): the load from choosing the world to the first chunk on screen and
// to the finished detail pass (reported as counters), and one move step of the placed model with
// its check and scene update, also with the model's light shell shown (goal: well under a frame,
// 16 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "support/direct_terrain.hpp"
#include "support/post_queue.hpp"
#include "worlds/placement/placement_view_model.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;

const MinecraftDirectWorldData& wideTerrain() {
  static const MinecraftDirectWorldData data = [] {
    DirectTerrain terrain;
    for (std::int64_t x = -18 * 16; x < 18 * 16; ++x) {
      for (std::int64_t z = -18 * 16; z < 18 * 16; ++z) {
        const auto h = static_cast<std::int64_t>(
            64 + std::floor(4 * std::sin(static_cast<double>(x) * 0.07) + 3 * std::cos(static_cast<double>(z) * 0.09)));
        for (std::int64_t y = h - 3; y < h; ++y) terrain.set(x, y, z, "minecraft:dirt");
        terrain.set(x, h, z, "minecraft:grass_block[snowy=false]");
      }
    }
    return terrain.data(blockBox({-284, -64, -284}, {284, 320, 284}), {0, 70, 0});
  }();
  return data;
}

BlockGrid house() {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {11, 7, 11}, BlockID("minecraft:oak_planks"));
  return grid;
}

PlacementViewModel::Services services(const std::shared_ptr<PostQueue>& queue) {
  PlacementViewModel::Services s;
  s.post = [queue](std::function<void()> work) { queue->post()(std::move(work)); };
  s.runner = &TestingSupport::testTaskRunner();
  // Delayed refreshes are left out: a step is timed on its own.
  s.schedule = [](std::chrono::nanoseconds, std::function<void()>) {};
  s.readJavaContext = [](const MinecraftWorldDescriptor& world, std::int64_t, const PreviewAreaExpansion&) {
    MinecraftDirectPreviewContext context;
    context.world = world;
    return context;
  };
  s.loadTerrain = [](const MinecraftDirectPreviewContext& context) {
    MinecraftDirectWorldData data = wideTerrain();
    data.context.world = context.world;
    return data;
  };
  return s;
}

MinecraftWorldDescriptor benchWorld() {
  MinecraftWorldDescriptor world;
  world.id = "bench";
  return world;
}

// Chooses the bench world and waits for its whole load.
void loadBench(PlacementViewModel& model, PostQueue& queue) {
  model.setWorlds({benchWorld()});
  model.chooseWorld("bench");
  queue.runUntil([&] { return !model.session().isRefiningPreview(); });
}

void BM_PlacementLoadWidestArea(benchmark::State& state) {
  wideTerrain();
  double first = 0, ready = 0;
  for (auto _ : state) {
    auto queue = std::make_shared<PostQueue>();
    PlacementViewModel model(house(), "House", services(queue));
    loadBench(model, *queue);
    first += model.session().directTimings().firstChunkMS.value_or(0);
    ready += model.session().directTimings().readyMS.value_or(0);
  }
  state.counters["first_chunk_ms"] = benchmark::Counter(first / static_cast<double>(state.iterations()));
  state.counters["ready_ms"] = benchmark::Counter(ready / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PlacementLoadWidestArea)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlacementMoveStep(benchmark::State& state) {
  auto queue = std::make_shared<PostQueue>();
  PlacementViewModel model(house(), "House", services(queue));
  loadBench(model, *queue);
  std::int64_t direction = 1;
  for (auto _ : state) {
    model.movePlacement({direction, 0, 0});
    direction = -direction;
  }
}
BENCHMARK(BM_PlacementMoveStep)->Unit(benchmark::kMicrosecond);

// The same step while the model's light shell is shown: only the shell's transform changes.
void BM_PlacementMoveStepLightShell(benchmark::State& state) {
  auto queue = std::make_shared<PostQueue>();
  PlacementViewModel model(house(), "House", services(queue));
  loadBench(model, *queue);
  model.showLightweightPlacement();
  std::int64_t direction = 1;
  for (auto _ : state) {
    model.movePlacement({direction, 0, 0});
    direction = -direction;
  }
}
BENCHMARK(BM_PlacementMoveStepLightShell)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Tessaria
