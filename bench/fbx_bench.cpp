// Binary FBX read throughput (triangles per second) of a generated 2-million-triangle model: a
// 1,001 × 1,001 control-point grid written as quads (polygons 0, 1, 2, −4) in zlib arrays, read by
// the program's reader (on one thread and on every core, as a conversion reads) and, when
// available, by Assimp's FBX importer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/fbx_test_support.hpp"

#ifdef TESSARIA_BENCH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace Tessaria {
namespace {

constexpr std::int32_t side = 1001;
constexpr std::int64_t triangles = 2LL * (side - 1) * (side - 1);

const std::filesystem::path& modelFile() {
  // The model sits alone in its folder, so the texture search sees nothing else.
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessaria-bench-fbx-" + std::to_string(::getpid()));
  static const std::filesystem::path path = [] {
    using namespace TestingSupport;
    std::vector<double> points;
    points.reserve(std::size_t{side} * side * 3);
    for (std::int32_t y = 0; y < side; ++y)
      for (std::int32_t x = 0; x < side; ++x)
        points.insert(points.end(), {double(x), double((x * 7 + y * 3) % 11) * 0.1, double(y)});
    std::vector<std::int32_t> polygons;
    polygons.reserve(std::size_t{side - 1} * (side - 1) * 4);
    for (std::int32_t y = 0; y + 1 < side; ++y)
      for (std::int32_t x = 0; x + 1 < side; ++x) {
        const std::int32_t a = y * side + x;
        polygons.insert(polygons.end(), {a, a + 1, a + side + 1, ~(a + side)});
      }
    const std::string file =
        binary(7400, {{"FBXHeaderExtension",
                       {},
                       {{"FBXHeaderVersion", {i32(1003)}, {}}, {"FBXVersion", {i32(7400)}, {}}}},
                      {"Objects", {}, {model(1), geometry(2, points, polygons, true)}},
                      {"Connections", {}, {link("OO", 1, 0), link("OO", 2, 1)}}});
    std::filesystem::create_directories(folder);
    const auto out = folder / "grid.fbx";
    std::ofstream(out, std::ios::binary) << file;
    return out;
  }();
  static const struct Remover {
    ~Remover() { std::filesystem::remove_all(folder); }
  } remover;
  return path;
}

// The conversion's limits refuse a mesh of this size (320 mesh bytes a triangle); the bench
// raises only the mesh budget.
FBXLoader::ImportLimits benchLimits() {
  FBXLoader::ImportLimits limits;
  limits.meshBytes = 2LL << 30;
  return limits;
}

// The pool the runs on all cores spread over.
TaskRunner& pool() {
  static TaskRunner runner;
  return runner;
}

// Argument 0: every core, else that many threads.
void BM_FBXRead(benchmark::State& state) {
  const auto& path = modelFile();
  const FBXLoader::ImportLimits limits = benchLimits();
  const ConversionWorkerScope workers(
      state.range(0) == 0 ? pool().threadCount() + 1 : static_cast<std::size_t>(state.range(0)),
      &pool());
  for (auto _ : state) {
    auto soups = FBXLoader::loadPrimitives(path, limits);
    if (soups.front().indices.size() != std::size_t(triangles) * 3) {
      state.SkipWithError("unexpected triangle count");
      return;
    }
    benchmark::DoNotOptimize(soups.data());
  }
  state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_FBXRead)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

#ifdef TESSARIA_BENCH_ASSIMP
void BM_AssimpFBXImport(benchmark::State& state) {
  const auto& path = modelFile();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_Triangulate);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mNumFaces);
  }
  state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_AssimpFBXImport)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
#endif

}  // namespace
}  // namespace Tessaria
