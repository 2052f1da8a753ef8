// The PLY reader's binary path on a generated grid of 2,000,000 triangles (1,002,001 float
// vertices, uchar counts, int indices), against Assimp's PLY import of the same bytes from memory
// (no post-processing, so that both only read). Items are triangles.
#include <benchmark/benchmark.h>

#include <string>

#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/ply_test_files.hpp"

#ifdef TESSARIA_BENCH_ASSIMP
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace Tessaria {
namespace {

constexpr int side = 1000;
constexpr std::int64_t triangleCount = 2LL * side * side;

const std::string& gridFile() {
  static const std::string bytes = TestingSupport::gridPLY(side);
  return bytes;
}

void BM_PLYBinaryRead(benchmark::State& state) {
  const std::string& bytes = gridFile();
  for (auto _ : state) {
    const std::vector<PLYLoader::PrimitiveSoup> records = PLYLoader::parsePrimitives(bytes);
    if (records.at(0).indices.size() != 3 * triangleCount) state.SkipWithError("wrong triangles");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * triangleCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PLYBinaryRead)->Unit(benchmark::kMillisecond);

#ifdef TESSARIA_BENCH_ASSIMP
void BM_AssimpPLYImport(benchmark::State& state) {
  const std::string& bytes = gridFile();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "ply");
    if (scene == nullptr || scene->mNumMeshes != 1 ||
        scene->mMeshes[0]->mNumFaces != static_cast<unsigned>(triangleCount)) {
      state.SkipWithError("Assimp did not read the grid");
    }
    benchmark::DoNotOptimize(scene);
  }
  state.SetItemsProcessed(state.iterations() * triangleCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_AssimpPLYImport)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace Tessaria
