// Texture images through the import's texture decoder in each colour mode, and the area-averaging
// downscaler on the decoded pixels: every image stays within the decoder's side and budgets, and
// a thumbnail has the size asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/scene/image_downscale.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  using Mode = ImportTextureDecoder::ColorMode;
  const std::span<const std::uint8_t> bytes(data, size);
  for (const Mode mode : {Mode::premultiplied, Mode::straight, Mode::straightOpaque}) {
    // A small budget keeps each input fast; the decoder checks it before it decodes.
    ImportTextureDecoder decoder({}, 4 << 20);
    try {
      const auto image = decoder.decode(bytes, mode);
      if (!image) continue;
      Fuzz::require(image->width >= 1 && image->height >= 1 &&
                        image->width <= ImportTextureDecoder::maxSide &&
                        image->height <= ImportTextureDecoder::maxSide,
                    "a texture lies within the decoder's side");
      Fuzz::require(
          image->rgba.size() == static_cast<std::size_t>(image->width * image->height * 4),
          "a texture holds four bytes a texel");
      // Halved (at least one pixel), in the mode's own colour form.
      const auto width = static_cast<std::int32_t>(image->width);
      const auto height = static_cast<std::int32_t>(image->height);
      const auto half = downscaleRGBA(
          image->rgba, width, height, std::max(1, width / 2), std::max(1, height / 2),
          mode == Mode::premultiplied ? DownscaleAlpha::premultiplied : DownscaleAlpha::straight);
      Fuzz::require(half.size() == static_cast<std::size_t>(std::max(1, width / 2)) *
                                       static_cast<std::size_t>(std::max(1, height / 2)) * 4,
                    "a thumbnail has the size asked for");
    } catch (const Error&) {
    }
  }
  return 0;
}
