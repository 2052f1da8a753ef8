// Scene texture lookups on a 2,048 × 2,048 texture: texels sampled per second at scattered
// coordinates (the colour rasteriser's inner call), and average colours per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "importers/scene/usd_textures.hpp"

namespace Tessaria {
namespace {

constexpr std::int64_t side = 2048;

const USDLoader::TextureImage& texture() {
  static const USDLoader::TextureImage image = [] {
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    return USDLoader::TextureImage{side, side, std::move(rgba)};
  }();
  return image;
}

void BM_SampleTexture(benchmark::State& state) {
  const USDLoader::TextureImage& image = texture();
  // Coordinates walk the texture and its repeats in both directions.
  std::vector<float> coordinates(4096);
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    coordinates[i] = static_cast<float>(i * 2654435761u % 100000) / 25000.0f - 2.0f;
  }
  for (auto _ : state) {
    float sum = 0;
    for (std::size_t i = 0; i + 1 < coordinates.size(); ++i) {
      sum += USDLoader::sampleTexture(image, coordinates[i], coordinates[i + 1])[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(coordinates.size() - 1));
}
BENCHMARK(BM_SampleTexture);

void BM_AverageColor(benchmark::State& state) {
  const USDLoader::TextureImage& image = texture();
  for (auto _ : state) benchmark::DoNotOptimize(USDLoader::averageColor(image));
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_AverageColor);

}  // namespace
}  // namespace Tessaria
