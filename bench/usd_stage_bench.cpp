// Scene geometry from a composed USD stage (triangles per second): the crate writer's grid of
// about a million triangles with a vertex displayColor, composed once and turned into a platform
// scene as it is (shared points), and with a face-varying "st" added (one vertex per corner); and
// the composition of a stage of many prims.
#include <benchmark/benchmark.h>

#include <vector>

#include "importers/usd/usd_scene_reader.hpp"
#include "importers/usd/usd_stage_test_support.hpp"
#include "support/usdc_writer.hpp"

namespace Tessaria {
namespace {

constexpr int quadsPerSide = 708;  // 1,002,528 triangles
constexpr std::int64_t triangles = 2LL * quadsPerSide * quadsPerSide;

TestingSupport::MemoryStageFiles gridFiles(bool faceVarying) {
  USD::Layer layer = TestingSupport::gridMeshLayer(quadsPerSide);
  if (faceVarying) {
    USD::Prim& mesh = layer.rootPrims.front().children.front();
    std::vector<double> st;
    st.reserve(static_cast<std::size_t>(triangles) * 6);
    for (std::int64_t corner = 0; corner < triangles * 3; ++corner) {
      st.insert(st.end(), {static_cast<double>(corner % 3) * 0.5, static_cast<double>(corner % 2)});
    }
    mesh.attributes.push_back(
        TestingSupport::doubles("primvars:st", "texCoord2f[]", std::move(st), "faceVarying"));
  }
  TestingSupport::MemoryStageFiles files;
  files.layers[files.root] = std::move(layer);
  return files;
}

void sceneOfGrid(benchmark::State& state, bool faceVarying) {
  TestingSupport::MemoryStageFiles files = gridFiles(faceVarying);
  const USD::Stage stage = USD::composeStage(files);
  for (auto _ : state) {
    PlatformScene::Scene scene = USD::stageScene(stage, files, USD::StageLimits{});
    benchmark::DoNotOptimize(scene.rootNode.children.data());
  }
  state.counters["triangles"] =
      benchmark::Counter(static_cast<double>(triangles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_USDStageSceneSharedPoints(benchmark::State& state) { sceneOfGrid(state, false); }
void BM_USDStageSceneCornerVertices(benchmark::State& state) { sceneOfGrid(state, true); }
// Composition of a stage of 101,000 prims (a root layer over a sublayer that defines them, each
// with a transform), prims per second.
void BM_USDStageComposeManyPrims(benchmark::State& state) {
  using namespace TestingSupport;
  TestingSupport::MemoryStageFiles files;
  std::vector<USD::Prim> groups;
  std::vector<USD::Prim> overs;
  for (int g = 0; g < 1000; ++g) {
    std::vector<USD::Prim> children;
    for (int c = 0; c < 100; ++c) {
      children.push_back(def("Xform", "C" + std::to_string(c),
                             {doubles("xformOp:translate", "double3", {1, 2, 3}),
                              tokens("xformOpOrder", {"xformOp:translate"})}));
    }
    groups.push_back(def("Xform", "G" + std::to_string(g), {}, std::move(children)));
    overs.push_back(over("G" + std::to_string(g), {attribute("size", "double", 1.0)}));
  }
  files.layers[files.root] = layer(std::move(overs), {"base.usda"});
  files.layers["base.usda"] = layer(std::move(groups));
  for (auto _ : state) {
    USD::Stage stage = USD::composeStage(files);
    benchmark::DoNotOptimize(stage.rootPrims().data());
  }
  state.counters["prims"] = benchmark::Counter(101'000.0 * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(BM_USDStageComposeManyPrims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_USDStageSceneSharedPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_USDStageSceneCornerVertices)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
