// The scene walk's geometry step on a grid of 1,000 × 1,000 vertices: positions decoded and moved
// to world space, the triangles of two elements read (vertices per second), and a polygon element
// of 4-corner faces fanned into triangles (faces per second); and a whole load of a crate file of
// about a million triangles, from the file to the soups (triangles per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "importers/scene/usd_loader.hpp"
#include "support/usdc_writer.hpp"

namespace Tessaria {
namespace {

using namespace PlatformScene;

constexpr std::uint32_t side = 1000;

// Element of the quads of rows [first, last) of the grid, as `type`: triangles (two per quad) or
// 4-corner polygons.
GeometryElement gridElement(PrimitiveType type, std::uint32_t first, std::uint32_t last) {
  GeometryElement element;
  element.primitiveType = type;
  element.bytesPerIndex = 4;
  std::vector<std::uint32_t> indices;
  for (std::uint32_t y = first; y + 1 < last; ++y) {
    for (std::uint32_t x = 0; x + 1 < side; ++x) {
      const std::uint32_t a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      if (type == PrimitiveType::triangles) {
        indices.insert(indices.end(), {a, b, c, a, c, d});
        element.primitiveCount += 2;
      } else {
        indices.insert(indices.end(), {a, b, c, d});
        element.primitiveCount += 1;
      }
    }
  }
  element.data.resize(indices.size() * 4);
  std::memcpy(element.data.data(), indices.data(), element.data.size());
  return element;
}

const Geometry& grid() {
  static const Geometry geometry = [] {
    Geometry made;
    std::vector<float> positions;
    positions.reserve(std::size_t{side} * side * 3);
    for (std::uint32_t y = 0; y < side; ++y) {
      for (std::uint32_t x = 0; x < side; ++x) {
        positions.insert(positions.end(), {static_cast<float>(x), static_cast<float>(y), 0.5f});
      }
    }
    GeometrySource source;
    source.vectorCount = std::int64_t{side} * side;
    source.componentsPerVector = 3;
    source.bytesPerComponent = 4;
    source.dataStride = 12;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(positions.data());
    source.data = std::make_shared<const std::vector<std::uint8_t>>(
        bytes, bytes + positions.size() * sizeof(float));
    made.sources.push_back(std::move(source));
    made.elements.push_back(gridElement(PrimitiveType::triangles, 0, side / 2 + 1));
    made.elements.push_back(gridElement(PrimitiveType::triangles, side / 2, side));
    return made;
  }();
  return geometry;
}

void BM_AppendGeometry(benchmark::State& state) {
  const Geometry& geometry = grid();
  Matrix4f world = identityMatrix4f;
  world[12] = 3;
  world[0] = 2;
  for (auto _ : state) {
    USDLoader::MaterialCache materials;
    USDLoader::TextureCache textures;
    benchmark::DoNotOptimize(USDLoader::appendGeometry(geometry, materials, textures, world));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{side} * side);
}
BENCHMARK(BM_AppendGeometry)->Unit(benchmark::kMillisecond);

void BM_PolygonFans(benchmark::State& state) {
  static const GeometryElement element = gridElement(PrimitiveType::polygon, 0, side);
  for (auto _ : state) benchmark::DoNotOptimize(USDLoader::triangleIndices(element));
  state.SetItemsProcessed(state.iterations() * element.primitiveCount);
}
BENCHMARK(BM_PolygonFans)->Unit(benchmark::kMillisecond);

void BM_LoadCrateFileMillionTriangles(benchmark::State& state) {
  constexpr int quadsPerSide = 708;  // 1,002,528 triangles
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tessaria-usd-loader-bench";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "grid.usdc";
  {
    const std::vector<std::uint8_t> bytes =
        TestingSupport::crateBytes(TestingSupport::gridMeshLayer(quadsPerSide));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  for (auto _ : state) {
    std::vector<USDLoader::PrimitiveSoup> soups = USDLoader::loadPrimitives(file);
    benchmark::DoNotOptimize(soups.data());
  }
  state.counters["triangles"] = benchmark::Counter(
      2.0 * quadsPerSide * quadsPerSide * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadCrateFileMillionTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
