// The prepared-texture cache: faces of a scene asking for their prepared textures, most of them
// shared (hits), some new combinations drawn and stored (misses), with a cache small enough that
// old entries are evicted. Reported as hits and misses per second on one thread; also the face
// texture rules and a two-layer banner composition on their own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meshing/materials/banner_composition.hpp"
#include "meshing/materials/face_textures.hpp"
#include "meshing/materials/prepared_textures.hpp"

namespace Tessaria::Materials {
namespace {

TextureImage texture(std::uint8_t shade) {
  Image image = Image::transparent(16, 16);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = shade;
    image.pixels[i + 1] = static_cast<std::uint8_t>(255 - shade);
    image.pixels[i + 2] = 90;
    image.pixels[i + 3] = (i / 4) % 5 == 0 ? 0 : 255;
  }
  return std::make_shared<Image>(std::move(image));
}

void BM_PreparedTextureCache(benchmark::State& state) {
  // 64 source textures, each asked for with one of 4 tints (256 combinations, all fitting the
  // cache); every 16th request a fresh tint, which evicts the oldest entries in time.
  std::vector<TextureImage> sources;
  for (int i = 0; i < 64; ++i) sources.push_back(texture(static_cast<std::uint8_t>(i * 4)));
  // Room for 384 prepared 16 × 16 textures.
  PreparedTextureCache cache(4096, 384 * 1024);
  std::uint64_t request = 0;
  for (auto _ : state) {
    const std::uint64_t n = request++;
    const std::int64_t shade = n % 16 == 0 ? 100 + static_cast<std::int64_t>(n / 16 % 150)
                                           : static_cast<std::int64_t>(n % 4) * 20;
    const FaceTextureAdjustments adjust{.blockName = "minecraft:oak_leaves",
                                        .tint = Tint{shade, 166, 73, 255}};
    benchmark::DoNotOptimize(prepareFaceTexture(sources[n / 4 % 64], adjust, cache).get());
  }
  const Meshing::CacheCounts counts = cache.counts();
  state.counters["hits/s"] =
      benchmark::Counter(static_cast<double>(counts.hits), benchmark::Counter::kIsRate);
  state.counters["misses/s"] =
      benchmark::Counter(static_cast<double>(counts.misses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreparedTextureCache)->UseRealTime();

// A source that answers every image with one texture (no files).
class OneImage final : public FaceImageSource {
 public:
  TextureImage image(std::string_view) override { return image_; }
  TextureImage faceImage(std::string_view, VoxelFace) override { return image_; }
  TextureImage faceTexture(std::string_view, std::string_view) override { return image_; }
  TextureImage resourceTexture(std::string_view, std::string_view) override { return image_; }
  TextureImage cubeTexture(std::string_view) override { return nullptr; }

 private:
  TextureImage image_ = std::make_shared<Image>(Image::transparent(64, 64));
};

void BM_ResolveFaceTextures(benchmark::State& state) {
  const std::vector<std::string> keys{"minecraft:oak_log[axis=x]",
                                      "minecraft:waxed_exposed_copper_bulb[lit=true,powered=true]",
                                      "minecraft:frosted_ice[age=2]",
                                      "minecraft:oak_door[half=upper,facing=east]",
                                      "minecraft:stone[preview_texture=stone]",
                                      "minecraft:tall_grass[half=upper]"};
  OneImage images;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        resolveFaceTexture(keys[i++ % keys.size()], VoxelFace::px, images).get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveFaceTextures);

void BM_ComposeTwoLayerBanner(benchmark::State& state) {
  OneImage images;
  const TextureImage base = std::make_shared<Image>(Image::transparent(64, 64));
  std::uint64_t n = 0;
  for (auto _ : state) {
    // Two layers; a skipped third piece makes every list new, so every call composes.
    const std::uint64_t k = n++;
    const std::string layers =
        "stripe_top.red~" + std::string(k % 2 ? "cross" : "globe") + ".blue~" + std::to_string(k);
    benchmark::DoNotOptimize(composeBannerTexture(base, layers, images).get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeTwoLayerBanner);

}  // namespace
}  // namespace Tessaria::Materials
