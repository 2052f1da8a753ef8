// The bridge's Alembic import of a generated grid of 490,000 quads (491,401 points, 1,960,000
// face indices) under a translating transform: the Ogawa and Alembic reading, the transform of
// every corner and the cutting of each quad into two triangles. Items are triangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "importers/bridge/scene_bridge.h"
#include "support/ogawa_writer.hpp"

namespace Tessaria {
namespace {

namespace abc = TestingSupport::Ogawa;
namespace Schema = TestingSupport::Ogawa::Schema;

constexpr int side = 700;
constexpr std::int64_t triangleCount = 2LL * side * side;

const std::string& gridArchive() {
  static const std::string bytes = [] {
    std::vector<float> positions;
    for (int y = 0; y <= side; ++y) {
      for (int x = 0; x <= side; ++x) positions.insert(positions.end(), {float(x), float(y), 0});
    }
    std::vector<std::int32_t> counts(static_cast<std::size_t>(side) * side, 4);
    std::vector<std::int32_t> indices;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const std::int32_t a = y * (side + 1) + x;
        indices.insert(indices.end(), {a, a + 1, a + side + 2, a + side + 1});
      }
    }
    const abc::Object grid = Schema::polyMesh("grid", positions, counts, indices);
    return abc::ArchiveWriter().write(
        {"ABC",
         "",
         {},
         {Schema::xform("moved", {{Schema::translateOp, {1, 2, 3}}}, true, {grid})}});
  }();
  return bytes;
}

void BM_AlembicBridgeImport(benchmark::State& state) {
  const std::string& bytes = gridArchive();
  for (auto _ : state) {
    SceneBridgeHandle* handle = sceneBridgeOpen(bytes.data(), bytes.size(), "abc");
    if (handle == nullptr || sceneBridgeFaceCount(sceneBridgeMesh(handle, 0)) != triangleCount) {
      state.SkipWithError("the grid was not read");
    }
    sceneBridgeRelease(handle);
  }
  state.SetItemsProcessed(state.iterations() * triangleCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_AlembicBridgeImport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
