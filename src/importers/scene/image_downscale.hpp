// The thumbnail path of texture decoding: an area-averaging downscaler of premultiplied RGBA8
// bitmaps (every source pixel weighs by the part of it each target pixel covers), which keeps thin
// lines and colours that a nearest or bilinear pick would lose.
#pragma once

#include <cstdint>
#include <vector>

namespace tessaria {

// The width × height × 4 bytes of `rgba` scaled to targetWidth × targetHeight (each at least 1 and
// at most the source size).
std::vector<std::uint8_t> downscaleRGBA(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                        std::int32_t height, std::int32_t targetWidth,
                                        std::int32_t targetHeight);

}  // namespace tessaria
