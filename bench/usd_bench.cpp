// USD crate read throughput (triangles per second) of a generated mesh of about a million
// triangles: points, faceVertexCounts, faceVertexIndices (compressed integer arrays) and a vertex
// displayColor, made in memory by the test crate writer.
#include <benchmark/benchmark.h>

#include <vector>

#include "importers/usd/usdc_reader.hpp"
#include "support/usdc_writer.hpp"

namespace Tessaria {
namespace {

constexpr int quadsPerSide = 708;  // 1,002,528 triangles
constexpr std::int64_t triangles = 2LL * quadsPerSide * quadsPerSide;

const std::vector<std::uint8_t>& crateFile() {
  static const std::vector<std::uint8_t> bytes =
      TestingSupport::crateBytes(TestingSupport::gridMeshLayer(quadsPerSide));
  return bytes;
}

void BM_USDCReadMillionTriangles(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = crateFile();
  for (auto _ : state) {
    USD::Layer layer = USD::readUSDC(bytes);
    benchmark::DoNotOptimize(layer.rootPrims.data());
  }
  state.counters["triangles"] =
      benchmark::Counter(static_cast<double>(triangles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_USDCReadMillionTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
