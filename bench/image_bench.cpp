// Decoding a model's texture as the readers do: the bench blob's 512 x 512 RGB PNG, the same
// pixels written back as an RGBA PNG (by encodePNG) and as a JPEG, each decoded into premultiplied
// RGBA alone and with the sums of its pixels that the OBJ reader keeps for the texture's record.
// Reported as decoded pixels per second.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/files.hpp"
#include "platform/image.hpp"

namespace Tessaria {
namespace {

const std::string& textureFile(int form) {
  static const std::string png =
      readFileBytes(std::string(TESSARIA_SOURCE_DIR) + "/bench/data/organic_blob.png", 1u << 20);
  static const std::string rgba = encodePNG(decodeImage(png));
  static const std::string jpeg = encodeJPEG(decodeImage(png), 0.9);
  return form == 0 ? png : form == 1 ? rgba : jpeg;
}

void BM_DecodeTexture(benchmark::State& state) {
  const std::string& bytes = textureFile(static_cast<int>(state.range(0)));
  const bool withSums = state.range(1) != 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    ImageSums sums;
    const Image image =
        withSums ? decodeImage(bytes, {}, ImageAlpha::premultiplied, sums) : decodeImage(bytes);
    benchmark::DoNotOptimize(image.pixels.data());
    benchmark::DoNotOptimize(sums);
    pixels += std::int64_t{image.width} * image.height;
  }
  state.SetItemsProcessed(pixels);
}

// form: 0 the RGB PNG, 1 the RGBA PNG, 2 the JPEG; sums: 1 with the pixels' sums.
BENCHMARK(BM_DecodeTexture)
    ->ArgNames({"form", "sums"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Tessaria
