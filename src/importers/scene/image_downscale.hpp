// The thumbnail path of texture decoding: an area-averaging downscaler of RGBA8 bitmaps,
// premultiplied or straight (every source pixel weighs by the part of it each target pixel covers),
// which keeps thin lines and colours that a nearest or bilinear pick would lose.
#pragma once

#include <cstdint>
#include <vector>

namespace Tessaria {

// What the colour bytes of the bitmap mean.
enum class DownscaleAlpha {
  premultiplied,
  // Straight colours: averaged by how much alpha each covered pixel brings, so that transparent
  // pixels do not darken their neighbours; a target pixel that covers only transparent ones keeps
  // their plain average colour.
  straight,
};

// The width × height × 4 bytes of `rgba` scaled to targetWidth × targetHeight (each at least 1 and
// at most the source size).
std::vector<std::uint8_t> downscaleRGBA(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                        std::int32_t height, std::int32_t targetWidth,
                                        std::int32_t targetHeight,
                                        DownscaleAlpha alpha = DownscaleAlpha::premultiplied);

}  // namespace Tessaria
