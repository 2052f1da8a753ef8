// Banner faces with their pattern layers: every pattern is drawn procedurally as a coverage mask
// over the 20 × 40 pixel face at the top-left of the 64 × 64 banner texture, and each layer paints
// its dye's texture through its mask. Composed textures are kept in the banner texture cache.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalog/block_texture_cache.hpp"
#include "meshing/materials/face_textures.hpp"

namespace Tessaria::Materials {

// The base texture with the layers of `layers` ("pattern.dye" items joined by "~", first painted
// first; only the first 16 items are read, unknown items skipped) painted on; the base itself when
// there is nothing to paint or an image is missing or not 64 × 64. Dye textures are the images
// "minecraft:block/tessaria_banner_" + dye name of the source.
TextureImage composeBannerTexture(const TextureImage& base, std::string_view layers,
                                  FaceImageSource& source);

// How strongly (0 to 255) the pattern `code` covers pixel (x, y) of the banner face; 0 outside
// the face and for unknown codes.
std::uint8_t bannerPatternCoverage(std::string_view code, std::uint32_t x, std::uint32_t y);

}  // namespace Tessaria::Materials
